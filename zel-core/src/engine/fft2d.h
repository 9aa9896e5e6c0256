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

    // For a spectrum only read within `band` columns of 0 either way (a low-pass across lines):
    // Forward in place, columns past the band left half transformed.
    void ForwardLowBand(ComplexPlane& plane, int32_t band);
    // Unnormalised inverse in place of a spectrum that is 0 past `band`; only rows
    // [firstRow, firstRow + rowCount) are transformed back, the others left half transformed.
    void InverseLowBand(ComplexPlane& spectrum, int32_t band, int32_t firstRow, int32_t rowCount);

    // Recorded only; transforms stay single-threaded.
    void SetThreadCount(int32_t n);
    int32_t ThreadCount() const;
    size_t CachedPlanCount() const;

private:
    ComplexPlane Run(const ComplexPlane& plane, int sign, bool normalise);
    // Down the columns within `band` of 0, in place.
    void Columns(ComplexPlane& plane, int32_t band, int sign);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zel
