/*
 * Checks how text names map to video systems and how a model fits its active frame lines to the
 * system it holds. Name parsing returns a flag and writes its result through a reference, which a
 * refused name must leave untouched. Line ranges go through processLineParameters, which replaces
 * unusable values with the system's defaults, logs a warning and updates both the model and the
 * caller's struct. Changing the system later sends the stored lines through the same checks.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "metadata/core.h"
#include "model_fixture.h"

using tsr::metadata::LdDecodeMetaData;
using tsr::metadata::LineParameters;
using tsr::metadata::VideoSystem;

// Several names share one system: NTSC-J counts as NTSC, and 405, 819 and PAL-N count as PAL. The
// N-Linha spellings belong to PAL_M, although they look close to PAL-N.
TEST(VideoSystemNames, ParsesNamesAndAliases) {
    const struct {
        const char* text;
        VideoSystem expected;
    } cases[] = {
        {"PAL", VideoSystem::PAL},          {"ntsc", VideoSystem::NTSC},
        {"  pal-m  ", VideoSystem::PAL_M},   {"PAL_M", VideoSystem::PAL_M},
        {"pal m", VideoSystem::PAL_M},      {"\tSecam\n", VideoSystem::SECAM},
        {"ntsc j", VideoSystem::NTSC},      {"NTSC-J", VideoSystem::NTSC},
        {"ntscj", VideoSystem::NTSC},       {"Me-Secam", VideoSystem::SECAM},
        {"MESECAM", VideoSystem::SECAM},    {"palm", VideoSystem::PAL_M},
        {"MPAL", VideoSystem::PAL_M},       {"nlinha", VideoSystem::PAL_M},
        {"N-Linha", VideoSystem::PAL_M},    {"pal-n-linha", VideoSystem::PAL_M},
        {"PAL NLINHA", VideoSystem::PAL_M}, {"paln", VideoSystem::PAL},
        {"pal-n", VideoSystem::PAL},        {"405", VideoSystem::PAL},
        {"819", VideoSystem::PAL},
    };
    for (const auto& c : cases) {
        // The output starts as a system other than the expected one, so a parser that returns true
        // without writing its result fails: SECAM is used when PAL is expected, PAL otherwise.
        VideoSystem system = c.expected == VideoSystem::PAL ? VideoSystem::SECAM : VideoSystem::PAL;
        EXPECT_TRUE(tsr::metadata::parseVideoSystemName(c.text, system)) << c.text;
        EXPECT_EQ(system, c.expected) << c.text;
    }
}

TEST(VideoSystemNames, RejectsOtherTextsAndLeavesTheOutputAlone) {
    // A name must match as a whole, so a known system with a suffix, such as PAL-B or SECAM-L, is
    // refused. Inner blanks count one by one: "pal m" is accepted above, but two blanks between
    // the words are not.
    for (const char* text : {"", "   ", "PAL-B", "NTSC443", "PAL  M", "P AL", "SECAM-L", "525"}) {
        VideoSystem system = VideoSystem::SECAM;
        EXPECT_FALSE(tsr::metadata::parseVideoSystemName(text, system)) << text;
        EXPECT_EQ(system, VideoSystem::SECAM) << text;
    }
}

TEST(VideoSystemNames, NormalisesBlanksDashesAndCase) {
    // Outer whitespace is dropped, each inner blank or dash becomes an underscore and letters
    // become upper case, so "  pal-m x" plus a tab turns into PAL_M_X.
    EXPECT_EQ(tsr::metadata::normaliseVideoSystemName("  pal-m x\t"), "PAL_M_X");
    EXPECT_EQ(tsr::metadata::normaliseVideoSystemName("Me secam"), "ME_SECAM");
}

TEST(VideoSystemNames, DescriptionIsTheTableName) {
    LdDecodeMetaData model = tsr::test::makeModel(VideoSystem::PAL_M, {});
    EXPECT_EQ(model.getVideoSystemDescription(), "PAL_M");
    EXPECT_DOUBLE_EQ(model.getVideoParameters().fSC, 3575611.888111888);
    // The override must replace the system's parameters along with its name, which the changed
    // subcarrier frequency shows.
    model.overrideVideoSystem(VideoSystem::NTSC);
    EXPECT_EQ(model.getVideoSystemDescription(), "NTSC");
    EXPECT_DOUBLE_EQ(model.getVideoParameters().fSC, 3579545.4545454546);
}

TEST(LineParameters, ResetsOutOfBoundsLinesWithExactWarnings) {
    const struct {
        VideoSystem system;
        // -1 asks for the default and gives no warning; other values outside the bounds are
        // reported and then replaced.
        int32_t first, last;
        int32_t expectedFirst, expectedLast;
        // The complete list of expected warnings in the order they are logged, the first line's
        // before the last line's. For PAL, 100 and 50 are each within 2 to 619, so only their
        // order is wrong and both go back to 44 and 619 with a single warning.
        std::vector<std::string> warnings;
    } cases[] = {
        {VideoSystem::NTSC, -1, -1, 39, 524, {}},
        {VideoSystem::PAL_M, 40, 500, 40, 500, {}},
        {VideoSystem::PAL,
         700,
         -1,
         44,
         619,
         {"Specified first active frame line 700 out of bounds (2 to 619), resetting to default "
          "(44)."}},
        {VideoSystem::PAL,
         100,
         50,
         44,
         619,
         {"Specified last active frame line 50 is before specified first active frame line 100, "
          "resetting to defaults (44-619)."}},
        {VideoSystem::NTSC,
         0,
         600,
         39,
         524,
         {"Specified first active frame line 0 out of bounds (1 to 524), resetting to default (39).",
          "Specified last active frame line 600 out of bounds (1 to 524), resetting to default "
          "(524)."}},
        {VideoSystem::SECAM,
         1,
         620,
         44,
         619,
         {"Specified first active frame line 1 out of bounds (2 to 619), resetting to default (44).",
          "Specified last active frame line 620 out of bounds (2 to 619), resetting to default "
          "(619)."}},
    };
    for (const auto& c : cases) {
        LdDecodeMetaData model = tsr::test::makeModel(c.system, {});
        // The capture starts after the model is built, so only warnings from
        // processLineParameters() are compared.
        tsr::test::LogCapture log;
        LineParameters lines{c.first, c.last};
        model.processLineParameters(lines);
        EXPECT_EQ(log.at(TSR_LOG_WARN), c.warnings) << c.first << ".." << c.last;
        EXPECT_EQ(model.getVideoParameters().firstActiveFrameLine, c.expectedFirst);
        EXPECT_EQ(model.getVideoParameters().lastActiveFrameLine, c.expectedLast);
        // The struct is both input and output: the corrected lines are written back to it as well
        // as stored in the model.
        EXPECT_EQ(lines.firstActiveFrameLine, c.expectedFirst);
        EXPECT_EQ(lines.lastActiveFrameLine, c.expectedLast);
    }
}

TEST(LineParameters, OverridingTheSystemReappliesTheLinesUnderItsBounds) {
    LdDecodeMetaData model = tsr::test::makeModel(VideoSystem::PAL, {});
    tsr::test::LogCapture log;
    model.overrideVideoSystem(VideoSystem::NTSC);
    EXPECT_EQ(log.at(TSR_LOG_WARN),
              std::vector<std::string>{"Specified last active frame line 619 out of bounds (1 to "
                                       "524), resetting to default (524)."});
    EXPECT_EQ(model.getVideoParameters().firstActiveFrameLine, 44);
    EXPECT_EQ(model.getVideoParameters().lastActiveFrameLine, 524);
    EXPECT_EQ(model.getVideoParameters().system, VideoSystem::NTSC);
}
