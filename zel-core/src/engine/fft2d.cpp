#include "engine/fft2d.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace zel {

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

void Fft2d::ForwardLowBand(ComplexPlane& plane, int32_t band) {
    if (plane.empty()) return;
    impl_->RunLines(plane.width(), plane.height(), 1, plane.width(), FFTW_FORWARD, plane.data());
    Columns(plane, band, FFTW_FORWARD);
}

void Fft2d::InverseLowBand(ComplexPlane& spectrum, int32_t band, int32_t firstRow, int32_t rowCount) {
    if (spectrum.empty() || rowCount <= 0) return;
    Columns(spectrum, band, FFTW_BACKWARD);
    impl_->RunLines(spectrum.width(), rowCount, 1, spectrum.width(), FFTW_BACKWARD, spectrum.row(firstRow));
}

void Fft2d::Columns(ComplexPlane& plane, int32_t band, int sign) {
    const int32_t rows = plane.height();
    const int32_t cols = plane.width();
    if (2 * band + 1 >= cols) {
        impl_->RunLines(rows, cols, cols, 1, sign, plane.data());
        return;
    }
    impl_->RunLines(rows, band + 1, cols, 1, sign, plane.data());
    if (band > 0) impl_->RunLines(rows, band, cols, 1, sign, plane.data() + (cols - band));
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
