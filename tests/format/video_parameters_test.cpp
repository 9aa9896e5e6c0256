/*
 * Pins the numbers that the parameter builders derive from a standard's preset: sample windows,
 * levels, frame geometry and the subcarrier lock. The first two tests tell makeVideoParameters the
 * lock and alignment outright; the last two use makeCvbsVideoParameters, which can choose both
 * itself and may be given a black level. Each test walks a table, fetches the preset of the case's
 * standard, builds the parameters and compares fields, so no state passes from case to case.
 */
#include <gtest/gtest.h>

#include <optional>

#include "format/video_standards.h"

namespace {

using tsr::format::FrameLayout;
using tsr::format::HorizontalAlignment;
using tsr::format::SampleEncoding;
using tsr::format::VideoStandard;

const tsr::format::VideoStandardPreset& preset(VideoStandard standard) {
    return tsr::format::getVideoStandard(standard);
}

TEST(VideoParameters, WindowsPerStandardAndAlignment) {
    struct Case {
        VideoStandard standard;
        HorizontalAlignment alignment;
        int32_t burstStart, burstEnd, activeStart, activeEnd;
    };
    // The two alignments are not one constant shift apart. For PAL the burst moves by 11 samples
    // (98 to 109) but the active window by 10 (177 to 187), and for NTSC the burst also widens
    // from 20 samples to 36. Only the active width stays the same: 948 samples for PAL, 768 for
    // NTSC and PAL_M.
    const Case cases[] = {
        {VideoStandard::PAL, HorizontalAlignment::SYNC_START, 98, 138, 177, 1125},
        {VideoStandard::PAL, HorizontalAlignment::BLANKING_START, 109, 149, 187, 1135},
        {VideoStandard::NTSC, HorizontalAlignment::SYNC_START, 75, 95, 125, 893},
        {VideoStandard::NTSC, HorizontalAlignment::BLANKING_START, 92, 128, 142, 910},
        {VideoStandard::PAL_M, HorizontalAlignment::SYNC_START, 75, 95, 124, 892},
        {VideoStandard::PAL_M, HorizontalAlignment::BLANKING_START, 92, 128, 141, 909},
    };
    for (const Case& c : cases) {
        const auto params = tsr::format::makeVideoParameters(preset(c.standard), true, c.alignment);
        SCOPED_TRACE(preset(c.standard).name + std::string(" alignment ") +
                     std::to_string(static_cast<int>(c.alignment)));
        EXPECT_EQ(params.colourBurstStart, c.burstStart);
        EXPECT_EQ(params.colourBurstEnd, c.burstEnd);
        EXPECT_EQ(params.activeVideoStart, c.activeStart);
        EXPECT_EQ(params.activeVideoEnd, c.activeEnd);
    }
}

TEST(VideoParameters, LevelsGeometryAndDefaults) {
    struct Case {
        VideoStandard standard;
        int32_t white, black, blanking, width, height, firstLine, lastLine;
    };
    // Levels are 10-bit codes times 64: PAL white 54016 is 844 * 64 and NTSC black 18048 is 282 *
    // 64. PAL has black and blanking at the same level, while NTSC and PAL_M hold black 2688 above
    // blanking, so a mix-up of the two shows only in the latter rows.
    for (const Case& c : {Case{VideoStandard::PAL, 54016, 16384, 16384, 1135, 313, 44, 619},
                          Case{VideoStandard::NTSC, 51200, 18048, 15360, 910, 263, 39, 524},
                          Case{VideoStandard::PAL_M, 51200, 18048, 15360, 909, 263, 39, 524}}) {
        const auto& p = preset(c.standard);
        const auto params = tsr::format::makeVideoParameters(p, false, HorizontalAlignment::SYNC_START);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(params.system, p.system);
        EXPECT_FALSE(params.isSubcarrierLocked);
        EXPECT_EQ(params.sampleRate, p.sampleRate);
        EXPECT_EQ(params.fSC, p.fsc);
        EXPECT_EQ(params.white16bIre, c.white);
        EXPECT_EQ(params.black16bIre, c.black);
        EXPECT_EQ(params.blanking16bIre, c.blanking);
        EXPECT_EQ(params.fieldWidth, c.width);
        EXPECT_EQ(params.fieldHeight, c.height);
        EXPECT_EQ(params.firstActiveFrameLine, c.firstLine);
        EXPECT_EQ(params.lastActiveFrameLine, c.lastLine);
        // The arguments describe no particular capture, so the field count stays at -1 and the
        // tape format empty, yet the result already counts as valid.
        EXPECT_EQ(params.numberOfSequentialFields, -1);
        EXPECT_FALSE(params.isWidescreen);
        EXPECT_FALSE(params.isMapped);
        EXPECT_TRUE(params.tapeFormat.empty());
        EXPECT_TRUE(params.isValid);
    }
}

TEST(VideoParameters, CvbsLockAndAlignmentDefaults) {
    struct Case {
        VideoStandard standard;
        FrameLayout layout;
        std::optional<bool> locked;
        std::optional<HorizontalAlignment> alignment;
        bool expectLocked;
        // Reveals which alignment was chosen, since the burst start differs between the two for
        // each standard: 98 or 109 for PAL, 75 or 92 for NTSC and PAL_M.
        int32_t expectBurstStart;
    };
    const auto SYNC = HorizontalAlignment::SYNC_START;
    const auto BLANK = HorizontalAlignment::BLANKING_START;
    // With no alignment given, a frame-native layout or a locked subcarrier leads to
    // BLANKING_START, and an unlocked field raster to SYNC_START. Frame-native NTSC is unlocked
    // but still gets 92; PAL field raster gets 98 unlocked and 109 locked.
    const Case cases[] = {
        // Frame-native PAL is always locked; an explicit alignment still wins.
        {VideoStandard::PAL, FrameLayout::FRAME_NATIVE, std::nullopt, std::nullopt, true, 109},
        {VideoStandard::PAL, FrameLayout::FRAME_NATIVE, false, std::nullopt, true, 109},
        {VideoStandard::PAL, FrameLayout::FRAME_NATIVE, std::nullopt, SYNC, true, 98},
        {VideoStandard::PAL, FrameLayout::FIELD_RASTER, std::nullopt, std::nullopt, false, 98},
        {VideoStandard::PAL, FrameLayout::FIELD_RASTER, true, std::nullopt, true, 109},
        {VideoStandard::PAL, FrameLayout::FIELD_RASTER, false, BLANK, false, 109},
        {VideoStandard::NTSC, FrameLayout::FRAME_NATIVE, std::nullopt, std::nullopt, false, 92},
        {VideoStandard::NTSC, FrameLayout::FRAME_NATIVE, true, SYNC, true, 75},
        {VideoStandard::NTSC, FrameLayout::FIELD_RASTER, false, std::nullopt, false, 75},
        {VideoStandard::PAL_M, FrameLayout::FIELD_RASTER, true, std::nullopt, true, 92},
    };
    for (const Case& c : cases) {
        const auto params = tsr::format::makeCvbsVideoParameters(preset(c.standard), SampleEncoding::CVBS_U16_4FSC,
                                                                 std::nullopt, c.layout, c.locked, c.alignment);
        SCOPED_TRACE(std::string(preset(c.standard).name) + " layout " + std::to_string(static_cast<int>(c.layout)));
        EXPECT_EQ(params.isSubcarrierLocked, c.expectLocked);
        EXPECT_EQ(params.colourBurstStart, c.expectBurstStart);
        // With std::nullopt as the stored black level, the preset's 10-bit code is scaled by 64
        // instead.
        EXPECT_EQ(params.black16bIre, preset(c.standard).black10b * 64);
    }
}

TEST(VideoParameters, CvbsBlackLevelIsAStoredSample) {
    struct Case {
        VideoStandard standard;
        SampleEncoding encoding;
        // The level in the number format of the encoding, so it can be negative; black16 is the
        // same level on the 16-bit scale.
        int32_t stored;
        int32_t black16;
    };
    // Each encoding has its own way to the 16-bit scale. The 10-bit 300 becomes 300 * 64 = 19200
    // and the 16-bit 40000 stays as it is. The signed 1344 counts from NTSC blanking in steps of
    // two: 15360 + 2 * 1344 = 18048.
    for (const Case& c : {Case{VideoStandard::PAL, SampleEncoding::CVBS_S16_4FSC, 0, 16384},
                          Case{VideoStandard::NTSC, SampleEncoding::CVBS_S16_4FSC, 1344, 18048},
                          Case{VideoStandard::PAL, SampleEncoding::CVBS_U10_4FSC, 300, 19200},
                          Case{VideoStandard::PAL, SampleEncoding::CVBS_U16_4FSC, 40000, 40000},
                          Case{VideoStandard::NTSC, SampleEncoding::CVBS_TPG21_4FSC, -14464, 18048}}) {
        const auto params = tsr::format::makeCvbsVideoParameters(preset(c.standard), c.encoding, c.stored,
                                                                 FrameLayout::FIELD_RASTER);
        EXPECT_EQ(params.black16bIre, c.black16) << c.stored;
        // A stored black level must leave blanking alone: PAL with black at 40000 still has
        // blanking at 16384.
        EXPECT_EQ(params.blanking16bIre, preset(c.standard).levels10b.blanking * 64);
    }
}

}  // namespace
