#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/config.h"
#include "engine/plane.h"
#include "metadata/core.h"

// What the ZEL adapter hands the engine: the capture's geometry and fields in IRE.
namespace tsr::decoders::zel {

// The engine's colour system for a capture's, or none for systems it does not decode.
std::optional<::zel::ColourSystem> engineSystem(metadata::VideoSystem system);

// The engine geometry of a capture of an engine system; fscOverride holds the capture's fSC when
// it is more than 1 Hz off its system's nominal subcarrier.
::zel::FieldGeometry fieldGeometry(const metadata::VideoParameters& videoParameters, ::zel::ColourSystem system);

// IRE per 16-bit sample step: (white - blanking) / 100.
float ireScale(const metadata::VideoParameters& videoParameters);

// One field of fieldHeight x fieldWidth samples in IRE (0 blanking, 100 white).
::zel::FloatPlane fieldToIre(const std::vector<uint16_t>& samples, const metadata::VideoParameters& videoParameters);

}  // namespace tsr::decoders::zel
