#pragma once
#include <cstdint>
#include <random>

#include "model/dropouts.h"
#include "synth/field_encoder.h"

namespace tsr::synth {

// Picks `count` damaged runs for one field, each on its own line of full picture (1-based field
// lines, half-open sample ranges inside the active window).
metadata::DropOuts placeDropouts(int count, bool secondField, const PictureWindow& window, int fieldHeight,
                                 std::mt19937& rng);

// Overwrites the runs of one field's samples with noise spanning sync tip to above peak white,
// the way a lost RF signal comes out of a demodulator.
void damage(const metadata::DropOuts& runs, int fieldWidth, double low, double high, std::mt19937& rng,
            uint16_t* field);

}  // namespace tsr::synth
