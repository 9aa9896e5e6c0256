/*
 * Checks the dropout features of the PAL mono decode: span lists, correction statistics, the mask
 * filter and the warning about a .db sidecar without dropout data. Where the library serves as
 * reference, the capture is decoded once through a host and once by the library directly, and the
 * frame's AnalogDropout properties must match what the library reports. The sidecar tests look at
 * the host's log instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "library_reference.h"
#include "plugin_fixtures.h"
#include "vs_host.h"

namespace tsr::test {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

const ReferenceWindow kPalWindow{0, 947, 23, 623};

// Returns four integers per span (row, first sample, end sample, origin), the layout of the
// AnalogDropoutSpans property, so the two lists can be compared directly. The call is checked with
// EXPECT because ASSERT macros need a function that returns void.
std::vector<int64_t> librarySpans(const LibraryDecode& library, int n, int32_t mode) {
    tsr_dropout_span* spans = nullptr;
    int64_t count = 0;
    EXPECT_EQ(tsr_decoder_get_dropout_spans(library.decoder(), n, mode, &spans, &count), TSR_OK);
    std::vector<int64_t> flat;
    for (int64_t i = 0; i < count; ++i)
        flat.insert(flat.end(), {spans[i].row, spans[i].first_sample, spans[i].end_sample, spans[i].origin});
    // The library allocated the array, so it goes back through the library's own free function,
    // after the values were copied out.
    tsr_dropout_spans_free(spans);
    return flat;
}

TEST(DecodeDropouts, AFrameWithoutDropoutsCarriesAnEmptySpanList) {
    VsCore host;
    const Result result = decodeMono(host, palCapture(), [](Args& a) { a.set("annotate_dropouts", 1); });
    ASSERT_EQ(result.error, "");
    const Frame frame = result.clip.frame(0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // The property must exist even with nothing to list, so a script can tell "looked and found
    // none" from "not annotated", where the property is absent.
    EXPECT_TRUE(frame.has("AnalogDropoutSpans"));
    EXPECT_THAT(frame.integers("AnalogDropoutSpans"), IsEmpty());
}

TEST(DecodeDropouts, SpansAreTheLibrarysInBothDetectModes) {
    const LibraryDecode library(palDropoutCapture(), TSR_DEC_MONO, "grays", kPalWindow);
    VsCore host;
    // The value serves twice: as the filter's dropout_overcorrect argument and as the library's
    // detect mode.
    for (const int overcorrect : {0, 1}) {
        const Result result = decodeMono(host, palDropoutCapture(), [&](Args& a) {
            a.set("annotate_dropouts", 1).set("dropout_overcorrect", overcorrect);
        });
        ASSERT_EQ(result.error, "");
        const Frame frame = result.clip.frame(1);
        ASSERT_TRUE(frame.ok()) << frame.error();
        const std::vector<int64_t> spans = frame.integers("AnalogDropoutSpans");
        // Without this, two empty lists would count as a match.
        EXPECT_THAT(spans, SizeIs(::testing::Gt(0u)));
        EXPECT_EQ(spans, librarySpans(library, 1, overcorrect)) << "overcorrect " << overcorrect;
    }
}

TEST(DecodeDropouts, CorrectionReportsItsStatistics) {
    VsCore host;
    const Result result = decodeMono(host, palDropoutCapture(), [](Args& a) { a.set("dropout_correct", 1); });
    ASSERT_EQ(result.error, "");
    const Frame frame = result.clip.frame(0);
    ASSERT_TRUE(frame.ok()) << frame.error();

    const LibraryDecode library(palDropoutCapture(), TSR_DEC_MONO, "grays", kPalWindow);
    // Zeroed first, so that correction is the only setting switched on, as in the filter call
    // above.
    tsr_dropout_settings settings{};
    settings.correct = 1;
    ASSERT_EQ(tsr_decoder_set_dropout(library.decoder(), &settings), TSR_OK);
    // Must come before the statistics are read: they describe the decoder's last decode, and this
    // comparison is the only step after the settings change that can cause one.
    library.expectSamePlanes(frame, 0, {TSR_PLANE_Y});
    tsr_dropout_stats stats{};
    ASSERT_EQ(tsr_decoder_get_last_dropout_stats(library.decoder(), &stats), TSR_OK);
    // Rules out a match of zero against zero in the checks below.
    EXPECT_GT(stats.corrected, 0);
    EXPECT_EQ(frame.integer("AnalogDropoutsCorrected"), stats.corrected);
    EXPECT_EQ(frame.integer("AnalogDropoutsFailed"), stats.failed);
    EXPECT_EQ(frame.integer("AnalogDropoutsTotalDistance"), stats.total_distance);
}

TEST(DecodeDropouts, TheMaskFilterDrawsTheDecodedSpans) {
    VsCore host;
    const Result decoded = decodeMono(host, palDropoutCapture(), [](Args& a) { a.set("annotate_dropouts", 1); });
    ASSERT_EQ(decoded.error, "");
    Args args;
    args.set("clip", decoded.clip.node());
    const Result masked = host.invoke("create_dropouts_mask", args);
    ASSERT_EQ(masked.error, "");
    const Frame frame = masked.clip.frame(1);
    ASSERT_TRUE(frame.ok()) << frame.error();

    // The expected mask, one flag per output sample of the default PAL window, indexed as row and
    // then sample.
    std::vector<std::vector<bool>> marked(576, std::vector<bool>(948, false));
    const std::vector<int64_t> spans = frame.integers("AnalogDropoutSpans");
    // Spans come in groups of four and the end sample is exclusive: 10, 5, 8, 0 marks samples 5, 6
    // and 7 of row 10. The origin is not needed for drawing.
    for (size_t i = 0; i < spans.size(); i += 4)
        for (int64_t x = spans[i + 1]; x < spans[i + 2]; ++x) marked[spans[i]][x] = true;
    // Mismatches are counted rather than checked one by one, so a bad mask gives one failure and
    // not up to 546048.
    int differing = 0;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 948; ++x) differing += frame.sample(0, x, y) != (marked[y][x] ? 1.0f : 0.0f);
    EXPECT_EQ(differing, 0);
}

// A capture beside a .db that lacks the dropout table (or has it), plus its JSON sidecar.
std::string captureWithDb(const std::string& name, const std::string& dbBytes) {
    const std::filesystem::path path = captureDir() / (name + ".tbc");
    std::filesystem::copy_file(palDropoutCapture(), path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(palDropoutCapture() + ".json", path.string() + ".json",
                               std::filesystem::copy_options::overwrite_existing);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(path.string() + ".db", std::ios::binary) << dbBytes;
    return path.string();
}

TEST(DecodeDropouts, WarnsWhenASqliteSidecarHidesTheJsonDropouts) {
    const std::string hidden = captureWithDb("hidden", "SQLite format 3 without the table");
    // The table name straddles the first 1 MiB block of the file.
    std::string straddling(2 << 20, 'x');
    // Starts four bytes before the boundary, so "drop" ends the first block and "_outs" begins the
    // second. A search that treats blocks separately would miss it. The nine bytes replace nine,
    // so the file stays 2 MiB long.
    straddling.replace((1 << 20) - 4, 9, "drop_outs");
    const std::string found = captureWithDb("straddling", straddling);
    const std::string warning =
        "decode_4fsc_video: hidden.tbc.db has no dropout metadata and takes precedence over hidden.tbc.json, which "
        "does. No dropout will be corrected or reported for this source. The .db was written by kivrel 0.2.3 or "
        "earlier and nothing needs it now: move or delete it to decode from the .json.";

    // The warning is due only when a dropout option is on and the table name is absent. "neither"
    // sets an unrelated flag to show that the .db alone does not trigger it.
    const struct {
        const char* name;
        std::string path;
        const char* flag;
        size_t warnings;
    } cases[] = {
        {"annotating", hidden, "annotate_dropouts", 1},
        {"correcting", hidden, "dropout_correct", 1},
        {"neither", hidden, "reverse_fields", 0},
        {"table across blocks", found, "annotate_dropouts", 0},
    };
    for (const auto& c : cases) {
        // A new host for each case keeps earlier log lines out of the count.
        VsCore host;
        // The result is ignored: the case is judged by the log alone, whether or not a clip was
        // created.
        decodeMono(host, c.path, [&](Args& a) { a.set(c.flag, 1); });
        const std::vector<LogLine> lines = host.logLinesWith("has no dropout metadata");
        ASSERT_THAT(lines, SizeIs(c.warnings)) << c.name;
        for (const LogLine& line : lines) {
            EXPECT_EQ(line.text, warning);
            EXPECT_EQ(line.type, mtWarning);
        }
    }
}

TEST(DecodeDropouts, ARealSqliteSidecarRaisesNoWarning) {
    synth::Options options = synthOptions(synth::Standard::Pal, 1);
    options.dropoutsPerField = 2;
    // Both sidecars are written with dropouts in them, so the span check at the end shows that the
    // silence is not due to an empty capture.
    const std::string path = synthCapture("both_sidecars", options, synth::SidecarFormat::Both);
    VsCore host;
    const Result result = decodeMono(host, path, [](Args& a) { a.set("annotate_dropouts", 1); });
    ASSERT_EQ(result.error, "");
    EXPECT_THAT(host.logLinesWith("has no dropout metadata"), IsEmpty());
    const Frame frame = result.clip.frame(0);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_THAT(frame.integers("AnalogDropoutSpans"), SizeIs(::testing::Gt(0u)));
}

}  // namespace
}  // namespace tsr::test
