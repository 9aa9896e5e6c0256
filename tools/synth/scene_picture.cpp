/*
 * Paints a random scene analytically, one frame row at a time. The constructor draws the gradient
 * and shapes from one seeded generator, and row() then only reads those values, so rows and
 * instants can be asked for in any order. Geometry is in units of frame rows on both axes: sample
 * positions are multiplied by aspect_ so that a disc stays round on a 4:3 display. Motion is a
 * pure function of field time, with shape centres wrapping round the picture.
 */
#include "synth/scene_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tsr::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Drawn by casting 0..3, so a new shape also needs the 4 in the constructor changed. Box, Grating
// and Bar share one rectangular distance test.
enum class Shape { Disc, Box, Grating, Bar };

struct Element {
    Shape shape = Shape::Disc;
    Rgb colour;
    Rgb second;           // the other colour of a grating
    double x = 0, y = 0;  // centre at field time 0, in rows
    double vx = 0, vy = 0;  // rows per field
    double rx = 1, ry = 1;  // half sizes
    double softness = 1;  // edge width in rows
    double fx = 0, fy = 0;  // grating frequency, cycles per row
    double opacity = 1;
};

class Scene final : public Picture {
public:
    // The order of the draws is part of what a seed means: adding or moving one changes everything
    // drawn after it.
    Scene(uint32_t seed, int width, int height, double lumaLimit)
        : aspect_(4.0 / 3.0 * height / width), widthRows_(width * aspect_), height_(height) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        auto colour = [&] {
            // Half the colours saturated, half near grey, so both chroma extremes are common.
            const double s = unit(rng) < 0.5 ? 1.0 : 0.25;
            const double grey = unit(rng);
            // Each component moves from the grey towards its own draw by s: grey 0.8 and draw 0.2
            // with s = 0.25 give 0.65.
            auto c = [&] { return static_cast<float>(std::clamp(grey + s * (unit(rng) - grey), 0.0, 1.0)); };
            return Rgb{c(), c(), c()};
        };
        top_ = colour();
        bottom_ = colour();
        // Fine detail up to the luma limit (cycles per sample, in rows: divided by the aspect).
        const double maxFrequency = lumaLimit / aspect_;
        const int count = 16 + static_cast<int>(unit(rng) * 24);
        for (int i = 0; i < count; ++i) {
            Element e;
            // The % 4 keeps the cast inside the enum even if a draw rounds up to 1.0.
            e.shape = static_cast<Shape>(static_cast<int>(unit(rng) * 4) % 4);
            e.colour = colour();
            e.second = colour();
            e.x = unit(rng) * widthRows_;
            e.y = unit(rng) * height_;
            const bool still = unit(rng) < 0.3;
            // Still shapes skip both velocity draws; moving ones get up to 3 rows per field across
            // and 1.5 down.
            e.vx = still ? 0.0 : (unit(rng) - 0.5) * 6.0;
            e.vy = still ? 0.0 : (unit(rng) - 0.5) * 3.0;
            e.rx = 3.0 + unit(rng) * 0.15 * height_;
            e.ry = e.shape == Shape::Bar ? 0.5 + unit(rng) * 2.0 : 4.0 + unit(rng) * 0.2 * height_;
            e.softness = 0.3 + unit(rng) * 2.5;
            // The power favours coarse gratings: a draw of 0.25 gives an eighth of the maximum
            // frequency.
            const double f = maxFrequency * std::pow(unit(rng), 1.5);
            const double angle = unit(rng) * kTwoPi;
            e.fx = f * std::cos(angle);
            e.fy = f * std::sin(angle) * 0.5;
            e.opacity = unit(rng) < 0.2 ? 0.5 : 1.0;
            elements_.push_back(e);
        }
    }

    void row(int frameRow, int fieldTime, std::span<Rgb> out) const override {
        const double y = frameRow + 0.5;
        const float down = static_cast<float>(y / height_);
        const Rgb base{top_.r + (bottom_.r - top_.r) * down, top_.g + (bottom_.g - top_.g) * down,
                       top_.b + (bottom_.b - top_.b) * down};
        std::fill(out.begin(), out.end(), base);
        for (const Element& e : elements_) {
            const double cy = wrap(e.y + e.vy * fieldTime, height_);
            const double dy = y - cy;
            // Rejects distant rows before the per-sample loop. Straight-sided shapes have faded
            // out half a softness beyond their edge, well within this margin.
            if (std::abs(dy) > e.ry + 2.0 * e.softness) continue;
            const double cx = wrap(e.x + e.vx * fieldTime, widthRows_);
            for (size_t i = 0; i < out.size(); ++i) {
                const double x = (static_cast<double>(i) + 0.5) * aspect_;
                const double dx = x - cx;
                // Signed distance to the edge in rows, negative inside. The disc scales its
                // normalised radius by the smaller half size.
                const double distance = e.shape == Shape::Disc
                                            ? (std::hypot(dx / e.rx, dy / e.ry) - 1.0) * std::min(e.rx, e.ry)
                                            : std::max(std::abs(dx) - e.rx, std::abs(dy) - e.ry);
                // Coverage is one half on the edge itself; with softness 2, a point 0.5 rows
                // outside gets 0.25.
                const double alpha = std::clamp(0.5 - distance / e.softness, 0.0, 1.0) * e.opacity;
                if (alpha <= 0.0) continue;
                Rgb c = e.colour;
                if (e.shape == Shape::Grating) {
                    // The phase is measured from the shape's centre, so the stripes travel with
                    // it.
                    const float w = static_cast<float>(0.5 + 0.5 * std::sin(kTwoPi * (e.fx * dx + e.fy * dy)));
                    c = {c.r + (e.second.r - c.r) * w, c.g + (e.second.g - c.g) * w, c.b + (e.second.b - c.b) * w};
                }
                const auto a = static_cast<float>(alpha);
                Rgb& px = out[i];
                // Blending over what is already there makes later elements cover earlier ones.
                px = {px.r + (c.r - px.r) * a, px.g + (c.g - px.g) * a, px.b + (c.b - px.b) * a};
            }
        }
    }

private:
    // floor() brings negative positions back into range, which fmod would not: -10 in a size of
    // 576 becomes 566.
    static double wrap(double v, double size) { return v - size * std::floor(v / size); }

    // widthRows_ is initialised from aspect_, so aspect_ must stay declared first.
    double aspect_;
    double widthRows_;
    double height_;
    Rgb top_;
    Rgb bottom_;
    std::vector<Element> elements_;
};

}  // namespace

std::unique_ptr<Picture> makeScene(uint32_t seed, int width, int height, double lumaLimit) {
    return std::make_unique<Scene>(seed, width, height, lumaLimit);
}

}  // namespace tsr::synth
