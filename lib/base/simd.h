#pragma once

// Row kernels are also built for AVX2 and picked when the library loads. ThreadSanitizer runs
// the load-time resolver before it is set up and crashes, so its builds keep the plain version;
// clang refuses target_clones on templates, so its builds do too.
#if defined(TSR_NO_TARGET_CLONES) || defined(__clang__)
#define TSR_ROW_KERNEL
#else
#define TSR_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#endif

// Load-bound kernels over Double8 lanes gain from AVX-512's wider registers as well. AVX-512
// implies FMA: a file using this compiles with -ffp-contract=off (lib/CMakeLists.txt), or its
// AVX-512 build would round differently from the others.
#if defined(TSR_NO_TARGET_CLONES) || defined(__clang__)
#define TSR_WIDE_ROW_KERNEL
#else
#define TSR_WIDE_ROW_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

#include <cstdint>
#include <cstring>

namespace tsr::simd {

// Eight doubles: one AVX-512 register, two AVX2 ones, four SSE2 ones. Loads go through a
// reference: a vector return value would change the default build's ABI.
using Double8 = double __attribute__((vector_size(64)));

[[gnu::always_inline]] inline void load8(Double8& v, const double* in) { std::memcpy(&v, in, sizeof v); }

[[gnu::always_inline]] inline void load8(Double8& v, const uint16_t* in) {
    v = Double8{double(in[0]), double(in[1]), double(in[2]), double(in[3]),
                double(in[4]), double(in[5]), double(in[6]), double(in[7])};
}

[[gnu::always_inline]] inline void store8(double* out, const Double8& v) { std::memcpy(out, &v, sizeof v); }

}  // namespace tsr::simd
