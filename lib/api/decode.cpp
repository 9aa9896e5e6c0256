#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "base/guard.h"
#include "pipeline/decode_path.h"
#include "pipeline/decoder_handle.h"
#include "pipeline/frame_conversion.h"

using tsr::detail::guarded;
using tsr::detail::set_error;

namespace {

tsr_status checkDecodable(const tsr_decoder& decoder, const std::string& entry) {
    if (!decoder.committed) return set_error(TSR_E_INVALID_ARG, entry + ": tsr_decoder_commit not called");
    if (decoder.resolvedKind == TSR_DEC_NONE)
        return set_error(TSR_E_DECODER_INCOMPATIBLE, entry + ": decoder kind is TSR_DEC_NONE (geometry/dropout only)");
    return TSR_OK;
}

// Concurrent calls decode at once, each on a free instance of the handle.
tsr_status decodeFrame(tsr_decoder& decoder, int64_t frameIndex, tsr_frame** out) {
    return guarded("tsr_decode_frame", [&] {
        const tsr::pipeline::WorkerPool::Lease lease = decoder.pool->acquire();
        return tsr::pipeline::decodeFrameLocked(decoder, lease.index(), frameIndex, out);
    });
}

tsr_status decodeInto(tsr_decoder& decoder, int64_t frameIndex, void* const* planes, const ptrdiff_t* strides) {
    return guarded("tsr_decode_frame_into", [&] {
        const tsr::pipeline::WorkerPool::Lease lease = decoder.pool->acquire();
        const tsr::output::ComponentFrame* component = nullptr;
        const tsr_status status = tsr::pipeline::decodeComponentLocked(decoder, lease.index(), frameIndex, &component);
        return status != TSR_OK ? status : tsr::pipeline::convertComponentInto(decoder, *component, planes, strides);
    });
}

// Shared by the workers of one asynchronous call.
struct AsyncJob {
    tsr_decoder& decoder;
    const int64_t* indices;
    uint64_t count;
    tsr_decode_callback callback;
    void* userData;
    const uint8_t* cancel;
    std::atomic<uint64_t> next{0};  // the next claim
};

bool cancelled(const uint8_t* flag) { return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) == 1; }

// A worker claims a run of positions and keeps its instance for them where it can, where one
// frame's decode leaves what another reads (the neighbour frames of the 3-D decoders, the spectra
// Transform PAL 3-D keeps): neighbours cost less on one instance than dealt out in turn. A run
// steps by the decoder's reuse stride: with stride s, s claims in a row share a block of s runs,
// one run per offset, so the workers stay near each other in the index list. Runs are short, and
// one frame long where frames share nothing, because the caller holds back the frames that finish
// ahead of their turn. The instance is returned before each callback, which may itself decode on
// this handle.
uint64_t framesPerClaim(const tsr_decoder& decoder) {
    const int32_t neighbours =
        decoder.lookBehind + decoder.lookAhead + decoder.chromaLookBehind + decoder.chromaLookAhead;
    return neighbours > 0 || decoder.reuseStride > 1 ? 2 : 1;
}

// Workers lease instances like synchronous calls, so both may share one handle.
void runWorker(AsyncJob& job) {
    const uint64_t stride = static_cast<uint64_t>(std::max(job.decoder.reuseStride, 1));
    const uint64_t run = framesPerClaim(job.decoder);
    int32_t instance = -1;
    for (uint64_t claim = job.next.fetch_add(1);; claim = job.next.fetch_add(1)) {
        const uint64_t first = claim / stride * stride * run + claim % stride;
        if (first >= job.count) break;
        const uint64_t end = std::min(job.count, first + stride * run);
        for (uint64_t k = first; k < end; k += stride) {
            const int64_t frameIndex = job.indices[k];
            if (cancelled(job.cancel)) {
                set_error(TSR_E_CANCELLED, "tsr_decode_frames_async: cancelled");
                job.callback(job.userData, TSR_E_CANCELLED, frameIndex, nullptr);
                continue;
            }
            tsr_frame* frame = nullptr;
            const tsr_status status = guarded("tsr_decode_frame", [&] {
                const tsr::pipeline::WorkerPool::Lease lease = job.decoder.pool->acquire(instance);
                instance = lease.index();
                return tsr::pipeline::decodeFrameLocked(job.decoder, instance, frameIndex, &frame);
            });
            job.callback(job.userData, status, frameIndex, frame);
        }
    }
}

}  // namespace

extern "C" {

tsr_status tsr_decode_frame(tsr_decoder* decoder, int64_t frame_index, tsr_frame** out) {
    if (out) *out = nullptr;
    if (!decoder || !out) return set_error(TSR_E_INVALID_ARG, "tessaro: tsr_decode_frame: null argument");
    if (const tsr_status status = checkDecodable(*decoder, "tsr_decode_frame"); status != TSR_OK) return status;
    return decodeFrame(*decoder, frame_index, out);
}

tsr_status tsr_decode_frame_into(tsr_decoder* decoder, int64_t frame_index, void* const* planes,
                                 const ptrdiff_t* strides, int32_t plane_count) {
    const std::string entry = "tsr_decode_frame_into";
    if (!decoder || !planes || !strides) return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument");
    if (const tsr_status status = checkDecodable(*decoder, entry); status != TSR_OK) return status;
    if (const tsr_status status = tsr::pipeline::checkPlaneTargets(*decoder, planes, strides, plane_count, entry);
        status != TSR_OK)
        return status;
    return decodeInto(*decoder, frame_index, planes, strides);
}

tsr_status tsr_decode_frames_async(tsr_decoder* decoder, const int64_t* indices, uint64_t count,
                                   tsr_decode_callback callback, void* user_data, const uint8_t* cancel) {
    const std::string entry = "tsr_decode_frames_async";
    if (!decoder || !callback) return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument");
    if (!indices && count > 0) return set_error(TSR_E_INVALID_ARG, "tessaro: " + entry + ": null argument (indices)");
    if (const tsr_status status = checkDecodable(*decoder, entry); status != TSR_OK) return status;
    // No array of int64_t is that long: a negative count passed through a signed type.
    if (count > PTRDIFF_MAX / sizeof(int64_t)) return set_error(TSR_E_INVALID_ARG, entry + ": count out of range");
    if (count == 0) return TSR_OK;

    return guarded(entry, [&] {
        AsyncJob job{*decoder, indices, count, callback, user_data, cancel};
        const int32_t workers = static_cast<int32_t>(std::min<uint64_t>(decoder->pool->size(), count));
        std::vector<std::thread> threads;
        try {
            threads.reserve(static_cast<size_t>(workers));
            for (int32_t w = 0; w < workers; ++w) threads.emplace_back(runWorker, std::ref(job));
        } catch (const std::exception&) {
            // Running workers take every index; with none running, this thread does the work.
            if (threads.empty()) runWorker(job);
        }
        for (std::thread& thread : threads) thread.join();
        return TSR_OK;
    });
}

}  // extern "C"
