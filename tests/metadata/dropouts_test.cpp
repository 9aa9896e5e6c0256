/*
 * Exercises a list of dropout runs held as parallel start, end and line columns. Runs go in
 * through make and come back through runsOf as plain structs, so a whole list can be compared at
 * once. The tests cover the merging of close runs, its optional log line, and the columns keeping
 * one common length.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "model/dropouts.h"

using tsr::metadata::DropOuts;

namespace {

struct Span {
    int32_t startx, endx, fieldLine;
    bool operator==(const Span&) const = default;
};

DropOuts make(const std::vector<Span>& runs) {
    // The count must leave the list empty, because every run is appended below; a list already
    // sized to one would return two runs in the single-run case.
    DropOuts dropOuts(runs.size());
    for (const Span& run : runs) dropOuts.append(run.startx, run.endx, run.fieldLine);
    return dropOuts;
}

std::vector<Span> runsOf(const DropOuts& dropOuts) {
    std::vector<Span> runs;
    for (size_t i = 0; i < dropOuts.size(); ++i)
        runs.push_back({dropOuts.startx(i), dropOuts.endx(i), dropOuts.fieldLine(i)});
    return runs;
}

}  // namespace

TEST(DropOuts, ConcatenatesNeighboursOfOneLine) {
    // The gap is the next start minus the current end: 70 - 20 = 50 stays apart, 69 - 20 = 49
    // merges. In the four-run case 25 - 20 = 5 gives {10, 30}; {40, 45} is then skipped as a
    // partner despite its gap of 10, and merges with {50, 55} instead.
    const struct {
        std::vector<Span> input;
        std::vector<Span> expected;
    } cases[] = {
        // The run moved into the merged position is not compared with the merged run.
        {{{10, 20, 5}, {60, 70, 5}, {100, 110, 5}}, {{10, 70, 5}, {100, 110, 5}}},
        // The gap must be strictly less than 50 samples.
        {{{10, 20, 5}, {70, 80, 5}}, {{10, 20, 5}, {70, 80, 5}}},
        {{{10, 20, 5}, {69, 80, 5}}, {{10, 80, 5}}},
        {{{10, 20, 5}, {30, 40, 6}}, {{10, 20, 5}, {30, 40, 6}}},
        {{{10, 20, 5}, {25, 30, 5}, {40, 45, 5}, {50, 55, 5}},
         {{10, 30, 5}, {40, 55, 5}}},
        {{}, {}},
        {{{1, 2, 3}}, {{1, 2, 3}}},
    };
    for (const auto& c : cases) {
        DropOuts dropOuts = make(c.input);
        dropOuts.concatenate(false);
        EXPECT_EQ(runsOf(dropOuts), c.expected);
    }
}

TEST(DropOuts, VerboseConcatenationLogsTheCounts) {
    DropOuts dropOuts = make({{10, 20, 5}, {60, 70, 5}, {100, 110, 5}});
    tsr::test::LogCapture log;
    dropOuts.concatenate(true);
    EXPECT_EQ(log.at(TSR_LOG_DEBUG),
              std::vector<std::string>{"Concatenated dropouts: was 3 now 2 dropouts"});
    // Without this the message of the first call would still be there and the silent call could
    // not be told apart.
    log.clear();
    dropOuts.concatenate(false);
    EXPECT_TRUE(log.at(TSR_LOG_DEBUG).empty());
}

TEST(DropOuts, ListsStayParallel) {
    DropOuts dropOuts;
    dropOuts.resize(2);
    EXPECT_EQ(runsOf(dropOuts), (std::vector<Span>{{0, 0, 0}, {0, 0, 0}}));
    dropOuts.startx(1) = 4;
    dropOuts.endx(1) = 8;
    dropOuts.fieldLine(1) = 12;
    dropOuts.append(1, 2, 3);
    EXPECT_EQ(runsOf(dropOuts), (std::vector<Span>{{0, 0, 0}, {4, 8, 12}, {1, 2, 3}}));
    // The copy owns its runs: clearing the source below leaves the copy with three.
    DropOuts copy;
    copy = dropOuts;
    EXPECT_EQ(copy, dropOuts);
    dropOuts.clear();
    EXPECT_EQ(dropOuts.size(), 0u);
    EXPECT_EQ(copy.size(), 3u);
}
