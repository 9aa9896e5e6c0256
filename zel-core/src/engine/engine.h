#pragma once
#include <algorithm>
#include <vector>

#include "engine/config.h"
#include "engine/fft2d.h"
#include "engine/holographic_init.h"
#include "engine/plane.h"
#include "engine/sequence.h"

namespace zel {

// One field in IRE (0 blanking, 100 white), fieldHeight x fieldWidth.
struct FieldInput {
    FloatPlane samples;
    bool isFirstField = true;
};

// A two-field decode over the woven active picture.
struct FrameYc {
    FloatPlane luma;
    FloatPlane modulatedChroma;  // composite - luma
    FloatPlane composite;
    ComplexPlane chroma;         // baseband C
    ComplexPlane carrier;
    float accGain = 1.0f;        // 1 unless ACC is on
    std::vector<double> energies;  // refinement trace, with ZelConfig::traceEnergy
};

struct WovenFrame {
    FloatPlane composite;
    ComplexPlane carrier;
    const FieldInput* first = nullptr;
    const FieldInput* second = nullptr;
};

// The two fields' active pictures woven into one frame (first field on even rows) with the
// carrier from each field's own burst lock-in.
WovenFrame WeaveAndBuildCarrier(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                                const ZelConfig& config);

// The active rows and columns of a field; an empty range gives an empty dimension.
FloatPlane ActivePicture(const FloatPlane& plane, const FieldGeometry& geometry);

// The rows of one field (parity 0: even rows) of a woven plane, and back.
template <typename T>
BasicPlane<T> FieldRows(const BasicPlane<T>& woven, int parity) {
    BasicPlane<T> field((woven.height() + 1 - parity) / 2, woven.width(), kNoFill);
    for (int32_t i = 0; i < field.height(); ++i) std::copy_n(woven.row(2 * i + parity), woven.width(), field.row(i));
    return field;
}
template <typename T>
void PutFieldRows(const BasicPlane<T>& field, int parity, BasicPlane<T>& woven) {
    for (int32_t i = 0; i < field.height() && 2 * i + parity < woven.height(); ++i)
        std::copy_n(field.row(i), field.width(), woven.row(2 * i + parity));
}

class ZelEngine {
public:
    ZelEngine() = default;

    void SetFftThreads(int32_t n) {
        for (Fft2d& fft : fft_) fft.SetThreadCount(n);
    }

    // Weave, carrier, holographic split, variational refinement.
    FrameYc DecodeFrame(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                        const ZelConfig& config);
    // The holographic chroma alone, without refinement.
    FrameYc DecodeChromaOnly(const FieldInput& a, const FieldInput& b, const FieldGeometry& geometry,
                             const ZelConfig& config);
    // One field's share of a window decode (sequence.h) with this engine's FFT plans.
    WindowField PrepareWindowField(const FieldObs& observation, const FieldGeometry& geometry,
                                   const ZelConfig& config);
    // The multi-field window decode (sequence.h) with this engine's FFT plans.
    std::vector<DecodedField> DecodeSequenceWindow(const std::vector<FieldObs>& observations,
                                                   const FieldGeometry& geometry, const ZelConfig& config,
                                                   SequenceDiagnostics* diagnostics);

private:
    // Holographic split, refined when asked, of the woven frame or of each field on its own.
    HoloInit Separate(const WovenFrame& w, const FieldGeometry& geometry, const ZelConfig& config, bool refine,
                      std::vector<double>& energies);

    Fft2d fft_[2];  // one per field, so the fields can be separated concurrently
};

}  // namespace zel
