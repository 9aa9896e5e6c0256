// zel2d on captures this project did not make, against the classic decoder of the same system:
// their colour-difference planes must agree in orientation and sign (correlation near 1).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"
#include "test_support.h"

namespace {

struct Planes {
    std::vector<float> cb;
    std::vector<float> cr;
};

// Frame `index` of a capture (a Y/C pair when `chroma` is set) as float Cb and Cr planes.
Planes decode(const std::string& path, const std::string& chroma, int32_t kind, int64_t index) {
    tsr_video* video = nullptr;
    const tsr_status opened =
        chroma.empty() ? tsr_video_open_composite(path.c_str(), nullptr, nullptr, &video)
                       : tsr_video_open_yc(path.c_str(), chroma.c_str(), nullptr, nullptr, &video);
    EXPECT_EQ(opened, TSR_OK) << tsr_last_error();
    tsr_decoder* decoder = nullptr;
    EXPECT_EQ(tsr_decoder_create(video, kind, &decoder), TSR_OK);
    tsr_decoder_set_option_str(decoder, "output_format", "yuv444ps");
    EXPECT_EQ(tsr_decoder_commit(decoder), TSR_OK) << tsr_last_error();
    tsr_frame* frame = nullptr;
    EXPECT_EQ(tsr_decode_frame(decoder, index, &frame), TSR_OK) << tsr_last_error();
    Planes planes;
    tsr_frame_info info{};
    tsr_frame_get_info(frame, &info);
    for (const int32_t code : {TSR_PLANE_CB, TSR_PLANE_CR}) {
        const float* data = nullptr;
        ptrdiff_t stride = 0;
        tsr_frame_get_plane_float(frame, code, &data, &stride);
        std::vector<float>& out = code == TSR_PLANE_CB ? planes.cb : planes.cr;
        for (int32_t row = 0; row < info.height; ++row) {
            const float* line = reinterpret_cast<const float*>(reinterpret_cast<const char*>(data) + row * stride);
            out.insert(out.end(), line, line + info.width);
        }
    }
    tsr_frame_free(frame);
    tsr_decoder_free(decoder);
    tsr_video_free(video);
    return planes;
}

double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

std::string at(const char* name) { return (tsr::test::capturesDir() / name).string(); }

// The console menu's colours as ntsc2d decodes them: same orientation and sign of U and V.
TEST(ZelRealCaptures, CompositeColourAgreesWithTheCombFilter) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    const Planes zel = decode(at("ntsc_composite.tbc"), "", TSR_DEC_ZEL2D, 0);
    const Planes comb = decode(at("ntsc_composite.tbc"), "", TSR_DEC_NTSC2D, 0);
    const double cb = correlation(zel.cb, comb.cb);
    const double cr = correlation(zel.cr, comb.cr);
    std::printf("ntsc_composite: Cb correlation %.3f, Cr correlation %.3f with ntsc2d\n", cb, cr);
    EXPECT_GT(cb, 0.95);
    EXPECT_GT(cr, 0.95);
}

// The LaserDisc frame is nearly colourless; it stays so (chroma is noise and leaked detail).
TEST(ZelRealCaptures, ColourlessLaserDiscStaysColourless) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    for (const int64_t frame : {0, 1}) {
        const Planes zel = decode(at("pal_composite_ld.tbc"), "", TSR_DEC_ZEL2D, frame);
        double sum = 0.0;
        for (size_t i = 0; i < zel.cb.size(); ++i) sum += zel.cb[i] * zel.cb[i] + zel.cr[i] * zel.cr[i];
        EXPECT_LT(std::sqrt(sum / zel.cb.size()), 0.04) << "frame " << frame;
    }
}

// The VHS bars of the Y/C pair: each burst-locked field gives the bars the same colours, so a
// row and the next (other field) row agree. (ntsc2d turns the second field's hues by about 90
// degrees on this capture.)
TEST(ZelRealCaptures, YcPairFieldsAgree) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    const Planes zel = decode(at("ntsc_svideo.tbc"), at("ntsc_svideo_chroma.tbc"), TSR_DEC_ZEL2D, 0);
    const size_t width = 760;
    std::vector<float> even;
    std::vector<float> odd;
    for (size_t row = 0; row + 1 < zel.cr.size() / width; row += 2) {
        even.insert(even.end(), zel.cr.begin() + row * width, zel.cr.begin() + (row + 1) * width);
        odd.insert(odd.end(), zel.cr.begin() + (row + 1) * width, zel.cr.begin() + (row + 2) * width);
    }
    EXPECT_GT(correlation(even, odd), 0.95);
}

// zel3d on the real captures: their frames have no real neighbours within one frame either way,
// or too few fields for a temporal measurement, so each field is refined on its own, exactly as
// zel2d refines it.
TEST(ZelRealCaptures, TemporalKindWithoutNeighboursEqualsTheTwoDimensionalOne) {
    if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no real captures";
    const struct {
        const char* file;
        const char* chroma;
        int64_t frames;
    } cases[] = {{"ntsc_composite.tbc", "", 1}, {"pal_composite_ld.tbc", "", 2},
                 {"ntsc_svideo.tbc", "ntsc_svideo_chroma.tbc", 1}};
    for (const auto& c : cases) {
        const std::string chroma = *c.chroma ? at(c.chroma) : std::string();
        for (int64_t frame = 0; frame < c.frames; ++frame) {
            const Planes temporal = decode(at(c.file), chroma, TSR_DEC_ZEL3D, frame);
            const Planes flat = decode(at(c.file), chroma, TSR_DEC_ZEL2D, frame);
            ASSERT_FALSE(temporal.cb.empty());
            EXPECT_TRUE(temporal.cb == flat.cb && temporal.cr == flat.cr) << c.file << " frame " << frame;
        }
    }
}

}  // namespace
