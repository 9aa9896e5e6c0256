/*
 * Turns SECAM fields into component frames, two fields to a frame. Each field is band-filtered and
 * demodulated into planes held by the decoder, its porches give the two carriers, votes over the
 * line measurements settle which rows carry Dr, and the deviations are then normalised, repaired,
 * clamped, de-emphasised and scaled. configure must succeed first, since it sizes the planes and
 * builds the filters. The carrier offset and last measured carriers pass from one field to the
 * next, so results can depend on decoding order.
 */
#include "decoders/secam_decoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/log.h"
#include "decoders/secam_constants.h"

namespace tsr::decoders::secam {
namespace {

constexpr double kRecentreTolerance = 10000.0;  // Hz

}  // namespace

// Only stores the settings; band_ stays null until configure succeeds, and decodeField throws
// while it is null.
SecamDecoder::SecamDecoder(const SecamConfiguration& configuration) : config_(configuration) {}

SecamDecoder::~SecamDecoder() = default;

bool SecamDecoder::configure(const metadata::VideoParameters& videoParameters) {
    if (videoParameters.system != metadata::VideoSystem::SECAM) {
        log::fail() << "This decoder is for SECAM video sources only";
        return false;
    }
    if (!(videoParameters.sampleRate > 0.0) || videoParameters.fieldWidth <= 0 || videoParameters.fieldHeight <= 0) {
        log::fail() << "The SECAM decoder needs a positive sample rate and field size";
        return false;
    }
    config_.videoParameters = videoParameters;
    width_ = videoParameters.fieldWidth;
    height_ = videoParameters.fieldHeight;
    sampleRate_ = videoParameters.sampleRate;
    band_ = std::make_unique<SecamBand>(width_, height_, sampleRate_);
    deemphasis_ = std::make_unique<SecamDeemphasis>(width_, height_, sampleRate_);
    carrierOffset_ = 0.0;

    const int32_t start = videoParameters.activeVideoStart;
    // The porch window is 60 samples ending 5 before active video: a start of 185 gives 120 to
    // 180. When the start is too small or beyond the row, fixed fractions of the width serve
    // instead, 96 to 175 for a width of 1135.
    if (start > 70 && start < width_) {
        porchStart_ = start - 65;
        porchEnd_ = start - 5;
    } else {
        porchStart_ = static_cast<int32_t>(0.085 * width_);
        porchEnd_ = static_cast<int32_t>(0.155 * width_);
    }

    const size_t plane = static_cast<size_t>(width_) * height_;
    z_.assign(plane, {});
    envelope_.assign(plane, 0.0);
    chroma_.assign(plane, 0.0);
    frequency_.assign(plane, 0.0);
    deviation_.assign(plane, 0.0);
    deemphasised_.assign(static_cast<size_t>(width_), 0.0);
    lines_.assign(static_cast<size_t>(height_), {});
    isDr_.assign(static_cast<size_t>(height_), 0);
    // Carriers remembered from an earlier source must not stand in for those of the new one.
    lastMeasured_ = false;
    return true;
}

void SecamDecoder::decodeFrames(const std::vector<SourceField>& inputFields, int32_t startIndex, int32_t endIndex,
                                std::vector<output::ComponentFrame>& componentFrames) {
    const metadata::VideoParameters& p = config_.videoParameters;
    checkDecodeRequest(p, inputFields, startIndex, endIndex, componentFrames);
    for (size_t n = 0; n < componentFrames.size(); ++n) {
        output::ComponentFrame& frame = componentFrames[n];
        frame.init(p, false);
        // -1 marks a row without chroma until writeRows stores 0 for Db or 1 for Dr; decodeField
        // also checks this vector's length.
        frame.chromaRowComponent.assign(static_cast<size_t>(frame.height), -1);
        FieldIdent first, second;
        decodeField(inputFields[startIndex + 2 * n], frame, first);
        decodeField(inputFields[startIndex + 2 * n + 1], frame, second);
        frame.lineSequential = true;
        // The frame reports the method of its less certain field, the first on a tie, but the mean
        // confidence: 1.0 and 0.8 give 0.9.
        const FieldIdent& weaker = second.confidence < first.confidence ? second : first;
        frame.chromaIdent = {weaker.method, (first.confidence + second.confidence) / 2.0, first.confidence,
                             second.confidence};
    }
}

void SecamDecoder::filterField(const SourceField& field) {
    for (int32_t k = 0; k < height_; ++k) {
        const size_t at = static_cast<size_t>(k) * width_;
        band_->filterRowAnalytic(field.data.data(), k, z_.data() + at, chroma_.data() + at);
    }
    for (int32_t k = 0; k < height_; ++k) {
        const size_t at = static_cast<size_t>(k) * width_;
        discriminateRow(z_.data(), width_, height_, k, sampleRate_, band_->centre(), frequency_.data() + at,
                        envelope_.data() + at);
    }
}

void SecamDecoder::measureLines() {
    const int32_t count = porchEnd_ - porchStart_;
    for (int32_t k = 0; k < height_; ++k) {
        LineMeasure& line = lines_[k];
        // Cleared first, so an empty porch window leaves a zero envelope, which no later vote
        // accepts as carrier.
        line = {};
        if (count <= 0) continue;
        const size_t at = static_cast<size_t>(k) * width_ + porchStart_;
        scratch_.assign(frequency_.begin() + static_cast<ptrdiff_t>(at),
                        frequency_.begin() + static_cast<ptrdiff_t>(at + count));
        double frequencySum = 0.0, envelopeSum = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            frequencySum += scratch_[i];
            envelopeSum += envelope_[at + i];
        }
        const auto middle = scratch_.begin() + count / 2;
        // The median keeps a few noise spikes from pulling the porch frequency; with 60 samples it
        // is the value at index 30 of the sorted order.
        std::nth_element(scratch_.begin(), middle, scratch_.end());
        line.porchFrequency = *middle;
        line.meanFrequency = frequencySum / count;
        line.envelope = envelopeSum / count;
    }
}

// The field's carriers; false when the masks were re-centred and the field must be filtered again.
bool SecamDecoder::measureCarriers(double reference, bool firstPass, FieldIdent& ident) {
    const CarrierPair pair = measureCarrierPair(lines_, reference);
    // Only the first pass may re-centre, so the caller's loop runs at most twice. Carriers at
    // 4265000 and 4421250 have their midpoint 15000 above kCentre; with an offset of 0 that
    // exceeds the tolerance, and the carriers in ident stay unset until the second pass.
    if (pair.valid && firstPass && std::abs((pair.lo + pair.hi) / 2.0 - kCentre - carrierOffset_) > kRecentreTolerance) {
        carrierOffset_ = (pair.lo + pair.hi) / 2.0 - kCentre;
        band_->buildChromaMasks(carrierOffset_);
        return false;
    }
    if (pair.valid) {
        lastDb_ = pair.lo;
        lastDr_ = pair.hi;
        lastMeasured_ = true;
    } else if (lastMeasured_) {
        log::info() << "SecamDecoder: porch carrier pair not measurable;" << "reusing the last measured subcarriers";
    } else {
        log::warn() << "SecamDecoder: porch carrier pair not measurable;" << "using nominal subcarriers";
    }
    // A valid pair has just been stored above, so the order of preference is this field, an
    // earlier field, then the nominal rest frequencies.
    ident.dbCarrier = pair.valid || lastMeasured_ ? lastDb_ : kDbRest;
    ident.drCarrier = pair.valid || lastMeasured_ ? lastDr_ : kDrRest;
    return true;
}

void SecamDecoder::decodeField(const SourceField& field, output::ComponentFrame& frame, FieldIdent& ident) {
    const bool fits = band_ && field.data.size() >= static_cast<size_t>(width_) * height_ && frame.width == width_ &&
                      frame.hasChroma() && frame.chromaRowComponent.size() == static_cast<size_t>(frame.height);
    if (!fits) throw std::runtime_error("SecamDecoder: the field or frame does not match the configured geometry");
    const metadata::VideoParameters& p = config_.videoParameters;
    const bool firstField = field.field.isFirstField;
    const LineRange active = activeFieldLines(p, firstField, height_);
    double reference = 0.0;
    for (bool firstPass = true;; firstPass = false) {
        filterField(field);
        measureLines();
        reference = referenceEnvelope(lines_, active);
        if (measureCarriers(reference, firstPass, ident)) break;
    }

    const double midpoint = (ident.dbCarrier + ident.drCarrier) / 2.0;
    const int32_t manual = manualAnchorForField(config_.manualOrder, p.firstActiveFrameLine, field.field.seqNo);
    chooseIdentity(static_cast<IdentMode>(config_.identMode), porchVote(lines_, active, reference, midpoint),
                   bottleVote(lines_, reference, midpoint), lineMedianVote(lines_, active, reference), manual, ident);
    // With parity 1 the even field rows carry Dr, with parity 0 the odd ones. This must be settled
    // before normalising, which picks the carrier and scale by row.
    for (int32_t k = 0; k < height_; ++k) isDr_[k] = static_cast<uint8_t>((k + ident.parity) & 1);
    normaliseDeviations(ident);

    const int32_t s = firstField ? 0 : 1;
    if (config_.clickNrLevel > 0.0) {
        const ClickSettings settings{config_.clickNrLevel, config_.clickEnvDipDb, config_.clickFreqOvershoot};
        frame.clickThresholds = clickThresholds(settings, porchJitter(lines_, active, reference, ident));
        // The search reaches 8 samples past active video on both sides, cut at the row's ends: a
        // start of 185 gives 177, a start of 5 gives 0.
        const ClickScan scan{std::max(p.activeVideoStart, 8) - 8, std::min(p.activeVideoEnd + 8, width_),
                             band_->impulseReach()};
        // Repair precedes the clamp because clicks are recognised by deviations beyond the limits,
        // which clamping would flatten.
        repairClicks(deviation_, envelope_, width_, active, isDr_, scan, frame.clickThresholds, s, clickScratch_,
                     frame.clickSpans);
    }
    // Inactive rows are clamped too, as de-emphasis pads a row with samples of its neighbours.
    for (int32_t k = 0; k < height_; ++k) {
        double* row = deviation_.data() + static_cast<size_t>(k) * width_;
        const bool dr = isDr_[k] != 0;
        std::transform(row, row + width_, row,
                       [lo = lowLimit(dr), hi = highLimit(dr)](double d) { return std::clamp(d, lo, hi); });
    }
    writeRows(field, frame, active, s);
}

// Deviations from each line's own measured carrier, in units of its nominal deviation.
void SecamDecoder::normaliseDeviations(const FieldIdent& ident) {
    for (int32_t k = 0; k < height_; ++k) {
        const bool dr = isDr_[k] != 0;
        // A Dr sample 280000 Hz above the measured Dr carrier becomes 1.0; measuring from the
        // field's own carriers keeps a shifted source from gaining a constant colour error.
        const double rest = dr ? ident.drCarrier : ident.dbCarrier;
        const double scale = 1.0 / (dr ? kDrDeviation : kDbDeviation);
        const size_t at = static_cast<size_t>(k) * width_;
        for (int32_t x = 0; x < width_; ++x) deviation_[at + x] = (frequency_[at + x] - rest) * scale;
    }
}

void SecamDecoder::writeRows(const SourceField& field, output::ComponentFrame& frame, const LineRange& active,
                             int32_t s) {
    const metadata::VideoParameters& p = config_.videoParameters;
    const double range = config_.chromaGain * (p.white16bIre - p.black16bIre);
    const double uFactor = range * config_.colorConversion.uScale / kDbScale;
    const double vFactor = range * config_.colorConversion.vScale / kDrScale;
    for (int32_t k = active.first; k < active.end; ++k) {
        // The two fields interleave: field row 10 goes to frame row 20 from the first field and 21
        // from the second.
        const int32_t row = 2 * k + s;
        if (row >= frame.height) continue;
        const size_t at = static_cast<size_t>(k) * width_;
        const uint16_t* composite = field.data.data() + at;
        // Only the active window reaches the output.
        const int32_t first = std::max(p.activeVideoStart, 0), end = std::min(p.activeVideoEnd, width_);
        double* y = frame.yRow(row);
        for (int32_t x = first; x < end; ++x) y[x] = composite[x] - chroma_[at + x];
        deemphasis_->filterRow(deviation_.data(), k, deemphasised_.data());
        const bool dr = isDr_[k] != 0;
        // Only one chroma plane receives this row; the other is not written here, and
        // chromaRowComponent records which one was.
        double* out = dr ? frame.vRow(row) : frame.uRow(row);
        const double factor = dr ? vFactor : uFactor;
        for (int32_t x = first; x < end; ++x) out[x] = factor * deemphasised_[x];
        frame.chromaRowComponent[row] = dr ? 1 : 0;
    }
}

}  // namespace tsr::decoders::secam
