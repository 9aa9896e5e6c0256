/*
 * Turns a raw composite file into a video source whose metadata is built in memory.
 * resolveCvbsParams settles the declaration from a sidecar or the caller's parameters,
 * openCvbsReader opens the samples with it and checks the bounds, measureNtscFieldPhases derives
 * colour-field phases from the burst, and finishCvbsSource writes one field record per available
 * field and moves reader and metadata into the handle. They run in that order, because each step
 * needs the result of an earlier one.
 */
#include "capture/video_cvbs.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/error_state.h"
#include "base/guard.h"
#include "base/log.h"
#include "capture/capture_bounds.h"
#include "capture/video_sidecar.h"
#include "capture/video_standard_codes.h"
#include "format/burst_measurements.h"
#include "metadata/cvbs_metadata_sqlite.h"
#include "metadata/read_cancel.h"

using tsr::detail::set_error;

namespace tsr::capture {
namespace {

// NTSC burst polarity is measured on field lines 31..42: below the vertical interval and its
// test signals, above active picture.
constexpr int32_t kPhaseFirstLineIndex = 30;
constexpr int32_t kPhaseLines = 12;

// Colour-field phase of a measured field pair, indexed by (first polarity, second polarity).
constexpr int kPairPhases[2][2][2] = {{{2, 3}, {3, 4}}, {{1, 2}, {4, 1}}};

tsr_status declaredPreset(int32_t standard, ResolvedCvbsParams& out) {
    const std::optional<metadata::VideoSystem> system = systemForStandardCode(standard);
    if (!system) return set_error(TSR_E_INVALID_ARG, "CVBS open: tsr_video_params_t.standard unset or unknown");
    out.preset = &latticePreset(*system);
    // SECAM is read on the PAL lattice; this flag makes finishCvbsSource switch the system once
    // the reader is open.
    out.redeclareSecam = *system == metadata::VideoSystem::SECAM;
    return TSR_OK;
}

tsr_status fromSidecar(const std::string& sidecar, const tsr_video_params* params, ResolvedCvbsParams& out) {
    if (!pathExists(sidecar)) return set_error(TSR_E_FILE_NOT_FOUND, "CVBS metadata sidecar not found: " + sidecar);
    const std::optional<metadata::CvbsMetadata> meta = metadata::readCvbsMetadata(sidecar);
    // No text is set here, so the caller's label is joined to whatever last error the metadata
    // reader left.
    if (!meta) return TSR_E_METADATA_CORRUPT;
    out.preset = meta->videoStandard;
    out.encoding = meta->sampleEncoding;
    out.signalState = meta->signalState;
    out.blackLevel = meta->blackLevel;
    out.frameCount = meta->numberOfSequentialFrames;
    // A different standard in the parameters is ignored without an error, even when it contradicts
    // the sidecar.
    if (params && params->standard == TSR_STD_SECAM) {
        if (out.preset->standard != format::VideoStandard::PAL)
            return set_error(TSR_E_INVALID_ARG,
                             "CVBS open: a SECAM re-declaration requires the sidecar's preset to be the "
                             "625-line PAL lattice");
        out.redeclareSecam = true;
    }
    return TSR_OK;
}

tsr_status fromParams(const tsr_video_params& params, ResolvedCvbsParams& out) {
    if (const tsr_status status = declaredPreset(params.standard, out); status != TSR_OK) return status;
    if (params.encoding < 1 || params.encoding > 6)
        return set_error(TSR_E_INVALID_ARG, "CVBS open: tsr_video_params_t.encoding unset or unknown");
    if (params.signal_state < 1 || params.signal_state > 6)
        return set_error(TSR_E_INVALID_ARG, "CVBS open: tsr_video_params_t.signal_state unset or unknown");
    // The interface's codes start at 1, which leaves 0 to mean unset: code 1 becomes enumerator
    // value 0 and code 6 becomes 5.
    out.encoding = static_cast<format::SampleEncoding>(params.encoding - 1);
    out.signalState = static_cast<format::SignalState>(params.signal_state - 1);
    return TSR_OK;
}

format::FrameLayout declaredLayout(int32_t code) {
    if (code == 1) return format::FrameLayout::FIELD_RASTER;
    if (code == 2) return format::FrameLayout::FRAME_NATIVE;
    // Zero and unknown codes become AUTO instead of an error, unlike the encoding and signal-state
    // codes.
    return format::FrameLayout::AUTO;
}

}  // namespace

std::vector<int32_t> measureNtscFieldPhases(reader::ISource& source) {
    const int32_t fields = source.getNumberOfAvailableFields();
    // Starting at -1 means that the early return below and the skipped pairs need no marking of
    // their own.
    std::vector<int32_t> phases(static_cast<size_t>(std::max(fields, 0)), -1);
    const metadata::VideoParameters& params = source.parameters();
    if (params.system != metadata::VideoSystem::NTSC || !format::getSampleEncoding(source.sampleEncoding()).is4fsc)
        return phases;

    std::vector<format::BurstPolarity> polarity(static_cast<size_t>(fields));
    for (int32_t j = 1; j <= fields; ++j) {
        // Polled once per field, because the loop reads samples from the whole length of the file.
        // The exception passes through openCompositeSource and openCvbsPair, which do not catch
        // it.
        if (metadata::readCancelRequested()) throw std::runtime_error("cancelled while measuring field phases");
        // The line numbers are 1-based and inclusive, 30 + 1 = 31 to 30 + 12 = 42, while the
        // measurement below takes the 0-based index 30 and the count 12.
        const std::vector<uint16_t> lines =
            source.getVideoField(j, kPhaseFirstLineIndex + 1, kPhaseFirstLineIndex + kPhaseLines);
        polarity[j - 1] = format::measureNtscFieldBurstPolarity(
            lines, kPhaseFirstLineIndex, kPhaseLines, params.fieldWidth, params.colourBurstStart,
            params.colourBurstEnd, params.blanking16bIre, params.white16bIre);
    }
    int32_t assigned = 0;
    // Fields are taken as (0, 1), (2, 3) and so on. With five fields, index 4 has no partner and
    // keeps -1.
    for (int32_t i = 0; i + 1 < fields; i += 2) {
        const format::BurstPolarity& first = polarity[i];
        const format::BurstPolarity& second = polarity[i + 1];
        if (!first.measurable || !second.measurable) continue;
        // One polarity alone fits two phases, so both fields of the pair are needed. A zero first
        // polarity allows 2 or 3 for the first field: a zero second one settles on {2, 3}, a
        // nonzero one on {3, 4}. A nonzero first polarity gives {1, 2} or {4, 1} in the same way.
        const int* pair = kPairPhases[first.polarity != 0][second.polarity != 0];
        phases[i] = pair[0];
        phases[i + 1] = pair[1];
        assigned += 2;
    }
    // Stays silent when no pair at all was measurable, and when every field received a phase.
    if (assigned > 0 && assigned < fields)
        log::warn() << "synthesizeMetadata: NTSC burst phase measurable on only" << assigned << "of" << fields
                    << "fields; unmeasured frames keep"
                    << "an unknown field phase and may decode with inverted chroma";
    return phases;
}

tsr_status resolveCvbsParams(const std::string& path, const std::optional<std::string>& sidecar,
                             const tsr_video_params* params, ResolvedCvbsParams& out) {
    // Clears what an earlier call may have left in a reused struct.
    out = ResolvedCvbsParams{};
    if (params) {
        // These three are taken from the parameters even when a sidecar is used, because
        // fromSidecar does not set them. Without parameters subcarrierLocked stays empty, which
        // differs from a stated false.
        out.layout = declaredLayout(params->frame_layout);
        out.subcarrierLocked = params->subcarrier_locked != 0;
        out.secondFieldFirst = params->second_field_first != 0;
    }
    std::optional<std::string> sidecarPath = sidecar;
    if (!sidecarPath) {
        const std::string meta = defaultMetaPath(path);
        // The default path counts only if it exists; otherwise the parameters must supply the
        // whole declaration.
        if (pathExists(meta)) sidecarPath = meta;
    }
    if (sidecarPath) return fromSidecar(*sidecarPath, params, out);
    if (params) return fromParams(*params, out);
    return set_error(TSR_E_METADATA_MISSING, "CVBS open: no metadata sidecar and no tsr_video_params_t override");
}

tsr_status openCvbsReader(const std::string& label, const std::string& path, const ResolvedCvbsParams& resolved,
                          reader::CvbsCompositeSource::Plane plane,
                          std::optional<format::HorizontalAlignment> alignment,
                          std::unique_ptr<reader::CvbsCompositeSource>& out) {
    auto source = std::make_unique<reader::CvbsCompositeSource>();
    reader::CvbsCompositeSource::Declaration declaration;
    declaration.preset = resolved.preset;
    declaration.encoding = resolved.encoding;
    declaration.signalState = resolved.signalState;
    declaration.blackLevel = resolved.blackLevel;
    declaration.layout = resolved.layout;
    declaration.frameCount = resolved.frameCount;
    declaration.subcarrierLocked = resolved.subcarrierLocked;
    declaration.plane = plane;
    declaration.alignment = alignment;
    // Without this, detail_or could report the text of an older, unrelated failure if open records
    // none.
    detail::clear_last_error();
    if (!source->open(path, declaration))
        return set_error(TSR_E_IO, label + ": " + detail::detail_or("failed to open sample file"));
    if (const std::optional<std::string> problem = captureBoundsProblem(source->parameters()))
        return set_error(TSR_E_METADATA_CORRUPT, label + ": " + *problem);
    // Handed over only after the bounds check, so a failure leaves the caller's pointer untouched.
    out = std::move(source);
    return TSR_OK;
}

void finishCvbsSource(std::unique_ptr<reader::CvbsCompositeSource> reader, const ResolvedCvbsParams& resolved,
                      const std::vector<int32_t>& phases, tsr_video_source& out) {
    auto meta = std::make_unique<metadata::LdDecodeMetaData>();
    meta->setVideoParameters(reader->parameters());
    meta->setIsFirstFieldFirst(!resolved.secondFieldFirst);
    const bool firstFieldFirst = meta->getIsFirstFieldFirst();
    for (int32_t i = 0; i < reader->getNumberOfAvailableFields(); ++i) {
        metadata::Field field;
        field.seqNo = i + 1;
        // Even indexes take the flag and odd ones its opposite: true, false, true, false normally,
        // and false, true, false, true when the second field comes first.
        field.isFirstField = i % 2 == 0 ? firstFieldFirst : !firstFieldFirst;
        // The phases may be fewer than the fields, so the index is checked before use.
        field.fieldPhaseID = static_cast<size_t>(i) < phases.size() ? phases[i] : -1;
        meta->appendField(field);
    }
    if (resolved.redeclareSecam) {
        meta->overrideVideoSystem(metadata::VideoSystem::SECAM);
        // The subcarrier is read back from the metadata after the override, so that reader and
        // metadata state the same value.
        reader->redeclareVideoSystem(metadata::VideoSystem::SECAM, meta->getVideoParameters().fSC);
    }
    // The moves come last because the loop and the re-declaration above still use both objects.
    out.source = std::move(reader);
    out.metadata = std::move(meta);
    out.isCvbs = true;
}

}  // namespace tsr::capture
