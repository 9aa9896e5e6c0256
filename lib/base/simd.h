#pragma once

// Row kernels are also built for AVX2 and picked when the library loads. ThreadSanitizer runs
// the load-time resolver before it is set up and crashes, so its builds keep the plain version;
// clang refuses target_clones on templates, so its builds do too.
#if defined(TSR_NO_TARGET_CLONES) || defined(__clang__)
#define TSR_ROW_KERNEL
#else
#define TSR_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
