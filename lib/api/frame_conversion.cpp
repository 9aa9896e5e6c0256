#include "api/frame_conversion.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "api/video_error.h"

using tsr::output::ComponentFrame;
using tsr::output::OutputWriter;

namespace {

// Copies the decode's Db/Dr row order over the active rows; padding rows stay 255.
void fillChromaRows(const OutputWriter& writer, const ComponentFrame& component, tsr_frame& frame) {
    frame.chromaRows.assign(static_cast<size_t>(writer.outputHeight()), 255);
    const int32_t firstLine = writer.videoParameters().firstActiveFrameLine;
    for (int32_t i = 0; i < writer.activeHeight(); ++i) {
        const size_t line = static_cast<size_t>(firstLine + i);
        if (line >= component.chromaRowComponent.size()) break;
        frame.chromaRows[static_cast<size_t>(writer.topPadding() + i)] =
            static_cast<uint8_t>(component.chromaRowComponent[line]);
    }
    if (!component.lineSequential) return;
    const tsr::output::ChromaIdentification& ident = component.chromaIdent;
    frame.chromaIdent = {ident.method, ident.meanConfidence, ident.firstFieldConfidence, ident.secondFieldConfidence,
                         frame.chromaRows[static_cast<size_t>(writer.topPadding())] == 1};
    frame.chromaIdentValid = true;
}

// Runs one conversion; its error text gets the prefix of that conversion.
template <typename Convert>
tsr_status runConversion(const char* prefix, Convert&& convert) {
    try {
        convert();
        return TSR_OK;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return tsr::api::set_error(TSR_E_INTERNAL, std::string("tsr_decode_frame: ") + prefix + e.what());
    }
}

}  // namespace

namespace tsr::api {

tsr_status convertComponentFrame(const tsr_decoder& decoder, const ComponentFrame& component, tsr_frame& frame) {
    const OutputWriter& writer = decoder.writer;
    const int32_t format = decoder.pixelFormat;
    frame.pixelFormat = format;
    frame.planeWidth = writer.outputWidth();
    frame.planeHeight = writer.outputHeight();
    int32_t planeCount = isGreyFormat(format) ? 1 : 3;
    tsr_status status = TSR_OK;
    switch (format) {
        case TSR_PIXEL_YUV444P16:
        case TSR_PIXEL_RGB48:
        case TSR_PIXEL_GRAY16:
            status = runConversion("conversion failed: ", [&] { writer.convert(component, frame.samples); });
            if (status == TSR_OK && frame.planeWidth > 0)
                frame.planeHeight = static_cast<int32_t>(frame.samples.size() / static_cast<size_t>(frame.planeWidth) /
                                                         static_cast<size_t>(planeCount));
            break;
        case TSR_PIXEL_RGBS:
            status = runConversion("RGB float conversion failed: ",
                                   [&] { writer.convertToFloatRGB(component, frame.planes); });
            break;
        case TSR_PIXEL_YUV444PS:
        case TSR_PIXEL_GRAYS:
            status = runConversion("float conversion failed: ", [&] {
                writer.convertToFloat(component, frame.planes, format == TSR_PIXEL_YUV444PS);
            });
            break;
        case TSR_PIXEL_YUV440P16:
            status = runConversion("4:4:0 conversion failed: ",
                                   [&] { frame.layout440 = writer.convert440(component, frame.samples); });
            break;
        case TSR_PIXEL_YUV440PS:
            status = runConversion("4:4:0 conversion failed: ",
                                   [&] { frame.layout440 = writer.convertToFloat440(component, frame.planes); });
            break;
        default:
            return set_error(TSR_E_INTERNAL, "tsr_decode_frame: unknown pixel format");
    }
    if (status != TSR_OK) return status;
    if (format == TSR_PIXEL_YUV440P16 || format == TSR_PIXEL_YUV440PS) fillChromaRows(writer, component, frame);
    frame.info.pixel_format = format;
    frame.info.width = frame.planeWidth;
    frame.info.height = frame.planeHeight;
    frame.info.plane_count = planeCount;
    return TSR_OK;
}

void recordChromaClicks(tsr_decoder& decoder, const ComponentFrame& component, int64_t frameIndex) {
    if (!component.clickThresholds.valid) return;
    const OutputWriter& writer = decoder.writer;
    const metadata::VideoParameters& params = writer.videoParameters();
    std::vector<tsr_dropout_span> spans;
    for (const output::ClickSpan& click : component.clickSpans) {
        if (click.row < params.firstActiveFrameLine || click.row > params.lastActiveFrameLine) continue;
        const int64_t start = std::max<int64_t>(0, int64_t{click.start} - params.activeVideoStart);
        const int64_t end =
            std::min<int64_t>(writer.activeWidth(), std::max<int64_t>(0, int64_t{click.end} - params.activeVideoStart));
        if (start >= end) continue;
        spans.push_back({click.row - params.firstActiveFrameLine + writer.topPadding(),
                         writer.leftPadding() + static_cast<int32_t>(start),
                         writer.leftPadding() + static_cast<int32_t>(end), TSR_DROPOUT_ORIGIN_CHROMA_CLICK});
    }
    std::lock_guard lock(decoder.statsMutex);
    if (decoder.spanMap.size() > 4096) decoder.spanMap.erase(decoder.spanMap.begin());
    decoder.spanMap[frameIndex] = std::move(spans);
    decoder.clickThresholds[0] = component.clickThresholds.envelopeDipDb;
    decoder.clickThresholds[1] = component.clickThresholds.frequencyOvershoot;
    decoder.clickThresholdsValid = true;
}

}  // namespace tsr::api
