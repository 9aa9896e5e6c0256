#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

// Hue of the seven 75 % bars across the top of a colour-bar picture (grey, yellow, cyan, green,
// magenta, red, blue), against the hue BT.601 gives each bar.
namespace tsr::test {

struct ColourPlanes {
    const float* y;
    const float* cb;  // centred on 0
    const float* cr;
    ptrdiff_t stride;  // in floats
    int width;
    int height;
};

// Degrees by which each coloured bar's mean hue differs from its standard hue, yellow to blue,
// measured over the middle of each bar in rows [top, bottom).
inline std::vector<double> barHueErrors(const ColourPlanes& p, int top, int bottom) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kBars[7][3] = {{.75, .75, .75}, {.75, .75, 0}, {0, .75, .75}, {0, .75, 0},
                                    {.75, 0, .75},   {.75, 0, 0},   {0, 0, .75}};
    std::vector<double> errors;
    for (int bar = 1; bar < 7; ++bar) {
        const double* rgb = kBars[bar];
        const double luma = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        const double expected = std::atan2((rgb[0] - luma) / 1.402, (rgb[2] - luma) / 1.772);
        const int left = static_cast<int>((bar + 0.3) * p.width / 7);
        const int right = static_cast<int>((bar + 0.7) * p.width / 7);
        double cb = 0.0, cr = 0.0;
        for (int row = top; row < bottom; ++row)
            for (int x = left; x < right; ++x) {
                cb += p.cb[row * p.stride + x];
                cr += p.cr[row * p.stride + x];
            }
        double error = (std::atan2(cr, cb) - expected) * 180.0 / kPi;
        error = std::remainder(error, 360.0);
        errors.push_back(error);
    }
    return errors;
}

}  // namespace tsr::test
