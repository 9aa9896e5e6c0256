// The real PAL LaserDisc capture: every PAL kind decodes it, and where it finds no colour its luma
// is the composite signal, as the mono decoder gives it (compared through an 8-sample average,
// which cancels the subcarrier and the noise around it).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pal_fixture.h"
#include "reader/tbc_source.h"
#include "test_support.h"

namespace {

using tsr::output::ComponentFrame;

// Each decode() call builds its own decoder, so no state passes from one kind or frame to the
// next, while metadata_ and source_ stay open for the whole test.
class RealPalCapture : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the unread
        // metadata_ and unopened source_ are not touched.
        if (!tsr::test::haveCaptures()) GTEST_SKIP() << "no captures folder";
        const auto tbc = tsr::test::capturesDir() / "pal_composite_ld.tbc";
        ASSERT_TRUE(metadata_.read(tbc.string() + ".json"));
        const tsr::metadata::VideoParameters& p = metadata_.getVideoParameters();
        // The field size and line width come from the metadata, so the JSON has to be read before
        // the samples are opened.
        ASSERT_TRUE(source_.open(tbc.string(), p.fieldWidth * p.fieldHeight, p.fieldWidth));
    }

    // Loads one frame plus as many neighbours as the decoder asks for; start and end mark the
    // wanted frame's own fields within that list.
    ComponentFrame decode(int32_t kind, int32_t frame) {
        auto decoder = tsr::test::palDecoder(kind, metadata_.getVideoParameters());
        EXPECT_NE(decoder, nullptr);
        std::vector<tsr::decoders::SourceField> fields;
        int32_t start = 0;
        int32_t end = 0;
        tsr::decoders::SourceField::loadFields(source_, metadata_, frame, 1, decoder->getLookBehind(),
                                               decoder->getLookAhead(), fields, start, end);
        std::vector<ComponentFrame> frames;
        decoder->decodeFrames(fields, start, end, frames);
        // One frame was requested, so its picture is the first in the list.
        return std::move(frames[0]);
    }

    tsr::metadata::LdDecodeMetaData metadata_;
    tsr::reader::TbcSource source_;
};

TEST_F(RealPalCapture, LumaWithoutColourIsTheComposite) {
    const tsr::metadata::VideoParameters& p = metadata_.getVideoParameters();
    const double range = p.white16bIre - p.black16bIre;
    struct Case {
        int32_t kind;
        double meanLimit;  // of |average luma difference| / range; measured 0.0055, 0.0015, 0.0015
    };
    for (int32_t frame = 1; frame <= metadata_.getNumberOfFrames(); ++frame) {
        // Decoded once per frame and shared by the three colour kinds as their reference.
        const ComponentFrame mono = decode(TSR_DEC_MONO, frame);
        for (const Case c : {Case{TSR_DEC_PAL2D, 0.008}, Case{TSR_DEC_TRANSFORM2D, 0.003},
                             Case{TSR_DEC_TRANSFORM3D, 0.003}}) {
            const ComponentFrame decoded = decode(c.kind, frame);
            int64_t colourless = 0;
            int64_t total = 0;
            double sum = 0.0;
            double worst = 0.0;
            for (int32_t row = p.firstActiveFrameLine; row <= p.lastActiveFrameLine; ++row) {
                // The average below reads x - 4 to x + 3, and the margin of 4 keeps it inside the
                // active picture.
                for (int32_t x = p.activeVideoStart + 4; x < p.activeVideoEnd - 4; ++x) {
                    ++total;
                    // Colour is judged at the centre sample alone. The skip comes after ++total,
                    // so total counts coloured samples too.
                    if (std::hypot(decoded.uRow(row)[x], decoded.vRow(row)[x]) > 0.005 * range) continue;
                    double difference = 0.0;
                    for (int32_t k = -4; k < 4; ++k) difference += decoded.yRow(row)[x + k] - mono.yRow(row)[x + k];
                    // The absolute value is taken after averaging, so errors of opposite sign
                    // cancel: +40 and -40 in turn over 8 samples give 0, not 40.
                    difference = std::abs(difference / 8.0) / range;
                    ++colourless;
                    sum += difference;
                    worst = std::max(worst, difference);
                }
            }
            SCOPED_TRACE(testing::Message() << "frame " << frame << " kind " << c.kind);
            // Without enough colourless samples the two limits below would say little about the
            // picture, so more than a fifth must qualify.
            EXPECT_GT(colourless, total / 5);
            EXPECT_LT(sum / static_cast<double>(colourless), c.meanLimit);
            EXPECT_LT(worst, 0.03);
        }
    }
}

}  // namespace
