#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "geometries.h"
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

using tsr::test::ntscGeometry;
using tsr::test::palGeometry;

struct Case {
    std::string name;
    TbcGeometry geometry;
    int32_t kind;
};

TEST(DecodeMemory, PeakIsBoundedByAMultipleOfOneFrame) {
    const std::vector<Case> cases = {
        {"pal2d nominal", palGeometry(1135, 313), TSR_DEC_PAL2D},
        {"pal2d largest accepted field", palGeometry(2270, 626), TSR_DEC_PAL2D},
        {"transform2d largest", palGeometry(2270, 626), TSR_DEC_TRANSFORM2D},
        {"transform3d largest", palGeometry(2270, 626), TSR_DEC_TRANSFORM3D},
        {"mono largest", palGeometry(2270, 626), TSR_DEC_MONO},
        {"ntsc2d nominal", ntscGeometry(910, 263), TSR_DEC_NTSC2D},
        {"ntsc3d nominal", ntscGeometry(910, 263), TSR_DEC_NTSC3D},
        {"mono largest NTSC field", ntscGeometry(1820, 288), TSR_DEC_MONO},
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
