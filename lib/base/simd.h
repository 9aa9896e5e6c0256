#pragma once

// Row kernels are also built for AVX2 and picked when the library loads. ThreadSanitizer runs
// the load-time resolver before it is set up and crashes, so its builds keep the plain version.
#ifdef TSR_NO_TARGET_CLONES
#define TSR_ROW_KERNEL
#else
#define TSR_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
