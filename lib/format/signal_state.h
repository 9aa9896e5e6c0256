#pragma once
#include <cstdint>
#include <string_view>

namespace tsr::format {

// What a raw capture declares about its timing: whether it matches a broadcast standard and
// whether the decoders can take its rows as they are.
enum class SignalState : int32_t {
    STANDARD_TBC_LOCKED = 0,
    STANDARD_TBC_UNLOCKED = 1,
    STANDARD_RAW = 2,
    NONSTANDARD_TBC_LOCKED = 3,
    NONSTANDARD_TBC_UNLOCKED = 4,
    NONSTANDARD_RAW = 5,
};

struct SignalStatePreset {
    SignalState state;
    const char* name;
    bool isStandard;
    bool isDecoderCompatible;
};

// Exact, case-sensitive; null when no state has that name.
const SignalStatePreset* findSignalStateByName(std::string_view name);
// No range check: the value must be one of the enumerators.
const SignalStatePreset& getSignalState(SignalState state);
bool isDecoderCompatible(SignalState state);

}  // namespace tsr::format
