/*
 * Gives the subcarrier's phase advance per sample and per field line, using an overriding
 * frequency when a positive one is set and nominal values otherwise, and the nominal burst level.
 */
#include "engine/subcarrier.h"

#include <cmath>
#include <numbers>

namespace zel {

double SubcarrierStep(const FieldGeometry& geometry) {
    if (geometry.fscOverride <= 0.0) return std::numbers::pi / 2.0;
    return 2.0 * std::numbers::pi * geometry.fscOverride / geometry.sampleRate;
}

double LineAdvance(const FieldGeometry& geometry) {
    if (geometry.fscOverride > 0.0) {
        const double cycles = geometry.fscOverride * geometry.fieldWidth / geometry.sampleRate;
        // Whole cycles leave the phase unchanged, so only the fraction counts: 227.5 cycles a line
        // give pi.
        return (cycles - std::floor(cycles)) * 2.0 * std::numbers::pi;
    }
    switch (geometry.system) {
        case ColourSystem::Pal: return 4.7224420768761775;
        case ColourSystem::PalM: return std::numbers::pi / 2.0;
        case ColourSystem::Ntsc: break;
    }
    return std::numbers::pi;
}

float NominalBurstIre(ColourSystem system) { return system == ColourSystem::Pal ? 21.43f : 20.0f; }

}  // namespace zel
