/*
 * Checks how stored 16-bit words in six encodings become canonical unsigned composite samples and
 * centred chroma. A hand-written table fixes the single-sample conversions at their clamping
 * points. The row conversions are then compared with the single-sample ones over every possible
 * word, so the table indirectly covers the loops too. The blanking code is an input throughout,
 * because the signed encoding and the chroma rows are placed relative to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/sample_encoding.h"

namespace {

using tsr::format::SampleEncoding;

// A 10-bit code; multiplied by 64 it is 16384 on the 16-bit canonical scale.
constexpr int32_t kPalBlanking = 256;

struct ConversionCase {
    SampleEncoding encoding;
    // Holds the raw bit pattern as signed even for unsigned encodings, so -32768 stands for the
    // U16 word 32768 and -1 for 65535.
    int16_t stored;
    int32_t composite;
    // For the 4fsc encodings this is the composite value minus 32768. The raw encodings pass the
    // signed word through unchanged, so -1 stays -1 while its composite is 65535.
    int32_t chroma;
};

// Stored word -> canonical composite and centred chroma, with the PAL blanking code.
const std::vector<ConversionCase> kConversions = {
    {SampleEncoding::CVBS_U10_4FSC, 0, 0, -32768},
    {SampleEncoding::CVBS_U10_4FSC, 256, 16384, -16384},
    {SampleEncoding::CVBS_U10_4FSC, 512, 32768, 0},
    {SampleEncoding::CVBS_U10_4FSC, 1023, 65472, 32704},
    {SampleEncoding::CVBS_U10_4FSC, 1024, 65535, 32767},
    {SampleEncoding::CVBS_U10_4FSC, 32767, 65535, 32767},
    {SampleEncoding::CVBS_U10_4FSC, -32768, 0, -32768},
    {SampleEncoding::CVBS_U10_4FSC, -1, 0, -32768},
    {SampleEncoding::CVBS_U16_4FSC, 0, 0, -32768},
    {SampleEncoding::CVBS_U16_4FSC, 16384, 16384, -16384},
    {SampleEncoding::CVBS_U16_4FSC, -32768, 32768, 0},
    {SampleEncoding::CVBS_U16_4FSC, -1, 65535, 32767},
    {SampleEncoding::CVBS_U16_4FSC, 32767, 32767, -1},
    {SampleEncoding::CVBS_TPG21_4FSC, -32768, 0, -32768},
    {SampleEncoding::CVBS_TPG21_4FSC, -32513, 0, -32768},
    {SampleEncoding::CVBS_TPG21_4FSC, -32512, 0, -32768},
    {SampleEncoding::CVBS_TPG21_4FSC, -32511, 1, -32767},
    {SampleEncoding::CVBS_TPG21_4FSC, 0, 32512, -256},
    {SampleEncoding::CVBS_TPG21_4FSC, 32767, 65279, 32511},
    {SampleEncoding::CVBS_S16_4FSC, 0, 16384, -16384},
    {SampleEncoding::CVBS_S16_4FSC, -8192, 0, -32768},
    {SampleEncoding::CVBS_S16_4FSC, -8193, 0, -32768},
    {SampleEncoding::CVBS_S16_4FSC, -32768, 0, -32768},
    {SampleEncoding::CVBS_S16_4FSC, 8192, 32768, 0},
    {SampleEncoding::CVBS_S16_4FSC, 24575, 65534, 32766},
    {SampleEncoding::CVBS_S16_4FSC, 24576, 65535, 32767},
    {SampleEncoding::CVBS_S16_4FSC, 32767, 65535, 32767},
    {SampleEncoding::RAW_S16_28M, -1, 65535, -1},
    {SampleEncoding::RAW_S16_28M, -32768, 32768, -32768},
    {SampleEncoding::RAW_S16_28M, 1234, 1234, 1234},
    {SampleEncoding::RAW_S16_40M, -2, 65534, -2},
    {SampleEncoding::RAW_S16_40M, 32767, 32767, 32767},
};

TEST(SampleEncoding, LookupByName) {
    // The loop relies on the enumerators being numbered 0 to 5, with the four 4fsc encodings
    // first. Adding or reordering one means updating these bounds and the check against 4.
    for (int32_t value = 0; value < 6; ++value) {
        const auto& preset = tsr::format::getSampleEncoding(static_cast<SampleEncoding>(value));
        EXPECT_EQ(static_cast<int32_t>(preset.encoding), value);
        EXPECT_EQ(preset.bytesPerSample, 2);
        EXPECT_EQ(preset.is4fsc, value < 4) << preset.name;
        // Compares addresses, so the search must return the same stored preset as the getter.
        EXPECT_EQ(tsr::format::findSampleEncodingByName(preset.name), &preset);
    }
    // This spelling without the 4 is an accepted alias for the signed encoding.
    EXPECT_EQ(tsr::format::findSampleEncodingByName("CVBS_S16_FSC"),
              &tsr::format::getSampleEncoding(SampleEncoding::CVBS_S16_4FSC));
    for (const char* name : {"", "cvbs_u16_4fsc", "CVBS_U16_4FSC ", "CVBS_TPG21_4FSCX", "RAW_S16"})
        EXPECT_EQ(tsr::format::findSampleEncodingByName(name), nullptr) << name;
    // The name is 13 characters plus an embedded NUL, 14 in total. A comparison that stopped at
    // the NUL would wrongly accept it.
    EXPECT_EQ(tsr::format::findSampleEncodingByName(std::string("CVBS_U16_4FSC\0", 14)), nullptr);
}

// The table's arithmetic, clamped to 0..65535: U10 is word * 64, so 1023 gives 65472 and 1024
// saturates. TPG21 adds 32512, so 32767 gives 65279. S16 is blanking * 64 + 2 * word, so 24575
// gives 65534 and 24576 saturates.
TEST(SampleEncoding, ScalarConversions) {
    for (const ConversionCase& c : kConversions) {
        const std::string label = std::string(tsr::format::getSampleEncoding(c.encoding).name) + " " +
                                  std::to_string(c.stored);
        EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(c.encoding, c.stored, kPalBlanking), c.composite)
            << label;
        EXPECT_EQ(tsr::format::convertChromaSampleToCenteredCanonical(c.encoding, c.stored, kPalBlanking), c.chroma)
            << label;
    }
}

// Stored zero means blanking here, so code 240 gives 240 * 64 = 15360, and 100 adds twice its
// value to reach 15560.
TEST(SampleEncoding, SignedHalfScaleFollowsBlankingCode) {
    const auto s16 = SampleEncoding::CVBS_S16_4FSC;
    EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(s16, 0, 240), 15360);
    EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(s16, 100, 240), 15560);
    EXPECT_EQ(tsr::format::convertChromaSampleToCenteredCanonical(s16, 0, 240), 15360 - 32768);
    // Absurd blanking codes saturate instead of overflowing.
    EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(s16, -32768, 2000000000), 65535);
    // The code times 64 is 128 billion in magnitude, far outside 32 bits, so the product needs
    // wider arithmetic before clamping.
    EXPECT_EQ(tsr::format::convertCompositeSampleToCanonical(s16, 32767, -2000000000), 0);
    EXPECT_EQ(tsr::format::convertChromaSampleToCenteredCanonical(s16, -32768, 2000000000), 32767);
}

// The row loops must agree with the single-sample forms on every stored word.
TEST(SampleEncoding, RowsMatchScalarOnEveryWord) {
    std::vector<int16_t> stored(65536);
    // Covers all words from -32768 to 32767 in ascending order.
    for (int32_t i = 0; i < 65536; ++i) stored[i] = static_cast<int16_t>(i - 32768);
    std::vector<uint16_t> composite(stored.size());
    std::vector<uint16_t> chroma(stored.size());
    for (int32_t value = 0; value < 6; ++value) {
        const auto encoding = static_cast<SampleEncoding>(value);
        // Two codes are needed because a loop with a fixed blanking level would still agree at one
        // of them.
        for (int32_t blanking : {256, 240}) {
            tsr::format::convertCompositeSamplesToCanonical(encoding, stored.data(), composite.data(), stored.size(),
                                                            blanking);
            tsr::format::convertChromaSamplesToCanonical(encoding, stored.data(), chroma.data(), stored.size(),
                                                         blanking);
            // Counting gives one failure per encoding and blanking code instead of one per word.
            int32_t mismatches = 0;
            for (size_t i = 0; i < stored.size(); ++i) {
                // The row form writes unsigned samples, so centred chroma is moved up to sit on
                // blanking and then clamped. For the U10 word 0 that is 16384 - 32768 = -16384,
                // stored as 0.
                const int32_t lifted =
                    blanking * 64 +
                    tsr::format::convertChromaSampleToCenteredCanonical(encoding, stored[i], blanking);
                mismatches += composite[i] !=
                              tsr::format::convertCompositeSampleToCanonical(encoding, stored[i], blanking);
                mismatches += chroma[i] != std::clamp(lifted, 0, 65535);
            }
            EXPECT_EQ(mismatches, 0) << value << " " << blanking;
        }
    }
}

TEST(SampleEncoding, ChromaRowSitsOnBlanking) {
    const int16_t stored[] = {static_cast<int16_t>(-32768), 0, -1};  // U16 words 32768, 0, 65535
    uint16_t out[3] = {};
    tsr::format::convertChromaSamplesToCanonical(SampleEncoding::CVBS_U16_4FSC, stored, out, 3, kPalBlanking);
    // Word 32768 is zero chroma and lands on blanking itself, 256 * 64.
    EXPECT_EQ(out[0], 16384);
    // Word 0 is -32768 once centred, so the sum is negative and clamps to 0.
    EXPECT_EQ(out[1], 0);
    // The largest positive chroma gives 49151, so the top of the range is not reached at this
    // blanking level.
    EXPECT_EQ(out[2], 16384 + 32767);
    tsr::format::convertChromaSamplesToCanonical(SampleEncoding::CVBS_U16_4FSC, stored, out, 0, kPalBlanking);
    EXPECT_EQ(out[0], 16384);
}

}  // namespace
