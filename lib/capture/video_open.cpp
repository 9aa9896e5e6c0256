/*
 * Opens a capture file, or a luma and chroma pair, into video sources that hold a reader and its
 * metadata. The sidecar chooses the route: an existing one that is not of the CVBS flavour leads
 * to the TBC reader, while a CVBS sidecar or none leads to the raw-capture functions. Failed
 * checks return a status and leave a labelled text as the thread's last error. Outputs are filled
 * only at the end, once the checks before them have passed.
 */
#include "capture/video_open.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>

#include "base/error_state.h"
#include "base/guard.h"
#include "capture/capture_bounds.h"
#include "capture/video_cvbs.h"
#include "capture/video_sidecar.h"
#include "capture/video_standard_codes.h"
#include "reader/tbc_source.h"

using tsr::detail::set_error;

namespace tsr::capture {
namespace {

using reader::CvbsCompositeSource;

// Only regular files are read: a FIFO would block the open and a directory reads as nonsense.
tsr_status checkRegularFile(const std::string& label, const char* what, const std::string& path) {
    std::error_code ec;
    // A missing path passes, so that the later open reports it instead of this check calling it
    // irregular. With the error_code overload a failed query does not throw and counts as not
    // regular.
    if (!pathExists(path) || std::filesystem::is_regular_file(path, ec)) return TSR_OK;
    return set_error(TSR_E_IO, label + ": " + what + " is not a regular file: " + path);
}

// Finds the sidecar of `capture` and checks that every file to be read is a regular file.
tsr_status resolveInputs(const std::string& label, const std::string& capture, const std::string* chroma,
                         const char* sidecar, SidecarFlavour& flavour) {
    flavour = resolveSidecarFlavour(capture, sidecar);
    // Only a sidecar named by the caller must exist. When none was named, finding none is a valid
    // result and leaves flavour.exists false.
    if (sidecar && !flavour.exists)
        return set_error(TSR_E_FILE_NOT_FOUND, label + ": sidecar file does not exist: " + flavour.path);
    if (const tsr_status status = checkRegularFile(label, "capture", capture); status != TSR_OK) return status;
    if (chroma)
        if (const tsr_status status = checkRegularFile(label, "capture", *chroma); status != TSR_OK) return status;
    if (flavour.exists) return checkRegularFile(label, "sidecar", flavour.path);
    return TSR_OK;
}

// Without one whole field every frame would decode as a blank fallback frame.
tsr_status noCompleteField(const std::string& label, const std::string& path, int32_t fieldLength) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    // The file size serves the message only, so failing to read it does not hide the real error.
    // Samples take two bytes: a field of 300000 samples is reported as 600000 bytes.
    return set_error(TSR_E_IO, label + ": the sample file holds no complete field (" +
                                   (ec ? std::string("size unknown") : std::to_string(bytes) + " bytes") +
                                   "; one field takes " + std::to_string(2 * int64_t{fieldLength}) + " bytes)");
}

// The raw-capture resolution words its messages without the entry point's name.
tsr_status labelled(const std::string& label, tsr_status status) {
    // The concatenation builds a new string before set_error replaces the text that get_last_error
    // refers to.
    return set_error(status, label + ": " + detail::get_last_error());
}

tsr_status declareTbcStandard(const std::string& label, int32_t code, metadata::LdDecodeMetaData& meta) {
    // Zero means not stated, and the system from the sidecar stands.
    if (code == 0) return TSR_OK;
    const std::optional<metadata::VideoSystem> declared = systemForStandardCode(code);
    if (!declared) return set_error(TSR_E_INVALID_ARG, label + ": tsr_video_params_t.standard unknown");
    const metadata::VideoSystem current = meta.getVideoParameters().system;
    if (*declared == current) return TSR_OK;
    // A declaration may change the system only within one line standard, because the field
    // geometry stays as the sidecar gives it. PAL can become SECAM, but not NTSC.
    if (is625LineSystem(*declared) != is625LineSystem(current))
        return set_error(TSR_E_INVALID_ARG, label + ": declared standard's line standard does not match the capture's");
    meta.overrideVideoSystem(*declared);
    return TSR_OK;
}

tsr_status openTbcSource(const std::string& label, const std::string& path, const std::string& sidecar,
                         const tsr_video_params* params, tsr_video_source& out) {
    auto meta = std::make_unique<metadata::LdDecodeMetaData>();
    detail::clear_last_error();
    // Reading can fail by returning false or by throwing. Both end as TSR_E_METADATA_CORRUPT, so
    // that a damaged sidecar does not surface as an internal error.
    try {
        if (!meta->read(sidecar))
            return set_error(TSR_E_METADATA_CORRUPT, label + ": " + detail::detail_or("failed to read sidecar metadata"));
    } catch (const std::bad_alloc&) {
        throw;  // the entry point reports memory exhaustion as such
    } catch (const std::exception& e) {
        return set_error(TSR_E_METADATA_CORRUPT, label + ": " + e.what());
    }
    // Must precede the bounds check and the binding, so that both see the declared system instead
    // of the sidecar's.
    if (params)
        if (const tsr_status status = declareTbcStandard(label, params->standard, *meta); status != TSR_OK)
            return status;

    const metadata::VideoParameters& video = meta->getVideoParameters();
    if (const std::optional<std::string> problem = captureBoundsProblem(video))
        return set_error(TSR_E_METADATA_CORRUPT, label + ": " + *problem);
    // Multiplied only after the bounds check, which keeps both factors positive and limits their
    // size.
    const int32_t fieldLength = video.fieldWidth * video.fieldHeight;
    auto source = std::make_unique<reader::TbcSource>();
    detail::clear_last_error();
    if (!source->open(path, fieldLength, video.fieldWidth))
        return set_error(TSR_E_IO, label + ": " + detail::detail_or("failed to open sample file"));
    if (source->getNumberOfAvailableFields() < 1) return noCompleteField(label, path, fieldLength);
    // The source keeps pointing into the metadata object. Moving the unique_ptr below does not
    // move that object, so the pointer stays good as long as the handle keeps both.
    source->bindVideoParameters(video);
    out.source = std::move(source);
    out.metadata = std::move(meta);
    out.isCvbs = false;
    return TSR_OK;
}

// Drops a path that was looked up but does not exist; resolveCvbsParams would otherwise take it
// for a sidecar and fail instead of turning to the parameters.
std::optional<std::string> foundPath(const SidecarFlavour& flavour) {
    if (!flavour.exists) return std::nullopt;
    return flavour.path;
}

tsr_status openCvbsPair(const std::string& label, const std::string& luma, const std::string& chroma,
                        const SidecarFlavour& flavour, const tsr_video_params* params, tsr_video_source& outLuma,
                        tsr_video_source& outChroma) {
    // Resolved once from the luma side and applied to both files; a CVBS sidecar belonging to the
    // chroma file is not consulted.
    ResolvedCvbsParams resolved;
    if (const tsr_status status = resolveCvbsParams(luma, foundPath(flavour), params, resolved); status != TSR_OK)
        return labelled(label, status);
    std::unique_ptr<CvbsCompositeSource> lumaReader;
    std::unique_ptr<CvbsCompositeSource> chromaReader;
    if (const tsr_status status = openCvbsReader(label + " (luma)", luma, resolved,
                                                 CvbsCompositeSource::Plane::COMPOSITE, std::nullopt, lumaReader);
        status != TSR_OK)
        return status;
    // Luma has to be open by now, because its horizontal alignment is passed on so that both
    // planes use the same one.
    if (const tsr_status status =
            openCvbsReader(label + " (chroma)", chroma, resolved, CvbsCompositeSource::Plane::CHROMA,
                           lumaReader->horizontalAlignment(), chromaReader);
        status != TSR_OK)
        return status;
    // The burst lives in the chroma file, so both files take the phases measured there.
    const std::vector<int32_t> phases = measureNtscFieldPhases(*chromaReader);
    finishCvbsSource(std::move(lumaReader), resolved, phases, outLuma);
    finishCvbsSource(std::move(chromaReader), resolved, phases, outChroma);
    return TSR_OK;
}

tsr_status openTbcPair(const std::string& label, const std::string& luma, const std::string& chroma,
                       const SidecarFlavour& flavour, const char* sidecar, const tsr_video_params* params,
                       tsr_video_source& outLuma, tsr_video_source& outChroma) {
    // Each file of the pair takes the full single-file route, with its own sidecar lookup, bounds
    // check and field count.
    if (const tsr_status status = openCompositeSource(label + " (luma)", luma, sidecar, params, outLuma);
        status != TSR_OK)
        return status;
    // A chroma file usually shares the luma's sidecar.
    const bool chromaHasOwn = resolveSidecarFlavour(chroma, nullptr).exists;
    // Given nullptr, openCompositeSource finds the chroma file's own sidecar itself, and that one
    // wins even if the caller named a sidecar for the pair. Otherwise the luma's path is passed
    // explicitly; it exists, since openYcPair comes here only in that case.
    return openCompositeSource(label + " (chroma)", chroma, chromaHasOwn ? nullptr : flavour.path.c_str(), params,
                               outChroma);
}

}  // namespace

tsr_status openCompositeSource(const std::string& label, const std::string& path, const char* sidecar,
                               const tsr_video_params* params, tsr_video_source& out) {
    SidecarFlavour flavour;
    if (const tsr_status status = resolveInputs(label, path, nullptr, sidecar, flavour); status != TSR_OK)
        return status;
    // Having no sidecar also falls through to the raw route, which then depends on the caller's
    // parameters and fails with TSR_E_METADATA_MISSING without them.
    if (flavour.exists && !flavour.isCvbs) return openTbcSource(label, path, flavour.path, params, out);

    ResolvedCvbsParams resolved;
    if (const tsr_status status = resolveCvbsParams(path, foundPath(flavour), params, resolved); status != TSR_OK)
        return labelled(label, status);
    std::unique_ptr<CvbsCompositeSource> source;
    if (const tsr_status status =
            openCvbsReader(label, path, resolved, CvbsCompositeSource::Plane::COMPOSITE, std::nullopt, source);
        status != TSR_OK)
        return status;
    // Measured while the reader is still owned here; the next call takes it over.
    const std::vector<int32_t> phases = measureNtscFieldPhases(*source);
    finishCvbsSource(std::move(source), resolved, phases, out);
    return TSR_OK;
}

tsr_status openYcPair(const std::string& label, const std::string& luma, const std::string& chroma,
                      const char* sidecar, const tsr_video_params* params, tsr_video_source& outLuma,
                      tsr_video_source& outChroma) {
    SidecarFlavour flavour;
    if (const tsr_status status = resolveInputs(label, luma, &chroma, sidecar, flavour); status != TSR_OK)
        return status;

    // The sidecar found for luma picks the route for both files.
    const bool tbc = flavour.exists && !flavour.isCvbs;
    // Both sources stay local until the pair has been compared, so a mismatch leaves the caller's
    // outputs as they were.
    tsr_video_source lumaSource;
    tsr_video_source chromaSource;
    const tsr_status status = tbc ? openTbcPair(label, luma, chroma, flavour, sidecar, params, lumaSource, chromaSource)
                                  : openCvbsPair(label, luma, chroma, flavour, params, lumaSource, chromaSource);
    if (status != TSR_OK) return status;

    const metadata::VideoParameters& y = lumaSource.metadata->getVideoParameters();
    const metadata::VideoParameters& c = chromaSource.metadata->getVideoParameters();
    if (y.fieldWidth != c.fieldWidth || y.fieldHeight != c.fieldHeight)
        return set_error(TSR_E_FORMAT_UNSUPPORTED, label + ": luma and chroma have mismatched dimensions");
    // A TBC pair shares one sidecar, so only the files' own lengths tell a short chroma file.
    if (lumaSource.metadata->getNumberOfFrames() != chromaSource.metadata->getNumberOfFrames() ||
        lumaSource.source->getNumberOfAvailableFields() / 2 != chromaSource.source->getNumberOfAvailableFields() / 2)
        return set_error(TSR_E_FORMAT_UNSUPPORTED, label + ": luma and chroma have different frame counts");
    // Runs only for a pair already accepted, and its outcome does not change the returned status.
    if (tbc) warn625ChromaSignatureMismatch(*chromaSource.source, label);
    outLuma = std::move(lumaSource);
    outChroma = std::move(chromaSource);
    return TSR_OK;
}

}  // namespace tsr::capture
