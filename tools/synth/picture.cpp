#include "synth/picture.h"

#include "synth/scene_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace tsr::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// 75% colour bars: white, yellow, cyan, green, magenta, red, blue, black.
class Bars final : public Picture {
public:
    explicit Bars(int width) : width_(width) {}
    void row(int, int, std::span<Rgb> out) const override {
        static constexpr std::array<Rgb, 8> kBars{{{0.75f, 0.75f, 0.75f},
                                                   {0.75f, 0.75f, 0.0f},
                                                   {0.0f, 0.75f, 0.75f},
                                                   {0.0f, 0.75f, 0.0f},
                                                   {0.75f, 0.0f, 0.75f},
                                                   {0.75f, 0.0f, 0.0f},
                                                   {0.0f, 0.0f, 0.75f},
                                                   {0.0f, 0.0f, 0.0f}}};
        for (size_t x = 0; x < out.size(); ++x) out[x] = kBars[x * kBars.size() / width_];
    }

private:
    size_t width_;
};

// Black at the left edge of the window to white at the right.
class Ramp final : public Picture {
public:
    explicit Ramp(int width) : width_(width) {}
    void row(int, int, std::span<Rgb> out) const override {
        for (size_t x = 0; x < out.size(); ++x) {
            const float v = (static_cast<float>(x) + 0.5f) / static_cast<float>(width_);
            out[x] = {v, v, v};
        }
    }

private:
    int width_;
};

class Flat final : public Picture {
public:
    explicit Flat(Rgb colour) : colour_(colour) {}
    void row(int, int, std::span<Rgb> out) const override { std::fill(out.begin(), out.end(), colour_); }

private:
    Rgb colour_;
};

// A grey circular zone plate: the local frequency grows linearly from the centre, reaching the
// luma limit at the left and right edges and half a cycle per frame row at the top and bottom.
class ZonePlate final : public Picture {
public:
    ZonePlate(int width, int height, double lumaLimit)
        : cx_(width / 2.0), cy_(height / 2.0), kx_(lumaLimit / cx_), ky_(0.5 / cy_) {}
    void row(int frameRow, int, std::span<Rgb> out) const override {
        const double dy = frameRow + 0.5 - cy_;
        const double rowPhase = 0.5 * ky_ * dy * dy;
        for (size_t x = 0; x < out.size(); ++x) {
            const double dx = static_cast<double>(x) + 0.5 - cx_;
            const auto v = static_cast<float>(0.5 + 0.4 * std::cos(kTwoPi * (0.5 * kx_ * dx * dx + rowPhase)));
            out[x] = {v, v, v};
        }
    }

private:
    double cx_, cy_, kx_, ky_;
};

// 0 -> 1 -> 0 over one period.
double triangle(double t) {
    const double f = t - std::floor(t);
    return f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
}

// Coverage of a sample by a shape from its signed distance (negative inside), in pixels.
float coverage(double distance) { return static_cast<float>(std::clamp(0.5 - distance, 0.0, 1.0)); }

void blend(Rgb& under, Rgb over, float alpha) {
    under.r += (over.r - under.r) * alpha;
    under.g += (over.g - under.g) * alpha;
    under.b += (over.b - under.b) * alpha;
}

// Three coloured shapes moving at different speeds and directions over a scrolling, gently
// coloured texture. Geometry is in frame rows; samples are narrower than rows by `aspect`.
class Moving final : public Picture {
public:
    Moving(int width, int height) : width_(width), height_(height), aspect_(4.0 / 3.0 * height / width) {}

    void row(int frameRow, int fieldTime, std::span<Rgb> out) const override {
        texture(frameRow, fieldTime, out);
        const double t = fieldTime;
        const double y = frameRow + 0.5;
        // A red disc swinging left and right.
        const double discX = width_ * aspect_ * (0.15 + 0.6 * triangle(t / 160.0));
        const double discY = 0.3 * height_;
        const double radius = 0.12 * height_;
        // A green square travelling diagonally.
        const double half = 0.09 * height_;
        const double squareX = width_ * aspect_ * (0.1 + 0.7 * triangle(t / 120.0));
        const double squareY = height_ * (0.2 + 0.6 * triangle(t / 90.0));
        // A blue triangle bobbing up and down.
        const double triX = width_ * aspect_ * 0.72;
        const double triY = height_ * (0.55 + 0.2 * std::sin(kTwoPi * t / 100.0));
        const double size = 0.14 * height_;
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = (static_cast<double>(i) + 0.5) * aspect_;
            blend(out[i], {0.8f, 0.15f, 0.1f}, coverage(std::hypot(x - discX, y - discY) - radius));
            const double square = std::max(std::abs(x - squareX), std::abs(y - squareY)) - half;
            blend(out[i], {0.1f, 0.7f, 0.2f}, coverage(square));
            // Equilateral, apex up: the largest distance to its three edges.
            const double dx = std::abs(x - triX), dy = y - triY;
            const double tri = std::max(dy - size * 0.5, (dx * 0.866 - dy * 0.5) - size * 0.5);
            blend(out[i], {0.2f, 0.3f, 0.85f}, coverage(tri));
        }
    }

private:
    // Two sine gratings and a tint, scrolling one sample per field to the left.
    void texture(int frameRow, int fieldTime, std::span<Rgb> out) const {
        const double y = frameRow;
        const double x0 = fieldTime;
        std::complex<double> a = std::polar(1.0, kTwoPi * (x0 / 97.0 + y / 61.0));
        std::complex<double> b = std::polar(1.0, kTwoPi * (x0 / 23.0 - y / 37.0));
        std::complex<double> c = std::polar(1.0, kTwoPi * x0 / 180.0);
        const std::complex<double> da = std::polar(1.0, kTwoPi / 97.0);
        const std::complex<double> db = std::polar(1.0, kTwoPi / 23.0);
        const std::complex<double> dc = std::polar(1.0, kTwoPi / 180.0);
        const double rowTint = 0.05 * std::sin(kTwoPi * y / 120.0);
        for (Rgb& px : out) {
            const double v = 0.42 + 0.08 * a.imag() + 0.05 * b.imag();
            const double tint = 0.06 * c.imag();
            px = {static_cast<float>(v + tint), static_cast<float>(v), static_cast<float>(v - tint + rowTint)};
            a *= da;
            b *= db;
            c *= dc;
        }
    }

    int width_;
    int height_;
    double aspect_;
};

}  // namespace

std::unique_ptr<Picture> makePicture(Pattern pattern, Rgb flatColour, uint32_t seed, int width, int height,
                                     double lumaLimit) {
    switch (pattern) {
        case Pattern::Bars: return std::make_unique<Bars>(width);
        case Pattern::Ramp: return std::make_unique<Ramp>(width);
        case Pattern::ZonePlate: return std::make_unique<ZonePlate>(width, height, lumaLimit);
        case Pattern::Flat: return std::make_unique<Flat>(flatColour);
        case Pattern::Scene: return makeScene(seed, width, height, lumaLimit);
        case Pattern::Moving: break;
    }
    return std::make_unique<Moving>(width, height);
}

}  // namespace tsr::synth
