#pragma once
#include <memory>
#include <mutex>

#include "engine/plane.h"

namespace zel {

// FFTW's planner is not re-entrant: every plan creation and destruction in the process holds this.
std::mutex& PlanningMutex();

// Single-precision 2-D complex FFT with plans cached per (rows, columns, direction). One Fft2d
// serves one thread at a time; several may plan concurrently.
class Fft2d {
public:
    Fft2d();
    ~Fft2d();
    Fft2d(const Fft2d&) = delete;
    Fft2d& operator=(const Fft2d&) = delete;

    // Unnormalised, exponent sign -1.
    ComplexPlane Forward(const ComplexPlane& plane);
    // Exponent sign +1, scaled by 1 / (rows * columns): Inverse(Forward(p)) returns p.
    ComplexPlane Inverse(const ComplexPlane& plane);

    // Recorded only; transforms stay single-threaded.
    void SetThreadCount(int32_t n);
    int32_t ThreadCount() const;
    size_t CachedPlanCount() const;

private:
    ComplexPlane Run(const ComplexPlane& plane, int sign, bool normalise);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zel
