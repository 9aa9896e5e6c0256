/*
 * Renders composite rows with a known sync edge position (0H), measures that position back, and
 * separately checks how a measured position is turned into an alignment decision. The first group
 * goes through a render helper and a thin measuring wrapper, so each test states only the 0H
 * values and the damage it applies. The decision test takes literal positions instead of rendered
 * rows, and also fixes the log level and text. An absent measurement is a normal outcome that the
 * decision step accepts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "format/row_alignment.h"
#include "log_capture.h"
#include "synthetic_signal.h"

namespace {

using tsr::format::HorizontalAlignment;
using tsr::format::VideoStandard;
using tsr::test::SyntheticLine;

const auto& pal() { return tsr::format::getVideoStandard(VideoStandard::PAL); }
const auto& ntsc() { return tsr::format::getVideoStandard(VideoStandard::NTSC); }

// Rows of the given lines, each with its own 0H, on one running carrier.
std::vector<uint16_t> renderRows(SyntheticLine line, const std::vector<double>& zeroHs) {
    // One contiguous buffer, with row r starting at r * width.
    std::vector<uint16_t> rows(zeroHs.size() * line.width);
    for (size_t r = 0; r < zeroHs.size(); ++r) {
        // The line is a by-value copy, so the caller's 0H is left alone.
        line.zeroH = zeroHs[r];
        // Passing the absolute sample index keeps the burst carrier continuous between rows; at
        // 1135 samples and 0.25 cycles each, every row starts three quarters of a cycle further
        // on.
        tsr::test::renderLine(line, static_cast<int64_t>(r) * line.width, 0.0, rows.data() + r * line.width);
    }
    return rows;
}

// The row count is passed apart from the buffer so that tests can make the two disagree.
std::optional<double> measure(const std::vector<uint16_t>& rows, int32_t rowCount, int32_t width,
                              const tsr::format::VideoStandardPreset& preset) {
    return tsr::format::measureRowZeroH(rows, rowCount, width, preset.levels10b);
}

// The threshold is the midpoint of sync and blanking, scaled by 64: (4 + 256) / 2 * 64 = 8320.
// With sync at 5 the sum is odd, and the half is dropped before scaling, so 130 * 64 is again
// 8320.
TEST(RowZeroH, SyncThreshold) {
    EXPECT_EQ(tsr::format::syncThreshold16(pal().levels10b), 8320);
    EXPECT_EQ(tsr::format::syncThreshold16(ntsc().levels10b), 8192);
    EXPECT_EQ(tsr::format::syncThreshold16({5, 256}), 8320);
}

TEST(RowZeroH, FindsTheSyncEdgeWhereverTheRowIsCut) {
    struct Case {
        bool isNtsc;
        double zeroH;
    };
    // Blanking-start, sync-start, an edge wrapping the row end, an active-start cut.
    for (const Case& c : {Case{false, 9.5}, Case{false, 0.0}, Case{false, 1134.25}, Case{false, 957.5},
                          Case{false, 3.7}, Case{true, 16.366666666666674}, Case{true, 0.0}, Case{true, 600.125}}) {
        const SyntheticLine line = c.isNtsc ? tsr::test::ntscSyntheticLine() : SyntheticLine{};
        const auto rows = renderRows(line, std::vector<double>(50, c.zeroH));
        const auto measured = measure(rows, 50, line.width, c.isNtsc ? ntsc() : pal());
        ASSERT_TRUE(measured) << c.zeroH;
        // The rendered edge crosses the threshold exactly at 0H and falls about 4000 codes per
        // sample, so rounding to integers shifts it by roughly 0.0001 sample. Meeting this
        // tolerance at fractional positions requires interpolation between samples.
        EXPECT_NEAR(*measured, c.zeroH, 1e-3);
    }
}

TEST(RowZeroH, UpperMedianOfTheRowsWithEdges) {
    // With an even count the higher middle value is taken, not the average: 1, 2, 3, 4 gives 3.
    EXPECT_EQ(measure(renderRows(SyntheticLine{}, {4.0, 1.0, 3.0, 2.0}), 4, 1135, pal()), 3.0);
    // Rows shifted by a stray cut do not move the median.
    std::vector<double> zeroHs(30, 9.5);
    // With 30 rows at 9.5 and 20 at 500, the median stays at 9.5 where a mean would be 205.7.
    zeroHs.insert(zeroHs.end(), 20, 500.0);
    EXPECT_NEAR(*measure(renderRows(SyntheticLine{}, zeroHs), 50, 1135, pal()), 9.5, 1e-9);
}

TEST(RowZeroH, NeedsEdgesInHalfTheRows) {
    const SyntheticLine line;
    // Exactly half of the 50 rows is enough; one row fewer yields no measurement.
    for (int32_t edges : {24, 25}) {
        auto rows = renderRows(line, std::vector<double>(50, 9.5));
        // Rows without an edge: a flat blanking line.
        std::fill(rows.begin() + edges * line.width, rows.end(), static_cast<uint16_t>(line.blanking16));
        EXPECT_EQ(measure(rows, 50, line.width, pal()).has_value(), edges == 25) << edges;
    }
}

TEST(RowZeroH, RejectsShortSyncAndNoise) {
    SyntheticLine shortSync;
    shortSync.syncLength = 15.0;  // fewer than 20 samples below the threshold
    EXPECT_FALSE(measure(renderRows(shortSync, std::vector<double>(10, 9.5)), 10, 1135, pal()));

    // A picture dipping below the threshold briefly is no sync edge; the true edge still wins.
    auto rows = renderRows(SyntheticLine{}, std::vector<double>(10, 9.5));
    // Ten samples at zero are a real threshold crossing, but too short to pass as sync.
    for (int32_t r = 0; r < 10; ++r) std::fill_n(rows.begin() + r * 1135 + 400, 10, 0);
    tsr::test::addNoise(rows, 300, 7);
    const auto measured = measure(rows, 10, 1135, pal());
    ASSERT_TRUE(measured);
    // Noise of 300 codes on a slope of 4032 per sample can move a crossing by about 0.07 sample,
    // well inside this tolerance.
    EXPECT_NEAR(*measured, 9.5, 0.2);
}

TEST(RowZeroH, DegenerateInputs) {
    const auto rows = renderRows(SyntheticLine{}, std::vector<double>(4, 9.5));
    // Zero or negative dimensions and an empty buffer give no value.
    EXPECT_FALSE(measure(rows, 0, 1135, pal()));
    EXPECT_FALSE(measure(rows, 4, 0, pal()));
    EXPECT_FALSE(measure(rows, -1, 1135, pal()));
    EXPECT_FALSE(measure({}, 4, 1135, pal()));
    // Rows the buffer does not hold are not read.
    EXPECT_NEAR(*measure(rows, 400, 1135, pal()), 9.5, 1e-9);
    // Rows narrower than the edge guard can never show a clean edge.
    const std::vector<uint16_t> narrow = {16384, 16384, 0, 0, 0, 0, 0, 0, 16384, 16384};
    EXPECT_FALSE(measure(narrow, 1, 10, pal()));
    // Rows entirely below or entirely above the threshold contain no falling edge.
    EXPECT_FALSE(measure(std::vector<uint16_t>(1135 * 4, 0), 4, 1135, pal()));
    EXPECT_FALSE(measure(std::vector<uint16_t>(1135 * 4, 65535), 4, 1135, pal()));
}

// Positions are circular: 1130 in a 1135-sample row is 5 samples before the row start, so it
// counts as sync start. The split from blanking start lies between 0.5 and 1.5. The synthetic PAL
// picture begins 178 samples after 0H, so a cut there puts 0H near 1135 - 178 = 957, which is why
// 960 reads as active start. Every undecided case still returns sync start.
TEST(RowAlignment, DecisionsAndMessages) {
    struct Case {
        bool isNtsc;
        std::optional<double> zeroH;
        HorizontalAlignment expected;
        int level;
        const char* message;
    };
    const auto SYNC = HorizontalAlignment::SYNC_START;
    const Case cases[] = {
        {false, std::nullopt, SYNC, TSR_LOG_DEBUG, "L: no measurable sync edge; assuming sync-start rows"},
        {false, 12.0, HorizontalAlignment::BLANKING_START, TSR_LOG_DEBUG, "L: blanking-start rows (0H at 12)"},
        {false, 1.5, HorizontalAlignment::BLANKING_START, TSR_LOG_DEBUG, "L: blanking-start rows (0H at 1.5)"},
        {false, 0.5, SYNC, TSR_LOG_DEBUG, "L: sync-start rows (0H at 0.5)"},
        {false, 1130.0, SYNC, TSR_LOG_DEBUG, "L: sync-start rows (0H at 1130)"},
        {false, 960.0, SYNC, TSR_LOG_WARN,
         "L: rows appear active-start aligned (0H at 960); not servable without a row re-cut, using sync-start "
         "windows; colour decoding will misbehave"},
        {false, 500.0, SYNC, TSR_LOG_WARN,
         "L: row 0H measured at 500, matching no known cut; using sync-start windows"},
        {true, 16.366666666666674, HorizontalAlignment::BLANKING_START, TSR_LOG_DEBUG,
         "L: blanking-start rows (0H at 16.3667)"},
        {true, 905.0, SYNC, TSR_LOG_DEBUG, "L: sync-start rows (0H at 905)"},
        {true, 790.0, SYNC, TSR_LOG_WARN,
         "L: rows appear active-start aligned (0H at 790); not servable without a row re-cut, using sync-start "
         "windows; colour decoding will misbehave"},
    };
    for (const Case& c : cases) {
        tsr::test::LogCapture log;
        EXPECT_EQ(tsr::format::resolveFrameNativeAlignment(c.isNtsc ? ntsc() : pal(), c.zeroH, "L"), c.expected)
            << c.message;
        // Each decision logs exactly one line, and indexing it below depends on that.
        ASSERT_EQ(log.lines().size(), 1u) << c.message;
        EXPECT_EQ(log.lines()[0].level, c.level);
        EXPECT_EQ(log.lines()[0].text, c.message);
    }
}

}  // namespace
