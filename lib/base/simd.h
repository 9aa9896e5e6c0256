#pragma once

// Row kernels are also built for AVX2 and picked when the library loads. ThreadSanitizer runs
// the load-time resolver before it is set up and crashes, so its builds keep the plain version;
// clang refuses target_clones on templates, so its builds do too.
#if defined(TSR_NO_TARGET_CLONES) || defined(__clang__)
#define TSR_ROW_KERNEL
#else
#define TSR_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#endif

#include <cstdint>
#include <cstring>

namespace tsr::simd {

// Four doubles as one value, for row kernels whose selections the compiler would otherwise turn
// into masked stores and branches. The AVX2 build keeps one in a register, the default build uses
// two halves; the arithmetic is the same in both. Values pass by reference only: a vector passed or
// returned by value would change the default build's ABI.
using Double4 = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load4(Double4& v, const double* in) { std::memcpy(&v, in, sizeof v); }

[[gnu::always_inline]] inline void load4(Double4& v, const uint16_t* in) {
    v = Double4{double(in[0]), double(in[1]), double(in[2]), double(in[3])};
}

[[gnu::always_inline]] inline void store4(double* out, const Double4& v) { std::memcpy(out, &v, sizeof v); }

// The magnitude of each lane, exactly as std::fabs: the sign bit cleared.
[[gnu::always_inline]] inline void abs4(Double4& to, const Double4& from) {
    using Bits4 = int64_t __attribute__((vector_size(32)));
    Bits4 bits;
    std::memcpy(&bits, &from, sizeof bits);
    bits &= INT64_MAX;
    std::memcpy(&to, &bits, sizeof to);
}

}  // namespace tsr::simd
