/*
 * Owns the buffers and FFTW plans for one row transform size; the plans are bound to those
 * buffers.
 */
#include "decoders/secam_fft.h"

#include <mutex>

#include "decoders/fftw_planner.h"

namespace tsr::decoders::secam {

RealRowFft::RealRowFft(int32_t size)
    : size_(size),
      samples_(fftw_alloc_real(static_cast<size_t>(size))),
      spectrum_(fftw_alloc_complex(static_cast<size_t>(size / 2 + 1))) {
    // FFTW's planner is not thread-safe, so plan creation takes the shared lock, as destruction
    // does below; executing needs none.
    std::lock_guard lock(fftwPlannerMutex());
    forward_ = fftw_plan_dft_r2c_1d(size, samples_, spectrum_, FFTW_ESTIMATE);
    backward_ = fftw_plan_dft_c2r_1d(size, spectrum_, samples_, FFTW_ESTIMATE);
}

RealRowFft::~RealRowFft() {
    std::lock_guard lock(fftwPlannerMutex());
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(backward_);
    fftw_free(samples_);
    fftw_free(spectrum_);
}

}  // namespace tsr::decoders::secam
