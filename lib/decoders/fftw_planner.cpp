/*
 * Hands out one process-wide mutex, whose construction on first use is thread-safe.
 */
#include "decoders/fftw_planner.h"

namespace tsr::decoders {

std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace tsr::decoders
