/*
 * Keeps a process-wide count of live shares and sizes OpenMP teams from it; a share must end on
 * the thread that made it, whose setting it restores.
 */
#include "decoders/zel_processor_share.h"

#include <algorithm>
#include <atomic>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace tsr::decoders::zel {
namespace {

std::atomic<int> running{0};

}  // namespace

ProcessorShare::ProcessorShare() {
    const int decodes = running.fetch_add(1) + 1;
#ifdef _OPENMP
    previous_ = omp_get_max_threads();
    // With 16 processors, a third decode gets at most 5 threads.
    omp_set_num_threads(std::max(1, std::min(previous_, omp_get_num_procs() / decodes)));
#else
    static_cast<void>(decodes);
#endif
}

ProcessorShare::~ProcessorShare() {
    running.fetch_sub(1);
#ifdef _OPENMP
    omp_set_num_threads(previous_);
#endif
}

}  // namespace tsr::decoders::zel
