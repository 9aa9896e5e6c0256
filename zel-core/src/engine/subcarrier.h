#pragma once
#include "engine/config.h"

namespace zel {

// Subcarrier advance per sample in radians: exactly pi/2 at four times the nominal subcarrier.
double SubcarrierStep(const FieldGeometry& geometry);

// Nominal phase advance from one field line to the next, in radians.
double LineAdvance(const FieldGeometry& geometry);

// Half the burst's peak-to-peak amplitude in IRE that the standard asks for.
float NominalBurstIre(ColourSystem system);

}  // namespace zel
