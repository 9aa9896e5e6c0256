#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "test_support.h"
#include "video_fixtures.h"

namespace {

using tsr::test::TbcGeometry;
namespace allocations = tsr::test::allocations;

// What one decode may hold at its peak on the C++ heap, in bytes per sample of one frame of the
// capture (two fields): the decoders' double-precision planes, the fields of the frames they look
// at, the output frame (FFTW's own buffers come on top). The open bounds the field size, so this
// bounds a decode's memory: 160 x 2 x 2270 x 626 bytes, 455 MB, for the largest PAL field (the
// 3-D comb, which looks at the frames around, takes the most: about 120).
constexpr double kPeakBytesPerFrameSample = 160.0;

TbcGeometry ntsc(int32_t width, int32_t height) {
    TbcGeometry g;
    g.system = "NTSC";
    g.fieldWidth = width;
    g.fieldHeight = height;
    g.burstStart = 74;
    g.burstEnd = 110;
    g.activeStart = 134;
    g.activeEnd = 894;
    g.black = 18048;
    g.white = 51200;
    g.sampleRate = 14318181.818181818;
    return g;
}

TbcGeometry pal(int32_t width, int32_t height) {
    TbcGeometry g;
    g.fieldWidth = width;
    g.fieldHeight = height;
    return g;
}

struct Case {
    std::string name;
    TbcGeometry geometry;
    int32_t kind;
};

TEST(DecodeMemory, PeakIsBoundedByAMultipleOfOneFrame) {
    const std::vector<Case> cases = {
        {"pal2d nominal", pal(1135, 313), TSR_DEC_PAL2D},
        {"pal2d largest accepted field", pal(2270, 626), TSR_DEC_PAL2D},
        {"transform2d largest", pal(2270, 626), TSR_DEC_TRANSFORM2D},
        {"transform3d largest", pal(2270, 626), TSR_DEC_TRANSFORM3D},
        {"mono largest", pal(2270, 626), TSR_DEC_MONO},
        {"ntsc2d nominal", ntsc(910, 263), TSR_DEC_NTSC2D},
        {"ntsc3d nominal", ntsc(910, 263), TSR_DEC_NTSC3D},
        {"mono largest NTSC field", ntsc(1820, 288), TSR_DEC_MONO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsr::test::TempDir dir;
        TbcGeometry g = c.geometry;
        g.fields = 6;
        tsr::test::writeTbcCapture(dir / "cap.tbc", g);
        tsr_video* video = nullptr;
        ASSERT_EQ(tsr_video_open_composite((dir / "cap.tbc").c_str(), nullptr, nullptr, &video), TSR_OK)
            << tsr_last_error();
        tsr::test::VideoPtr owned(video);
        tsr_decoder* decoder = nullptr;
        ASSERT_EQ(tsr_decoder_create(video, c.kind, &decoder), TSR_OK) << tsr_last_error();
        ASSERT_EQ(tsr_decoder_set_option_i32(decoder, "thread_count", 1), TSR_OK);
        ASSERT_EQ(tsr_decoder_commit(decoder), TSR_OK) << tsr_last_error();
        const size_t before = allocations::liveBytes();
        allocations::resetPeak();
        tsr_frame* frame = nullptr;
        EXPECT_EQ(tsr_decode_frame(decoder, 1, &frame), TSR_OK) << tsr_last_error();
        const double frameSamples = 2.0 * g.fieldWidth * g.fieldHeight;
        const double perSample = static_cast<double>(allocations::peakBytes() - before) / frameSamples;
        RecordProperty(c.name, std::to_string(perSample));
        std::printf("%-32s %6.1f bytes per frame sample\n", c.name.c_str(), perSample);
        EXPECT_LT(perSample, kPeakBytesPerFrameSample);
        tsr_frame_free(frame);
        tsr_decoder_free(decoder);
    }
}

}  // namespace
