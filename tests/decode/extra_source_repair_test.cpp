#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "decode_fixture.h"
#include "synth/synth.h"

namespace tsr::test {
namespace {

struct RepairCase {
    const char* name;
    synth::Standard standard;
    bool subcarrierLocked;
    // Where a second field's picture starts in its stored line.
    int32_t secondFieldShift;
};

constexpr RepairCase kCases[] = {
    {"LockedPal", synth::Standard::Pal, true, 2},
    {"UnlockedPal", synth::Standard::Pal, false, 0},
    {"Ntsc", synth::Standard::Ntsc, false, 0},
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

constexpr int32_t kLine = 100;  // a field line inside every system's active lines
constexpr int32_t kRunStart = 50;
constexpr int32_t kRunLength = 30;

synth::Capture capture(const RepairCase& c, synth::Pattern pattern) {
    synth::Options options;
    options.standard = c.standard;
    options.pattern = pattern;
    options.frames = 2;
    options.keepTruth = false;
    synth::Capture result = synth::generate(options);
    result.metadata.getVideoParameters().isSubcarrierLocked = c.subcarrierLocked;
    return result;
}

class ExtraSourceRepairTest : public ::testing::TestWithParam<RepairCase> {
protected:
    TempDir dir_;
};

// An extra capture's frames must be read with the same alignment as the primary's, or a locked
// PAL repair borrows samples half a subcarrier cycle away.
TEST_P(ExtraSourceRepairTest, RepairedSamplesAreTheExtrasAtTheSamePicturePosition) {
    const RepairCase& c = GetParam();
    synth::Capture primary = capture(c, synth::Pattern::Bars);
    // A ramp: no two samples of a line are alike, so a misplaced repair shows.
    const synth::Capture extra = capture(c, synth::Pattern::Ramp);
    const metadata::VideoParameters& params = primary.metadata.getVideoParameters();
    const int32_t start = params.activeVideoStart + kRunStart;
    const int32_t end = start + kRunLength;
    metadata::DropOuts dropouts;
    dropouts.append(start, end, kLine);
    primary.metadata.updateFieldDropOuts(dropouts, 2);
    ASSERT_TRUE(synth::writeCapture(primary, (dir_ / "cap").string(), synth::SidecarFormat::Json, ""));
    ASSERT_TRUE(synth::writeCapture(extra, (dir_ / "extra").string(), synth::SidecarFormat::Json, ""));

    tsr_video* opened = nullptr;
    ASSERT_EQ(tsr_video_open_composite((dir_ / "cap.tbc").c_str(), nullptr, nullptr, &opened), TSR_OK)
        << tsr_last_error();
    const VideoPtr video(opened);
    ASSERT_EQ(tsr_video_add_extra_source_composite(video.get(), (dir_ / "extra.tbc").c_str(), nullptr), TSR_OK)
        << tsr_last_error();
    const DecoderHandle decoder = correctingMonoDecoder(video.get());

    tsr_frame* raw = nullptr;
    ASSERT_EQ(tsr_decode_frame(decoder.get(), 0, &raw), TSR_OK) << tsr_last_error();
    const FrameHandle frame(raw);
    const float* y = nullptr;
    ptrdiff_t stride = 0;
    ASSERT_EQ(tsr_frame_get_plane_float(frame.get(), TSR_PLANE_Y, &y, &stride), TSR_OK);
    const int32_t width = static_cast<int32_t>(stride / sizeof(float));

    // Frame 0's second field is the capture's field 2; its line kLine is frame row 2 kLine - 1.
    const int32_t row = 2 * kLine - 1 - params.firstActiveFrameLine;
    const size_t lineStart = (static_cast<size_t>(params.fieldHeight) + kLine - 1) * params.fieldWidth;
    const auto level = [&](uint16_t sample) {
        return static_cast<float>(static_cast<double>(sample - params.black16bIre) /
                                  (params.white16bIre - params.black16bIre));
    };
    for (int32_t x = start; x < end; ++x) {
        const uint16_t expected = extra.samples[lineStart + static_cast<size_t>(x + c.secondFieldShift)];
        EXPECT_FLOAT_EQ(y[row * width + x - params.activeVideoStart], level(expected)) << "sample " << x;
    }
    const uint16_t clean = primary.samples[lineStart + static_cast<size_t>(end + c.secondFieldShift)];
    EXPECT_FLOAT_EQ(y[row * width + end - params.activeVideoStart], level(clean));
}

INSTANTIATE_TEST_SUITE_P(Captures, ExtraSourceRepairTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsr::test
