#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/plane_storage.h"

namespace zel {

// A broken precondition is a programming error, never a result of input: report and stop.
#define ZEL_CHECK(condition)                                                                    \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "zel: check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// Storage aligned for SIMD, so FFT plans made on one plane's buffers run on any other's.
template <typename T>
struct AlignedAllocator {
    using value_type = T;
    AlignedAllocator() = default;
    template <typename U>
    AlignedAllocator(const AlignedAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AcquirePlaneStorage(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { ReleasePlaneStorage(p, n * sizeof(T)); }
    // Elements made without a value are left unwritten: planes about to be overwritten whole skip
    // a pass over memory. Every element type is trivially copyable and destructible.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const AlignedAllocator<U>&) const noexcept { return true; }
};

// Asks a plane's constructor to leave its elements unwritten, for planes the caller overwrites whole.
struct NoFill {};
inline constexpr NoFill kNoFill{};

// A row-major image: element (y, x) at index y * width + x. A value type.
template <typename T>
class BasicPlane {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    BasicPlane() = default;
    BasicPlane(int32_t height, int32_t width, T fill = T{}) : height_(height), width_(width) {
        ZEL_CHECK(height >= 0 && width >= 0);
        data_.assign(static_cast<size_t>(height) * static_cast<size_t>(width), fill);
    }
    BasicPlane(int32_t height, int32_t width, NoFill) : height_(height), width_(width) {
        ZEL_CHECK(height >= 0 && width >= 0);
        data_.resize(static_cast<size_t>(height) * static_cast<size_t>(width));
    }

    int32_t height() const { return height_; }
    int32_t width() const { return width_; }
    size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }

    T& at(int32_t y, int32_t x) {
        ZEL_CHECK(y >= 0 && y < height_ && x >= 0 && x < width_);
        return data_[static_cast<size_t>(y) * width_ + x];
    }
    const T& at(int32_t y, int32_t x) const {
        ZEL_CHECK(y >= 0 && y < height_ && x >= 0 && x < width_);
        return data_[static_cast<size_t>(y) * width_ + x];
    }

    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    T* row(int32_t y) { return data_.data() + static_cast<size_t>(y) * width_; }
    const T* row(int32_t y) const { return data_.data() + static_cast<size_t>(y) * width_; }

private:
    int32_t height_ = 0;
    int32_t width_ = 0;
    std::vector<T, AlignedAllocator<T>> data_;
};

using Complex = std::complex<float>;
using FloatPlane = BasicPlane<float>;
using ComplexPlane = BasicPlane<Complex>;

template <typename A, typename B>
bool sameShape(const BasicPlane<A>& a, const BasicPlane<B>& b) {
    return a.height() == b.height() && a.width() == b.width();
}

// Complex products written out: std::complex's operator* guards against infinities, which costs
// a library call per element in hot loops.
inline Complex mul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex mulConj(Complex a, Complex b) {  // a * conj(b)
    return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}
inline float reMul(Complex a, Complex b) { return a.real() * b.real() - a.imag() * b.imag(); }  // Re(a * b)
inline float abs2(Complex a) { return a.real() * a.real() + a.imag() * a.imag(); }
// |a| as the C library's hypotf makes it (in double, rounded once), without a call per value.
inline float magnitude(Complex a) {
    const double re = a.real();
    const double im = a.imag();
    return static_cast<float>(std::sqrt(re * re + im * im));
}

}  // namespace zel
