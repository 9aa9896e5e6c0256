/*
 * Applies a FramePlan to a frame one row at a time. Integer samples are loaded into float rows,
 * converted in place and stored rounded; float samples are converted straight into the output
 * frame's rows. The size of plane 0 is used for all three planes, so the frames must have three
 * planes of equal size. The steps in convertRows must keep their order, since luminance is formed
 * in linear light and colour differences after the output curve.
 */
#include "modernize_rows.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace modernize {
namespace {

// Float frames are converted in the output frame's own rows; integer ones go through a float buffer.
void loadIntegers(const uint8_t* src, const VSVideoFormat& f, float* row, int width) {
    if (f.bytesPerSample == 1) {
        for (int x = 0; x < width; ++x) row[x] = src[x];
    } else {
        const auto* samples = reinterpret_cast<const uint16_t*>(src);
        for (int x = 0; x < width; ++x) row[x] = samples[x];
    }
}

// Rounded half away from zero and clamped to the format's range.
template <typename Sample>
void storeIntegers(const float* row, Sample* dst, float max, int width) {
    // The constant is the largest float below 0.5. With 0.5 itself, a value of 0.49999997 would
    // sum to 1.0 and round up. Clamping first keeps the sum within the sample type: 255 becomes
    // 255.49999997 and truncates to 255.
    for (int x = 0; x < width; ++x)
        dst[x] = static_cast<Sample>(static_cast<int32_t>(std::clamp(row[x], 0.0f, max) + 0.49999997f));
}

void storeIntegers(const float* row, const VSVideoFormat& f, uint8_t* dst, int width) {
    const float max = static_cast<float>((1 << f.bitsPerSample) - 1);
    if (f.bytesPerSample == 1)
        storeIntegers(row, dst, max, width);
    else
        storeIntegers(row, reinterpret_cast<uint16_t*>(dst), max, width);
}

// Display light scaled to the HLG reference display, back to scene light on its luminance (the
// inverse of the BT.2100 OOTF, gamma 1.2): E = F · Y^((1 − γ)/γ).
void hlgSceneLight(const FramePlan& plan, const colourkernels::Kernels& k, const float weights[3],
                   float* const rows[3], float* luminance, int width) {
    for (int i = 0; i < 3; ++i) {
        float* row = rows[i];
        // Negative light from out-of-gamut colours is cut to zero, which keeps negative values out
        // of the power function below.
        for (int x = 0; x < width; ++x) row[x] = std::max(0.0f, row[x] * plan.hlgScale);
    }
    for (int x = 0; x < width; ++x)
        luminance[x] = weights[0] * rows[0][x] + weights[1] * rows[1][x] + weights[2] * rows[2][x];
    // With gamma 1.2 the exponent is −1/6, so a luminance of 0.5 gives a factor of about 1.12. One
    // factor for the three rows keeps their ratios, and with them the hue.
    const float exponent = static_cast<float>((1.0 - transfer::kHlgSystemGamma) / transfer::kHlgSystemGamma);
    k.transferRow({transfer::Kind::Power, exponent}, luminance, width);
    for (int i = 0; i < 3; ++i) {
        float* row = rows[i];
        for (int x = 0; x < width; ++x) row[x] *= luminance[x];
    }
}

// R', Yc', B' to Y', Cb, Cr with the constant-luminance divisors.
void constantLuminanceDifferences(const FramePlan& plan, float* r, float* y, float* b, int width) {
    for (int x = 0; x < width; ++x) {
        // Both differences are taken before any row is written, because the results replace the
        // inputs: the red row receives Y', the green row Cb and the blue row Cr. A difference
        // equal to plan.pb comes out as 0.5, one equal to −plan.nb as −0.5.
        const float db = b[x] - y[x], dr = r[x] - y[x];
        const float cb = db / (2.0f * (db < 0.0f ? plan.nb : plan.pb));
        const float cr = dr / (2.0f * (dr < 0.0f ? plan.nr : plan.pr));
        r[x] = y[x];
        y[x] = cb;
        b[x] = cr;
    }
}

void convertRows(const FramePlan& plan, const colourkernels::Kernels& k, const float* const src[3],
                 float* const rows[3], float* scratch, int width) {
    // For integer frames src and rows are the same pointers, so the kernel must read a pixel's
    // three samples before writing any of them.
    k.affineRows(plan.decode, src, rows, width);
    for (int i = 0; i < 3; ++i) k.transferRow(plan.inTransfer, rows[i], width);
    k.affineRows(plan.linear, rows, rows, width);
    if (plan.constantLuminance) {
        // Luminance replaces green, while red and blue stay for the colour differences formed
        // later.
        for (int x = 0; x < width; ++x)
            rows[1][x] = plan.weights[0] * rows[0][x] + plan.weights[1] * rows[1][x] + plan.weights[2] * rows[2][x];
    }
    if (plan.hlg) {
        static constexpr float kGreenIsLuminance[3] = {0.0f, 1.0f, 0.0f};
        // With constant luminance the middle row already holds the luminance, so the weights just
        // pick it out instead of weighting it again.
        hlgSceneLight(plan, k, plan.constantLuminance ? kGreenIsLuminance : plan.weights, rows, scratch, width);
    }
    for (int i = 0; i < 3; ++i) k.transferRow(plan.outTransfer, rows[i], width);
    if (plan.constantLuminance) constantLuminanceDifferences(plan, rows[0], rows[1], rows[2], width);
    k.affineRows(plan.encode, rows, rows, width);
}

template <typename Pointer, typename Frame>
Pointer rowOf(Frame* frame, int plane, int y, const VSAPI* api) {
    // The stride counts bytes, so the row offset is added before the cast to the sample type.
    if constexpr (std::is_const_v<Frame>)
        return reinterpret_cast<Pointer>(api->getReadPtr(frame, plane) + y * api->getStride(frame, plane));
    else
        return reinterpret_cast<Pointer>(api->getWritePtr(frame, plane) + y * api->getStride(frame, plane));
}

}  // namespace

void convertFrame(const FramePlan& plan, const colourkernels::Kernels& kernels, const VSFrame* src, VSFrame* dst,
                  const VSAPI* api) {
    const VSVideoFormat& in = *api->getVideoFrameFormat(src);
    const VSVideoFormat& out = *api->getVideoFrameFormat(dst);
    const int width = api->getFrameWidth(src, 0);
    const int height = api->getFrameHeight(src, 0);
    const bool isFloat = in.sampleType == stFloat;  // the output has the input's sample type
    // Float frames need just the scratch row for HLG luminance. Integer frames need three plane
    // rows after it: a width of 1920 takes 7680 floats. The buffer is reused for every line.
    std::vector<float> buffer((isFloat ? 1 : 4) * static_cast<size_t>(width));
    float* const scratch = buffer.data();
    float* const buffered[3] = {isFloat ? nullptr : scratch + width, isFloat ? nullptr : scratch + 2 * width,
                                isFloat ? nullptr : scratch + 3 * width};
    for (int y = 0; y < height; ++y) {
        if (isFloat) {
            const float* const srcRows[3] = {rowOf<const float*>(src, 0, y, api), rowOf<const float*>(src, 1, y, api),
                                             rowOf<const float*>(src, 2, y, api)};
            float* const dstRows[3] = {rowOf<float*>(dst, 0, y, api), rowOf<float*>(dst, 1, y, api),
                                       rowOf<float*>(dst, 2, y, api)};
            convertRows(plan, kernels, srcRows, dstRows, scratch, width);
            continue;
        }
        for (int p = 0; p < 3; ++p) loadIntegers(rowOf<const uint8_t*>(src, p, y, api), in, buffered[p], width);
        convertRows(plan, kernels, buffered, buffered, scratch, width);
        for (int p = 0; p < 3; ++p) storeIntegers(buffered[p], out, rowOf<uint8_t*>(dst, p, y, api), width);
    }
}

}  // namespace modernize
