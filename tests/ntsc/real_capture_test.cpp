#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "metadata/core.h"
#include "output/color_conversion.h"
#include "reader/tbc_source.h"
#include "tessaro/tessaro.h"
#include "test_support.h"

namespace tsr {
namespace {

using decoders::registry::OptionMaps;

// Frame 1 of a real capture (or of the chroma file of a Y/C pair, with the luma file's
// metadata), decoded by a decoder of `kind` with the look-behind and look-ahead it asks for.
output::ComponentFrame decodeCapture(const std::string& tbcName, const metadata::LdDecodeMetaData& metadata,
                                     int32_t kind, const OptionMaps& maps = {}) {
    const metadata::VideoParameters& p = metadata.getVideoParameters();
    auto decoder = decoders::registry::build(kind, maps);
    EXPECT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->configure(p)) << tsr_last_error();
    reader::TbcSource source;
    EXPECT_TRUE(source.open((test::capturesDir() / tbcName).string(), p.fieldWidth * p.fieldHeight, p.fieldWidth));
    std::vector<decoders::SourceField> fields;
    int32_t start = 0;
    int32_t end = 0;
    decoders::SourceField::loadFields(source, metadata, 1, 1, decoder->getLookBehind(), decoder->getLookAhead(), fields,
                                      start, end);
    std::vector<output::ComponentFrame> frames;
    decoder->decodeFrames(fields, start, end, frames);
    return std::move(frames.at(0));
}

metadata::LdDecodeMetaData readMetadata(const std::string& jsonName) {
    metadata::LdDecodeMetaData metadata;
    EXPECT_TRUE(metadata.read((test::capturesDir() / jsonName).string())) << tsr_last_error();
    return metadata;
}

// Mean luma (0 black, 1 white) and colour difference (as fractions of black to white) of a patch.
struct Patch {
    double y = 0.0;
    double u = 0.0;
    double v = 0.0;

    double saturation() const { return std::hypot(u, v); }
    // Degrees counter-clockwise from +U, in [0, 360).
    double hue() const {
        const double degrees = std::atan2(v, u) * 180.0 / std::numbers::pi;
        return degrees < 0.0 ? degrees + 360.0 : degrees;
    }
};

Patch measure(const output::ComponentFrame& luma, const output::ComponentFrame& chroma,
              const metadata::VideoParameters& p, int32_t left, int32_t top, int32_t width, int32_t height) {
    Patch patch;
    for (int32_t row = top; row < top + height; ++row) {
        for (int32_t h = left; h < left + width; ++h) {
            patch.y += luma.yRow(row)[h];
            patch.u += chroma.uRow(row)[h];
            patch.v += chroma.vRow(row)[h];
        }
    }
    const double n = static_cast<double>(width) * height;
    const double range = p.white16bIre - p.black16bIre;
    return {(patch.y / n - p.black16bIre) / range, patch.u / n / range, patch.v / n / range};
}

double hueDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

class NtscRealCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveCaptures()) GTEST_SKIP() << "no captures at " << test::capturesDir();
    }
};

// A games console's menu: a grey panel inside a light blue frame. Its one frame has black
// neighbours carrying its own field phases, so the 3-D comb can only draw on the frame itself and
// must find the same flat colours as the 2-D comb.
TEST_F(NtscRealCapture, CompositeMenuDecodes) {
    const metadata::LdDecodeMetaData metadata = readMetadata("ntsc_composite.tbc.json");
    const metadata::VideoParameters& p = metadata.getVideoParameters();
    for (int32_t kind : {TSR_DEC_NTSC1D, TSR_DEC_NTSC2D, TSR_DEC_NTSC3D}) {
        const output::ComponentFrame frame = decodeCapture("ntsc_composite.tbc", metadata, kind);
        const Patch panel = measure(frame, frame, p, 560, 150, 60, 70);
        EXPECT_LT(panel.saturation(), 0.01) << "kind " << kind;
        const Patch border = measure(frame, frame, p, 185, 150, 28, 300);
        const color::ColorConversion cc = color::resolveColorConversion(
            color::ColorDifferencePrecision::Modern, color::BroadcastScalingPrecision::Scientific);
        const double r = border.y + cc.vToR * border.v;
        const double g = border.y + cc.uToG * border.u + cc.vToG * border.v;
        const double b = border.y + cc.uToB * border.u;
        // Measured with the 2-D comb: R' 0.25, G' 0.59, B' 0.90.
        EXPECT_NEAR(r, 0.25, 0.03) << "kind " << kind;
        EXPECT_NEAR(g, 0.59, 0.03) << "kind " << kind;
        EXPECT_NEAR(b, 0.90, 0.03) << "kind " << kind;
    }
}

struct Bar {
    const char* name;
    double hue;         // degrees
    double saturation;  // 75% bars: |U + iV| over black to white
};

// 75% SMPTE bars from left to right (grey left out), U = 0.4921 (B' - Y'), V = 0.8773 (R' - Y').
constexpr Bar kBars[] = {{"yellow", 167.1, 0.3355}, {"cyan", 283.5, 0.4743}, {"green", 240.7, 0.4428},
                         {"magenta", 60.7, 0.4428}, {"red", 103.5, 0.4743},  {"blue", 347.1, 0.3355}};

// A VHS tape of SMPTE bars as a Y/C pair: luma through the mono decoder, chroma through the comb.
// The tape's chroma is not sampled on the I/Q axes (it comes back about 50 degrees off without
// the burst), so it is decoded as the source filter does by default, locked to each line's burst.
// Tolerances for tape: hue within 3 degrees, saturation between 70% and 100% of nominal (measured:
// hues within 0.8 degrees, saturation 80% to 86% of nominal, luma about 91%).
TEST_F(NtscRealCapture, SvideoBarsHaveTheStandardHues) {
    const metadata::LdDecodeMetaData metadata = readMetadata("ntsc_svideo.tbc.json");
    const metadata::VideoParameters& p = metadata.getVideoParameters();
    const output::ComponentFrame luma = decodeCapture("ntsc_svideo.tbc", metadata, TSR_DEC_MONO);
    OptionMaps locked;
    locked.booleans["phase_compensation"] = true;
    for (int32_t kind : {TSR_DEC_NTSC1D, TSR_DEC_NTSC2D, TSR_DEC_NTSC3D}) {
        const output::ComponentFrame chroma = decodeCapture("ntsc_svideo_chroma.tbc", metadata, kind, locked);
        // Seven bars of 107 samples from sample 140, on the upper half of the picture.
        const Patch grey = measure(luma, chroma, p, 140 + 24, 120, 60, 200);
        EXPECT_LT(grey.saturation(), 0.01);
        for (size_t bar = 0; bar < std::size(kBars); ++bar) {
            const Patch patch = measure(luma, chroma, p, 140 + 107 * static_cast<int32_t>(bar + 1) + 24, 120, 60, 200);
            EXPECT_LT(hueDifference(patch.hue(), kBars[bar].hue), 3.0) << kBars[bar].name << " kind " << kind;
            EXPECT_GT(patch.saturation(), 0.7 * kBars[bar].saturation) << kBars[bar].name << " kind " << kind;
            EXPECT_LT(patch.saturation(), 1.0 * kBars[bar].saturation) << kBars[bar].name << " kind " << kind;
        }
    }
}

}  // namespace
}  // namespace tsr
