/*
 * Presents a capture's flat sample array as numbered fields, with fixed answers for the signal's
 * format. Field length comes from the capture's parameters, the field count from dividing the
 * array by that length, and each read is checked against the count before its slice is copied out.
 */
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "reader/source.h"
#include "synth/synth.h"

namespace tsr::test {

// A synthetic capture served from memory as a reader, so decoders get their fields through
// SourceField::loadFields just as from a file.
class SynthCaptureSource final : public reader::ISource {
public:
    explicit SynthCaptureSource(const synth::Capture& capture) : capture_(capture) {}

    const metadata::VideoParameters& parameters() const override {
        return capture_.metadata.getVideoParameters();
    }
    format::SignalState signalState() const override { return format::SignalState::STANDARD_RAW; }
    format::SampleEncoding sampleEncoding() const override { return format::SampleEncoding::CVBS_U16_4FSC; }
    format::HorizontalAlignment horizontalAlignment() const override {
        return format::HorizontalAlignment::SYNC_START;
    }
    format::FrameLayout frameLayout() const override { return format::FrameLayout::FIELD_RASTER; }
    bool isSourceValid() const override { return true; }
    int32_t getNumberOfAvailableFields() const override {
        // Integer division leaves a partial field at the end uncounted, so getVideoField refuses
        // it.
        return static_cast<int32_t>(capture_.samples.size() / getFieldLength());
    }
    int32_t getFieldLength() const override {
        const metadata::VideoParameters& p = parameters();
        return p.fieldWidth * p.fieldHeight;
    }
    // Both range arguments are ignored: the whole field is returned.
    std::vector<uint16_t> getVideoField(int32_t fieldNumber, int32_t, int32_t) override {
        if (fieldNumber < 1 || fieldNumber > getNumberOfAvailableFields()) {
            throw std::runtime_error("no such field");
        }
        // Fields count from 1: with 1135 x 313 samples each, field 3 starts at 2 * 355255 =
        // 710510. The cast makes the multiplication ptrdiff_t wide before it can overflow 32 bits.
        const auto first = capture_.samples.begin() + static_cast<ptrdiff_t>(fieldNumber - 1) * getFieldLength();
        return {first, first + getFieldLength()};
    }

private:
    // Held by reference, so the capture must outlive this source.
    const synth::Capture& capture_;
};

}  // namespace tsr::test
