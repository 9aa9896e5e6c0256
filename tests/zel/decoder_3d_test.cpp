// The zel3d decoder behind the decoder interface and the flat library interface.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../pal/pal_fixture.h"
#include "decoders/zel_decoder.h"
#include "test_support.h"
#include "zel_fixture.h"

namespace {

using tsr::synth::Pattern;
using tsr::synth::Standard;

// The strength goes in as a real through the option maps and comes out as a float in the engine's
// configuration, so the last check allows for float rounding.
TEST(Zel3dDecoder, LooksOneFrameEachWayAndTakesItsStrength) {
    const tsr::metadata::VideoParameters& p =
        tsr::test::zelCapture(Standard::Ntsc, Pattern::Flat).metadata.getVideoParameters();
    tsr::decoders::registry::OptionMaps maps;
    maps.reals["zel_temporal_strength"] = 0.4;
    const auto decoder = tsr::test::palDecoder(TSR_DEC_ZEL3D, p, maps);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->getLookBehind(), 1);
    EXPECT_EQ(decoder->getLookAhead(), 1);
    // The downcast is unchecked: it relies on TSR_DEC_ZEL3D building a ZelDecoder, the type that
    // exposes the engine's configuration.
    EXPECT_FLOAT_EQ(static_cast<const tsr::decoders::zel::ZelDecoder&>(*decoder).engineConfig().temporalStrength,
                    0.4f);
}

// The first and last frames have blank neighbours beyond the capture's ends, which stay out of the
// window: they decode as well as the middle ones.
TEST(Zel3dDecoder, FirstAndLastFramesDecodeLikeTheOthers) {
    for (const Standard standard : {Standard::Pal, Standard::Ntsc}) {
        SCOPED_TRACE(tsr::synth::standardName(standard));
        const tsr::synth::Capture& capture = tsr::test::palCapture(Pattern::Bars, standard);
        const auto decoder = tsr::test::palDecoder(TSR_DEC_ZEL3D, capture.metadata.getVideoParameters());
        ASSERT_NE(decoder, nullptr);
        // These helpers count frames from 1, so 1 and 6 below are the ends of the capture and 3
        // lies inside it with real neighbours on both sides.
        const double middle = tsr::test::psnr(capture, tsr::test::decodeFrames(*decoder, capture, 3)[0], 3);
        for (const int32_t frame : {1, 6}) {
            const double edge = tsr::test::psnr(capture, tsr::test::decodeFrames(*decoder, capture, frame)[0], frame);
            // One-sided with 1 dB of slack: if the middle frame reaches 40 dB, an edge frame must
            // exceed 39, and a better one passes.
            EXPECT_GT(edge, middle - 1.0) << "frame " << frame;
        }
    }
}

// Y planes of frames decoded through the flat interface.
class FlatDecode {
public:
    // The calls depend on each other in this order: the decoder is created on an open video, takes
    // its options, and is then committed before any frame is asked for. EXPECT is used because
    // ASSERT returns from its function, which a constructor does not allow.
    explicit FlatDecode(const std::string& path, int32_t threads) {
        EXPECT_EQ(tsr_video_open_composite(path.c_str(), nullptr, nullptr, &video_), TSR_OK) << tsr_last_error();
        EXPECT_EQ(tsr_decoder_create(video_, TSR_DEC_ZEL3D, &decoder_), TSR_OK);
        EXPECT_EQ(tsr_decoder_set_option_str(decoder_, "output_format", "yuv444ps"), TSR_OK);
        EXPECT_EQ(tsr_decoder_set_option_i32(decoder_, "thread_count", threads), TSR_OK);
        EXPECT_EQ(tsr_decoder_commit(decoder_), TSR_OK) << tsr_last_error();
    }
    // Released in reverse order of creation, since the decoder was made from the video.
    ~FlatDecode() {
        tsr_decoder_free(decoder_);
        tsr_video_free(video_);
    }

    // The samples are copied out before the frame is freed, so the returned vector does not depend
    // on the frame's lifetime.
    std::vector<float> one(int64_t index) {
        tsr_frame* frame = nullptr;
        EXPECT_EQ(tsr_decode_frame(decoder_, index, &frame), TSR_OK) << tsr_last_error();
        std::vector<float> planes = copy(frame);
        tsr_frame_free(frame);
        return planes;
    }

    // The object itself travels as the user pointer, and each callback files its planes under the
    // frame's index. The result is therefore ordered by frame, whichever worker finishes first.
    std::map<int64_t, std::vector<float>> range(const std::vector<int64_t>& indices) {
        EXPECT_EQ(tsr_decode_frames_async(decoder_, indices.data(), indices.size(), callback, this, nullptr), TSR_OK);
        return frames_;
    }

private:
    // Lays the three planes end to end, row by row and without the padding, so comparing two
    // results compares picture samples only. A plane that can't be fetched gives an empty vector,
    // which the test rejects.
    static std::vector<float> copy(const tsr_frame* frame) {
        std::vector<float> out;
        for (const int32_t plane : {TSR_PLANE_Y, TSR_PLANE_CB, TSR_PLANE_CR}) {
            tsr_plane_info info{};
            const float* data = nullptr;
            ptrdiff_t stride = 0;
            if (tsr_frame_get_plane_info(frame, plane, &info) != TSR_OK ||
                tsr_frame_get_plane_float(frame, plane, &data, &stride) != TSR_OK)
                return {};
            for (int32_t y = 0; y < info.rows; ++y) {
                // The stride is in bytes: with 4096, row 2 starts 2048 floats in. The cast keeps
                // the division signed; a plain sizeof would turn it into an unsigned one.
                const float* row = data + y * stride / static_cast<ptrdiff_t>(sizeof(float));
                out.insert(out.end(), row, row + info.width);
            }
        }
        return out;
    }
    // The copy is made before the lock is taken, so workers wait for each other only while
    // storing. A failed frame is stored as an empty vector and shows up as a mismatch rather than
    // as a missing key.
    static void callback(void* user, tsr_status status, int64_t index, tsr_frame* frame) {
        auto* self = static_cast<FlatDecode*>(user);
        std::vector<float> planes = status == TSR_OK ? copy(frame) : std::vector<float>{};
        tsr_frame_free(frame);
        std::lock_guard lock(self->mutex_);
        self->frames_[index] = std::move(planes);
    }

    tsr_video* video_ = nullptr;
    tsr_decoder* decoder_ = nullptr;
    std::mutex mutex_;
    std::map<int64_t, std::vector<float>> frames_;
};

// A frame's window is fixed by the frame itself (one frame before and after it), so the same
// frame comes out whether decoded alone in reverse order or as part of a range on two workers.
TEST(Zel3dFlatInterface, FramesDoNotDependOnHowTheyAreAskedFor) {
    tsr::test::TempDir dir;
    const tsr::synth::Capture& capture = tsr::test::zelCapture(Standard::Ntsc, Pattern::Moving, 0.0, false, 3);
    const std::string base = (dir / "moving").string();
    ASSERT_TRUE(tsr::synth::writeCapture(capture, base, tsr::synth::SidecarFormat::Json, ""));
    std::map<int64_t, std::vector<float>> single;
    {
        FlatDecode flat(base + ".tbc", 1);
        // Going backwards means that frame 1 follows frame 2, so anything the decoder carried over
        // from the previous request would show up as a difference.
        for (int64_t i = 2; i >= 0; --i) single[i] = flat.one(i);
    }
    FlatDecode flat(base + ".tbc", 2);
    const std::map<int64_t, std::vector<float>> range = flat.range({0, 1, 2});
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(single[i].empty());
        // Exact equality, without a tolerance. Wrapping it in EXPECT_TRUE keeps a failure from
        // printing whole planes of floats.
        EXPECT_TRUE(range.at(i) == single[i]) << "frame " << i;
    }
}

}  // namespace
