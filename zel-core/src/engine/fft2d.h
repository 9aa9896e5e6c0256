#pragma once
#include <memory>
#include <mutex>

#include "engine/plane.h"

namespace zel {

// FFTW's planner is not re-entrant: every plan creation and destruction in the process holds this.
std::mutex& PlanningMutex();

// How many spectral columns lie within `band` of column 0 of `columns`, and the one at index j.
int32_t BandColumns(int32_t band, int32_t columns);
int32_t BandColumn(int32_t j, int32_t band, int32_t columns);
// The index of spectral column `column` (within the band) among them.
int32_t BandIndex(int32_t column, int32_t band, int32_t columns);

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

    // For a spectrum only wanted within `band` columns of 0 either way (a low-pass across lines):
    // transforms `plane` (used as scratch) along its rows, then returns the band's columns transformed
    // and transposed, row j holding spectral column BandColumn(j, band, plane.width()).
    ComplexPlane ForwardLowBand(ComplexPlane& plane, int32_t band);
    // Unnormalised inverse of such a band (0 in the columns it lacks): picture rows
    // [firstRow, firstRow + out.height()) into `out`, as wide as the picture. `band` is read only.
    void InverseLowBand(const ComplexPlane& band, int32_t firstRow, ComplexPlane& out);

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
