#include "engine/fft2d.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace zel {
namespace {

// Side of the square tiles a transposition moves at a time.
constexpr int32_t kTile = 16;

}  // namespace

std::mutex& PlanningMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Fft2d::Impl {
    std::map<std::tuple<int32_t, int32_t, int32_t>, fftwf_plan> plans;
    int32_t threadCount = 1;

    fftwf_plan PlanFor(int32_t rows, int32_t cols, int sign, fftwf_complex* in, fftwf_complex* out) {
        const auto key = std::make_tuple(rows, cols, static_cast<int32_t>(sign));
        const auto it = plans.find(key);
        if (it != plans.end()) return it->second;
        fftwf_plan plan = nullptr;
        {
            std::lock_guard<std::mutex> lock(PlanningMutex());
            plan = fftwf_plan_dft_2d(rows, cols, in, out, sign, FFTW_ESTIMATE);
        }
        plans.emplace(key, plan);
        return plan;
    }

    // `count` in-place transforms of length n, samples `stride` apart, transforms `distance` apart.
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>, fftwf_plan> lines;

    void RunLines(int32_t n, int32_t count, int32_t stride, int32_t distance, int sign, Complex* data) {
        auto* p = reinterpret_cast<fftwf_complex*>(data);
        // A plan runs on any array of the alignment it was made for.
        const auto key = std::make_tuple(n, count, stride, distance, static_cast<int32_t>(sign),
                                         static_cast<int32_t>(fftwf_alignment_of(reinterpret_cast<float*>(p))));
        auto it = lines.find(key);
        if (it == lines.end()) {
            fftwf_plan plan = nullptr;
            {
                std::lock_guard<std::mutex> lock(PlanningMutex());
                // FFTW_ESTIMATE leaves the arrays untouched while planning.
                plan = fftwf_plan_many_dft(1, &n, count, p, nullptr, stride, distance, p, nullptr, stride, distance,
                                           sign, FFTW_ESTIMATE);
            }
            it = lines.emplace(key, plan).first;
        }
        fftwf_execute_dft(it->second, p, p);
    }
};

int32_t BandColumns(int32_t band, int32_t columns) { return std::min(2 * band + 1, columns); }

int32_t BandColumn(int32_t j, int32_t band, int32_t columns) {
    const int32_t count = BandColumns(band, columns);
    return count == columns || j <= band ? j : columns - (count - j);
}

int32_t BandIndex(int32_t column, int32_t band, int32_t columns) {
    const int32_t count = BandColumns(band, columns);
    return count == columns || column <= band ? column : count - (columns - column);
}

Fft2d::Fft2d() : impl_(std::make_unique<Impl>()) {}

Fft2d::~Fft2d() {
    std::lock_guard<std::mutex> lock(PlanningMutex());
    for (auto& entry : impl_->plans) fftwf_destroy_plan(entry.second);
    for (auto& entry : impl_->lines) fftwf_destroy_plan(entry.second);
}

ComplexPlane Fft2d::Forward(const ComplexPlane& plane) { return Run(plane, FFTW_FORWARD, false); }

ComplexPlane Fft2d::Inverse(const ComplexPlane& plane) { return Run(plane, FFTW_BACKWARD, true); }

void Fft2d::SetThreadCount(int32_t n) { impl_->threadCount = std::max(1, n); }

int32_t Fft2d::ThreadCount() const { return impl_->threadCount; }

size_t Fft2d::CachedPlanCount() const { return impl_->plans.size() + impl_->lines.size(); }

ComplexPlane Fft2d::ForwardLowBand(ComplexPlane& plane, int32_t band) {
    const int32_t rows = plane.height();
    const int32_t cols = plane.width();
    const int32_t count = BandColumns(band, cols);
    ComplexPlane transposed(count, rows, kNoFill);
    if (plane.empty()) return transposed;
    impl_->RunLines(cols, rows, 1, cols, FFTW_FORWARD, plane.data());
    // Transposed, the columns' transforms run on contiguous lines; tiles keep both sides in cache.
    for (int32_t y0 = 0; y0 < rows; y0 += kTile)
        for (int32_t j0 = 0; j0 < count; j0 += kTile)
            for (int32_t j = j0; j < std::min(count, j0 + kTile); ++j) {
                const int32_t x = BandColumn(j, band, cols);
                Complex* out = transposed.row(j);
                for (int32_t y = y0; y < std::min(rows, y0 + kTile); ++y) out[y] = plane.row(y)[x];
            }
    impl_->RunLines(rows, count, 1, rows, FFTW_FORWARD, transposed.data());
    return transposed;
}

void Fft2d::InverseLowBand(ComplexPlane& band, int32_t firstRow, ComplexPlane& out) {
    const int32_t count = band.height();
    const int32_t rows = band.width();
    const int32_t cols = out.width();
    if (band.empty() || out.empty()) return;
    impl_->RunLines(rows, count, 1, rows, FFTW_BACKWARD, band.data());
    const int32_t half = count < cols ? (count - 1) / 2 : cols;
    // The columns past the band are 0; every other column is written below.
    if (count < cols)
        for (int32_t y = 0; y < out.height(); ++y) std::fill(out.row(y) + half + 1, out.row(y) + cols - half, Complex{});
    for (int32_t y0 = 0; y0 < out.height(); y0 += kTile)
        for (int32_t j0 = 0; j0 < count; j0 += kTile)
            for (int32_t j = j0; j < std::min(count, j0 + kTile); ++j) {
                const int32_t x = BandColumn(j, half, cols);
                const Complex* in = band.row(j) + firstRow;
                for (int32_t y = y0; y < std::min(out.height(), y0 + kTile); ++y) out.row(y)[x] = in[y];
            }
    impl_->RunLines(cols, out.height(), 1, cols, FFTW_BACKWARD, out.data());
}

ComplexPlane Fft2d::Run(const ComplexPlane& plane, int sign, bool normalise) {
    const int32_t rows = plane.height();
    const int32_t cols = plane.width();
    ComplexPlane result(rows, cols, kNoFill);  // the transform writes every element
    if (rows == 0 || cols == 0) return result;
    // Out-of-place complex transforms leave their input intact, so the caller's plane is read in
    // place; every plane's storage has the alignment the plans were made with.
    auto* in = reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(plane.data()));
    auto* out = reinterpret_cast<fftwf_complex*>(result.data());
    fftwf_execute_dft(impl_->PlanFor(rows, cols, sign, in, out), in, out);
    if (normalise) {
        const float scale = 1.0f / static_cast<float>(static_cast<int64_t>(rows) * cols);
        Complex* p = result.data();
        // Serial like the transform itself: no thread pool is involved in an Fft2d.
        for (size_t i = 0; i < result.size(); ++i) p[i] *= scale;
    }
    return result;
}

}  // namespace zel
