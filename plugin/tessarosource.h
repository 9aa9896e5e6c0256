#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

// A failure of the plugin, carrying the one message the host is given.
class KivrelException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FrameDeleter {
    void operator()(tsr_frame* frame) const { tsr_frame_free(frame); }
};
using FramePtr = std::unique_ptr<tsr_frame, FrameDeleter>;

// The decoding library's flat interface, with every failed call turned into a KivrelException
// that carries the library's message (or the call's context and the status name).
class TessaroSource {
public:
    TessaroSource();
    ~TessaroSource();
    TessaroSource(const TessaroSource&) = delete;
    TessaroSource& operator=(const TessaroSource&) = delete;

    void openComposite(const std::string& path, const tsr_video_params* params);
    void openYC(const std::string& luma, const std::string& chroma, const tsr_video_params* params);
    void addExtraComposite(const std::string& path);
    void addExtraYC(const std::string& luma, const std::string& chroma);

    int32_t signalLineToFrameLine(int32_t line) const;
    int32_t standardSampleToRowSample(int32_t sample) const;

    void createDecoder(int32_t kind);
    // An option that does not apply to the decoder kind is skipped.
    void setOptF64(const char* name, double value);
    void setOptI32(const char* name, int32_t value);
    void setOptBool(const char* name, bool value);
    void setOptStr(const char* name, const std::string& value);
    // These options apply to every kind: any refusal is an error.
    void setOptI32Required(const char* name, int32_t value);
    void setOptStrRequired(const char* name, const std::string& value);
    void setDropout(bool correct, bool overcorrect, bool intra);
    // Loads the model (falling back to the CPU, with a warning, when a GPU provider cannot be used)
    // and gives it to the decoder.
    void setNnModel(const std::string& path, int32_t backend, int32_t precision);
    void commit();

    FramePtr decodeFrame(int64_t n);
    void decodeInto(int64_t n, void* const* planes, const ptrdiff_t* strides, int planeCount);
    bool lastDropoutStats(tsr_dropout_stats& stats);
    // Appends four integers per span: row, first sample, end sample (exclusive), origin.
    void dropoutSpans(int64_t n, bool overcorrect, std::vector<int64_t>& spans);

    const tsr_video_info& videoInfo() const { return videoInfo_; }
    const tsr_decoder_output_info& outputInfo() const { return outputInfo_; }
    const tsr_picture_info& pictureInfo() const { return pictureInfo_; }

private:
    void readVideoInfo();

    tsr_video* video_ = nullptr;
    tsr_decoder* decoder_ = nullptr;
    tsr_nn_model* model_ = nullptr;
    tsr_video_info videoInfo_{};
    tsr_decoder_output_info outputInfo_{};
    tsr_picture_info pictureInfo_{};
};
