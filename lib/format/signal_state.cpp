/*
 * Answers questions about a capture's declared timing from one constant table, which is searched
 * by name or indexed directly by the enumerator's value.
 */
#include "format/signal_state.h"

#include <array>

#include "format/named_table.h"

namespace tsr::format {
namespace {

// Row order must follow the enumerator values 0 to 5, because getSignalState uses the value as the
// index; a swapped row would return another state's flags.
constexpr std::array<SignalStatePreset, 6> kSignalStates{{
    {SignalState::STANDARD_TBC_LOCKED, "STANDARD_TBC_LOCKED", true, true},
    {SignalState::STANDARD_TBC_UNLOCKED, "STANDARD_TBC_UNLOCKED", true, true},
    {SignalState::STANDARD_RAW, "STANDARD_RAW", true, false},
    {SignalState::NONSTANDARD_TBC_LOCKED, "NONSTANDARD_TBC_LOCKED", false, true},
    {SignalState::NONSTANDARD_TBC_UNLOCKED, "NONSTANDARD_TBC_UNLOCKED", false, true},
    {SignalState::NONSTANDARD_RAW, "NONSTANDARD_RAW", false, false},
}};

}  // namespace

const SignalStatePreset* findSignalStateByName(std::string_view name) {
    return findByName(kSignalStates, name);
}

const SignalStatePreset& getSignalState(SignalState state) {
    return kSignalStates[static_cast<size_t>(state)];
}

bool isDecoderCompatible(SignalState state) { return getSignalState(state).isDecoderCompatible; }

}  // namespace tsr::format
