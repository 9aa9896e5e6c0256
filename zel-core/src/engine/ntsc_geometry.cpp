#include "engine/ntsc_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/simd.h"
#include "engine/subcarrier.h"

namespace zel {
namespace {

// One row of the carrier (as built for this processor): the row phasor times each column's,
// its real part negated on an inverted line.
TSR_ROW_KERNEL
void carrierRow(std::complex<double> rowPhasor, bool inverted, const std::complex<double>* columns, Complex* row,
                int32_t width) {
    const auto* __restrict column = reinterpret_cast<const double*>(columns);
    auto* __restrict out = reinterpret_cast<float*>(row);
    const double pr = rowPhasor.real();
    const double pi = rowPhasor.imag();
    const double sign = inverted ? -1.0 : 1.0;
    for (int32_t i = 0; i < width; ++i) {
        const double re = pr * column[2 * i] - pi * column[2 * i + 1];
        const double im = pr * column[2 * i + 1] + pi * column[2 * i];
        out[2 * i] = static_cast<float>(sign * re);
        out[2 * i + 1] = static_cast<float>(im);
    }
}

// The row phasor times a column phasor shared by every row: the angle is never formed per pixel,
// which is cheaper and keeps full precision at the far end of a line.
ComplexPlane carrierPlane(const std::vector<float>& phases, const std::vector<int8_t>* vSwitch,
                          const FieldGeometry& geometry) {
    const int32_t rows = static_cast<int32_t>(phases.size());
    const int32_t width = std::max(0, geometry.activeVideoEnd - geometry.activeVideoStart);
    ComplexPlane carrier(rows, width, kNoFill);
    const double omega = SubcarrierStep(geometry);
    std::vector<std::complex<double>> columns(width);
    for (int32_t i = 0; i < width; ++i) columns[i] = std::polar(1.0, omega * (geometry.activeVideoStart + i));
#pragma omp parallel for schedule(static)
    for (int32_t n = 0; n < rows; ++n) {
        const std::complex<double> rowPhasor = std::polar(1.0, static_cast<double>(phases[n]));
        const bool inverted = vSwitch && static_cast<size_t>(n) < vSwitch->size() && (*vSwitch)[n] < 0;
        carrierRow(rowPhasor, inverted, columns.data(), carrier.row(n), width);
    }
    return carrier;
}

}  // namespace

ComplexPlane MakeCarrier(const std::vector<float>& phases, const FieldGeometry& geometry) {
    return carrierPlane(phases, nullptr, geometry);
}

ComplexPlane MakeCarrierPal(const std::vector<float>& phases, const std::vector<int8_t>& vSwitch,
                            const FieldGeometry& geometry) {
    return carrierPlane(phases, &vSwitch, geometry);
}

float EstimateNoiseIre(const FloatPlane& field) {
    if (field.height() == 0 || field.width() < 9) return 0.0f;
    std::vector<float> d;
    d.reserve(static_cast<size_t>(field.height()) * (field.width() - 8));
    for (int32_t y = 0; y < field.height(); ++y) {
        const float* s = field.row(y);
        for (int32_t x = 8; x < field.width(); ++x) d.push_back(s[x] - 2.0f * s[x - 4] + s[x - 8]);
    }
    const size_t mid = d.size() / 2;
    std::nth_element(d.begin(), d.begin() + mid, d.end());
    const float median = d[mid];
    for (float& v : d) v = std::abs(v - median);
    const size_t quarter = d.size() / 4;
    std::nth_element(d.begin(), d.begin() + quarter, d.end());
    return d[quarter] / 0.3186f / 2.4494898f;
}

}  // namespace zel
