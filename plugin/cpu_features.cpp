#include <cpuid.h>

#include <cstdint>

#include "colour_kernels.h"

namespace colourkernels {
namespace {

// FMA and OSXSAVE in leaf 1, SSE and AVX state enabled by the system (XCR0 bits 1 and 2), AVX2 in
// leaf 7.
bool detectAvx2Fma() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool fma = ecx & (1u << 12);
    const bool osxsave = ecx & (1u << 27);
    if (!fma || !osxsave) return false;
    uint32_t xcr0Low = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 0x6u) != 0x6u) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return ebx & (1u << 5);
}

const bool kHasAvx2Fma = detectAvx2Fma();

}  // namespace

bool hasAvx2Fma() { return kHasAvx2Fma; }

}  // namespace colourkernels
