#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nn/engine_cache.h"
#include "nn/ort_api.h"

// Turns a requested backend into execution providers attached to a session's options.
namespace tsr::nn {

// TSR_NN_AUTO and TSR_NN_ORT_AUTO: TensorRT, CUDA, MIGraphX, CPU; any other code: itself alone.
std::vector<int32_t> buildAutoChain(int32_t backend);
// True for 0, 10 and 11; for 12..16 when the runtime lists the provider; else false.
bool providerIsAvailable(int32_t backend);

// Attaches the first provider of the chain that works. On failure `error` holds one line per
// provider tried: name + ": " + reason.
bool attachProviderChain(Ort::SessionOptions& options, const std::vector<int32_t>& chain,
                         const EngineCacheConfig& cache, int32_t precision, int32_t& activeBackend,
                         std::string& error);

bool attachCuda(Ort::SessionOptions& options, std::string& error);
bool attachTensorRT(Ort::SessionOptions& options, const EngineCacheConfig& cache, int32_t precision,
                    std::string& error);
bool attachMIGraphX(Ort::SessionOptions& options, const EngineCacheConfig& cache, std::string& error);
// Their providers exist only on macOS and Windows builds of the runtime: these always fail.
bool attachCoreML(std::string& error);
bool attachDirectML(std::string& error);

using OptionPairs = std::vector<std::pair<std::string, std::string>>;
// Applies the pairs, giving the runtime's message on failure.
using OptionUpdate = std::function<std::optional<std::string>(const OptionPairs&)>;
// Applies the pairs, dropping each key the runtime names as unknown and trying again, so that one
// build works with runtime releases that lack some CUDA options.
bool filterUnknownOptions(OptionPairs pairs, const OptionUpdate& update, std::string& error);

}  // namespace tsr::nn
