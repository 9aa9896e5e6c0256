#include "engine/fft2d.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace zel {
namespace {

// Side of the square tiles a transposition moves at a time, so that both sides stay in cache.
constexpr int32_t kTile = 16;

// dst[c][r] = src[r][c] for r < rows, c < cols (strides in elements).
void transpose(const Complex* src, size_t srcStride, Complex* dst, size_t dstStride, int32_t rows, int32_t cols) {
    for (int32_t r0 = 0; r0 < rows; r0 += kTile)
        for (int32_t c0 = 0; c0 < cols; c0 += kTile)
            for (int32_t c = c0; c < std::min(cols, c0 + kTile); ++c) {
                Complex* out = dst + c * dstStride;
                const Complex* in = src + c;
                for (int32_t r = r0; r < std::min(rows, r0 + kTile); ++r) out[r] = in[r * srcStride];
            }
}

// A run of consecutive spectral columns and their consecutive indices in a band.
struct BandRun {
    int32_t column;
    int32_t index;
    int32_t length;
};

std::vector<BandRun> bandRuns(int32_t band, int32_t columns) {
    if (BandColumns(band, columns) == columns) return {{0, 0, columns}};
    return {{0, 0, band + 1}, {columns - band, band + 1, band}};
}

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

    // `count` transforms of length n on consecutive lines, from `in` to `out` (which may be `in`).
    std::map<std::tuple<int32_t, int32_t, int32_t, bool, int32_t, int32_t>, fftwf_plan> lines;

    void RunLines(int32_t n, int32_t count, int sign, Complex* in, Complex* out) {
        auto* i = reinterpret_cast<fftwf_complex*>(in);
        auto* o = reinterpret_cast<fftwf_complex*>(out);
        // A plan runs on any arrays of the alignments it was made for.
        const auto key = std::make_tuple(n, count, static_cast<int32_t>(sign), in == out,
                                         fftwf_alignment_of(reinterpret_cast<float*>(i)),
                                         fftwf_alignment_of(reinterpret_cast<float*>(o)));
        auto it = lines.find(key);
        if (it == lines.end()) {
            fftwf_plan plan = nullptr;
            {
                std::lock_guard<std::mutex> lock(PlanningMutex());
                // FFTW_ESTIMATE leaves the arrays untouched while planning.
                plan = fftwf_plan_many_dft(1, &n, count, i, nullptr, 1, n, o, nullptr, 1, n, sign, FFTW_ESTIMATE);
            }
            it = lines.emplace(key, plan).first;
        }
        fftwf_execute_dft(it->second, i, o);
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
    // Out of place, FFTW needs no buffers of its own; the picture's plane serves as scratch.
    ComplexPlane lines(rows, cols, kNoFill);
    impl_->RunLines(cols, rows, FFTW_FORWARD, plane.data(), lines.data());
    ComplexPlane& columns = plane;
    Complex* c = columns.data();
    // Transposed, the columns' transforms run on contiguous lines.
    for (const BandRun& run : bandRuns(band, cols))
        transpose(lines.data() + run.column, cols, c + static_cast<size_t>(run.index) * rows, rows, rows, run.length);
    impl_->RunLines(rows, count, FFTW_FORWARD, c, transposed.data());
    return transposed;
}

void Fft2d::InverseLowBand(const ComplexPlane& band, int32_t firstRow, ComplexPlane& out) {
    const int32_t count = band.height();
    const int32_t rows = band.width();
    const int32_t cols = out.width();
    const int32_t outRows = out.height();
    if (band.empty() || out.empty()) return;
    ComplexPlane columns(count, rows, kNoFill);
    // Out of place, FFTW leaves its input intact.
    impl_->RunLines(rows, count, FFTW_BACKWARD, const_cast<Complex*>(band.data()), columns.data());
    const int32_t half = count < cols ? (count - 1) / 2 : cols;
    // The band's columns back where they belong in a picture's lines, 0 past them.
    ComplexPlane lines(outRows, cols, kNoFill);
    if (count < cols)
        for (int32_t y = 0; y < outRows; ++y) std::fill(lines.row(y) + half + 1, lines.row(y) + cols - half, Complex{});
    for (const BandRun& run : bandRuns(half, cols))
        transpose(columns.row(run.index) + firstRow, rows, lines.data() + run.column, cols, run.length, outRows);
    impl_->RunLines(cols, outRows, FFTW_BACKWARD, lines.data(), out.data());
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
