#pragma once
#include <cstdint>
#include <vector>

#include "format/sample_encoding.h"
#include "format/signal_state.h"
#include "format/video_standards.h"
#include "model/video_parameters.h"

namespace tsr::reader {

// What every capture reader answers: geometry, declarations and the canonical 16-bit samples of
// one field. Owned through std::unique_ptr<ISource>.
class ISource {
public:
    virtual ~ISource() = default;

    virtual const metadata::VideoParameters& parameters() const = 0;
    virtual format::SignalState signalState() const = 0;
    virtual format::SampleEncoding sampleEncoding() const = 0;
    virtual format::HorizontalAlignment horizontalAlignment() const = 0;
    virtual format::FrameLayout frameLayout() const = 0;
    virtual bool isSourceValid() const = 0;
    virtual int32_t getNumberOfAvailableFields() const = 0;
    virtual int32_t getFieldLength() const = 0;

    // Field numbers are 1-based; lines are 1-based field lines, inclusive, and -1, -1 asks for the
    // whole field. Throws std::runtime_error carrying the reader's text when the read fails.
    virtual std::vector<uint16_t> getVideoField(int32_t fieldNumber, int32_t startLine = -1,
                                                int32_t endLine = -1) = 0;

    // The whole field, as getVideoField(fieldNumber) gives it, into the caller's storage: decoders
    // reuse their buffers, and readers that cache fields copy them outside their lock.
    virtual void readVideoField(int32_t fieldNumber, std::vector<uint16_t>& into) {
        into = getVideoField(fieldNumber);
    }
};

}  // namespace tsr::reader
