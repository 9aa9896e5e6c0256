/*
 * Checks the options and builds a whole synthetic capture in memory: samples, optional separate
 * chroma, optional truth planes and metadata. validate() returns the first problem it finds as a
 * message, or nothing; generate() repeats none of those checks and relies on options that passed
 * them. generate() fixes the picture window from the metadata geometry, so the encoder and the
 * sidecar agree, then handles the fields in order: encode, describe, place dropouts, damage,
 * append.
 */
#include "synth/synth.h"

#include <cmath>
#include <memory>

#include "format/video_standards.h"
#include "synth/dropouts.h"
#include "synth/field_encoder.h"
#include "synth/standard_timing.h"

namespace tsr::synth {
namespace {

constexpr int kMaxFrames = 250;
constexpr int kMaxDropouts = 100;
constexpr double kMaxNoiseIre = 50.0;
constexpr double kMaxCarrierOffsetHz = 200000.0;

bool inUnitRange(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

// The geometry record the sidecar describes: a TBC capture tool's windows, or those the library
// derives for a raw capture whose rows start at the sync edge.
metadata::VideoParameters videoParameters(const Options& options, const StandardTiming& timing, int fields) {
    const format::VideoStandardPreset& preset = *timing.preset;
    metadata::VideoParameters params;
    if (options.cvbsEncoding) {
        params = format::makeCvbsVideoParameters(preset, *options.cvbsEncoding, std::nullopt,
                                                 format::FrameLayout::FIELD_RASTER);
    } else {
        params = format::makeVideoParameters(preset, false, format::HorizontalAlignment::SYNC_START);
        // The tool's own windows replace the ones just derived, and generate() takes its picture
        // window from the result.
        params.colourBurstStart = timing.tbcWindows.burstStart;
        params.colourBurstEnd = timing.tbcWindows.burstEnd;
        params.activeVideoStart = timing.tbcWindows.activeStart;
        params.activeVideoEnd = timing.tbcWindows.activeEnd;
    }
    params.numberOfSequentialFields = fields;
    // A raw capture's sidecar can only name the lattice; SECAM is re-declared when it is opened.
    if (options.standard == Standard::Secam && !options.cvbsEncoding) {
        // SECAM borrows PAL's preset in the timing table, so its system and subcarrier frequency
        // have to be set separately here.
        params.system = metadata::VideoSystem::SECAM;
        params.fSC = metadata::videoSystemDefaults(metadata::VideoSystem::SECAM).fSC;
    }
    return params;
}

}  // namespace

std::optional<std::string> validate(const Options& options) {
    if (options.frames < 1 || options.frames > kMaxFrames)
        return "frames must be between 1 and " + std::to_string(kMaxFrames);
    if (options.dropoutsPerField < 0 || options.dropoutsPerField > kMaxDropouts)
        return "dropouts must be between 0 and " + std::to_string(kMaxDropouts) + " per field";
    // The finiteness test is needed because NaN would pass both range comparisons.
    if (!std::isfinite(options.noiseIre) || options.noiseIre < 0.0 || options.noiseIre > kMaxNoiseIre)
        return "noise must be between 0 and " + std::to_string(static_cast<int>(kMaxNoiseIre)) + " IRE";
    const Rgb& c = options.flatColour;
    if (!inUnitRange(c.r) || !inUnitRange(c.g) || !inUnitRange(c.b))
        return "colour components must be between 0 and 1";
    // An even ID would belong to a second field, while generate() starts with a first field. The
    // period is even, so period - 1 is the highest odd ID: 3 for a period of 4, 7 for 8.
    const int period = timingFor(options.standard).phaseIdPeriod;
    if (options.firstPhaseId < 1 || options.firstPhaseId > period || options.firstPhaseId % 2 == 0)
        return "first phase ID must be that of a first field: an odd number from 1 to " + std::to_string(period - 1);
    const SecamOptions& secam = options.secam;
    // These values mirror the defaults of SecamOptions. A changed default or a new option must be
    // reflected here, or other standards would be refused wrongly or accept the option silently.
    const bool secamDefaults = !secam.drFirst && secam.porchCarrier && secam.bottles && secam.clicksPerField == 0 &&
                               secam.carrierOffsetHz == 0.0;
    if (options.standard != Standard::Secam && !secamDefaults) return "the SECAM options apply to --standard secam";
    if (secam.clicksPerField < 0 || secam.clicksPerField > kMaxDropouts)
        return "clicks must be between 0 and " + std::to_string(kMaxDropouts) + " per field";
    // Written as a negated <= so that NaN, which fails the comparison, is rejected as well.
    if (!(std::abs(secam.carrierOffsetHz) <= kMaxCarrierOffsetHz))
        return "the SECAM carrier offset must be within 200 kHz";
    if (options.cvbsEncoding && !format::getSampleEncoding(*options.cvbsEncoding).is4fsc)
        return std::string("sample encoding ") + format::getSampleEncoding(*options.cvbsEncoding).name +
               " is not on the 4fsc lattice";
    return std::nullopt;
}

Capture generate(const Options& options) {
    const StandardTiming& timing = timingFor(options.standard);
    const int fields = 2 * options.frames;
    Capture capture;
    capture.options = options;

    const metadata::VideoParameters params = videoParameters(options, timing, fields);
    capture.metadata.setVideoParameters(params);
    const PictureWindow window{params.activeVideoStart, params.activeVideoEnd, params.firstActiveFrameLine,
                               params.lastActiveFrameLine};
    capture.truthWidth = window.width();
    capture.truthHeight = window.height();

    // The luma pass band becomes cycles per sample: 5 MHz at about 17.73 MHz sampling is roughly
    // 0.28.
    std::unique_ptr<Picture> picture = makePicture(options.pattern, options.flatColour, options.seed, window.width(),
                                                   window.height(), timing.luma.passHz / timing.sampleRate());
    if (options.still) picture = makeStill(std::move(picture));
    // Stays null for the other standards. Picture and chroma generator are declared before the
    // encoder that is given them, so they are destroyed after it.
    std::unique_ptr<SecamChroma> secam;
    if (options.standard == Standard::Secam) secam = std::make_unique<SecamChroma>(timing, options.secam, options.seed);
    FieldEncoder encoder(timing, window, *picture, secam.get());

    const size_t fieldLength = static_cast<size_t>(params.fieldWidth) * params.fieldHeight;
    const size_t plane = static_cast<size_t>(window.width()) * window.height();
    capture.samples.resize(fieldLength * fields);
    if (options.yc) capture.chroma.resize(capture.samples.size());
    // Truth is planar: three full planes of floats for each frame, one frame after another.
    if (options.keepTruth) capture.truth.resize(plane * 3 * options.frames);

    const Levels levels = timing.levels();
    // The upper level handed to damage() lies a quarter of the black-to-white range above white:
    // black 10000 and white 50000 would give 60000.
    const double damageHigh = levels.white + (levels.white - levels.black) / 4.0;
    // Created once outside the loop; seeding it per field would start each field on the same
    // sequence.
    std::mt19937 noiseRng(options.seed);
    // Phase IDs count from 1 and sequence fields from 0. The first ID is odd, so this is even and
    // the parity of sequenceField matches that of i.
    const int64_t firstSequenceField = options.firstPhaseId - 1;
    for (int i = 0; i < fields; ++i) {
        const int64_t sequenceField = firstSequenceField + i;
        // Both fields of a frame receive the same truth planes, hence i / 2.
        float* frameTruth = options.keepTruth ? &capture.truth[plane * 3 * (i / 2)] : nullptr;
        uint16_t* samples = &capture.samples[fieldLength * i];
        uint16_t* chroma = options.yc ? &capture.chroma[fieldLength * i] : nullptr;
        if (secam) {
            const int s = static_cast<int>(sequenceField % 2);
            secam->beginField(sequenceField, (window.firstActiveFrameLine - s + 1) / 2,
                              (window.lastActiveFrameLine - s) / 2);
        }
        // Noise is converted from IRE to sample units here. Without keepTruth the encoder gets
        // empty planes.
        encoder.encode(sequenceField, firstSequenceField, options.noiseIre * timing.ireUnit(), noiseRng, samples,
                       chroma, frameTruth ? TruthPlanes{frameTruth, frameTruth + plane, frameTruth + 2 * plane}
                                          : TruthPlanes{});

        metadata::Field field;
        field.isFirstField = i % 2 == 0;
        field.syncConf = 100;
        // A fraction of white minus blanking times 100 is IRE, so 0.2 becomes 20.
        field.medianBurstIRE = timing.burstAmplitude * 100.0;
        // The ID wraps with the period: starting at 7 with a period of 8, the fields run 7, 8, 1,
        // 2.
        field.fieldPhaseID = static_cast<int32_t>(sequenceField % timing.phaseIdPeriod) + 1;
        field.decodeFaults = 0;
        // Each field's runs come from their own generator, so noise never moves them.
        std::mt19937 dropoutRng(options.seed * 2654435761u + static_cast<uint32_t>(i));
        field.dropOuts = placeDropouts(options.dropoutsPerField, i % 2 == 1, window, params.fieldHeight, dropoutRng);
        // Damage follows encoding so that it lands on finished samples. With separate chroma, the
        // same runs are damaged in both signals, matching the single list stored in the metadata.
        damage(field.dropOuts, params.fieldWidth, levels.sync, damageHigh, dropoutRng, samples);
        if (chroma) damage(field.dropOuts, params.fieldWidth, levels.sync, damageHigh, dropoutRng, chroma);
        capture.metadata.appendField(field);
    }
    return capture;
}

}  // namespace tsr::synth
