#pragma once
#include <cstdint>
#include <vector>

#include "engine/config.h"
#include "engine/plane.h"

namespace zel {

// e^(j (phase(n) + omega (activeVideoStart + i))) at row n, column i of the active window.
ComplexPlane MakeCarrier(const std::vector<float>& phases, const FieldGeometry& geometry);

// As MakeCarrier, with rows of negative V-switch carrying -conj of that phasor.
ComplexPlane MakeCarrierPal(const std::vector<float>& phases, const std::vector<int8_t>& vSwitch,
                            const FieldGeometry& geometry);

// Standard deviation of white noise in IRE, from a second difference one subcarrier cycle wide
// (which cancels slow luma and the subcarrier) and the lower quartile of its deviations.
float EstimateNoiseIre(const FloatPlane& field);

}  // namespace zel
