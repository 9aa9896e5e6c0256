/*
 * Turns a decoded component frame into samples of the committed pixel format, either in a frame
 * the library owns or in planes the caller supplies. The first path is convertComponentFrame,
 * which also fills the frame's description and, for 4:4:0, its chroma row map. The second needs
 * checkPlaneTargets to accept the planes before convertComponentInto writes to them. Both take
 * their format and window from the decoder and leave it unchanged, while recordChromaClicks stores
 * click spans in the decoder under its statistics mutex.
 */
#include "pipeline/frame_conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/step.h"

using tsr::detail::runStep;
using tsr::detail::set_error;

using tsr::output::ComponentFrame;
using tsr::output::OutputWriter;

namespace {

// Copies the decode's Db/Dr row order over the active rows; padding rows stay 255.
void fillChromaRows(const OutputWriter& writer, const ComponentFrame& component, tsr_frame& frame) {
    frame.chromaRows.assign(static_cast<size_t>(writer.outputHeight()), 255);
    const int32_t firstLine = writer.videoParameters().firstActiveFrameLine;
    for (int32_t i = 0; i < writer.activeHeight(); ++i) {
        const size_t line = static_cast<size_t>(firstLine + i);
        // A component with fewer rows than the active picture leaves the remaining rows at 255.
        if (line >= component.chromaRowComponent.size()) break;
        frame.chromaRows[static_cast<size_t>(writer.topPadding() + i)] =
            static_cast<uint8_t>(component.chromaRowComponent[line]);
    }
    if (!component.lineSequential) return;
    const tsr::output::ChromaIdentification& ident = component.chromaIdent;
    // The last value says whether the first active output row carries Cr, so the row map has to be
    // filled before this point.
    frame.chromaIdent = {ident.method, ident.meanConfidence, ident.firstFieldConfidence, ident.secondFieldConfidence,
                         frame.chromaRows[static_cast<size_t>(writer.topPadding())] == 1};
    frame.chromaIdentValid = true;
}

}  // namespace

namespace tsr::pipeline {

tsr_status convertComponentFrame(const tsr_decoder& decoder, const ComponentFrame& component, tsr_frame& frame) {
    const OutputWriter& writer = decoder.writer;
    const int32_t format = decoder.pixelFormat;
    frame.pixelFormat = format;
    frame.planeWidth = writer.outputWidth();
    frame.planeHeight = writer.outputHeight();
    const int32_t planeCount = isGreyFormat(format) ? 1 : 3;
    const auto step = [](const char* what, auto&& convert) {
        return runStep(TSR_E_INTERNAL, std::string("tsr_decode_frame: ") + what, convert);
    };
    tsr_status status = TSR_OK;
    switch (format) {
        case TSR_PIXEL_YUV444P16:
        case TSR_PIXEL_RGB48:
        case TSR_PIXEL_GRAY16:
            status = step("conversion failed: ", [&] { writer.convert(component, frame.samples); });
            // Takes the height from the samples actually written: 1112640 samples at width 760 in
            // three planes give 488 rows. A width of zero would divide by zero, so the writer's
            // height stands in that case.
            if (status == TSR_OK && frame.planeWidth > 0)
                frame.planeHeight = static_cast<int32_t>(frame.samples.size() / static_cast<size_t>(frame.planeWidth) /
                                                         static_cast<size_t>(planeCount));
            break;
        case TSR_PIXEL_RGBS:
            status = step("RGB float conversion failed: ", [&] { writer.convertToFloatRGB(component, frame.planes); });
            break;
        case TSR_PIXEL_YUV444PS:
        case TSR_PIXEL_GRAYS:
            status = step("float conversion failed: ", [&] {
                // The flag separates the two formats sharing this call: true for the three planes
                // of YUV444PS, false for grey.
                writer.convertToFloat(component, frame.planes, format == TSR_PIXEL_YUV444PS);
            });
            break;
        case TSR_PIXEL_YUV440P16:
            // The number of chroma rows varies in 4:4:0, so the layout the writer returns has to
            // travel with the frame.
            status = step("4:4:0 conversion failed: ",
                          [&] { frame.layout440 = writer.convert440(component, frame.samples); });
            break;
        case TSR_PIXEL_YUV440PS:
            status = step("4:4:0 conversion failed: ",
                          [&] { frame.layout440 = writer.convertToFloat440(component, frame.planes); });
            break;
        default:
            return set_error(TSR_E_INTERNAL, "tsr_decode_frame: unknown pixel format");
    }
    // A failed conversion leaves info unfilled, although pixelFormat and the plane size are
    // already set by then.
    if (status != TSR_OK) return status;
    if (format == TSR_PIXEL_YUV440P16 || format == TSR_PIXEL_YUV440PS) fillChromaRows(writer, component, frame);
    frame.info.pixel_format = format;
    frame.info.width = frame.planeWidth;
    frame.info.height = frame.planeHeight;
    frame.info.plane_count = planeCount;
    return TSR_OK;
}

namespace {

// Bytes of one sample of a plane and samples per output pixel in it.
struct PlaneShape {
    size_t sampleBytes;
    size_t channels;
};

// RGB48 packs three 16-bit values per pixel into one plane, which makes 6 bytes per pixel. The
// other 16-bit formats take 2 bytes per sample and the float formats 4.
PlaneShape planeShape(int32_t format) {
    if (isFloatFormat(format)) return {sizeof(float), 1};
    return {sizeof(uint16_t), format == TSR_PIXEL_RGB48 ? size_t{3} : size_t{1}};
}

// Planes a caller has to supply, not colour components: packed RGB48 needs one, just as grey does.
int32_t targetPlaneCount(int32_t format) { return isGreyFormat(format) || format == TSR_PIXEL_RGB48 ? 1 : 3; }

// Turns byte strides into strides counted in samples: 4560 bytes are 2280 uint16_t or 1140 floats.
// The division is exact only for strides that are multiples of the sample size, which
// checkPlaneTargets ensures. T must match the committed format and count may not exceed 3; targets
// beyond count stay value-initialized.
template <typename T>
std::array<output::PlaneTarget<T>, 3> targetsOf(void* const* planes, const ptrdiff_t* strides, int32_t count) {
    std::array<output::PlaneTarget<T>, 3> targets{};
    for (int32_t i = 0; i < count; ++i)
        targets[static_cast<size_t>(i)] = {static_cast<T*>(planes[i]), static_cast<size_t>(strides[i]) / sizeof(T)};
    return targets;
}

}  // namespace

// Both arrays must have planeCount entries. The format and the count are settled first, so the
// loop runs only over as many planes as the format has.
tsr_status checkPlaneTargets(const tsr_decoder& decoder, void* const* planes, const ptrdiff_t* strides,
                             int32_t planeCount, const std::string& entry) {
    const int32_t format = decoder.pixelFormat;
    if (format == TSR_PIXEL_YUV440P16 || format == TSR_PIXEL_YUV440PS)
        return set_error(TSR_E_UNSUPPORTED,
                         entry + ": 4:4:0 output has a varying number of chroma rows; use tsr_decode_frame");
    const int32_t expected = targetPlaneCount(format);
    if (planeCount != expected)
        return set_error(TSR_E_INVALID_ARG, entry + ": the output format has " + std::to_string(expected) +
                                                " plane(s); " + std::to_string(planeCount) + " given");
    const PlaneShape shape = planeShape(format);
    // With an output width of 760, a row takes 4560 bytes in RGB48 and 3040 bytes in each RGBS
    // plane.
    const size_t rowBytes = static_cast<size_t>(decoder.writer.outputWidth()) * shape.channels * shape.sampleBytes;
    for (int32_t i = 0; i < planeCount; ++i) {
        const std::string plane = entry + ": plane " + std::to_string(i);
        // Has to come before the alignment test, which a null address would pass.
        if (!planes[i]) return set_error(TSR_E_INVALID_ARG, plane + " is null");
        // The sign is tested before any cast to size_t: a negative stride would become a huge
        // number there and pass the row length test below.
        if (reinterpret_cast<uintptr_t>(planes[i]) % shape.sampleBytes != 0 || strides[i] < 0 ||
            static_cast<size_t>(strides[i]) % shape.sampleBytes != 0)
            return set_error(TSR_E_INVALID_ARG, plane + " or its stride is not aligned to its " +
                                                    std::to_string(shape.sampleBytes) + "-byte samples");
        if (static_cast<size_t>(strides[i]) < rowBytes)
            return set_error(TSR_E_INVALID_ARG, plane + " has a stride of " + std::to_string(strides[i]) +
                                                    " bytes; a row needs " + std::to_string(rowBytes));
    }
    return TSR_OK;
}

// Repeats none of the checks, so planes and strides must have passed checkPlaneTargets for this
// same decoder. That call also keeps the 4:4:0 formats out, for which there is no branch here.
tsr_status convertComponentInto(const tsr_decoder& decoder, const output::ComponentFrame& component,
                                void* const* planes, const ptrdiff_t* strides) {
    const OutputWriter& writer = decoder.writer;
    const int32_t format = decoder.pixelFormat;
    const int32_t count = targetPlaneCount(format);
    return runStep(TSR_E_INTERNAL, "tsr_decode_frame_into: conversion failed: ", [&] {
        // RGBS is a float format as well, so it has to be picked out before isFloatFormat is
        // asked. In the branch after it, count == 3 tells YUV444PS from GRAYS.
        if (format == TSR_PIXEL_RGBS)
            writer.convertToFloatRGBInto(component, targetsOf<float>(planes, strides, count));
        else if (isFloatFormat(format))
            writer.convertToFloatInto(component, targetsOf<float>(planes, strides, count), count == 3);
        else
            writer.convertInto(component, targetsOf<uint16_t>(planes, strides, count));
    });
}

void recordChromaClicks(tsr_decoder& decoder, const ComponentFrame& component, int64_t frameIndex) {
    // Without valid thresholds the spans and thresholds stored earlier stay untouched.
    if (!component.clickThresholds.valid) return;
    const OutputWriter& writer = decoder.writer;
    const metadata::VideoParameters& params = writer.videoParameters();
    std::vector<tsr_dropout_span> spans;
    for (const output::ClickSpan& click : component.clickSpans) {
        if (click.row < params.firstActiveFrameLine || click.row > params.lastActiveFrameLine) continue;
        // Clips to the active width, then shifts by the padding: with activeVideoStart 180 a click
        // at 170..200 becomes 0..20, and a leftPadding of 8 makes that 8..28.
        const int64_t start = std::max<int64_t>(0, int64_t{click.start} - params.activeVideoStart);
        const int64_t end =
            std::min<int64_t>(writer.activeWidth(), std::max<int64_t>(0, int64_t{click.end} - params.activeVideoStart));
        if (start >= end) continue;
        spans.push_back({click.row - params.firstActiveFrameLine + writer.topPadding(),
                         writer.leftPadding() + static_cast<int32_t>(start),
                         writer.leftPadding() + static_cast<int32_t>(end), TSR_DROPOUT_ORIGIN_CHROMA_CLICK});
    }
    // Locked only now, so that translating the spans does not hold up threads asking for
    // statistics.
    std::lock_guard lock(decoder.statsMutex);
    // The map is ordered by frame, so the entry dropped is the lowest frame number, not the oldest
    // decode. The test comes before the insertion, so up to 4097 entries can exist.
    if (decoder.spanMap.size() > 4096) decoder.spanMap.erase(decoder.spanMap.begin());
    // Replaces the frame's earlier list; a decode that found no clicks stores an empty one.
    decoder.spanMap[frameIndex] = std::move(spans);
    decoder.clickThresholds[0] = component.clickThresholds.envelopeDipDb;
    decoder.clickThresholds[1] = component.clickThresholds.frequencyOvershoot;
    decoder.clickThresholdsValid = true;
}

}  // namespace tsr::pipeline
