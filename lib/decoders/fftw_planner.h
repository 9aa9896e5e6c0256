#pragma once
#include <mutex>

namespace tsr::decoders {

// FFTW's planner is not thread-safe: every plan creation and destruction in the process, double
// or single precision, happens under this one lock.
std::mutex& fftwPlannerMutex();

}  // namespace tsr::decoders
