#pragma once
#include <cstdint>
#include <cstring>

// Four doubles as one value, for row kernels whose selections the compiler would otherwise turn
// into masked stores and branches. An AVX2 build keeps one in a register, the default build uses
// two SSE2 halves; the arithmetic is the same in both.
namespace tsr::simd {

using Double4 = double __attribute__((vector_size(32)));

// Values of this type pass by reference only: by value, the default build and the AVX2 build
// would disagree on how they travel.
inline void load4(Double4& to, const double* from) { std::memcpy(&to, from, sizeof to); }

inline void store4(double* to, const Double4& v) { std::memcpy(to, &v, sizeof v); }

// The magnitude of each lane, exactly as std::fabs: the sign bit cleared.
inline void abs4(Double4& to, const Double4& from) {
    using Bits4 = int64_t __attribute__((vector_size(32)));
    Bits4 bits;
    std::memcpy(&bits, &from, sizeof bits);
    bits &= INT64_MAX;
    std::memcpy(&to, &bits, sizeof to);
}

}  // namespace tsr::simd
