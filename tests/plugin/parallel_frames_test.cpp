/*
 * Decodes the same synthetic capture on two cores, one with a single thread and one with four, and
 * compares the frames byte by byte together with their properties. decodeOn sets the thread count
 * and creates the filter, AsyncFrames requests the frames of the parallel clip from two threads
 * and blocks until they have arrived, and expectSameFrame compares each with the frame the
 * sequential core gives. The suite repeats this for each entry of the decoder table, and a last
 * test adds dropout correction.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixtures.h"
#include "vs_host.h"

// The source filter decodes frames on several of the core's threads at once: each frame, pixels and
// properties, must equal the one a single-threaded core decodes in order.
namespace tsr::test {
namespace {

// Serves as both the length of the capture and the number of frames compared.
constexpr int kFrames = 6;

// The name tells captures apart by standard and by the presence of dropouts, not by their number,
// so a second nonzero count for one standard would need a name of its own.
std::string movingCapture(synth::Standard standard, int dropoutsPerField = 0) {
    synth::Options options = synthOptions(standard, kFrames);
    // Movement makes neighbouring frames differ, so a frame delivered under the wrong number shows
    // up in the comparison.
    options.pattern = synth::Pattern::Moving;
    options.dropoutsPerField = dropoutsPerField;
    options.keepTruth = false;
    return synthCapture(std::string("moving_") + synth::standardName(standard) +
                            (dropoutsPerField ? "_dropouts" : ""),
                        options);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores; decoder is the value passed to the filter.
struct KindCase {
    const char* name;
    const char* decoder;
    synth::Standard standard;
};

// Adding a decoder kind is one line.
const KindCase kKinds[] = {
    {"mono", "mono", synth::Standard::Pal},
    {"ntsc1d", "ntsc1d", synth::Standard::Ntsc},
    {"ntsc2d", "ntsc2d", synth::Standard::Ntsc},
    {"ntsc3d", "ntsc3d", synth::Standard::Ntsc},
    {"ntsc3dnoadapt", "ntsc3dnoadapt", synth::Standard::Ntsc},
    {"pal2d", "pal2d", synth::Standard::Pal},
    {"transform2d", "transform2d", synth::Standard::Pal},
    {"transform3d", "transform3d", synth::Standard::Pal},
    {"zel3d", "zel3d", synth::Standard::Ntsc},
};

// Every property of `a` with the same type and values in `b`, and no more in `b`.
void expectSameProperties(const VSMap* a, const VSMap* b, const std::string& where) {
    const VSAPI* api = vsApi();
    // With equal key counts, finding each key of one map in the other proves that both hold the
    // same set.
    ASSERT_EQ(api->mapNumKeys(a), api->mapNumKeys(b)) << where;
    for (int k = 0; k < api->mapNumKeys(a); ++k) {
        const char* key = api->mapGetKey(a, k);
        const int count = api->mapNumElements(a, key);
        // A key that is missing from the second map has the type ptUnset there and fails here,
        // before any value is read.
        ASSERT_EQ(api->mapGetType(b, key), api->mapGetType(a, key)) << where << " " << key;
        ASSERT_EQ(api->mapNumElements(b, key), count) << where << " " << key;
        for (int i = 0; i < count; ++i) {
            int error = 0;
            switch (api->mapGetType(a, key)) {
                case ptInt:
                    EXPECT_EQ(api->mapGetInt(a, key, i, &error), api->mapGetInt(b, key, i, &error)) << where << key;
                    break;
                case ptFloat:
                    EXPECT_EQ(api->mapGetFloat(a, key, i, &error), api->mapGetFloat(b, key, i, &error))
                        << where << key;
                    break;
                case ptData:
                    EXPECT_STREQ(api->mapGetData(a, key, i, &error), api->mapGetData(b, key, i, &error))
                        << where << key;
                    break;
                default: ADD_FAILURE() << where << " unexpected property type of " << key;
            }
        }
    }
}

void expectSameFrame(const Frame& a, const Frame& b, const std::string& where) {
    ASSERT_TRUE(a.ok()) << where << ": " << a.error();
    ASSERT_TRUE(b.ok()) << where << ": " << b.error();
    const VSAPI* api = vsApi();
    const VSVideoFormat* format = api->getVideoFrameFormat(a.get());
    for (int p = 0; p < format->numPlanes; ++p) {
        // Only the bytes of the visible samples are compared. Rows may be padded up to the stride,
        // and the content of that padding is not defined.
        const size_t rowBytes = static_cast<size_t>(a.width(p)) * static_cast<size_t>(format->bytesPerSample);
        int differingRows = 0;
        for (int y = 0; y < a.height(p); ++y)
            differingRows += std::memcmp(api->getReadPtr(a.get(), p) + y * api->getStride(a.get(), p),
                                         api->getReadPtr(b.get(), p) + y * api->getStride(b.get(), p), rowBytes) != 0;
        EXPECT_EQ(differingRows, 0) << where << ", plane " << p;
    }
    expectSameProperties(a.props(), b.props(), where);
}

// Frames requested all at once, from several threads, as a host with many requests in flight does.
class AsyncFrames {
public:
    AsyncFrames(const Clip& clip, int threads) {
        const int count = clip.info().numFrames;
        // Sized before the first request, because the callbacks write to their elements by index
        // and a later resize would move them.
        frames_.resize(static_cast<size_t>(count));
        std::vector<std::thread> requesters;
        for (int t = 0; t < threads; ++t)
            requesters.emplace_back([&, t] {
                // Each thread takes every threads-th frame, counting down. With 6 frames and 2
                // threads, one asks for 5, 3, 1 and the other for 4, 2, 0, so each frame is
                // requested once and the order is far from sequential.
                for (int n = count - 1 - t; n >= 0; n -= threads) vsApi()->getFrameAsync(n, clip.node(), done, this);
            });
        // Joining only ends the requesting; the frames themselves may still be in work.
        for (std::thread& requester : requesters) requester.join();
        std::unique_lock lock(mutex_);
        // The predicate also covers callbacks that ran before this wait began. The constructor
        // returns only after the last delivery, so the pointer given to the callbacks stays valid
        // and frame() can read without a lock.
        arrived_.wait(lock, [&] { return delivered_ == count; });
    }
    const Frame& frame(int n) const { return *frames_[static_cast<size_t>(n)]; }

private:
    static void VS_CC done(void* self, const VSFrame* frame, int n, VSNode*, const char* error) {
        auto* frames = static_cast<AsyncFrames*>(self);
        std::lock_guard lock(frames->mutex_);
        // The host passes a null error on success, which is stored as an empty string.
        frames->frames_[static_cast<size_t>(n)].emplace(frame, error ? error : "");
        ++frames->delivered_;
        // Notifying under the lock keeps the waiting constructor from returning, and the object
        // from being destroyed, while the condition variable is still in use here.
        frames->arrived_.notify_all();
    }

    std::vector<std::optional<Frame>> frames_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int delivered_ = 0;
};

// One core per thread count, so that the filter is created knowing how many threads will call it.
Result decodeOn(VsCore& host, int threads, const std::string& path, const char* decoder,
                const std::function<void(Args&)>& more = {}) {
    host.api()->setThreadCount(threads, host.core());
    Args args;
    args.set("composite_or_luma_source", path).set("decoder", decoder);
    if (more) more(args);
    return host.invoke("decode_4fsc_video", args);
}

void expectParallelEqualsSequential(const std::string& path, const char* decoder,
                                    const std::function<void(Args&)>& more = {}) {
    // The cores are declared before the results and frames, so those are released first and no
    // clip outlives its core.
    VsCore sequentialHost;
    VsCore parallelHost;
    const Result sequential = decodeOn(sequentialHost, 1, path, decoder, more);
    const Result parallel = decodeOn(parallelHost, 4, path, decoder, more);
    ASSERT_EQ(sequential.error, "");
    ASSERT_EQ(parallel.error, "");
    // Two threads send the requests, while the core decodes on the four threads set above.
    const AsyncFrames frames(parallel.clip, 2);
    for (int n = 0; n < kFrames; ++n)
        expectSameFrame(sequential.clip.frame(n), frames.frame(n),
                        std::string(decoder) + " frame " + std::to_string(n));
}

// Runs once for each entry of kKinds, with the entry's name as the suffix of the test name.
class ParallelFramesTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(ParallelFramesTest, ConcurrentRequestsEqualSequentialFrames) {
    expectParallelEqualsSequential(movingCapture(GetParam().standard), GetParam().decoder);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParallelFramesTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The correction figures and spans of each frame stay with that frame.
TEST(ParallelFrames, DropoutPropertiesStayWithTheirFrame) {
    expectParallelEqualsSequential(movingCapture(synth::Standard::Pal, 4), "transform2d", [](Args& args) {
        // Both options put their results into frame properties, so expectSameProperties would
        // catch figures or spans that ended up on another frame.
        args.set("dropout_correct", 1).set("annotate_dropouts", 1);
    });
}

}  // namespace
}  // namespace tsr::test
