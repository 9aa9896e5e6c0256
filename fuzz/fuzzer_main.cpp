// One libFuzzer program per target; TSR_FUZZ_TARGET names it.
#include <cstdio>
#include <cstdlib>

#include "targets/fuzz_targets.h"

namespace {

// The lookup runs during static initialisation, so an unknown name aborts the program before
// libFuzzer delivers any input.
const tsr::fuzz::Target kTarget = [] {
    const tsr::fuzz::Target target = tsr::fuzz::findTarget(TSR_FUZZ_TARGET);
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", TSR_FUZZ_TARGET);
        std::abort();
    }
    return target;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kTarget(data, size);
    // Zero lets libFuzzer add the input to its corpus.
    return 0;
}
