/*
 * Pins the constant tables for video standards and signal states, and the lookups that reach them
 * by enum value or by name. The getter and the name search have to agree on the same stored
 * object, not just on equal contents. Derived row and field sizes are checked against literal
 * numbers, so a changed constant shows up both directly and through the geometry computed from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "format/signal_state.h"
#include "format/video_standards.h"

namespace {

using tsr::format::SignalState;
using tsr::format::VideoStandard;
using tsr::metadata::VideoSystem;

TEST(VideoStandards, Presets) {
    struct Case {
        VideoStandard standard;
        const char* name;
        VideoSystem system;
        int32_t rowWidth;
        int32_t fieldRows;
        // Samples in two fields of whole rows: 2 * 313 * 1135 = 710510 for PAL. The odd line count
        // is rounded up per field, 625 to 313 and 525 to 263, so this exceeds the samples per
        // frame.
        int64_t fieldPacked;
    };
    for (const Case& c : {Case{VideoStandard::PAL, "PAL", VideoSystem::PAL, 1135, 313, 710510},
                          Case{VideoStandard::NTSC, "NTSC", VideoSystem::NTSC, 910, 263, 478660},
                          Case{VideoStandard::PAL_M, "PAL_M", VideoSystem::PAL_M, 909, 263, 478134}}) {
        const auto& preset = tsr::format::getVideoStandard(c.standard);
        EXPECT_EQ(preset.standard, c.standard);
        EXPECT_STREQ(preset.name, c.name);
        EXPECT_EQ(preset.system, c.system);
        // Compared with a few units of floating-point tolerance, because the NTSC and PAL_M rates
        // are not exact in binary.
        EXPECT_DOUBLE_EQ(preset.sampleRate, 4.0 * preset.fsc) << c.name;
        EXPECT_EQ(tsr::format::rowWidth(preset), c.rowWidth);
        EXPECT_EQ(tsr::format::fieldRows(preset), c.fieldRows);
        EXPECT_EQ(tsr::format::fieldPackedSamplesPerFrame(preset), c.fieldPacked);
        // Compares addresses: a lookup that returned a copy of the preset would fail.
        EXPECT_EQ(tsr::format::findVideoStandardByName(c.name), &preset);
    }
    // The PAL frame is four samples longer than 625 whole rows.
    EXPECT_EQ(tsr::format::getVideoStandard(VideoStandard::PAL).samplesPerFrame, 625 * 1135 + 4);
}

// Every constant of the three presets, as the standards define them.
TEST(VideoStandards, PresetConstants) {
    using tsr::format::VideoStandardPreset;
    // Turns a preset into a tuple, which brings its own equality. The name becomes a std::string
    // because comparing raw char pointers would compare addresses. Doubles are compared exactly
    // here.
    const auto constants = [](const VideoStandardPreset& p) {
        return std::tuple(p.standard, std::string(p.name), p.system, p.sampleRate, p.fsc, p.samplesPerLine,
                          p.samplesPerFrame, p.linesPerFrame, p.blankingRowZeroH, p.burstStartFromZeroH,
                          p.burstLength, p.activeWidth, p.levels10b.sync, p.levels10b.blanking, p.black10b,
                          p.white10b);
    };
    // Initialised by position, so reordering the preset's fields requires reordering these rows.
    // The PAL line length is fractional because the four extra samples are spread over the frame:
    // 709379 / 625 = 1135.0064.
    const VideoStandardPreset expected[] = {
        {VideoStandard::PAL, "PAL", VideoSystem::PAL, 17734475.0, 4433618.75, 1135.0064, 709379, 625, 9.5, 99.31306,
         40, 948, {4, 256}, 256, 844},
        {VideoStandard::NTSC, "NTSC", VideoSystem::NTSC, 14318181.818181818, 3579545.4545454546, 910.0, 477750, 525,
         16.366666666666674, 76.0, 36, 768, {16, 240}, 282, 800},
        {VideoStandard::PAL_M, "PAL_M", VideoSystem::PAL_M, 14302447.552447554, 3575611.888111888, 909.0, 477225,
         525, 16.348681318681326, 76.0, 36, 768, {16, 240}, 282, 800},
    };
    for (const VideoStandardPreset& e : expected)
        EXPECT_EQ(constants(tsr::format::getVideoStandard(e.standard)), constants(e));
}

// Lookup does not fold case, trim spaces, swap a hyphen for the underscore or accept a longer name
// that starts with a valid one.
TEST(VideoStandards, NameLookupIsExact) {
    for (const char* name : {"pal", "SECAM", "PAL-M", "PALM", "NTSC ", "", "PAL_M_"})
        EXPECT_EQ(tsr::format::findVideoStandardByName(name), nullptr) << name;
}

// The two flags are independent: a nonstandard signal can be decoder compatible, and a standard
// one is not when it is raw. Only the two raw states are incompatible.
TEST(SignalStates, FlagsAndNames) {
    struct Case {
        SignalState state;
        const char* name;
        bool standard;
        bool compatible;
    };
    for (const Case& c : {Case{SignalState::STANDARD_TBC_LOCKED, "STANDARD_TBC_LOCKED", true, true},
                          Case{SignalState::STANDARD_TBC_UNLOCKED, "STANDARD_TBC_UNLOCKED", true, true},
                          Case{SignalState::STANDARD_RAW, "STANDARD_RAW", true, false},
                          Case{SignalState::NONSTANDARD_TBC_LOCKED, "NONSTANDARD_TBC_LOCKED", false, true},
                          Case{SignalState::NONSTANDARD_TBC_UNLOCKED, "NONSTANDARD_TBC_UNLOCKED", false, true},
                          Case{SignalState::NONSTANDARD_RAW, "NONSTANDARD_RAW", false, false}}) {
        const auto& preset = tsr::format::getSignalState(c.state);
        EXPECT_EQ(preset.state, c.state);
        EXPECT_STREQ(preset.name, c.name);
        EXPECT_EQ(preset.isStandard, c.standard) << c.name;
        EXPECT_EQ(tsr::format::isDecoderCompatible(c.state), c.compatible) << c.name;
        EXPECT_EQ(tsr::format::findSignalStateByName(c.name), &preset);
    }
    // Covers wrong case, a trailing extra character, a bare prefix of valid names and the empty
    // name.
    for (const char* name : {"standard_raw", "NONSTANDARD_TBC_UNLOCKED_", "STANDARD", ""})
        EXPECT_EQ(tsr::format::findSignalStateByName(name), nullptr) << name;
}

}  // namespace
