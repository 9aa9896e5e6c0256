/*
 * Decodes synthetic captures from four threads through one decoder handle and checks that sharing
 * it changes neither the picture bytes nor the dropout figures. A picture case first builds its
 * reference with a one-instance decoder, then lets the threads fill separate result slots, joins
 * them and compares by frame index. The dropout cases use a capture whose frames have differing
 * figures and check that a thread reads those of its own last decode, or the handle's last if it
 * has made none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decode_fixture.h"
#include "synth/synth.h"

// Frames decoded by several threads at once on one handle, in shuffled order, against the same
// frames decoded one after another in order on a single instance: every byte must agree. The
// temporal kinds read their neighbours from the capture, never from an instance's last call.
namespace tsr::test {
namespace {

constexpr int kFrames = 5;
constexpr int kThreads = 4;
constexpr int32_t kInstances = 2;  // fewer than the threads, so calls also wait for an instance

struct KindCase {
    const char* name;
    int32_t kind;
    synth::Standard standard;
};

// Adding a decoder kind is one line.
const KindCase kKinds[] = {
    {"mono", TSR_DEC_MONO, synth::Standard::Pal},
    {"ntsc1d", TSR_DEC_NTSC1D, synth::Standard::Ntsc},
    {"ntsc2d", TSR_DEC_NTSC2D, synth::Standard::Ntsc},
    {"ntsc3d", TSR_DEC_NTSC3D, synth::Standard::Ntsc},
    {"ntsc3dnoadapt", TSR_DEC_NTSC3D_NOADAPT, synth::Standard::Ntsc},
    {"pal2d", TSR_DEC_PAL2D, synth::Standard::Pal},
    {"transform2d", TSR_DEC_TRANSFORM2D, synth::Standard::Pal},
    {"transform3d", TSR_DEC_TRANSFORM3D, synth::Standard::Pal},
    {"zel3d", TSR_DEC_ZEL3D, synth::Standard::Ntsc},
};

using FrameBytes = std::vector<uint8_t>;

// A moving picture, so that neighbouring frames differ and a stale neighbour would show.
std::string movingCapture(const std::filesystem::path& dir, synth::Standard standard) {
    // Kinds of the same standard share one capture: the folder is static in the test fixture, so a
    // capture is written on the first request and found by its .tbc name by later cases of the
    // same run.
    synth::Options options;
    options.standard = standard;
    options.pattern = synth::Pattern::Moving;
    options.frames = kFrames;
    options.keepTruth = false;
    const std::string base = (dir / synth::standardName(standard)).string();
    if (!std::filesystem::exists(base + ".tbc")) {
        EXPECT_TRUE(synth::writeCapture(synth::generate(options), base, synth::SidecarFormat::Json, ""));
    }
    return base + ".tbc";
}

// A window of 192 samples by 48 lines from the capture's own: small enough for the sanitizer builds.
DecoderHandle parallelDecoder(tsr_video* video, int32_t kind, int32_t instances) {
    tsr_video_info info{};
    EXPECT_EQ(tsr_video_get_info(video, &info), TSR_OK);
    DecoderHandle decoder = createDecoder(video, kind);
    tsr_decoder_set_option_i32(decoder.get(), "first_active_sample", info.active_video_start + 64);
    tsr_decoder_set_option_i32(decoder.get(), "last_active_sample", info.active_video_start + 255);
    tsr_decoder_set_option_i32(decoder.get(), "first_active_frame_line", info.first_active_frame_line + 100);
    tsr_decoder_set_option_i32(decoder.get(), "last_active_frame_line", info.first_active_frame_line + 147);
    tsr_decoder_set_option_str(decoder.get(), "output_format", "yuv444ps");
    tsr_decoder_set_option_i32(decoder.get(), "thread_count", instances);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    return decoder;
}

// Joins the Y, Cb and Cr planes into one byte string, the layout the caller-planes branch of
// decode produces too, so results of both paths compare directly. Comparing bytes means that even
// 0.0 against -0.0 would show.
FrameBytes frameBytes(const tsr_frame* frame) {
    tsr_frame_info info{};
    EXPECT_EQ(tsr_frame_get_info(frame, &info), TSR_OK);
    const size_t planeBytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * sizeof(float);
    FrameBytes bytes;
    for (int32_t plane : {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}) {
        const float* data = nullptr;
        ptrdiff_t stride = 0;
        EXPECT_EQ(tsr_frame_get_plane_float(frame, plane, &data, &stride), TSR_OK);
        const auto* start = reinterpret_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + planeBytes);
    }
    return bytes;
}

// Through tsr_decode_frame or tsr_decode_frame_into; empty on failure.
FrameBytes decode(tsr_decoder* decoder, int64_t index, bool into) {
    if (into) {
        tsr_decoder_output_info info{};
        tsr_decoder_get_output_info(decoder, &info);
        const size_t planeBytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * sizeof(float);
        // One allocation holds the three planes back to back. For the 192 by 48 window a plane is
        // 192 * 48 * 4 = 36864 bytes, so Cb starts at byte 36864, Cr at 73728, and the stride is
        // 768 bytes.
        std::vector<float> samples(3 * planeBytes / sizeof(float));
        auto* start = reinterpret_cast<uint8_t*>(samples.data());
        void* planes[3] = {start, start + planeBytes, start + 2 * planeBytes};
        const ptrdiff_t stride = static_cast<ptrdiff_t>(info.width * sizeof(float));
        const ptrdiff_t strides[3] = {stride, stride, stride};
        if (tsr_decode_frame_into(decoder, index, planes, strides, 3) != TSR_OK) return {};
        return FrameBytes(start, start + 3 * planeBytes);
    }
    tsr_frame* frame = nullptr;
    if (tsr_decode_frame(decoder, index, &frame) != TSR_OK) return {};
    FrameHandle owned(frame);
    return frameBytes(frame);
}

std::vector<int64_t> shuffledIndices(uint32_t seed) {
    std::vector<int64_t> indices(kFrames);
    for (int i = 0; i < kFrames; ++i) indices[static_cast<size_t>(i)] = i;
    std::shuffle(indices.begin(), indices.end(), std::mt19937(seed));
    return indices;
}

// What the asynchronous call of one thread decoded, by frame index.
struct AsyncFrames {
    std::vector<FrameBytes> frames = std::vector<FrameBytes>(kFrames);
    // Stores by index, so the order in which callbacks finish does not matter. The callback owns
    // the frame and copies its bytes before the handle releases it. On a failed status the slot
    // stays empty, which the later comparison reports because the expected frames are checked to
    // be non-empty.
    static void callback(void* user, tsr_status status, int64_t index, tsr_frame* frame) {
        FrameHandle owned(frame);
        if (status == TSR_OK) static_cast<AsyncFrames*>(user)->frames[static_cast<size_t>(index)] = frameBytes(frame);
    }
};

class ParallelDecodeTest : public ::testing::TestWithParam<KindCase> {
protected:
    static std::filesystem::path dir() {
        static const TempDir folder;
        return folder.path();
    }
};

TEST_P(ParallelDecodeTest, ShuffledConcurrentDecodesEqualInOrderOnes) {
    const KindCase& c = GetParam();
    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_composite(movingCapture(dir(), c.standard).c_str(), nullptr, nullptr, &opened), TSR_OK)
        << tsr_last_error();
    const VideoPtr video(opened);

    std::vector<FrameBytes> expected;
    {
        DecoderHandle sequential = parallelDecoder(video.get(), c.kind, 1);
        for (int64_t i = 0; i < kFrames; ++i) expected.push_back(decode(sequential.get(), i, false));
    }
    // decode returns an empty vector on failure, so without this check a kind that fails in both
    // runs would compare empty with empty and pass.
    for (const FrameBytes& frame : expected) ASSERT_FALSE(frame.empty()) << tsr_last_error();

    DecoderHandle decoder = parallelDecoder(video.get(), c.kind, kInstances);
    // Thread t decodes every frame in its own order: into a frame, into caller planes, or through
    // an asynchronous call that shares the instances with the others.
    std::vector<std::vector<FrameBytes>> got(kThreads, std::vector<FrameBytes>(kFrames));
    // Each thread writes only got[t], and the rows are sized before the threads start, so the
    // results need no lock.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::vector<int64_t> order = shuffledIndices(static_cast<uint32_t>(t + 1));
            // With four threads, 0 and 2 use tsr_decode_frame, 1 uses caller planes and 3 makes
            // the asynchronous call. async is a local that is emptied as soon as the call returns,
            // so this relies on all callbacks having finished by then.
            if (t == kThreads - 1) {
                AsyncFrames async;
                tsr_decode_frames_async(decoder.get(), order.data(), order.size(), AsyncFrames::callback, &async,
                                        nullptr);
                got[static_cast<size_t>(t)] = std::move(async.frames);
                return;
            }
            for (int64_t index : order)
                got[static_cast<size_t>(t)][static_cast<size_t>(index)] = decode(decoder.get(), index, t % 2 == 1);
        });
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kFrames; ++i)
            EXPECT_TRUE(got[static_cast<size_t>(t)][static_cast<size_t>(i)] == expected[static_cast<size_t>(i)])
                << c.name << ": thread " << t << ", frame " << i;
}

// GoogleTest requires unique test names made of letters, digits and underscores, so the names in
// kKinds must keep to those.
INSTANTIATE_TEST_SUITE_P(Kinds, ParallelDecodeTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Each frame of this capture has its own number of dropouts, so its correction figures tell it apart.
class ParallelDropoutStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmallCapture damaged;
        // Frame n gets n + 1 entries whose first value is 2 * n + 1: frame 2 gets {5, 10, 20, 3},
        // {5, 10, 26, 4} and {5, 10, 32, 5}.
        for (int32_t frame = 0; frame < damaged.frames; ++frame)
            for (int32_t run = 0; run <= frame; ++run)
                damaged.dropouts.push_back({2 * frame + 1, 10, 20 + 6 * run, 3 + run});
        video_ = openSmallCapture(dir_ / "damaged.tbc", damaged);
    }

    DecoderHandle correctingDecoder(int32_t instances) {
        DecoderHandle decoder = createDecoder(video_.get(), TSR_DEC_MONO);
        cropSmall(decoder.get());
        tsr_decoder_set_option_str(decoder.get(), "output_format", "grays");
        tsr_decoder_set_option_i32(decoder.get(), "thread_count", instances);
        tsr_dropout_settings settings{};
        settings.correct = 1;
        EXPECT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
        EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
        return decoder;
    }

    TempDir dir_;
    VideoPtr video_;
};

bool operator==(const tsr_dropout_stats& a, const tsr_dropout_stats& b) {
    return a.corrected == b.corrected && a.failed == b.failed && a.total_distance == b.total_distance;
}

tsr_dropout_stats decodeAndReadStats(tsr_decoder* decoder, int64_t index) {
    tsr_frame* frame = nullptr;
    EXPECT_EQ(tsr_decode_frame(decoder, index, &frame), TSR_OK) << tsr_last_error();
    // The frame can go before the figures are read: they are asked of the decoder, by the thread
    // that decoded, and not of the frame.
    tsr_frame_free(frame);
    tsr_dropout_stats stats{};
    EXPECT_EQ(tsr_decoder_get_last_dropout_stats(decoder, &stats), TSR_OK);
    return stats;
}

TEST_F(ParallelDropoutStatsTest, EachThreadReadsTheFiguresOfItsOwnLastDecode) {
    std::vector<tsr_dropout_stats> expected;
    {
        DecoderHandle sequential = correctingDecoder(1);
        for (int64_t i = 0; i < 4; ++i) expected.push_back(decodeAndReadStats(sequential.get(), i));
    }
    // Neighbouring frames must have different figures, or a thread that got another's could go
    // unnoticed.
    for (size_t i = 1; i < expected.size(); ++i) ASSERT_FALSE(expected[i] == expected[i - 1]) << i;

    DecoderHandle decoder = correctingDecoder(kInstances);
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Thread t asks for its own frame, a rotating one and the mirrored one: thread 1 in
            // round 2 decodes 1, 3 and 2. At the same round and step the four threads want four
            // different frames, so figures leaking between threads would show as a mismatch.
            for (int round = 0; round < 10; ++round)
                for (int64_t index : {int64_t{t % 4}, int64_t{(t + round) % 4}, int64_t{3 - t % 4}})
                    mismatches[static_cast<size_t>(t)] +=
                        !(decodeAndReadStats(decoder.get(), index) == expected[static_cast<size_t>(index)]);
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

TEST_F(ParallelDropoutStatsTest, AThreadThatMadeNoDecodeReadsTheHandlesLast) {
    DecoderHandle decoder = correctingDecoder(kInstances);
    const tsr_dropout_stats own = decodeAndReadStats(decoder.get(), 1);
    // The new thread has decoded nothing on this handle, so it must see the figures of frame 1
    // left by the main thread. Its own decode of frame 3 then gives the handle newer figures than
    // the main thread's.
    std::thread([&] {
        tsr_dropout_stats stats{};
        EXPECT_EQ(tsr_decoder_get_last_dropout_stats(decoder.get(), &stats), TSR_OK);
        EXPECT_TRUE(stats == own);
        decodeAndReadStats(decoder.get(), 3);
    }).join();
    // This thread keeps its own figures after another thread decoded.
    tsr_dropout_stats stats{};
    EXPECT_EQ(tsr_decoder_get_last_dropout_stats(decoder.get(), &stats), TSR_OK);
    EXPECT_TRUE(stats == own);
}

}  // namespace
}  // namespace tsr::test
