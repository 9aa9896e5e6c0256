#include "decoders/secam_band.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <numbers>

#include "decoders/fftw_planner.h"
#include "decoders/secam_constants.h"

namespace tsr::decoders::secam {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// A click's wings beyond the point where the band filter's response has fallen to this share of
// its peak move the deviation by no more than a few per cent of its nominal swing.
constexpr double kImpulseTail = 0.1;

// Taps of the derivative for offsets -4 .. +4, so that sum(tap[m] z[x + m]) = dz/dx.
constexpr double kDerivative[9] = {1.0 / 280.0, -4.0 / 105.0, 1.0 / 5.0, -4.0 / 5.0, 0.0,
                                   4.0 / 5.0,   -1.0 / 5.0,   4.0 / 105.0, -1.0 / 280.0};

double band(double e) {
    if (e <= 2.9e6 || e >= 5.7e6) return 0.0;
    if (e < 3.5e6) return 0.5 - 0.5 * std::cos(std::numbers::pi * (e - 2.9e6) / 0.6e6);
    if (e <= 5.1e6) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * (5.7e6 - e) / 0.6e6);
}

}  // namespace

int32_t fftSizeFor(int32_t width) {
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(width, 0) + 512)));
}

SecamBand::SecamBand(int32_t width, int32_t height, double sampleRate)
    : width_(width),
      fieldLength_(int64_t{width} * height),
      sampleRate_(sampleRate),
      size_(fftSizeFor(width)),
      padding_((size_ - width) / 2),
      real_(size_),
      analytic_(fftw_alloc_complex(static_cast<size_t>(size_))),
      bandMask_(static_cast<size_t>(size_ / 2 + 1)),
      chromaMask_(static_cast<size_t>(size_ / 2)),
      mixer_(static_cast<size_t>(width)) {
    {
        std::lock_guard lock(fftwPlannerMutex());
        analyticPlan_ = fftw_plan_dft_1d(size_, analytic_, analytic_, FFTW_BACKWARD, FFTW_ESTIMATE);
    }
    buildChromaMasks(0.0);
    impulseReach_ = measureImpulseReach();
}

SecamBand::~SecamBand() {
    std::lock_guard lock(fftwPlannerMutex());
    fftw_destroy_plan(analyticPlan_);
    fftw_free(analytic_);
}

// Both masks carry the 1/N of the inverse transforms. The real mask acts on the half spectrum
// of a real transform, which stands for both signs of frequency: it is band(|f|) alone.
void SecamBand::buildChromaMasks(double carrierOffset) {
    const double f0 = kBellCentre + carrierOffset;
    const double scale = 1.0 / size_;
    for (int32_t i = 0; i <= size_ / 2; ++i) {
        const double f = binFrequency(i, size_, sampleRate_);
        const double b = band(std::abs(std::abs(f) - carrierOffset));
        bandMask_[i] = b * scale;
        if (i == size_ / 2) break;
        const double r = i == 0 ? 1.0 : 2.0;
        const double F = std::abs(f) / f0 - f0 / std::abs(f);
        chromaMask_[i] = i == 0 ? 0.0 : r * b * scale * std::complex<double>(1.0, 1.26 * F) /
                                            std::complex<double>(1.0, 16.0 * F);
    }
    centre_ = kCentre + carrierOffset;
    for (int32_t x = 0; x < width_; ++x) {
        const double cycles = centre_ * x / sampleRate_;
        mixer_[x] = std::polar(1.0, -kTwoPi * (cycles - std::floor(cycles)));
    }
}

// The analytic band filter's response to an impulse at sample 0; the carrier offset moves the band
// but leaves the envelope of the response alone, so it is measured once.
int32_t SecamBand::measureImpulseReach() {
    auto* response = reinterpret_cast<std::complex<double>*>(analytic_);
    const int32_t half = size_ / 2;
    for (int32_t i = 0; i < half; ++i) response[i] = (i == 0 ? 1.0 : 2.0) * bandMask_[i];
    std::fill(response + half, response + size_, std::complex<double>());
    fftw_execute(analyticPlan_);
    const double floor = kImpulseTail * std::abs(response[0]);
    int32_t reach = half;
    while (reach > 1 && std::abs(response[reach - 1]) < floor && std::abs(response[size_ - reach + 1]) < floor) --reach;
    return reach;
}

void SecamBand::filterRowAnalytic(const uint16_t* field, int32_t k, std::complex<double>* z, double* c) {
    padRow(field, fieldLength_, width_, k, padding_, size_, real_.samples());
    real_.forward();
    std::complex<double>* spectrum = real_.spectrum();
    auto* analytic = reinterpret_cast<std::complex<double>*>(analytic_);
    const int32_t half = size_ / 2;
    for (int32_t i = 0; i < half; ++i) analytic[i] = multiply(spectrum[i], chromaMask_[i]);
    std::fill(analytic + half, analytic + size_, std::complex<double>());
    fftw_execute(analyticPlan_);
    for (int32_t i = 0; i <= half; ++i) spectrum[i] *= bandMask_[i];
    real_.backward();
    std::copy(real_.samples() + padding_, real_.samples() + padding_ + width_, c);

    // Mix down by the centre frequency; the phase counts from the field's first sample.
    const double cycles = centre_ * static_cast<double>(int64_t{k} * width_) / sampleRate_;
    const std::complex<double> rowStart = std::polar(1.0, -kTwoPi * (cycles - std::floor(cycles)));
    for (int32_t x = 0; x < width_; ++x) z[x] = multiply(multiply(analytic[padding_ + x], mixer_[x]), rowStart);
}

void discriminateRow(const std::complex<double>* z, int32_t width, int32_t height, int32_t k, double sampleRate,
                     double centre, double* frequency, double* envelope) {
    const int64_t last = int64_t{width} * height - 1;
    const int64_t origin = int64_t{k} * width;
    const double toHz = sampleRate / (2.0 * std::numbers::pi);
    // The taps are odd: dz = sum over m = 1..4 of tap[m] (z[n + m] - z[n - m]). Samples whose
    // neighbours leave the field read the clamped ones; the others run without the check.
    const auto measure = [&](int32_t x, const auto& at) {
        double dI = 0.0, dQ = 0.0;
        for (int m = 1; m <= 4; ++m) {
            const std::complex<double> difference = at(origin + x + m) - at(origin + x - m);
            dI += kDerivative[m + 4] * difference.real();
            dQ += kDerivative[m + 4] * difference.imag();
        }
        const double i = z[origin + x].real(), q = z[origin + x].imag();
        const double power = i * i + q * q;
        frequency[x] = power < 1e-9 ? 0.0 : toHz * (i * dQ - q * dI) / power + centre;
        envelope[x] = std::sqrt(power);
    };
    const auto clamped = [&](int64_t n) { return z[std::clamp<int64_t>(n, 0, last)]; };
    const auto firstDirect = static_cast<int32_t>(std::clamp<int64_t>(4 - origin, 0, width));
    const auto endDirect = static_cast<int32_t>(std::clamp<int64_t>(last - 3 - origin, firstDirect, width));
    for (int32_t x = 0; x < firstDirect; ++x) measure(x, clamped);
    // The bulk of the row, on the interleaved real and imaginary parts so that it vectorises.
    const double* zi = reinterpret_cast<const double*>(z + origin);
    const double c1 = kDerivative[5], c2 = kDerivative[6], c3 = kDerivative[7], c4 = kDerivative[8];
    for (int32_t x = firstDirect; x < endDirect; ++x) {
        const double* p = zi + 2 * static_cast<ptrdiff_t>(x);
        const double dI = c1 * (p[2] - p[-2]) + c2 * (p[4] - p[-4]) + c3 * (p[6] - p[-6]) + c4 * (p[8] - p[-8]);
        const double dQ = c1 * (p[3] - p[-1]) + c2 * (p[5] - p[-3]) + c3 * (p[7] - p[-5]) + c4 * (p[9] - p[-7]);
        const double power = p[0] * p[0] + p[1] * p[1];
        const double measured = toHz * (p[0] * dQ - p[1] * dI) / power + centre;
        frequency[x] = power < 1e-9 ? 0.0 : measured;
        envelope[x] = std::sqrt(power);
    }
    for (int32_t x = endDirect; x < width; ++x) measure(x, clamped);
}

}  // namespace tsr::decoders::secam
