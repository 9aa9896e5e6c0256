/*
 * Wraps the VapourSynth C API in owning C++ types, so a test can load the plugin, call its
 * functions and look at the clips, frames and log messages that result. A VsCore makes the core;
 * its invoke calls take an Args map and give a Result, whose Clip yields Frames for reading
 * samples and properties. They share the one API table that vsApi() returns. Clips, frames and
 * argument maps holding nodes must be destroyed before their VsCore, because its destructor frees
 * the core they belong to.
 */
#pragma once
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VapourSynth4.h"

// Drives the real VapourSynth core through its C API, as a script host would. Failing to load the
// core or the plugin throws.
namespace tsr::test {

// The core library, loaded once per process and never unloaded.
inline const VSAPI* vsApi() {
    // The lambda runs once, and its outcome is kept even when it is null: after a failed load
    // every later call throws again without a new attempt.
    static const VSAPI* api = []() -> const VSAPI* {
        void* library = dlopen(TSR_VS_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        auto get = reinterpret_cast<VSGetVapourSynthAPI>(dlsym(library, "getVapourSynthAPI"));
        return get ? get(VAPOURSYNTH_API_VERSION) : nullptr;
    }();
    if (!api) throw std::runtime_error(std::string("cannot load the VapourSynth core ") + TSR_VS_CORE_LIBRARY);
    return api;
}

// An argument map for a function call.
class Args {
public:
    Args() : map_(vsApi()->createMap()) {}
    ~Args() { vsApi()->freeMap(map_); }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    // Appending means that repeated calls with one key build an array: set("a", 1).set("a", 2)
    // leaves two elements under "a".
    Args& set(const char* key, const std::string& value) {
        vsApi()->mapSetData(map_, key, value.data(), static_cast<int>(value.size()), dtUtf8, maAppend);
        return *this;
    }
    Args& set(const char* key, const char* value) { return set(key, std::string(value)); }
    Args& set(const char* key, int64_t value) {
        vsApi()->mapSetInt(map_, key, value, maAppend);
        return *this;
    }
    // An exact match for int arguments; without it, a plain 3 would be ambiguous between the
    // int64_t and double overloads.
    Args& set(const char* key, int value) { return set(key, int64_t{value}); }
    Args& set(const char* key, double value) {
        vsApi()->mapSetFloat(map_, key, value, maAppend);
        return *this;
    }
    // Each string is appended in turn, so an empty vector leaves the key absent from the map.
    Args& set(const char* key, const std::vector<std::string>& values) {
        for (const std::string& value : values) set(key, value);
        return *this;
    }
    Args& set(const char* key, const std::vector<int64_t>& values) {
        vsApi()->mapSetIntArray(map_, key, values.data(), static_cast<int>(values.size()));
        return *this;
    }
    // The map takes its own reference to the node; the caller still owns the one passed in.
    Args& set(const char* key, VSNode* node) {
        vsApi()->mapSetNode(map_, key, node, maAppend);
        return *this;
    }
    const VSMap* map() const { return map_; }

private:
    VSMap* map_;
};

// A frame returned by the core, or the error that came instead.
class Frame {
public:
    // Takes over the caller's reference to `frame`, which is null when the request failed.
    Frame(const VSFrame* frame, std::string error) : frame_(frame), error_(std::move(error)) {}
    ~Frame() { vsApi()->freeFrame(frame_); }
    // The source is left with null, so its destructor cannot release the same frame a second time.
    Frame(Frame&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)), error_(std::move(other.error_)) {}
    Frame& operator=(Frame&&) = delete;

    bool ok() const { return frame_ != nullptr; }
    const std::string& error() const { return error_; }
    const VSFrame* get() const { return frame_; }

    // Needs ok(). The map belongs to the frame, so the pointer must not outlive this object.
    const VSMap* props() const { return vsApi()->getFramePropertiesRO(frame_); }
    // The count is -1 for a missing key, so a key that exists with no elements still counts as
    // present.
    bool has(const char* key) const { return vsApi()->mapNumElements(props(), key) >= 0; }
    std::optional<int64_t> integer(const char* key) const {
        int error = 0;
        const int64_t value = vsApi()->mapGetInt(props(), key, 0, &error);
        if (error) return std::nullopt;
        return value;
    }
    // A missing property and an empty one both give ""; use has() to tell them apart.
    std::string text(const char* key) const {
        int error = 0;
        const char* value = vsApi()->mapGetData(props(), key, 0, &error);
        return error ? std::string() : std::string(value);
    }
    std::vector<int64_t> integers(const char* key) const {
        const int count = vsApi()->mapNumElements(props(), key);
        if (count <= 0) return {};
        int error = 0;
        const int64_t* values = vsApi()->mapGetIntArray(props(), key, &error);
        return std::vector<int64_t>(values, values + count);
    }

    int width(int plane = 0) const { return vsApi()->getFrameWidth(frame_, plane); }
    int height(int plane = 0) const { return vsApi()->getFrameHeight(frame_, plane); }
    template <typename Sample>
    Sample at(int plane, int x, int y) const {
        // The stride is in bytes, so the row is found on a byte pointer and x is scaled by the
        // sample size: at<float>(0, 3, 2) reads 4 bytes at two strides plus 12.
        const uint8_t* row = vsApi()->getReadPtr(frame_, plane) + y * vsApi()->getStride(frame_, plane);
        Sample value;
        std::memcpy(&value, row + x * sizeof(Sample), sizeof(Sample));
        return value;
    }
    float sample(int plane, int x, int y) const { return at<float>(plane, x, y); }

private:
    const VSFrame* frame_;
    std::string error_;
};

// A clip node owned by the test.
class Clip {
public:
    explicit Clip(VSNode* node = nullptr) : node_(node) {}
    ~Clip() { vsApi()->freeNode(node_); }
    Clip(Clip&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    // The old node moves into `other` and is freed when that dies. In reset() `other` is a
    // temporary, so the node is released before the statement ends.
    Clip& operator=(Clip&& other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }

    explicit operator bool() const { return node_ != nullptr; }
    VSNode* node() const { return node_; }
    const VSVideoInfo& info() const { return *vsApi()->getVideoInfo(node_); }
    Frame frame(int n) const {
        // Zero-filled, so a successful request gives a Frame with an empty error.
        char error[1024] = {};
        const VSFrame* frame = vsApi()->getFrame(n, node_, error, sizeof(error));
        return Frame(frame, error);
    }
    void reset() { *this = Clip(); }

private:
    VSNode* node_;
};

// What a function call returned: a clip, or the error set on its output map.
struct Result {
    // Both members stay empty when a call succeeds without a "clip" entry in its output, as
    // LoadPlugin does.
    Clip clip;
    std::string error;
};

struct LogLine {
    int type;
    std::string text;
};

// One core with the plugin loaded; every message of its log is kept.
class VsCore {
public:
    VsCore() : api_(vsApi()) {
        core_ = api_->createCore(ccfDisableAutoLoading);
        // Registered before the plugin is loaded, so that messages from loading are kept too. The
        // core now holds `this`, which is why a VsCore can't be copied.
        handle_ = api_->addLogHandler(onMessage, nullptr, this, core_);
        Args args;
        args.set("path", TSR_VS_PLUGIN);
        const Result loaded = invokeIn("com.vapoursynth.std", "LoadPlugin", args);
        if (!plugin()) {
            // A constructor that throws gets no destructor call, so the core has to be freed here.
            release();
            throw std::runtime_error("cannot load the plugin: " + loaded.error);
        }
    }
    ~VsCore() { release(); }
    VsCore(const VsCore&) = delete;
    VsCore& operator=(const VsCore&) = delete;

    const VSAPI* api() const { return api_; }
    VSCore* core() const { return core_; }
    VSPlugin* plugin() const { return api_->getPluginByNamespace("analog", core_); }

    Result invokeIn(const char* pluginId, const char* function, const Args& args) const {
        return call(api_->getPluginByID(pluginId, core_), function, args);
    }
    Result invoke(const char* function, const Args& args) const { return call(plugin(), function, args); }

    // Every message logged so far, once it has reached the handler (handlers run in logging
    // order, possibly on another thread: a marker logged last tells when all have arrived).
    std::vector<LogLine> log() {
        // The number rises with each call, so a marker left in lines_ by an earlier call cannot
        // end this wait early.
        const std::string marker = "tessaro-test-marker-" + std::to_string(++markers_);
        // Logged before mutex_ is taken: onMessage needs that mutex, and would deadlock if the
        // core ran it on this thread.
        api_->logMessage(mtInformation, marker.c_str(), core_);
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a marker that has already arrived is not
        // missed. After 30 seconds without it, the lines received so far are returned.
        arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& line) { return line.text == marker; });
        });
        std::vector<LogLine> lines;
        for (const LogLine& line : lines_) {
            if (line.text.rfind("tessaro-test-marker-", 0) != 0) lines.push_back(line);
        }
        return lines;
    }
    // The messages logged so far that contain `text`.
    std::vector<LogLine> logLinesWith(const std::string& text) {
        std::vector<LogLine> found;
        for (const LogLine& line : log()) {
            if (line.text.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }

private:
    void release() {
        // The handler goes first, so messages logged while the core is being freed don't reach
        // this object.
        api_->removeLogHandler(handle_, core_);
        api_->freeCore(core_);
    }

    Result call(VSPlugin* plugin, const char* function, const Args& args) const {
        VSMap* out = api_->invoke(plugin, function, args.map());
        Result result;
        // The error text lives inside `out`, so it is copied into the result before the map is
        // freed. The node fetched below is a reference of its own and outlives the map.
        if (const char* error = api_->mapGetError(out))
            result.error = error;
        else if (api_->mapNumElements(out, "clip") > 0)
            result.clip = Clip(api_->mapGetNode(out, "clip", 0, nullptr));
        api_->freeMap(out);
        return result;
    }

    static void VS_CC onMessage(int type, const char* message, void* self) {
        auto* core = static_cast<VsCore*>(self);
        {
            std::lock_guard lock(core->mutex_);
            core->lines_.push_back({type, message});
        }
        core->arrived_.notify_all();
    }

    const VSAPI* api_;
    VSCore* core_ = nullptr;
    VSLogHandle* handle_ = nullptr;
    // Guards lines_, which the handler may fill from another thread while log() reads it.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<LogLine> lines_;
    int markers_ = 0;
};

}  // namespace tsr::test
