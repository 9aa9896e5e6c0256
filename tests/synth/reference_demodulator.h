#pragma once
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "signal_probe.h"

// The colour-difference equations of the library's line decoders, reduced to a flat picture (their
// low-pass filters then pass the mean of the products): what a decoder makes of a generated field.
namespace tsr::test::synth {

struct Yuv {
    double y, u, v;  // y from 0 (black) to 1 (white); u and v scaled alike
};

// PAL and PAL-M: burst measured against a fixed carrier on the line and its neighbours (V-switch
// from how the line's burst differs from its neighbours'), products of lines L-3..L+3 weighted as
// the decoder's kernels weigh them.
inline Yuv demodulatePal(const Capture& capture, int field, int line, int first, int last) {
    const auto& params = capture.metadata.getVideoParameters();
    const bool palM = params.fieldHeight == 263;
    const double fs = params.sampleRate, fsc = params.fSC;
    const auto in = [&](int d) { return row(capture, capture.samples, field, line + d); };
    const auto refSin = [&](int j) {
        const double a = 2.0 * kPi * j * fsc / fs;
        return palM ? std::cos(a) : std::sin(a);
    };
    const auto refCos = [&](int j) {
        const double a = 2.0 * kPi * j * fsc / fs;
        return palM ? std::sin(a) : std::cos(a);
    };
    double S = 0, C = 0, So = 0, Co = 0;
    for (int i = params.colourBurstStart; i < params.colourBurstEnd; ++i) {
        const double g = (in(0)[i] - (in(-2)[i] + in(2)[i]) / 2.0) / 2.0;
        const double h = (static_cast<double>(in(1)[i]) - in(-1)[i]) / 2.0;
        S += g * refSin(i), C += g * refCos(i), So += h * refSin(i), Co += h * refCos(i);
    }
    const double vs = (S - So) * (S - So) + (C - Co) * (C - Co) < 2.0 * (S * S + C * C) ? 1.0 : -1.0;
    double bs = (S - Co) / 2.0, bc = (C + So) / 2.0;
    const double norm = std::hypot(bs, bc);
    bs /= norm, bc /= norm;

    // Weights of same-line, +-2, +-1 and +-3 products after the kernels' normalisation.
    const double ca = 0.5 * fs / 1182795.6989247312;
    const auto w = [&](double x) { return 1.0 + std::cos(kPi * std::min(x, ca) / ca); };
    double k[4] = {0, 0, 0, 0};
    for (int f = 0; f <= static_cast<int>(ca); ++f) {
        const double scale = f == 0 ? 0.5 : 1.0;
        k[0] += scale * w(f), k[1] += scale * w(std::hypot(f, 4.0));
        k[2] += scale * w(std::hypot(f, 2.0)), k[3] += scale * w(std::hypot(f, 6.0));
    }
    const double sum = k[0] + 2 * k[1] + 2 * k[2] + 2 * k[3];
    for (double& x : k) x /= sum;

    double ps[4] = {0, 0, 0, 0}, pc[4] = {0, 0, 0, 0}, yMean = 0;
    for (int i = first; i < last; ++i) {
        const double x[4] = {static_cast<double>(in(0)[i]), -static_cast<double>(in(-2)[i]) - in(2)[i],
                             static_cast<double>(in(-1)[i]) - in(1)[i],
                             static_cast<double>(in(3)[i]) - in(-3)[i]};
        for (int n = 0; n < 4; ++n) ps[n] += x[n] * refSin(i), pc[n] += x[n] * refCos(i);
        yMean += in(0)[i];
    }
    const double count = last - first;
    for (int n = 0; n < 4; ++n) ps[n] /= count, pc[n] /= count;
    const double us = k[0] * ps[0] + k[1] * ps[1] + k[2] * pc[2] + k[3] * pc[3];
    const double uc = k[0] * pc[0] + k[1] * pc[1] - k[2] * ps[2] - k[3] * ps[3];
    const double vsum = k[0] * ps[0] + k[1] * ps[1] - k[2] * pc[2] - k[3] * pc[3];
    const double vc = k[0] * pc[0] + k[1] * pc[1] + k[2] * ps[2] + k[3] * ps[3];
    const double range = params.white16bIre - params.black16bIre;
    return {(yMean / count - params.black16bIre) / range, -2.0 * (us * bs + uc * bc) / range,
            -2.0 * vs * (vc * bs - vsum * bc) / range};
}

// NTSC: the 1-D comb's chroma, demodulated by sample phase with the sign the field's phase ID
// gives the line, then rotated from I and Q to U and V.
inline Yuv demodulateNtsc(const Capture& capture, int field, int line, int first, int last) {
    const auto& params = capture.metadata.getVideoParameters();
    const int id = capture.metadata.getField(field + 1).fieldPhaseID;
    const bool positive = (id == 1 || id == 4) != (line % 2 == 1);
    const double s = positive ? -1.0 : 1.0;
    const auto x = row(capture, capture.samples, field, line);
    double i = 0, q = 0, yMean = 0;
    for (int h = first; h < last; ++h) {
        const double c = (x[h] - (static_cast<double>(x[h - 2]) + x[h + 2]) / 2.0) / 2.0;
        const double sign[4] = {s, -s, -s, s};
        (h % 2 == 0 ? q : i) += sign[h % 4] * c;
        yMean += x[h];
    }
    const double count = (last - first) / 2.0;
    i /= count, q /= count;
    const double th = 33.0 * kPi / 180.0, range = params.white16bIre - params.black16bIre;
    return {(yMean / (last - first) - params.black16bIre) / range, (q * std::cos(th) - i * std::sin(th)) / range,
            (i * std::cos(th) + q * std::sin(th)) / range};
}

}  // namespace tsr::test::synth
