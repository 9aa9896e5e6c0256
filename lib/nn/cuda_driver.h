#pragma once
#include <string>
#include <vector>

// NVIDIA providers load only where a real driver is installed; this finds out, once per process.
namespace tsr::nn {

struct CudaDriverState {
    bool ready = false;
    std::string failure;
};

// The first of the candidates that opens and is not a stub (its cuInit resolving into a "/stubs/"
// folder), then the PTX JIT compiler. Leaves what it opened loaded.
CudaDriverState probeCudaDriver(const std::vector<std::string>& driverCandidates,
                                const std::vector<std::string>& jitCandidates);

// probeCudaDriver with the system's candidates, decided on the first call; the failure text goes
// to `error` when not ready.
bool ensureCudaDriverLoaded(std::string& error);

}  // namespace tsr::nn
