#include "decode_run.h"

#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "frame_bytes.h"
#include "handles.h"

namespace tsr::cli {

namespace {

// Frames arrive on the library's worker threads in completion order. Each worker takes a short run
// of consecutive indices at a time, so the frames held back for ordering stay within a few runs.
struct Run {
    FrameSink& sink;
    const std::string& frameHeader;
    Progress& progress;
    std::atomic<uint8_t>& cancel;
    int64_t first;
    Expand440* expand440;

    std::mutex mutex;
    int64_t next;  // the frame to write next
    int64_t stopAt = std::numeric_limits<int64_t>::max();
    std::optional<std::string> error;
    std::map<int64_t, Frame> pending;
    std::vector<iovec> pieces;

    // Frames from `index` on are not written; the earliest failure is the one reported.
    void stop(int64_t index, std::string why) {
        if (index < stopAt) {
            stopAt = index;
            error = std::move(why);
        }
        cancel.store(1);
    }

    void writeReady() {
        while (next < stopAt && !pending.empty() && pending.begin()->first == next) {
            const Frame frame = std::move(pending.begin()->second);
            pending.erase(pending.begin());
            pieces.clear();
            if (!frameHeader.empty()) pieces.push_back({const_cast<char*>(frameHeader.data()), frameHeader.size()});
            std::string problem;
            const bool read = expand440 ? expand440->frameBytes(frame.get(), pieces, problem)
                                        : frameBytes(frame.get(), pieces, problem);
            if (!read) return stop(next, "reading frame " + std::to_string(next) + ": " + problem);
            if (!sink.write(pieces)) return stop(next, sink.error());
            ++next;
            progress.update(next - first);
        }
    }
};

void onFrame(void* user, tsr_status status, int64_t index, tsr_frame* decoded) noexcept {
    Frame frame(decoded);
    Run& run = *static_cast<Run*>(user);
    // The message belongs to this worker thread; read it before anything else can replace it.
    const std::string why = status == TSR_OK ? std::string() : tsr_last_error();
    try {
        std::lock_guard lock(run.mutex);
        if (status == TSR_E_CANCELLED || index >= run.stopAt) return;
        if (status != TSR_OK) return run.stop(index, "decoding frame " + std::to_string(index) + ": " + why);
        run.pending.emplace(index, std::move(frame));
        run.writeReady();
    } catch (const std::exception& e) {
        std::lock_guard lock(run.mutex);
        run.stop(index, "writing frame " + std::to_string(index) + ": " + e.what());
    }
}

}  // namespace

RunResult runDecode(tsr_decoder* decoder, FrameSink& sink, const std::string& frameHeader, int64_t first,
                    int64_t count, Progress& progress, std::atomic<uint8_t>& cancel, Expand440* expand440) {
    std::vector<int64_t> indices(static_cast<size_t>(count));
    std::iota(indices.begin(), indices.end(), first);
    Run run{sink, frameHeader, progress, cancel, first, expand440, {}, first, std::numeric_limits<int64_t>::max(), {}, {}, {}};
    const auto* flag = reinterpret_cast<const uint8_t*>(&cancel);
    tsr_status status = TSR_OK;
    try {
        status = tsr_decode_frames_async(decoder, indices.data(), indices.size(), onFrame, &run, flag);
    } catch (const std::exception& e) {
        throw Failure(std::string("decoding: ") + e.what());
    }
    if (status != TSR_OK) failWithLibraryError("decoding");
    progress.finish(run.next - first);
    return {run.next - first, run.error};
}

}  // namespace tsr::cli
