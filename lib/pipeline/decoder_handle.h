#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/video_handle.h"
#include "decoders/decoder.h"
#include "decoders/registry.h"
#include "decoders/source_field.h"
#include "dropout/multi_source_alignment.h"
#include "metadata/core.h"
#include "output/output_writer.h"
#include "pipeline/frame_pool.h"
#include "pipeline/thread_dropout_stats.h"
#include "pipeline/worker_pool.h"
#include "tessaro/tessaro.h"

// A loaded network shared by every decoder it is given to.
struct tsr_nn_model {
    std::shared_ptr<tsr::nn::InferenceEngine> engine;
};

// Lazily built frame matching between one capture and its extra captures.
struct tsr_alignment_slot {
    std::unique_ptr<tsr::dropout::MultiSourceAlignment> alignment;
    std::once_flag once;
};

// The fields of one capture's last decode window and what they hold.
struct tsr_field_window {
    std::vector<tsr::decoders::SourceField> fields;
    tsr::decoders::SourceField::HeldFrames held;
};

// Buffers of one worker, reused from decode to decode by whichever thread leases that worker.
struct tsr_decode_scratch {
    tsr_field_window fields;
    tsr_field_window chromaFields;
    std::vector<tsr::output::ComponentFrame> frames;
    std::vector<tsr::output::ComponentFrame> chromaFrames;
};

// Members are destroyed in reverse order: alignments, chroma instances, the pool, main instances,
// the span map, the engine, the options.
struct tsr_decoder {
    tsr_video* video = nullptr;
    int32_t kind = TSR_DEC_AUTO;
    tsr::decoders::registry::OptionMaps options;
    std::shared_ptr<tsr::nn::InferenceEngine> engine;

    tsr_dropout_settings dropoutSettings{};
    bool dropoutSet = false;
    tsr::pipeline::ThreadDropoutStats dropoutStats;
    // The SECAM click spans of the last decode of each frame, in output coordinates.
    std::map<int64_t, std::vector<tsr_dropout_span>> spanMap;
    double clickThresholds[2] = {0.0, 0.0};
    bool clickThresholdsValid = false;

    bool committed = false;
    int32_t resolvedKind = TSR_DEC_AUTO;
    std::vector<std::unique_ptr<tsr::decoders::Decoder>> instances;
    // Instance w, chroma instance w and scratch[w] are used only by the holder of a lease on w.
    std::unique_ptr<tsr::pipeline::WorkerPool> pool;
    std::vector<std::unique_ptr<tsr_decode_scratch>> scratch;
    std::shared_ptr<tsr::pipeline::FramePool> framePool;
    // Y/C captures: the chroma file's decoders (the main instances then decode luma only).
    std::vector<std::unique_ptr<tsr::decoders::Decoder>> chromaInstances;
    int32_t chromaLookBehind = 0;
    int32_t chromaLookAhead = 0;
    tsr::metadata::VideoParameters params;
    tsr::output::OutputWriter writer;
    tsr::output::OutputWriter::Configuration writerConfig;
    int32_t pixelFormat = TSR_PIXEL_YUV444P16;
    int32_t workerCount = 0;
    int32_t lookBehind = 0;
    int32_t lookAhead = 0;
    // Of the decoders doing the chroma work (getReuseStride).
    int32_t reuseStride = 1;
    tsr_alignment_slot extraAlignment;
    tsr_alignment_slot extraChromaAlignment;
    // Guards the dropout settings and statistics, spanMap and the click thresholds.
    mutable std::mutex statsMutex;
    // Frames decoded from blank fallback fields since commit.
    std::atomic<int64_t> fallbackFrames{0};
};

// A decoded frame or a dropout mask; independent of the decoder that made it.
struct tsr_frame {
    tsr_frame_info info{};
    int32_t pixelFormat = TSR_PIXEL_YUV444P16;
    tsr::output::SamplePlanes16 samples;
    tsr::output::FloatPlanes planes;
    int32_t planeWidth = 0;
    int32_t planeHeight = 0;
    tsr::output::OutputWriter::Layout440 layout440;
    // 4:4:0 only: per output row 0 = Cb, 1 = Cr, 255 = padding or no chroma.
    std::vector<uint8_t> chromaRows;
    tsr_chroma_ident chromaIdent{};
    bool chromaIdentValid = false;
    // Where tsr_frame_free returns a decoded frame for reuse; none for a dropout mask.
    std::shared_ptr<tsr::pipeline::FramePool> pool;
};

namespace tsr::pipeline {

inline bool isFloatFormat(int32_t pixelFormat) {
    return pixelFormat == TSR_PIXEL_YUV444PS || pixelFormat == TSR_PIXEL_RGBS ||
           pixelFormat == TSR_PIXEL_GRAYS || pixelFormat == TSR_PIXEL_YUV440PS;
}

inline bool isGreyFormat(int32_t pixelFormat) {
    return pixelFormat == TSR_PIXEL_GRAY16 || pixelFormat == TSR_PIXEL_GRAYS;
}

}  // namespace tsr::pipeline
