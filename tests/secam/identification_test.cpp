// Which lines carry Db and which Dr, found by each identification mode on captures whose order the
// generator knows.
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "secam_fixture.h"

namespace {

using tsr::decoders::registry::OptionMaps;
using tsr::decoders::secam::IdentMethod;
using tsr::synth::Pattern;
using tsr::synth::SecamOptions;

// Frame row r of frame 1 holds global line r/2 (even rows) or 313 + r/2 (odd rows), counted from
// line 1 of the capture, which carries Dr when the generator put Dr first.
int8_t encodedComponent(int32_t row, bool drFirst) {
    const int32_t line = row % 2 == 0 ? row / 2 : 313 + row / 2;
    return static_cast<int8_t>((line + (drFirst ? 1 : 0)) % 2);
}

OptionMaps mode(const std::string& name, const std::string& manual = "") {
    OptionMaps maps;
    maps.texts["chroma_ident_mode"] = name;
    if (!manual.empty()) maps.texts["chroma_ident_manual"] = manual;
    return maps;
}

struct Case {
    const char* name;
    SecamOptions capture;
    OptionMaps options;
    IdentMethod method;
    bool flipped;  // the mode is told the opposite of what was sent
};

TEST(SecamIdentification, EachModeFindsEitherOrder) {
    const SecamOptions porchOnly{false, true, false, 0};
    const SecamOptions bottlesOnly{false, false, true, 0};
    const std::vector<Case> cases{
        {"auto", {}, {}, IdentMethod::Porch, false},
        {"porch", porchOnly, mode("porch"), IdentMethod::Porch, false},
        {"bottles", bottlesOnly, mode("bottles"), IdentMethod::Bottles, false},
        {"manual, the right order", {}, mode("manual", "db_first"), IdentMethod::Manual, false},
        {"manual, the wrong order", {}, mode("manual", "dr_first"), IdentMethod::Manual, true},
    };
    for (const Case& c : cases) {
        for (const bool drFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (drFirst ? ", Dr first" : ", Db first"));
            SecamOptions options = c.capture;
            options.drFirst = drFirst;
            OptionMaps maps = c.options;
            // Manual mode names the order it assumes; tell it the capture's (or its opposite).
            if (maps.texts.count("chroma_ident_manual"))
                maps.texts["chroma_ident_manual"] = (drFirst != c.flipped) ? "dr_first" : "db_first";
            const tsr::synth::Capture& capture = tsr::test::secamCapture(Pattern::Bars, options, 1);
            const std::vector<tsr::output::ComponentFrame> frames = tsr::test::decodeSecam(capture, maps);
            ASSERT_EQ(frames.size(), 1u);
            const tsr::output::ComponentFrame& frame = frames[0];
            EXPECT_EQ(frame.chromaIdent.method, static_cast<int32_t>(c.method));
            EXPECT_GE(frame.chromaIdent.meanConfidence, 0.75);
            const auto& p = capture.metadata.getVideoParameters();
            int32_t wrong = 0;
            for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row)
                wrong += frame.chromaRowComponent[row] != (encodedComponent(row, drFirst) ^ (c.flipped ? 1 : 0));
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The line-median vote splits the lines at their median frequency, whichever order they come in.
TEST(SecamIdentification, LineMedianFindsEitherOrder) {
    for (const int32_t parity : {0, 1}) {
        std::vector<tsr::decoders::secam::LineMeasure> lines(40);
        for (int32_t k = 0; k < 40; ++k) {
            const bool dr = (k + parity) % 2 == 1;
            lines[k] = {0.0, dr ? 4406250.0 + 1000.0 * k : 4250000.0 - 1000.0 * k, 1.0};
        }
        const auto vote = tsr::decoders::secam::lineMedianVote(lines, {4, 36}, 1.0);
        EXPECT_EQ(vote.parity, parity);
        EXPECT_GT(vote.confidence, 0.9);
        EXPECT_EQ(tsr::decoders::secam::lineMedianVote(lines, {4, 19}, 1.0).confidence, 0.0) << "15 lines";
    }
}

// No carrier on the porches and no bottles: nominal carriers and a warning. What the porch
// window still sees (the picture's carrier starting, smeared by the band filter) may still carry
// a trusted porch vote; the bottles mode falls back to a Db-first lattice.
TEST(SecamIdentification, FallsBackWithoutPorchOrBottles) {
    const tsr::synth::Capture& capture = tsr::test::secamCapture(Pattern::Bars, {false, false, false, 0}, 1);
    for (const char* name : {"auto", "bottles"}) {
        SCOPED_TRACE(name);
        tsr::test::LogCapture log;
        const auto frames = tsr::test::decodeSecam(capture, mode(name));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(log.find(TSR_LOG_WARN, "SecamDecoder: porch carrier pair not measurable; using nominal subcarriers")
                      .size(),
                  2u);
        const int32_t method = frames[0].chromaIdent.method;
        if (std::string(name) == "auto") {
            EXPECT_NE(method, static_cast<int32_t>(IdentMethod::Bottles));
        } else {
            EXPECT_EQ(method, static_cast<int32_t>(IdentMethod::Bottles));
            EXPECT_EQ(frames[0].chromaIdent.meanConfidence, 0.0);
            EXPECT_EQ(log.find(TSR_LOG_WARN, "SecamDecoder: no field-ident bottles measurable; line identity "
                                             "defaults to a Db-first lattice")
                          .size(),
                      2u);
        }
    }
}

// The automatic mode's order of preference, and its warning when porch and bottles disagree.
TEST(SecamIdentification, AutomaticModeChoosesByTrust) {
    using tsr::decoders::secam::Vote;
    struct Case {
        const char* name;
        Vote porch, bottles, median;
        IdentMethod method;
        int32_t parity;
        bool warns;
    };
    const Vote median{1, 0.55, 200};
    const Case cases[] = {
        {"trusted porch", {1, 0.9, 280}, {1, 1.0, 9}, median, IdentMethod::Porch, 1, false},
        {"porch against bottles", {0, 0.6, 8}, {1, 1.0, 9}, median, IdentMethod::Porch, 0, true},
        {"porch of 7 lines", {0, 1.0, 7}, {1, 0.8, 9}, median, IdentMethod::Bottles, 1, false},
        {"porch unsure", {0, 0.59, 280}, {1, 0.75, 4}, median, IdentMethod::Bottles, 1, false},
        {"bottles of 3 lines", {0, 0.5, 280}, {0, 1.0, 3}, median, IdentMethod::LineMedian, 1, false},
        {"nothing", {}, {}, {}, IdentMethod::LineMedian, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsr::test::LogCapture log;
        tsr::decoders::secam::FieldIdent ident;
        tsr::decoders::secam::chooseIdentity(tsr::decoders::secam::IdentMode::Auto, c.porch, c.bottles, c.median, 0,
                                             ident);
        EXPECT_EQ(ident.method, static_cast<int32_t>(c.method));
        EXPECT_EQ(ident.parity, c.parity);
        EXPECT_EQ(log.find(TSR_LOG_WARN, "SecamDecoder: field-ident bottles disagree with the porch line "
                                         "identification")
                      .size(),
                  c.warns ? 1u : 0u);
    }
}

// Manual parity follows the field's sequence number: the order flips every frame, as 625 lines
// of alternating colour differences make it, and with the named order.
TEST(SecamIdentification, ManualAnchor) {
    using tsr::decoders::secam::manualAnchorForField;
    const int32_t dbFirst[] = {0, 1, 1, 0, 0, 1, 1, 0};
    for (int32_t seqNo = 1; seqNo <= 8; ++seqNo) {
        EXPECT_EQ(manualAnchorForField(0, 44, seqNo), dbFirst[seqNo - 1]) << seqNo;
        EXPECT_EQ(manualAnchorForField(1, 44, seqNo), 1 - dbFirst[seqNo - 1]) << seqNo;
    }
    EXPECT_EQ(manualAnchorForField(0, 42, 1), 1);
}

// After a measured field, an unmeasurable one reuses the measured carriers.
TEST(SecamIdentification, ReusesTheLastMeasuredCarriers) {
    const tsr::synth::Capture& good = tsr::test::secamCapture(Pattern::Bars, {}, 1);
    const tsr::synth::Capture& bare = tsr::test::secamCapture(Pattern::Bars, {false, false, false, 0}, 1);
    auto decoder = tsr::test::secamDecoder(good.metadata.getVideoParameters());
    ASSERT_TRUE(decoder);
    tsr::test::LogCapture log;
    for (const tsr::synth::Capture* capture : {&good, &bare}) tsr::test::decodeWith(*decoder, *capture);
    EXPECT_TRUE(log.find(TSR_LOG_WARN, "not measurable").empty());
    EXPECT_EQ(log.find(TSR_LOG_INFO, "SecamDecoder: porch carrier pair not measurable; reusing the last measured "
                                     "subcarriers")
                  .size(),
              2u);
}

}  // namespace
