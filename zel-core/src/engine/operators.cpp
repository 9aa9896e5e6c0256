/*
 * Computes differences between neighbouring samples in four directions, optionally weighted,
 * together with their transposes. Two loops do the work, forwardDifference and
 * transposedDifference; the named functions only pick a step (dy, dx) and a weight. A forward
 * function and its transpose must use the same step and the same edge rule, or they stop being
 * adjoint. The templates are defined here and instantiated at the end for float and Complex
 * planes.
 */
#include "engine/operators.h"

#include <algorithm>

namespace zel {
namespace {

// A unit weight, so the plain and weighted differences share one loop.
struct NoWeight {
    float operator()(size_t) const { return 1.0f; }
};
// Borrows the weight plane's samples, so the plane must outlive the call. The index is row-major
// and carries no shape, which is why the weighted functions check the shape first.
struct PlaneWeight {
    const float* w;
    float operator()(size_t i) const { return w[i]; }
};

// out(y, x) = weight * (in(y + dy, x + dx) - in(y, x)) where the neighbour exists, else 0.
template <typename T, typename Weight>
void forwardDifference(const BasicPlane<T>& in, BasicPlane<T>& out, int dy, int dx, Weight weight) {
    // Rows of both planes are walked with one width, so a differing shape would run past a row.
    ZEL_CHECK(sameShape(in, out));
    const int32_t h = in.height();
    const int32_t w = in.width();
    const int32_t lastRow = h - dy;  // rows [0, lastRow) have the neighbour below when dy = 1
    // Columns [x0, x1) have their neighbour: dx = -1 leaves out column 0, and dx = 1 on a width of
    // 5 leaves out column 4.
    const int32_t x0 = dx < 0 ? 1 : 0;
    const int32_t x1 = dx > 0 ? w - 1 : w;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < lastRow; ++y) {
        const T* here = in.row(y);
        const T* there = in.row(y + dy);
        T* o = out.row(y);
        // Restarts the weight index from y, so rows can run in parallel without a shared counter.
        const size_t base = static_cast<size_t>(y) * w;
        // These bounds matter for a plane of width 0, where x0 can be 1 and x1 can be -1; both
        // ends then become 0 and no column is touched.
        const int32_t begin = std::min(x0, w);
        const int32_t end = std::max(x1, begin);
        // The three loops together write each column once. Dx and Dy rely on this, as they pass
        // planes whose elements were never initialised.
        for (int32_t x = 0; x < begin; ++x) o[x] = T{};
        for (int32_t x = begin; x < end; ++x) o[x] = weight(base + x) * (there[x + dx] - here[x]);
        for (int32_t x = end; x < w; ++x) o[x] = T{};
    }
    // Rows without a neighbour below still have to be written as 0. The bound of 0 covers an empty
    // plane, where lastRow is -1 for dy = 1.
    for (int32_t y = std::max(lastRow, 0); y < h; ++y) {
        T* o = out.row(y);
        for (int32_t x = 0; x < w; ++x) o[x] = T{};
    }
}

// The adjoint of forwardDifference(dy, dx):
// out(y, x) = [(y - dy, x - dx) has its neighbour] g(y - dy, x - dx) - [(y, x) has it] g(y, x).
template <typename T>
void transposedDifference(const BasicPlane<T>& g, BasicPlane<T>& out, int dy, int dx) {
    ZEL_CHECK(sameShape(g, out));
    const int32_t h = g.height();
    const int32_t w = g.width();
    // A position (y, x) has its neighbour when y + dy < h and 0 <= x + dx < w.
    const int32_t x0 = dx < 0 ? 1 : 0;
    // The same column range as in forwardDifference; the two must change together.
    const int32_t x1 = dx > 0 ? w - 1 : w;
#pragma omp parallel for schedule(static)
    for (int32_t y = 0; y < h; ++y) {
        // Three plain passes over the row, each over the columns where its term exists.
        T* o = out.row(y);
        // Clearing first lets the next two passes skip columns freely. It also means `out` must
        // not be `g`, whose row would be lost before it is read.
        std::fill(o, o + w, T{});
        if (y - dy >= 0) {
            const T* source = g.row(y - dy);
            // For dx = 1 and a row (1, 2, 5), this pass gives (0, 1, 2) and the next subtracts (1,
            // 2, 0), leaving (-1, -1, 2). The 5 is never read, because the forward difference is
            // always 0 in that column.
            for (int32_t x = std::max(0, x0 + dx); x < std::min(w, x1 + dx); ++x) o[x] = source[x - dx];
        }
        // Where there is no row below, the forward difference was 0, so the sample contributes
        // nothing of its own.
        if (y + dy < h) {
            const T* own = g.row(y);
            for (int32_t x = x0; x < x1; ++x) o[x] -= own[x];
        }
    }
}

}  // namespace

// The two integers are (dy, dx), row step first. The row step must be 0 or 1, because
// forwardDifference guards only the bottom edge.
template <typename T> void DxInto(const BasicPlane<T>& in, BasicPlane<T>& out) { forwardDifference(in, out, 0, 1, NoWeight{}); }
template <typename T> void DyInto(const BasicPlane<T>& in, BasicPlane<T>& out) { forwardDifference(in, out, 1, 0, NoWeight{}); }
template <typename T> void D1Into(const BasicPlane<T>& in, BasicPlane<T>& out) { forwardDifference(in, out, 1, 1, NoWeight{}); }
template <typename T> void D2Into(const BasicPlane<T>& in, BasicPlane<T>& out) { forwardDifference(in, out, 1, -1, NoWeight{}); }

// The output can start unwritten because forwardDifference fills every sample, edges included.
FloatPlane Dx(const FloatPlane& in) {
    FloatPlane out(in.height(), in.width(), kNoFill);
    DxInto(in, out);
    return out;
}

FloatPlane Dy(const FloatPlane& in) {
    FloatPlane out(in.height(), in.width(), kNoFill);
    DyInto(in, out);
    return out;
}

// Each transpose passes the same step as its forward partner; the reversal happens inside
// transposedDifference.
template <typename T> void DxTInto(const BasicPlane<T>& g, BasicPlane<T>& out) { transposedDifference(g, out, 0, 1); }
template <typename T> void DyTInto(const BasicPlane<T>& g, BasicPlane<T>& out) { transposedDifference(g, out, 1, 0); }
template <typename T> void D1TInto(const BasicPlane<T>& g, BasicPlane<T>& out) { transposedDifference(g, out, 1, 1); }
template <typename T> void D2TInto(const BasicPlane<T>& g, BasicPlane<T>& out) { transposedDifference(g, out, 1, -1); }

// The weight is applied after the difference, so the adjoint of a weighted form is the plain
// transpose of the plane already multiplied by w.
template <typename T>
void DxWeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out) {
    // forwardDifference compares only `in` and `out`; the weight plane has to be checked here,
    // before it is reduced to a pointer.
    ZEL_CHECK(sameShape(in, w));
    forwardDifference(in, out, 0, 1, PlaneWeight{w.data()});
}
template <typename T>
void DyWeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out) {
    ZEL_CHECK(sameShape(in, w));
    forwardDifference(in, out, 1, 0, PlaneWeight{w.data()});
}
template <typename T>
void D1WeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out) {
    ZEL_CHECK(sameShape(in, w));
    forwardDifference(in, out, 1, 1, PlaneWeight{w.data()});
}
template <typename T>
void D2WeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out) {
    ZEL_CHECK(sameShape(in, w));
    forwardDifference(in, out, 1, -1, PlaneWeight{w.data()});
}

// The header only declares the templates, so other sources can link only against the element types
// instantiated here. A new Into function needs a line in this list.
#define ZEL_INSTANTIATE(T)                                                           \
    template void DxInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                   \
    template void DyInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                   \
    template void D1Into<T>(const BasicPlane<T>&, BasicPlane<T>&);                   \
    template void D2Into<T>(const BasicPlane<T>&, BasicPlane<T>&);                   \
    template void DxTInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                  \
    template void DyTInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                  \
    template void D1TInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                  \
    template void D2TInto<T>(const BasicPlane<T>&, BasicPlane<T>&);                  \
    template void DxWeightedInto<T>(const BasicPlane<T>&, const FloatPlane&, BasicPlane<T>&); \
    template void DyWeightedInto<T>(const BasicPlane<T>&, const FloatPlane&, BasicPlane<T>&); \
    template void D1WeightedInto<T>(const BasicPlane<T>&, const FloatPlane&, BasicPlane<T>&); \
    template void D2WeightedInto<T>(const BasicPlane<T>&, const FloatPlane&, BasicPlane<T>&);
// Weights stay float for both element types, so a complex difference is scaled without turning its
// phase.
ZEL_INSTANTIATE(float)
ZEL_INSTANTIATE(Complex)
#undef ZEL_INSTANTIATE

}  // namespace zel
