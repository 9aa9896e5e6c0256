/*
 * Decodes synthetic PAL Y/C captures through the host's decode_4fsc_video and checks dropout
 * correction from extra captures, given as two lists paired in order, one of luma files and one of
 * chroma files. ycCapture makes the capture, chromaOf derives the path of its second file and
 * decodeYc hands both to the filter, with a callback for the arguments a test adds. One test
 * compares repaired frames sample by sample with a decode of the clean capture; the other expects
 * an exact error text when the lists do not fit the source.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

// A PAL Y/C capture (NAME.tbc and NAME_chroma.tbc) with dropouts in both files, or without.
std::string ycCapture(const std::string& name, bool damaged) {
    synth::Options options = synthOptions(synth::Standard::Pal);
    options.yc = true;
    options.dropoutsPerField = damaged ? 6 : 0;
    return synthCapture(name, options);
}

// The path must end in a four-character extension, which is cut off unchecked: "yc_clean.tbc"
// gives "yc_clean_chroma.tbc".
std::string chromaOf(const std::string& luma) { return luma.substr(0, luma.size() - 4) + "_chroma.tbc"; }

// The callback runs after the common arguments are set. An empty one is skipped, since calling an
// empty std::function throws.
Result decodeYc(VsCore& host, const std::string& luma, const std::function<void(Args&)>& more = {}) {
    Args args;
    args.set("composite_or_luma_source", luma).set("chroma_or_pb_source", chromaOf(luma)).set("decoder", "pal2d");
    if (more) more(args);
    return host.invoke("decode_4fsc_video", args);
}

// Flattens planes 0, 1 and 2 row by row, each at its own size, so that one vector comparison
// covers luma and chroma. The frame must have three planes.
std::vector<float> samplesOf(const Frame& frame) {
    std::vector<float> samples;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < frame.height(p); ++y)
            for (int x = 0; x < frame.width(p); ++x) samples.push_back(frame.sample(p, x, y));
    return samples;
}

// The damage lies on lines the undamaged copy has clean: correcting from the paired extra gives
// the undamaged picture exactly, chroma included.
TEST(DecodeYcExtras, PairedExtrasRepairLumaAndChromaFromTheirOwnFiles) {
    const std::string damaged = ycCapture("yc_damaged", true);
    const std::string clean = ycCapture("yc_clean", false);
    VsCore host;
    const Result repaired = decodeYc(host, damaged, [&](Args& a) {
        a.set("dropout_correct", 1)
            .set("dropout_composite_or_luma_extra_sources", clean)
            .set("dropout_chroma_extra_sources", chromaOf(clean));
    });
    ASSERT_EQ(repaired.error, "");
    const Result reference = decodeYc(host, clean);
    const Result uncorrected = decodeYc(host, damaged);
    ASSERT_EQ(reference.error, "");
    for (const int n : {0, 1}) {
        const Frame expected = reference.clip.frame(n);
        const Frame got = repaired.clip.frame(n);
        ASSERT_TRUE(got.ok()) << got.error();
        // Keeps the next check meaningful: if the damaged decode already matched the clean one,
        // equality would hold without any repair.
        EXPECT_NE(samplesOf(uncorrected.clip.frame(n)), samplesOf(expected)) << "frame " << n << " has no damage";
        EXPECT_EQ(samplesOf(got), samplesOf(expected)) << "frame " << n;
    }
}

TEST(DecodeYcExtras, UnpairedListsAreRefusedNamingBothArguments) {
    const std::string yc = ycCapture("yc_damaged", true);
    const std::string clean = ycCapture("yc_clean", false);
    const struct {
        const char* name;
        std::string source;
        std::string chromaSource;
        std::vector<std::string> lumaExtras;
        std::vector<std::string> chromaExtras;
        std::string message;
    } cases[] = {
        {"two luma extras, one chroma", yc, chromaOf(yc), {clean, clean}, {chromaOf(clean)},
         "decode_4fsc_video: dropout_composite_or_luma_extra_sources has 2 paths but dropout_chroma_extra_sources "
         "has 1 path: a Y/C source takes one chroma file for each luma file, paired in order"},
        {"chroma extra only", yc, chromaOf(yc), {}, {chromaOf(clean)},
         "decode_4fsc_video: dropout_composite_or_luma_extra_sources has 0 paths but dropout_chroma_extra_sources "
         "has 1 path: a Y/C source takes one chroma file for each luma file, paired in order"},
        {"chroma extra for a composite source", palCapture(), "", {palCapture()}, {chromaOf(clean)},
         "decode_4fsc_video: dropout_chroma_extra_sources has 1 path but the source is composite (no "
         "chroma_or_pb_source): give its extra captures in dropout_composite_or_luma_extra_sources only"},
    };
    for (const auto& c : cases) {
        VsCore host;
        Args args;
        args.set("composite_or_luma_source", c.source).set("decoder", "pal2d");
        if (!c.chromaSource.empty()) args.set("chroma_or_pb_source", c.chromaSource);
        // An empty list is left out of the call, so in the "chroma extra only" case the filter
        // gets no luma list at all and still has to report it as 0 paths.
        if (!c.lumaExtras.empty()) args.set("dropout_composite_or_luma_extra_sources", c.lumaExtras);
        args.set("dropout_chroma_extra_sources", c.chromaExtras);
        EXPECT_EQ(host.invoke("decode_4fsc_video", args).error, c.message) << c.name;
    }
}

}  // namespace
}  // namespace tsr::test
