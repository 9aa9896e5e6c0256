/*
 * Conceals dropouts by borrowing samples from clean lines. correctFrame decides which field is
 * first, rebuilds the list of sources with the frame itself as number 0, then handles the two
 * fields in turn. For a usable source, the runs are clipped, classified as burst or picture and
 * indexed by line; for each run of source 0, the search then compares candidates across the
 * sources and correctDropOut writes over the field in place. Sources hold bare pointers into the
 * callers' sample vectors, so those must stay alive and unresized during the call.
 */
#include "dropout/dropout_corrector.h"

#include <algorithm>
#include <cstdlib>

#include "base/log.h"

namespace tsr::dropout {
namespace {

using metadata::VideoSystem;

const LumaFilterCoeffs& lumaCoeffsFor(VideoSystem system) {
    // PAL-M shares the NTSC filter, as does anything unknown.
    return system == VideoSystem::PAL || system == VideoSystem::SECAM ? palLumaFilterCoeffs
                                                                      : ntscLumaFilterCoeffs;
}

// Samples of one field as the geometry requires, or 0 when the geometry is unusable.
size_t fieldLength(const metadata::VideoParameters& vp) {
    if (vp.fieldWidth <= 0 || vp.fieldHeight <= 0) return 0;
    return static_cast<size_t>(vp.fieldWidth) * static_cast<size_t>(vp.fieldHeight);
}

}  // namespace

DropoutCorrector::DropoutCorrector(const metadata::VideoParameters& videoParameters)
    : videoParameters_(videoParameters), lumaCoeffs_(lumaCoeffsFor(videoParameters.system)) {}

std::vector<DropoutCorrector::DropOutLocation> DropoutCorrector::populateDropoutsVector(
    const metadata::Field& field, const metadata::VideoParameters& videoParameters,
    bool overCorrect) {
    const metadata::DropOuts& dropOuts = field.dropOuts;
    const int32_t width = videoParameters.fieldWidth;
    std::vector<DropOutLocation> runs;
    runs.reserve(dropOuts.size());
    for (size_t i = 0; i < dropOuts.size(); ++i) {
        const int32_t line = dropOuts.fieldLine(i);
        // Field lines are 1-based. index() relies on this check: its table has fieldHeight + 2
        // entries and is written at fieldLine + 1.
        if (line <= 0 || line > videoParameters.fieldHeight) continue;
        int32_t startx = dropOuts.startx(i);
        int32_t endx = dropOuts.endx(i);
        if (overCorrect) {
            // With a width of 910, a run from 25 to 885 becomes 1 to 909, while one from 24 to 886
            // becomes 0 to 910.
            startx = startx < 25 ? 0 : startx - 24;
            endx = endx < width - 24 ? endx + 24 : width;
        }
        // Sidecars hold runs reaching past either end of the line; only samples inside it exist.
        // A run left empty is kept: it is still classified and counted like any other.
        const int32_t lineEnd = std::max(width, 0);
        runs.push_back({line, std::clamp(startx, 0, lineEnd), std::clamp(endx, 0, lineEnd), unknown});
    }
    return runs;
}

std::vector<DropoutCorrector::DropOutLocation> DropoutCorrector::setDropOutLocations(
    std::vector<DropOutLocation> runs) const {
    const int32_t burstEnd = videoParameters_.colourBurstEnd;
    const int32_t activeEnd = videoParameters_.activeVideoEnd;
    bool changed = true;
    // The loop ends because a part split off starts past the burst, so it cannot split again, and
    // a trimmed run no longer exceeds the active end.
    while (changed) {
        changed = false;
        // Runs split off in this pass are classified in the next one.
        const size_t count = runs.size();
        for (size_t i = 0; i < count; ++i) {
            DropOutLocation& run = runs[i];
            // A run that starts beyond the active video matches neither branch and keeps the
            // location it came with; if that is unknown, correctField looks for no replacement and
            // counts it as failed.
            if (run.startx <= burstEnd) {
                run.location = colourBurst;
                if (run.endx > burstEnd) {
                    const DropOutLocation rest{run.fieldLine, burstEnd + 1, run.endx, colourBurst};
                    run.endx = burstEnd;
                    runs.push_back(rest);  // may move the vector: run is not used after this
                    changed = true;
                }
            } else if (run.startx <= activeEnd) {
                run.location = visibleLine;
                if (run.endx > activeEnd) {
                    run.endx = activeEnd;
                    changed = true;
                }
            }
        }
    }
    return runs;
}

void DropoutCorrector::FieldRuns::index(int32_t fieldHeight) {
    firstRunOnLine.assign(static_cast<size_t>(fieldHeight) + 2, 0);
    for (const DropOutLocation& run : runs) ++firstRunOnLine[run.fieldLine + 1];
    for (size_t l = 1; l < firstRunOnLine.size(); ++l) firstRunOnLine[l] += firstRunOnLine[l - 1];
    byLine.resize(runs.size());
    // The starts are copied because placing a run advances its line's slot, while overlapsRunOn
    // needs the table unchanged.
    std::vector<int32_t> next(firstRunOnLine.begin(), firstRunOnLine.end() - 1);
    for (const DropOutLocation& run : runs) byLine[next[run.fieldLine]++] = run;
}

bool DropoutCorrector::FieldRuns::overlapsRunOn(int32_t line, const DropOutLocation& target) const {
    if (byLine.empty()) return false;
    // Both comparisons are inclusive, so a run that only touches the target also rules the line
    // out: 100 to 120 against 120 to 140 counts as an overlap.
    for (int32_t k = firstRunOnLine[line]; k < firstRunOnLine[line + 1]; ++k)
        if (byLine[k].startx <= target.endx && byLine[k].endx >= target.startx) return true;
    return false;
}

void DropoutCorrector::addSource(const decoders::SourceField& first,
                                 const decoders::SourceField& second,
                                 const metadata::VideoParameters& videoParameters, double quality,
                                 bool overCorrect) {
    // The entry is added even if it proves unusable, so a source's number stays its position in
    // the list; searches skip it by its flag.
    Source& source = sources_.emplace_back();
    source.quality = quality;
    // Another capture is only usable when its lines are as long as ours and its samples complete.
    const size_t length = fieldLength(videoParameters);
    source.available = length != 0 && videoParameters.fieldWidth == videoParameters_.fieldWidth &&
                       first.data.size() >= length && second.data.size() >= length;
    if (!source.available) return;

    // Usable lines: (firstActiveFrameLine + 1) / 2 < line <= lastActiveFrameLine / 2, on the field.
    source.firstUsableLine = std::max((videoParameters.firstActiveFrameLine + 1) / 2 + 1, 1);
    source.lastUsableLine = std::min(videoParameters.lastActiveFrameLine / 2, videoParameters.fieldHeight);

    const decoders::SourceField* fields[2] = {&first, &second};
    for (int f = 0; f < 2; ++f) {
        FieldRuns& runs = source.fields[f];
        runs.data = fields[f]->data.data();
        if (fields[f]->field.dropOuts.empty()) continue;
        runs.runs = setDropOutLocations(populateDropoutsVector(fields[f]->field, videoParameters, overCorrect));
        runs.index(videoParameters.fieldHeight);
    }
}

void DropoutCorrector::correctFrame(decoders::SourceField& fieldA, decoders::SourceField& fieldB,
                                    bool overCorrect, bool intraField,
                                    DropoutCorrectionStats* stats) {
    correctFrame(fieldA, fieldB, {}, overCorrect, intraField, stats);
}

void DropoutCorrector::correctFrame(decoders::SourceField& fieldA, decoders::SourceField& fieldB,
                                    const std::vector<ExtraSourceFrame>& extraSources,
                                    bool overCorrect, bool intraField,
                                    DropoutCorrectionStats* stats) {
    // With both flags set or neither, fieldA counts as the first; fieldB does only when it alone
    // is flagged.
    const bool aIsFirst = fieldA.field.isFirstField || !fieldB.field.isFirstField;
    decoders::SourceField& first = aIsFirst ? fieldA : fieldB;
    decoders::SourceField& second = aIsFirst ? fieldB : fieldA;
    if (first.field.dropOuts.empty() && second.field.dropOuts.empty()) return;

    sources_.clear();
    const double quality = (first.field.vitsMetrics.bPSNR + second.field.vitsMetrics.bPSNR) / 2.0;
    addSource(first, second, videoParameters_, quality, overCorrect);
    if (!sources_[0].available) {
        log::warn() << "DropoutCorrector: the field samples do not fit the field geometry;"
                    << "dropouts left uncorrected";
        return;
    }
    for (const ExtraSourceFrame& extra : extraSources)
        addSource(extra.firstField, extra.secondField, extra.videoParameters, extra.quality, overCorrect);

    // Source 0 is corrected in place: what the first field gains is seen by the second.
    correctField(0, first.data.data(), intraField, stats);
    correctField(1, second.data.data(), intraField, stats);
}

void DropoutCorrector::correctField(int32_t thisField, uint16_t* target, bool intraField,
                                    DropoutCorrectionStats* stats) const {
    // The run lists are not updated as runs are repaired, so a repaired stretch is still refused
    // as a source for later runs.
    for (const DropOutLocation& run : sources_[0].fields[thisField].runs) {
        Replacement replacement;
        Replacement chromaReplacement;
        if (run.location == colourBurst) {
            // The burst must keep its phase, so it never comes from the other field.
            replacement = findReplacementLine(thisField, run, true, true);
            chromaReplacement = replacement;
        } else if (run.location == visibleLine) {
            replacement = findReplacementLine(thisField, run, false, intraField);
            chromaReplacement = findReplacementLine(thisField, run, true, intraField);
        }
        // Only the luma result is counted: a run with no chroma line still counts as corrected,
        // and an empty run is counted although nothing is written for it.
        if (stats) {
            if (replacement.fieldLine == -1) {
                ++stats->failed;
            } else {
                ++stats->corrected;
                stats->totalDistance += replacement.distance;
            }
        }
        correctDropOut(thisField, target, run, replacement, chromaReplacement);
    }
}

DropoutCorrector::Replacement DropoutCorrector::findReplacementLine(int32_t thisField,
                                                                    const DropOutLocation& run,
                                                                    bool burst,
                                                                    bool intraField) const {
    // Chroma and burst come from lines of the same subcarrier phase: every 4th line of a PAL
    // field (with the other field 3 or 1 lines up), every 2nd line otherwise.
    int32_t step = 1;
    int32_t offset = -1;
    const VideoSystem system = videoParameters_.system;
    if (burst && (system == VideoSystem::PAL || system == VideoSystem::PAL_M)) {
        step = 4;
        offset = thisField == 0 ? -3 : -1;
    } else if (burst) {
        step = 2;
    }

    const int32_t p = thisField;
    Replacement best;
    auto consider = [&](Replacement candidate) {
        if (candidate.fieldLine == -1) return;
        const int32_t q = candidate.isSameField ? p : 1 - p;
        candidate.distance = std::abs((2 * run.fieldLine + p) - (2 * candidate.fieldLine + q));
        // A nearer line wins whatever its quality, which only settles equal distances; if that
        // ties too, the earlier candidate stays.
        if (best.fieldLine == -1 || candidate.distance < best.distance ||
            (candidate.distance == best.distance && candidate.quality > best.quality))
            best = candidate;
    };
    const int32_t otherField = 1 - thisField;
    for (int32_t s = 0; s < static_cast<int32_t>(sources_.size()); ++s) {
        if (!sources_[s].available) continue;
        // Offset 0 tries the run's own line. In source 0 the run itself rules that out, but
        // another capture may have it clean at distance 0.
        consider(findPotentialReplacementLine(run, thisField, true, 0, -step, s));
        consider(findPotentialReplacementLine(run, thisField, true, step, step, s));
        if (intraField) continue;
        consider(findPotentialReplacementLine(run, otherField, false, offset, -step, s));
        consider(findPotentialReplacementLine(run, otherField, false, step + offset, step, s));
    }
    return best;
}

DropoutCorrector::Replacement DropoutCorrector::findPotentialReplacementLine(
    const DropOutLocation& run, int32_t searchedField, bool isSameField, int32_t startOffset,
    int32_t step, int32_t sourceNumber) const {
    const Source& source = sources_[sourceNumber];
    const FieldRuns& runs = source.fields[searchedField];
    // The walk stops at the first line outside the usable window, even if later steps would enter
    // it, so a run far above or below the window finds nothing.
    for (int32_t line = run.fieldLine + startOffset;
         line >= source.firstUsableLine && line <= source.lastUsableLine; line += step) {
        if (!runs.overlapsRunOn(line, run))
            return {isSameField, line, sourceNumber, source.quality, 0};
    }
    return {};
}

const uint16_t* DropoutCorrector::lineOf(int32_t thisField, const Replacement& replacement) const {
    const int32_t field = replacement.isSameField ? thisField : 1 - thisField;
    // The corrector's own width serves for every source because addSource accepts only sources of
    // equal width.
    return sources_[replacement.sourceNumber].fields[field].data +
           static_cast<size_t>(replacement.fieldLine - 1) * videoParameters_.fieldWidth;
}

void DropoutCorrector::correctDropOut(int32_t thisField, uint16_t* target,
                                      const DropOutLocation& run, const Replacement& replacement,
                                      const Replacement& chromaReplacement) const {
    if (replacement.fieldLine == -1 || run.endx <= run.startx) return;
    const int32_t width = videoParameters_.fieldWidth;
    uint16_t* out = target + static_cast<size_t>(run.fieldLine - 1) * width;
    const uint16_t* luma = lineOf(thisField, replacement);

    const bool sameLineNumbers = run.fieldLine == replacement.fieldLine &&
                                 run.fieldLine == chromaReplacement.fieldLine;
    if (chromaReplacement.fieldLine == -1 || sameLineNumbers) {
        std::copy(luma + run.startx, luma + run.endx, out + run.startx);
        return;
    }
    // Low frequencies from the nearest clean line, the rest from the nearest one of the same
    // chroma phase; the sum wraps like the 16-bit samples it is made of.
    const uint16_t* chroma = lineOf(thisField, chromaReplacement);
    for (int32_t i = run.startx; i < run.endx; ++i) {
        const uint16_t low = lumaFirAt(luma, width, i, lumaCoeffs_);
        // A chroma sample of 20000 over a low part of 21000 gives 64536; added to a luma low part
        // of 30000 it wraps to 29000, the intended 1000 below. If both lines are the same, the sum
        // is that line's own sample.
        const uint16_t high = static_cast<uint16_t>(chroma[i] - lumaFirAt(chroma, width, i, lumaCoeffs_));
        out[i] = static_cast<uint16_t>(low + high);
    }
}

}  // namespace tsr::dropout
