#include "synth/line_layout.h"

namespace tsr::synth {
namespace {

bool within(int line, int first, int last) { return line >= first && line <= last; }

// 525 lines: three equalising, three broad and three equalising lines open each field, the
// second field half a line later; burst is left off those nine lines.
LineLayout layout525(int line) {
    LineLayout out{Pulse::HSync, Pulse::None, PictureSpan::None, true};
    if (within(line, 1, 3) || within(line, 7, 9) || within(line, 264, 265) || within(line, 270, 271)) {
        out.atStart = out.atHalf = Pulse::Equalising;
    } else if (within(line, 4, 6) || within(line, 267, 268)) {
        out.atStart = out.atHalf = Pulse::Broad;
    } else if (line == 263) {
        out.atHalf = Pulse::Equalising;
    } else if (line == 266) {
        out.atStart = Pulse::Equalising;
        out.atHalf = Pulse::Broad;
    } else if (line == 269) {
        out.atStart = Pulse::Broad;
        out.atHalf = Pulse::Equalising;
    } else if (line == 272) {
        out.atStart = Pulse::Equalising;
    }
    out.burst = !within(line, 1, 9) && !within(line, 264, 272);
    if (within(line, 21, 262) || within(line, 284, 525)) out.picture = PictureSpan::Full;
    if (line == 263) out.picture = PictureSpan::FirstHalf;
    if (line == 283) out.picture = PictureSpan::SecondHalf;
    return out;
}

// Lines without burst around each vertical interval, by the field's place in the four-field
// Bruch sequence; ranges past 313 or 625 belong to the field's own end.
struct BurstGap {
    int first;
    int last;
    int endFirst;
    int endLast;
};
constexpr BurstGap kBruch[4] = {{1, 6, 310, 313}, {314, 318, 622, 625}, {1, 5, 311, 313}, {314, 319, 623, 625}};

LineLayout layout625(int line, int fieldPhase) {
    LineLayout out{Pulse::HSync, Pulse::None, PictureSpan::None, true};
    if (within(line, 1, 2) || within(line, 314, 315)) {
        out.atStart = out.atHalf = Pulse::Broad;
    } else if (line == 3) {
        out.atStart = Pulse::Broad;
        out.atHalf = Pulse::Equalising;
    } else if (within(line, 4, 5) || within(line, 311, 312) || within(line, 316, 317) || within(line, 624, 625)) {
        out.atStart = out.atHalf = Pulse::Equalising;
    } else if (line == 313) {
        out.atStart = Pulse::Equalising;
        out.atHalf = Pulse::Broad;
    } else if (line == 318) {
        out.atStart = Pulse::Equalising;
    } else if (line == 623) {
        out.atHalf = Pulse::Equalising;
    }
    const BurstGap& gap = kBruch[((fieldPhase % 4) + 4) % 4];
    out.burst = !within(line, gap.first, gap.last) && !within(line, gap.endFirst, gap.endLast);
    if (within(line, 24, 310) || within(line, 336, 622)) out.picture = PictureSpan::Full;
    if (line == 23) out.picture = PictureSpan::SecondHalf;
    if (line == 623) out.picture = PictureSpan::FirstHalf;
    return out;
}

}  // namespace

LineLayout lineLayout(const StandardTiming& timing, int line, int fieldPhase) {
    return timing.linesPerFrame() == 625 ? layout625(line, fieldPhase) : layout525(line);
}

}  // namespace tsr::synth
