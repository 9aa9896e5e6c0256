/*
 * Decodes one field line to Y, U and V by multiplying the samples with a sine and cosine at the
 * subcarrier frequency and averaging the products over a window of neighbouring samples and lines.
 * The kernels are built first, then the products for the line and its neighbours up to three field
 * lines away, and last the weighted sums for each output sample. Luma is the input sample minus
 * the subcarrier rebuilt from a separate, narrower set of lines.
 */
#pragma once
// The PAL line filter written plainly from its definition, one output sample at a time with the
// chroma and luma kernels as two tables, to check the decoder's folded arithmetic against.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "decoders/palcolour.h"

namespace tsr::test {

// Holds active samples only: index 0 is the sample at activeVideoStart, not the start of the line.
struct ReferenceRow {
    std::vector<double> y, u, v;
};

// One decoded row of field line `line` (active field lines first .. last) of a field's samples.
inline ReferenceRow referenceLineFilter(const metadata::VideoParameters& p, bool simplePAL, const uint16_t* field,
                                        int32_t line, int32_t first, int32_t last,
                                        const decoders::palcolour::PalColour::LineInfo& burst) {
    const int32_t width = std::min(p.fieldWidth, decoders::palcolour::MAX_LINE_WIDTH);
    std::vector<double> sine(width), cosine(width);
    for (int32_t j = 0; j < width; ++j) {
        const double a = 2.0 * std::numbers::pi * j * p.fSC / p.sampleRate;
        // Fields of 263 lines swap the two references, which shifts the phase origin by a quarter
        // cycle; all later sums depend on this choice.
        sine[j] = p.fieldHeight == 263 ? std::cos(a) : std::sin(a);
        cosine[j] = p.fieldHeight == 263 ? std::sin(a) : std::cos(a);
    }
    // The kernel's radius in samples. A sample rate of 17734475 Hz gives about 7.497, so h is 7
    // and each output draws on 15 samples per line.
    const double ca = 0.5 * p.sampleRate / 1182795.6989247312;
    const int32_t whole = static_cast<int32_t>(ca);
    const int32_t h = whole < 2 ? 1 : whole;
    // Raised cosine falling from 2 at the centre to 0 at distance ca. The clamp holds it at 0
    // farther out, where the cosine would rise again.
    const auto w = [ca](double x) { return 1.0 + std::cos(std::numbers::pi * std::min(x, ca) / ca); };
    std::vector<std::array<double, 4>> chromaKernel(h + 1);
    std::vector<std::array<double, 2>> lumaKernel(h + 1);
    double chromaSum = 0.0, lumaSum = 0.0;
    for (int32_t f = 0; f <= h; ++f) {
        // At b = 0 the left and right samples are the same one and get added twice, so its weight
        // is halved.
        const double half = f == 0 ? 0.5 : 1.0;
        const double d = f;
        // Slots are the same line, then ±2, ±1 and ±3. A field line counts as 2 units of distance,
        // hence the squares 16, 4 and 36.
        chromaKernel[f] = {w(d), w(std::sqrt(d * d + 16)), w(std::sqrt(d * d + 4)), w(std::sqrt(d * d + 36))};
        // Chroma then uses the current line alone; the luma kernel keeps its ±2 lines.
        if (simplePAL) chromaKernel[f][1] = chromaKernel[f][2] = chromaKernel[f][3] = 0.0;
        for (double& k : chromaKernel[f]) k *= half;
        lumaKernel[f] = {half * w(d), half * 0.2 * w(std::sqrt(d * d + 16))};
        const auto& k = chromaKernel[f];
        // Slots 1 to 3 each stand for two lines, above and below, so they count twice towards the
        // normalising sum.
        chromaSum += k[0] + 2 * k[2] + 2 * k[1] + 2 * k[3];
        lumaSum += lumaKernel[f][0] + 2 * lumaKernel[f][1];
    }

    // Lines outside the active range read as 0 and the sums are not rescaled for them, so the
    // filter weakens at the top and bottom of the field.
    const auto sample = [&](int32_t offset, int32_t i) -> double {
        const int32_t number = line + offset;
        return number < first || number > last ? 0.0 : field[static_cast<size_t>(number) * p.fieldWidth + i];
    };
    const int32_t low = std::max(p.activeVideoStart - h, 0);
    const int32_t high = std::min(p.activeVideoEnd + h, width - 1);
    // Products indexed by sample: same line, ±2, ±1, ±3, each with sine and cosine.
    std::array<std::vector<double>, 4> ps, pc;
    for (int32_t k = 0; k < 4; ++k) ps[k].assign(width, 0.0), pc[k].assign(width, 0.0);
    for (int32_t i = low; i <= high; ++i) {
        // The subcarrier is inverted two field lines away, so those lines are negated to add in
        // phase. One and three lines away it is a quarter cycle off, which is why slots 2 and 3
        // later cross between sine and cosine.
        const double x[4] = {sample(0, i), -sample(-2, i) - sample(2, i), sample(-1, i) - sample(1, i),
                             -sample(-3, i) + sample(3, i)};
        for (int32_t k = 0; k < 4; ++k) ps[k][i] = x[k] * sine[i], pc[k][i] = x[k] * cosine[i];
    }

    ReferenceRow row;
    const int32_t end = std::min(p.activeVideoEnd, width);
    for (int32_t i = p.activeVideoStart; i < end; ++i) {
        double ys = 0, yc = 0, us = 0, uc = 0, vs = 0, vc = 0;
        for (int32_t b = 0; b <= h; ++b) {
            // The clamps take effect only where low or high was cut short by the row's ends; the
            // outermost product is then repeated.
            const int32_t r = std::min(i + b, high);
            const int32_t l = std::max(i - b, low);
            const auto S = [&](int32_t k) { return ps[k][r] + ps[k][l]; };
            const auto C = [&](int32_t k) { return pc[k][r] + pc[k][l]; };
            const auto& k = chromaKernel[b];
            const auto& j = lumaKernel[b];
            ys += (j[0] * S(0) + j[1] * S(1)) / (2 * lumaSum);
            yc += (j[0] * C(0) + j[1] * C(1)) / (2 * lumaSum);
            // V changes sign on alternate lines and U does not, so the odd-line terms k[2] and
            // k[3] enter the U and V sums with opposite signs.
            us += (k[0] * S(0) + k[1] * S(1) + k[2] * C(2) + k[3] * C(3)) / (2 * chromaSum);
            uc += (k[0] * C(0) + k[1] * C(1) - k[2] * S(2) - k[3] * S(3)) / (2 * chromaSum);
            vs += (k[0] * S(0) + k[1] * S(1) - k[2] * C(2) - k[3] * C(3)) / (2 * chromaSum);
            vc += (k[0] * C(0) + k[1] * C(1) + k[2] * S(2) + k[3] * S(3)) / (2 * chromaSum);
        }
        // Multiplying a sinusoid by its reference and averaging leaves half its amplitude; the
        // factor 2 restores it here and in U and V.
        row.y.push_back(sample(0, i) - 2 * (ys * sine[i] + yc * cosine[i]));
        row.u.push_back(-2 * (us * burst.bs + uc * burst.bc));
        row.v.push_back(-2 * burst.vs * (vc * burst.bs - vs * burst.bc));
    }
    return row;
}

}  // namespace tsr::test
