/*
 * Tells PAL from SECAM by the chroma reference on the back porch, which keeps one frequency in PAL
 * and alternates between two carriers from line to line in SECAM. Measurements from the first few
 * fields are averaged and compared with the declared system, and a contradiction only produces a
 * log warning. Without a usable measurement the check ends silently.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "base/log.h"
#include "capture/video_open.h"
#include "format/burst_measurements.h"

namespace tsr::capture {
namespace {

// Field lines 41..72 carry active picture in every 625-line capture, each with a clean back porch.
constexpr int32_t kFirstLine = 41;
constexpr int32_t kLines = 32;
constexpr int32_t kMaxFields = 4;
constexpr double kPalFsc = 4433618.75;

struct Signature {
    double frequency = 0.0;
    double alternation = 0.0;
};

// Mean porch signature over the first fields; nothing when no field gave a valid one.
std::optional<Signature> measureSignature(reader::ISource& source) {
    const metadata::VideoParameters& p = source.parameters();
    const int32_t fields = std::min(kMaxFields, source.getNumberOfAvailableFields());
    Signature sum;
    int32_t valid = 0;
    for (int32_t field = 1; field <= fields; ++field) {
        // Fields count from 1 and the line range is inclusive: 41 to 72 gives the 32 lines that
        // the measurement is told to expect.
        const std::vector<uint16_t> lines = source.getVideoField(field, kFirstLine, kFirstLine + kLines - 1);
        const format::PorchSignature s =
            format::measure625ChromaPorchSignature(lines, kLines, p.fieldWidth, p.colourBurstStart,
                                                   p.colourBurstEnd, p.sampleRate, p.blanking16bIre, p.white16bIre);
        if (!s.valid) continue;
        sum.frequency += s.meanFrequencyHz;
        sum.alternation += s.alternationHz;
        ++valid;
    }
    // Only valid fields count towards the mean, so with none there is nothing to divide by.
    if (valid == 0) return std::nullopt;
    return Signature{sum.frequency / valid, sum.alternation / valid};
}

}  // namespace

void warn625ChromaSignatureMismatch(reader::ISource& source, const std::string& label) {
    const metadata::VideoParameters& p = source.parameters();
    const bool pal = p.system == metadata::VideoSystem::PAL;
    if (!pal && p.system != metadata::VideoSystem::SECAM) return;
    if (!(0 < p.colourBurstStart && p.colourBurstStart < p.colourBurstEnd && p.colourBurstEnd < p.fieldWidth) ||
        !(p.sampleRate > 0) || !format::getSampleEncoding(source.sampleEncoding()).is4fsc ||
        p.fieldHeight < kFirstLine + kLines - 1 || source.getNumberOfAvailableFields() < 1)
        return;

    std::optional<Signature> signature;
    try {
        signature = measureSignature(source);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on; this handler must stay first, because bad_alloc is
        // itself a std::exception.
        throw;
    } catch (const std::exception&) {
        return;  // a check that cannot read its lines says nothing; reading fails loudly later
    }
    if (!signature) return;
    // SECAM's rest carriers, 4.40625 and 4.25 MHz, lie 156250 Hz apart, inside this band. The PAL
    // test below needs both little alternation and a mean within 40 kHz of the subcarrier. An
    // alternation from 50 to 100 kHz is ambiguous and warns for neither declaration.
    if (pal && signature->alternation > 100000 && signature->alternation < 220000) {
        log::warn().separator("") << label << ": back-porch chroma reference alternates by " << signature->alternation
                                  << " Hz line to line, the SECAM FM carrier-pair "
                                  << "signature; if this capture is SECAM, re-declare it with "
                                  << "tsr_video_params_t.standard = TSR_STD_SECAM";
    } else if (!pal && signature->alternation < 50000 && std::abs(signature->frequency - kPalFsc) < 40000) {
        log::warn().separator("") << label << ": back-porch chroma reference is a constant " << signature->frequency
                                  << " Hz burst, the PAL signature; the SECAM declaration "
                                  << "looks wrong for this capture";
    }
}

}  // namespace tsr::capture
