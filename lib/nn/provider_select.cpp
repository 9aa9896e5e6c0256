/*
 * Turns a backend code into an execution provider appended to an ONNX Runtime session's options.
 * buildAutoChain gives the order to try and attachProviderChain walks it: providerIsAvailable asks
 * whether the runtime lists the provider, attachOne hands over to that backend's attach function,
 * and the first success ends the walk. The C API reports failures as status pointers, which
 * failureOf turns into optional messages and failWith into a bool plus error text. The CUDA and
 * TensorRT functions load the driver first, then create an options object, fill it, append it and
 * release it.
 */
#include "nn/provider_select.h"

#include <algorithm>
#include <regex>

#include "nn/cuda_driver.h"
#include "nn/ort_runtime.h"
#include "nn/session_options.h"

namespace tsr::nn {

namespace {

// The names must match those the runtime lists, since providerIsAvailable compares whole strings.
// Null means that the code has no entry here.
const char* runtimeProviderName(int32_t backend) {
    switch (backend) {
        case TSR_NN_CUDA: return "CUDAExecutionProvider";
        case TSR_NN_TENSORRT: return "TensorrtExecutionProvider";
        case TSR_NN_COREML_EP: return "CoreMLExecutionProvider";
        case TSR_NN_DIRECTML: return "DmlExecutionProvider";
        case TSR_NN_MIGRAPHX: return "MIGraphXExecutionProvider";
        default: return nullptr;
    }
}

// The status's message (empty for success); the status is released.
std::optional<std::string> failureOf(OrtStatus* status) {
    if (!status) return std::nullopt;
    // The text belongs to the status, so it is copied before the release.
    std::string message = Ort::GetApi().GetErrorMessage(status);
    Ort::GetApi().ReleaseStatus(status);
    return message;
}

// Keys and values as the runtime's option updates take them.
struct CStrings {
    // These point into the pairs given to the constructor, which must outlive this object and stay
    // unchanged while it is in use.
    std::vector<const char*> keys, values;
    explicit CStrings(const OptionPairs& pairs) {
        for (const auto& [key, value] : pairs) {
            keys.push_back(key.c_str());
            values.push_back(value.c_str());
        }
    }
};

// No message means success: the result is true and error stays as it was.
bool failWith(std::string& error, const std::string& context, const std::optional<std::string>& message) {
    if (!message) return true;
    error = context + *message;
    return false;
}

bool attachOne(int32_t backend, Ort::SessionOptions& options, const EngineCacheConfig& cache, int32_t precision,
               std::string& error) {
    switch (backend) {
        // Nothing is appended, because ONNX Runtime has its CPU provider in place by default.
        case TSR_NN_CPU: return true;
        case TSR_NN_CUDA: return attachCuda(options, error);
        case TSR_NN_TENSORRT: return attachTensorRT(options, cache, precision, error);
        case TSR_NN_MIGRAPHX: return attachMIGraphX(options, cache, error);
        case TSR_NN_COREML_EP: return attachCoreML(error);
        case TSR_NN_DIRECTML: return attachDirectML(error);
        default: error = "not a concrete ORT execution provider"; return false;
    }
}

}  // namespace

std::vector<int32_t> buildAutoChain(int32_t backend) {
    // The CPU comes last: it passes both the availability check and attachOne unconditionally, so
    // an automatic chain ends in success even without a usable GPU.
    if (backend == TSR_NN_AUTO || backend == TSR_NN_ORT_AUTO)
        return {TSR_NN_TENSORRT, TSR_NN_CUDA, TSR_NN_MIGRAPHX, TSR_NN_CPU};
    return {backend};
}

bool providerIsAvailable(int32_t backend) {
    if (backend == TSR_NN_AUTO || backend == TSR_NN_ORT_AUTO || backend == TSR_NN_CPU) return true;
    const char* name = runtimeProviderName(backend);
    if (!name) return false;
    try {
        // The runtime must be set up before its API is called. A standard exception from either
        // step counts as not available, so the chain moves on to its next entry.
        ensureRuntime();
        const std::vector<std::string> providers = Ort::GetAvailableProviders();
        return std::find(providers.begin(), providers.end(), name) != providers.end();
    } catch (const std::exception&) {
        return false;
    }
}

// On success activeBackend is set and error is left untouched, so the reasons of providers skipped
// on the way are dropped. On failure it is the other way round. An empty chain fails with an empty
// report.
bool attachProviderChain(Ort::SessionOptions& options, const std::vector<int32_t>& chain,
                         const EngineCacheConfig& cache, int32_t precision, int32_t& activeBackend,
                         std::string& error) {
    std::string report;
    for (int32_t backend : chain) {
        if (!providerIsAvailable(backend)) {
            report += std::string(backendName(backend)) + ": not available in this ORT build\n";
            continue;
        }
        std::string reason;
        if (attachOne(backend, options, cache, precision, reason)) {
            activeBackend = backend;
            return true;
        }
        report += std::string(backendName(backend)) + ": " + reason + "\n";
    }
    error = report;
    return false;
}

// Takes the pairs by value because the loop shrinks its own copy. Each round returns or removes at
// least one pair, so there are at most as many updates as pairs.
bool filterUnknownOptions(OptionPairs pairs, const OptionUpdate& update, std::string& error) {
    static const std::regex unknownOption(R"re(Unknown provider option:\s*"([^"]+)")re");
    for (;;) {
        if (pairs.empty()) {
            error = "no supported CUDA provider options remained after filtering";
            return false;
        }
        const std::optional<std::string> message = update(pairs);
        if (!message) return true;
        std::smatch match;
        // A message that names no unknown option is a different failure, which dropping keys
        // cannot cure.
        if (!std::regex_search(*message, match, unknownOption)) {
            error = *message;
            return false;
        }
        // If the message ends in Unknown provider option: "use_tf32", the key is use_tf32, and the
        // next round sends the list without it.
        const std::string key = match[1].str();
        const auto removed = std::erase_if(pairs, [&](const auto& pair) { return pair.first == key; });
        // Without this check, a reported key that is not in the list would make the loop repeat
        // the same failing update forever.
        if (removed == 0) {
            error = "regex matched unknown option but couldn't remove it: " + key;
            return false;
        }
    }
}

bool attachCuda(Ort::SessionOptions& options, std::string& error) {
    if (!ensureCudaDriverLoaded(error)) return false;
    const OrtApi& api = Ort::GetApi();
    OrtCUDAProviderOptionsV2* cuda = nullptr;
    if (!failWith(error, "CreateCUDAProviderOptions: ", failureOf(api.CreateCUDAProviderOptions(&cuda)))) return false;
    const OptionUpdate update = [&](const OptionPairs& pairs) {
        const CStrings strings(pairs);
        return failureOf(
            api.UpdateCUDAProviderOptions(cuda, strings.keys.data(), strings.values.data(), strings.keys.size()));
    };
    const OptionPairs full = {{"device_id", "0"},           {"cudnn_conv_algo_search", "EXHAUSTIVE"},
                              {"cudnn_conv_use_max_workspace", "0"}, {"do_copy_in_default_stream", "1"},
                              {"tunable_op_enable", "0"},   {"tunable_op_tuning_enable", "0"},
                              {"use_tf32", "0"},            {"prefer_nhwc", "0"}};
    std::string message;
    // The second attempt starts again from the first six pairs, leaving out use_tf32 and
    // prefer_nhwc, for a failure that names no option to drop. The order of the list therefore
    // matters: a pair added among the first six joins this fallback set. If both attempts fail,
    // the message of the second is reported.
    bool ok = filterUnknownOptions(full, update, message) ||
              filterUnknownOptions(OptionPairs(full.begin(), full.begin() + 6), update, message);
    if (!ok)
        error = "UpdateCUDAProviderOptions: " + message;
    else
        ok = failWith(error, "SessionOptionsAppendExecutionProvider_CUDA_V2: ",
                      failureOf(api.SessionOptionsAppendExecutionProvider_CUDA_V2(options, cuda)));
    // Reached on success and failure alike, so the options object is released exactly once; update
    // must not be called after this.
    api.ReleaseCUDAProviderOptions(cuda);
    return ok;
}

bool attachTensorRT(Ort::SessionOptions& options, const EngineCacheConfig& cache, int32_t precision,
                    std::string& error) {
    std::string driverError;
    if (!ensureCudaDriverLoaded(driverError)) {
        error = "TensorRT requires CUDA driver: " + driverError;
        return false;
    }
    const bool fp16 = precision == TSR_NN_FP16;
    std::string directory = cache.directory;
    // Half-precision engines get a subdirectory of their own, apart from those cached for other
    // precisions: /cache becomes /cache/fp16. If it cannot be created, the cleared path turns
    // caching off and the attach still goes ahead.
    if (fp16 && !directory.empty()) {
        directory += "/fp16";
        if (!createCacheDir(directory, "tsr_nn: failed to create fp16 engine cache dir",
                            "(TensorRT engine caching disabled)"))
            directory.clear();
    }
    const OrtApi& api = Ort::GetApi();
    OrtTensorRTProviderOptionsV2* trt = nullptr;
    if (!failWith(error, "CreateTensorRTProviderOptions: ", failureOf(api.CreateTensorRTProviderOptions(&trt))))
        return false;
    OptionPairs pairs;
    if (fp16) pairs.emplace_back("trt_fp16_enable", "1");
    if (!directory.empty()) {
        pairs.emplace_back("trt_engine_cache_enable", "1");
        pairs.emplace_back("trt_engine_cache_path", directory);
    }
    // Built only after the last pair is added, since growing the vector could move the strings and
    // leave these pointers dangling.
    const CStrings strings(pairs);
    // Without half precision and without a cache directory there is nothing to set, and the
    // provider is appended with its defaults.
    bool ok = pairs.empty() ||
              failWith(error, "UpdateTensorRTProviderOptions: ",
                       failureOf(api.UpdateTensorRTProviderOptions(trt, strings.keys.data(), strings.values.data(),
                                                                   strings.keys.size())));
    if (ok)
        ok = failWith(error, "SessionOptionsAppendExecutionProvider_TensorRT_V2: ",
                      failureOf(api.SessionOptionsAppendExecutionProvider_TensorRT_V2(options, trt)));
    api.ReleaseTensorRTProviderOptions(trt);
    return ok;
}

bool attachMIGraphX(Ort::SessionOptions& options, const EngineCacheConfig& cache, std::string& error) {
    // This goes through the C++ API, which throws instead of returning a status, so the exception
    // is turned into the error text the chain expects.
    try {
        std::unordered_map<std::string, std::string> settings{{"device_id", "0"}};
        if (!cache.directory.empty()) settings["migraphx_model_cache_dir"] = cache.directory;
        options.AppendExecutionProvider("MIGraphX", settings);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool attachCoreML(std::string& error) {
    error = "CoreML execution provider is only available on macOS";
    return false;
}

bool attachDirectML(std::string& error) {
    error = "DirectML execution provider is only available on Windows";
    return false;
}

}  // namespace tsr::nn
