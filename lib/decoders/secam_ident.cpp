/*
 * Works out, for one field, where the active lines lie, what the two carriers are and which lines
 * carry Dr. Envelope thresholds relative to the active lines' median discard lines without
 * carrier; the rest each vote for a parity, and chooseIdentity picks between the porch, bottle,
 * median and manual answers. The functions keep no state between calls, so the caller passes the
 * reference and carrier midpoint from one step to the next.
 */
#include "decoders/secam_ident.h"

#include <algorithm>
#include <vector>

#include "base/log.h"

namespace tsr::decoders::secam {
namespace {

constexpr int32_t kFirstBottleLine = 5;
constexpr int32_t kBottleLinesEnd = 16;
constexpr int32_t kMinPairLines = 8;
constexpr int32_t kMinMedianLines = 16;

// Each voting line says whether it is high (Dr); parity 1 needs a strict majority.
class Tally {
public:
    void add(int32_t line, bool high) { ++counts_[(line ^ static_cast<int32_t>(high)) & 1]; }
    Vote result() const {
        const int32_t voters = counts_[0] + counts_[1];
        const int32_t parity = counts_[1] > counts_[0] ? 1 : 0;
        return {parity, voters > 0 ? static_cast<double>(counts_[parity]) / voters : 0.0, voters};
    }

private:
    int32_t counts_[2] = {0, 0};
};

double medianOf(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

LineRange activeFieldLines(const metadata::VideoParameters& p, bool firstField, int32_t height) {
    const int32_t s = firstField ? 0 : 1;
    const int32_t first = std::max(0, (p.firstActiveFrameLine - s + 1) / 2);
    const int32_t end = std::min((p.lastActiveFrameLine - s) / 2 + 1, height);
    return {first, std::max(first, end)};
}

double referenceEnvelope(std::span<const LineMeasure> lines, LineRange active) {
    std::vector<double> envelopes;
    for (int32_t k = active.first; k < active.end; ++k) envelopes.push_back(lines[k].envelope);
    return medianOf(envelopes);
}

bool usablePorch(const LineMeasure& line, double reference) {
    return reference > 0.0 && line.envelope > 0.25 * reference;
}

CarrierPair measureCarrierPair(std::span<const LineMeasure> lines, double reference) {
    std::vector<double> frequencies;
    for (const LineMeasure& line : lines)
        if (usablePorch(line, reference)) frequencies.push_back(line.porchFrequency);
    if (frequencies.size() < kMinPairLines) return {};
    std::sort(frequencies.begin(), frequencies.end());
    const size_t n = frequencies.size();
    // With alternating lines the lower and upper quartiles fall inside the Db and Dr groups; 8
    // sorted values give indices 2 and 6. The nominal spacing is 156250 Hz, so a spread near zero
    // or far above that is rejected.
    CarrierPair pair{frequencies[n / 4], frequencies[n / 2 + (n - n / 2) / 2], false};
    const double spread = pair.hi - pair.lo;
    pair.valid = spread > 90000.0 && spread < 230000.0;
    return pair;
}

Vote porchVote(std::span<const LineMeasure> lines, LineRange active, double reference, double midpoint) {
    Tally tally;
    for (int32_t k = active.first; k < active.end; ++k)
        if (usablePorch(lines[k], reference)) tally.add(k, lines[k].porchFrequency > midpoint);
    return tally.result();
}

Vote bottleVote(std::span<const LineMeasure> lines, double reference, double midpoint) {
    Tally tally;
    const auto end = std::min<int32_t>(static_cast<int32_t>(lines.size()), kBottleLinesEnd);
    for (int32_t k = kFirstBottleLine; k < end; ++k)
        if (reference > 0.0 && lines[k].envelope >= 0.5 * reference) tally.add(k, lines[k].meanFrequency > midpoint);
    return tally.result();
}

// Four voters with three agreeing is the least that passes.
bool bottlesValid(const Vote& vote) { return vote.voters > 3 && vote.confidence >= 0.75; }

Vote lineMedianVote(std::span<const LineMeasure> lines, LineRange active, double reference) {
    std::vector<int32_t> qualifying;
    std::vector<double> frequencies;
    for (int32_t k = active.first; k < active.end; ++k) {
        if (reference > 0.0 && lines[k].envelope >= 0.3 * reference) {
            qualifying.push_back(k);
            frequencies.push_back(lines[k].meanFrequency);
        }
    }
    if (qualifying.size() < kMinMedianLines) return {};
    // medianOf reorders its argument, so the votes below go back to the lines by index. Splitting
    // at the field's own median needs no measured carriers.
    const double divider = medianOf(frequencies);
    Tally tally;
    for (int32_t k : qualifying) tally.add(k, lines[k].meanFrequency > divider);
    return tally.result();
}

int32_t manualAnchorForField(int32_t manualOrder, int32_t firstActiveFrameLine, int32_t seqNo) {
    const int32_t lattice = ((firstActiveFrameLine + 1) / 2) % 2;
    // This term flips every two field numbers: 2 and 3 give 1, 4 and 5 give 0, and anything below
    // 2 counts as 0.
    const int32_t frame = seqNo >= 2 ? (seqNo >> 1) & 1 : 0;
    return (manualOrder ^ lattice ^ frame) & 1;
}

void chooseIdentity(IdentMode mode, const Vote& porch, const Vote& bottles, const Vote& median,
                    int32_t manualParity, FieldIdent& ident) {
    const auto take = [&ident](const Vote& vote, IdentMethod method) {
        ident.parity = vote.parity;
        ident.confidence = vote.confidence;
        ident.method = static_cast<int32_t>(method);
    };
    switch (mode) {
        case IdentMode::Porch: return take(porch, IdentMethod::Porch);
        case IdentMode::Manual: return take({manualParity, 1.0, 0}, IdentMethod::Manual);
        case IdentMode::Bottles:
            if (bottlesValid(bottles)) return take(bottles, IdentMethod::Bottles);
            log::warn() << "SecamDecoder: no field-ident bottles measurable;"
                        << "line identity defaults to a Db-first lattice";
            return take({}, IdentMethod::Bottles);
        case IdentMode::Auto: break;
    }
    // Auto accepts the porches from 8 voters with 60 percent agreement, then valid bottles;
    // failing both, the median vote is taken whatever its confidence.
    if (porch.voters > 7 && porch.confidence >= 0.6) {
        if (bottlesValid(bottles) && bottles.parity != porch.parity)
            log::warn() << "SecamDecoder: field-ident bottles disagree with" << "the porch line identification";
        return take(porch, IdentMethod::Porch);
    }
    if (bottlesValid(bottles)) return take(bottles, IdentMethod::Bottles);
    take(median, IdentMethod::LineMedian);
}

}  // namespace tsr::decoders::secam
