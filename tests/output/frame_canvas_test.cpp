/*
 * Draws points and rectangles on a 16 × 9 frame through FrameCanvas and reads the planes back. A
 * test sizes and zeroes a ComponentFrame with init, builds the canvas over it, draws, then turns
 * the luma plane into a 0/1 mask to compare with the expected points. The canvas writes straight
 * into that frame, so init has to come first.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "output/frame_canvas.h"
#include "video_fixtures.h"

namespace {

using tsr::metadata::VideoParameters;
using tsr::output::ComponentFrame;
using tsr::output::FrameCanvas;

// The canvas and the expected red below share these coefficients, so the test checks the formula
// rather than fixed numbers.
const tsr::color::ColorConversion kConversion = tsr::color::resolveColorConversion(
    tsr::color::ColorDifferencePrecision::Modern, tsr::color::BroadcastScalingPrecision::Scientific);

// Marks every written sample with 1 so the drawn shape can be read back as a mask.
std::vector<int> drawnMask(const ComponentFrame& frame) {
    std::vector<int> mask;
    // Exact comparison works because the shapes are drawn with luma 1.0 on planes that init has
    // zeroed; another luma would read as undrawn.
    for (size_t i = 0; i < frame.y.size(); ++i) mask.push_back(frame.y[i] == 1.0 ? 1 : 0);
    return mask;
}

// Builds a row-major mask for the 16 × 9 frame, so point (4, 3) lands at 3 · 16 + 4 = 52. Points
// are not range-checked and must lie inside the frame.
std::vector<int> expectedMask(const std::vector<std::pair<int, int>>& points) {
    std::vector<int> mask(16 * 9, 0);
    for (auto [x, y] : points) mask[y * 16 + x] = 1;
    return mask;
}

TEST(FrameCanvas, BoundsAndColours) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    ComponentFrame frame;
    frame.init(params, false);
    const FrameCanvas canvas(frame, params, kConversion);
    // bottom is inclusive and right exclusive: rows 1 to 7 and samples 2 to 11 form the 10 × 7
    // active window.
    EXPECT_EQ(canvas.top(), 1);
    EXPECT_EQ(canvas.bottom(), 7);
    EXPECT_EQ(canvas.left(), 2);
    EXPECT_EQ(canvas.right(), 12);

    const FrameCanvas::Colour white = canvas.rgb(65535, 65535, 65535);
    EXPECT_NEAR(white.y, params.white16bIre, 1e-9);
    EXPECT_NEAR(white.u, 0.0, 1e-9);
    EXPECT_NEAR(white.v, 0.0, 1e-9);
    EXPECT_EQ(canvas.grey(0).y, params.black16bIre);
    EXPECT_EQ(canvas.grey(65535).y, params.white16bIre);
    EXPECT_EQ(canvas.grey(0).u, 0.0);

    // Pure red: U = −kR·uScale·D, V = (1 − kR)·vScale·D.
    const double range = params.white16bIre - params.black16bIre;
    const FrameCanvas::Colour red = canvas.rgb(65535, 0, 0);
    EXPECT_NEAR(red.y, params.black16bIre + kConversion.kR * range, 1e-9);
    EXPECT_NEAR(red.u, -kConversion.kR * range * kConversion.uScale, 1e-9);
    EXPECT_NEAR(red.v, (1.0 - kConversion.kR) * range * kConversion.vScale, 1e-9);
}

struct ShapeCase {
    const char* name;
    bool outline;
    int x, y, w, h;
    std::vector<std::pair<int, int>> points;
};

TEST(FrameCanvas, ShapesAreClippedToTheFrame) {
    // The points list just the visible part. The 4 × 3 outline at (−2, −1) has its right edge at
    // −2 + 4 − 1 = 1 and its bottom edge at −1 + 3 − 1 = 1, so (0, 0) is interior and stays empty.
    ShapeCase cases[] = {
        {"1x1 outline", true, 4, 3, 1, 1, {{4, 3}}},
        {"2x2 outline", true, 0, 0, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"3x3 outline", true, 5, 5, 3, 3, {{5, 5}, {6, 5}, {7, 5}, {5, 6}, {7, 6}, {5, 7}, {6, 7}, {7, 7}}},
        {"outline from negative corner", true, -2, -1, 4, 3, {{1, 0}, {1, 1}, {0, 1}}},
        {"outline past the far corner", true, 14, 7, 5, 5, {{14, 7}, {14, 8}, {15, 7}}},
        {"fill from negative corner", false, -3, -3, 5, 5, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"fill 3x2", false, 10, 6, 3, 2, {{10, 6}, {11, 6}, {12, 6}, {10, 7}, {11, 7}, {12, 7}}},
        {"fill outside", false, 20, 2, 4, 4, {}},
        {"fill zero width", false, 3, 3, 0, 4, {}},
        {"outline negative height", true, 3, 3, 2, -1, {}},
        {"huge outline", true, -2147483647, -2147483647, 2147483647, 2147483647, {}},
        {"outline wider than the 32-bit range", true, 5, 2, 2147483647, 2, {}},
    };
    // x + w exceeds a 32-bit int here. Both rows of the shape are edges, so samples 5 to 15 of
    // rows 2 and 3 are expected.
    auto& wide = cases[std::size(cases) - 1].points;
    for (int x = 5; x < 16; ++x) wide.insert(wide.end(), {{x, 2}, {x, 3}});
    const VideoParameters params = tsr::test::smallVideoParameters();
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentFrame frame;
        frame.init(params, false);
        FrameCanvas canvas(frame, params, kConversion);
        const FrameCanvas::Colour colour{1.0, 2.0, 3.0};
        if (c.outline) {
            canvas.drawRectangle(c.x, c.y, c.w, c.h, colour);
        } else {
            canvas.fillRectangle(c.x, c.y, c.w, c.h, colour);
        }
        EXPECT_EQ(drawnMask(frame), expectedMask(c.points));
        for (auto [x, y] : c.points) {
            EXPECT_EQ(frame.u[y * 16 + x], 2.0);
            EXPECT_EQ(frame.v[y * 16 + x], 3.0);
        }
    }
}

TEST(FrameCanvas, PointsOutsideAreSkippedAndLumaOnlyFramesWork) {
    const VideoParameters params = tsr::test::smallVideoParameters();
    ComponentFrame frame;
    frame.init(params, true);
    FrameCanvas canvas(frame, params, kConversion);
    const FrameCanvas::Colour colour{1.0, 2.0, 3.0};
    canvas.drawPoint(-1, 0, colour);
    // Without a check on x, index 0 · 16 + 16 would hit the first sample of row 1.
    canvas.drawPoint(16, 0, colour);
    canvas.drawPoint(0, 9, colour);
    canvas.drawPoint(15, 8, colour);
    canvas.fillRectangle(0, 0, 2, 1, colour);
    EXPECT_EQ(drawnMask(frame), expectedMask({{15, 8}, {0, 0}, {1, 0}}));
    EXPECT_TRUE(frame.u.empty());
}

}  // namespace
