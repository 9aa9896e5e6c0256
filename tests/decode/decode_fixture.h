#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "metadata/core.h"
#include "tessaro/tessaro.h"
#include "test_support.h"
#include "video_fixtures.h"

// Small TBC captures with JSON sidecars, and owning pointers for the handles of the flat interface.
namespace tsr::test {

struct DecoderDeleter {
    void operator()(tsr_decoder* decoder) const { tsr_decoder_free(decoder); }
};
struct FrameDeleter {
    void operator()(tsr_frame* frame) const { tsr_frame_free(frame); }
};
struct SpansDeleter {
    void operator()(tsr_dropout_span* spans) const { tsr_dropout_spans_free(spans); }
};
using DecoderHandle = std::unique_ptr<tsr_decoder, DecoderDeleter>;
using FrameHandle = std::unique_ptr<tsr_frame, FrameDeleter>;
using SpansHandle = std::unique_ptr<tsr_dropout_span, SpansDeleter>;

// A run of one field: fieldNumber is 1-based, samples [startx, endx) of 1-based fieldLine.
struct FieldRun {
    int32_t fieldNumber;
    int32_t startx;
    int32_t endx;
    int32_t fieldLine;
};

// 64 × 12 samples per field, so a frame has 23 rows; the window the tests crop to is samples
// 8 .. 55 and frame lines 1 .. 20 (48 × 20).
struct SmallCapture {
    static constexpr int32_t width = 64;
    static constexpr int32_t height = 12;
    static constexpr int32_t activeStart = 8;
    static constexpr int32_t activeEnd = 56;
    static constexpr int32_t firstLine = 1;
    static constexpr int32_t lastLine = 20;
    static constexpr int32_t black = 16384;
    static constexpr int32_t white = 54016;

    std::string system = "PAL";
    int32_t frames = 4;
    bool startsWithSecondField = false;
    std::vector<FieldRun> dropouts;
};

// The sample a small capture holds at x of 1-based line of 1-based field: distinct per field and
// line, inside black .. white.
inline uint16_t smallSample(int32_t field, int32_t line, int32_t x) {
    return static_cast<uint16_t>(SmallCapture::black + field * 1000 + line * 64 + x);
}

// The active sample of a small capture at output (row, column) of a frame, as 0 black .. 1 white.
inline double expectedLevel(int64_t frameIndex, int32_t row, int32_t column, int32_t firstField = 1) {
    const int32_t frameLine = SmallCapture::firstLine + row;
    const int32_t field = firstField + 2 * static_cast<int32_t>(frameIndex) + frameLine % 2;
    const int32_t sample = smallSample(field, frameLine / 2 + 1, SmallCapture::activeStart + column);
    return static_cast<double>(sample - SmallCapture::black) / (SmallCapture::white - SmallCapture::black);
}

inline void writeSmallCapture(const std::filesystem::path& path, const SmallCapture& capture) {
    const int32_t fields = 2 * capture.frames + (capture.startsWithSecondField ? 1 : 0);
    std::vector<uint16_t> samples;
    for (int32_t field = 1; field <= fields; ++field)
        for (int32_t line = 1; line <= SmallCapture::height; ++line)
            for (int32_t x = 0; x < SmallCapture::width; ++x) samples.push_back(smallSample(field, line, x));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));

    metadata::LdDecodeMetaData meta;
    metadata::VideoParameters p;
    p.numberOfSequentialFields = fields;
    metadata::parseVideoSystemName(capture.system, p.system);
    p.isSubcarrierLocked = false;
    p.colourBurstStart = 2;
    p.colourBurstEnd = 6;
    p.activeVideoStart = SmallCapture::activeStart;
    p.activeVideoEnd = SmallCapture::activeEnd;
    p.white16bIre = SmallCapture::white;
    p.black16bIre = SmallCapture::black;
    p.blanking16bIre = SmallCapture::black;
    p.fieldWidth = SmallCapture::width;
    p.fieldHeight = SmallCapture::height;
    p.sampleRate = 4.0 * metadata::videoSystemDefaults(p.system).fSC;
    p.isValid = true;
    meta.setVideoParameters(p);
    for (int32_t i = 0; i < fields; ++i) {
        metadata::Field field;
        field.seqNo = i + 1;
        field.isFirstField = (i % 2 == 0) != capture.startsWithSecondField;
        for (const FieldRun& run : capture.dropouts)
            if (run.fieldNumber == i + 1) field.dropOuts.append(run.startx, run.endx, run.fieldLine);
        meta.appendField(field);
    }
    std::ofstream json(path.string() + ".json", std::ios::binary);
    metadata::writeLdMetadataJson(meta, json);
}

inline VideoPtr openSmallCapture(const std::filesystem::path& path, const SmallCapture& capture = {}) {
    writeSmallCapture(path, capture);
    tsr_video* video = nullptr;
    EXPECT_EQ(tsr_video_open_composite(path.string().c_str(), nullptr, nullptr, &video), TSR_OK) << tsr_last_error();
    return VideoPtr(video);
}

// Sets the crop of the small capture; a small capture needs it because its metadata keeps the
// active lines of a full-size capture.
inline void cropSmall(tsr_decoder* decoder) {
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder, "first_active_sample", SmallCapture::activeStart), TSR_OK);
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder, "last_active_sample", SmallCapture::activeEnd - 1), TSR_OK);
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder, "first_active_frame_line", SmallCapture::firstLine), TSR_OK);
    ASSERT_EQ(tsr_decoder_set_option_i32(decoder, "last_active_frame_line", SmallCapture::lastLine), TSR_OK);
}

inline DecoderHandle createDecoder(tsr_video* video, int32_t kind) {
    tsr_decoder* decoder = nullptr;
    EXPECT_EQ(tsr_decoder_create(video, kind, &decoder), TSR_OK) << tsr_last_error();
    return DecoderHandle(decoder);
}

// A cropped decoder of the small capture, committed with the given output format and workers.
inline DecoderHandle committedDecoder(tsr_video* video, int32_t kind = TSR_DEC_MONO,
                                      const std::string& format = "gray16", int32_t threads = 2) {
    DecoderHandle decoder = createDecoder(video, kind);
    cropSmall(decoder.get());
    EXPECT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", format.c_str()), TSR_OK);
    EXPECT_EQ(tsr_decoder_set_option_i32(decoder.get(), "thread_count", threads), TSR_OK);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    return decoder;
}

// A mono decoder to "grays" over the capture's own window, committed with dropout correction on.
inline DecoderHandle correctingMonoDecoder(tsr_video* video) {
    DecoderHandle decoder = createDecoder(video, TSR_DEC_MONO);
    EXPECT_EQ(tsr_decoder_set_option_str(decoder.get(), "output_format", "grays"), TSR_OK);
    tsr_dropout_settings settings{};
    settings.correct = 1;
    EXPECT_EQ(tsr_decoder_set_dropout(decoder.get(), &settings), TSR_OK);
    EXPECT_EQ(tsr_decoder_commit(decoder.get()), TSR_OK) << tsr_last_error();
    return decoder;
}

// The status and last error of a call, compared together so that a failure shows both.
struct Outcome {
    tsr_status status;
    std::string message;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << tsr_status_str(o.status) << " \"" << o.message << "\"";
}

inline Outcome outcome(tsr_status status) { return {status, status == TSR_OK ? "" : tsr_last_error()}; }

}  // namespace tsr::test
