#pragma once
#include "engine/plane.h"

// Forward differences and their exact adjoints. A difference that would reach past the plane is 0,
// and each transpose follows the same rule, so <D a, b> = <a, D^T b> for any two planes.
// The Into forms write a caller-supplied plane of the input's size.
namespace zel {

// in(y, x+1) - in(y, x); 0 in the last column.
template <typename T> void DxInto(const BasicPlane<T>& in, BasicPlane<T>& out);
// in(y+1, x) - in(y, x); 0 in the last row.
template <typename T> void DyInto(const BasicPlane<T>& in, BasicPlane<T>& out);
// in(y+1, x+1) - in(y, x); 0 in the last row and column.
template <typename T> void D1Into(const BasicPlane<T>& in, BasicPlane<T>& out);
// in(y+1, x-1) - in(y, x); 0 in the last row and the first column.
template <typename T> void D2Into(const BasicPlane<T>& in, BasicPlane<T>& out);

FloatPlane Dx(const FloatPlane& in);
FloatPlane Dy(const FloatPlane& in);

template <typename T> void DxTInto(const BasicPlane<T>& g, BasicPlane<T>& out);
template <typename T> void DyTInto(const BasicPlane<T>& g, BasicPlane<T>& out);
template <typename T> void D1TInto(const BasicPlane<T>& g, BasicPlane<T>& out);
template <typename T> void D2TInto(const BasicPlane<T>& g, BasicPlane<T>& out);

// w(y, x) times the forward difference.
template <typename T> void DxWeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out);
template <typename T> void DyWeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out);
template <typename T> void D1WeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out);
template <typename T> void D2WeightedInto(const BasicPlane<T>& in, const FloatPlane& w, BasicPlane<T>& out);

}  // namespace zel
