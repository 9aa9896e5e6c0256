#pragma once
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reader/field_cache.h"
#include "reader/source.h"

namespace tsr::reader {

// A raw composite capture, or one file of a raw Y/C pair: headerless 2-byte samples in a
// declared encoding, stored as field rasters or as continuous frames. Samples are converted
// to canonical 16-bit values while reading.
class CvbsCompositeSource final : public ISource {
public:
    enum class Plane : int32_t { COMPOSITE = 0, CHROMA = 1 };

    // What the caller declares about the file; the optional values fall back to the presets.
    struct Declaration {
        const format::VideoStandardPreset* preset = nullptr;
        format::SampleEncoding encoding = format::SampleEncoding::CVBS_U16_4FSC;
        format::SignalState signalState = format::SignalState::STANDARD_TBC_LOCKED;
        std::optional<int32_t> blackLevel;  // a stored sample in the file's encoding
        format::FrameLayout layout = format::FrameLayout::AUTO;
        std::optional<int64_t> frameCount;
        std::optional<bool> subcarrierLocked;
        Plane plane = Plane::COMPOSITE;
        // Forced row alignment of a chroma file (the luma's); composite files are measured.
        std::optional<format::HorizontalAlignment> alignment;
    };

    CvbsCompositeSource() = default;
    ~CvbsCompositeSource() override;
    CvbsCompositeSource(const CvbsCompositeSource&) = delete;
    CvbsCompositeSource& operator=(const CvbsCompositeSource&) = delete;

    // On failure the reason is the thread's last error and the source stays closed.
    bool open(const std::string& path, const Declaration& declaration);
    void close();
    // A PAL-lattice capture re-declared as another system (SECAM); samples are unchanged.
    void redeclareVideoSystem(metadata::VideoSystem system, double fsc);

    const metadata::VideoParameters& parameters() const override { return params_; }
    format::SignalState signalState() const override { return signalState_; }
    format::SampleEncoding sampleEncoding() const override { return encoding_; }
    format::HorizontalAlignment horizontalAlignment() const override { return alignment_; }
    format::FrameLayout frameLayout() const override { return layout_; }
    bool isSourceValid() const override { return valid_; }
    int32_t getNumberOfAvailableFields() const override { return availableFields_; }
    int32_t getFieldLength() const override { return fieldLength_; }

    std::vector<uint16_t> getVideoField(int32_t fieldNumber, int32_t startLine = -1,
                                        int32_t endLine = -1) override;
    void readVideoField(int32_t fieldNumber, std::vector<uint16_t>& into) override;

private:
    format::HorizontalAlignment measureFrameNativeAlignment();
    // The cached samples of a whole field, read on a miss.
    FieldCache::SharedSamples wholeField(int32_t fieldNumber);
    void checkField(int32_t fieldNumber) const;
    // Field rows first to end (0-based, end exclusive), read and converted; the caller holds the lock.
    std::vector<uint16_t> readLines(int32_t fieldNumber, int64_t first, int64_t end);
    // Appends the canonical samples of `length` bytes at `offset` to `out`.
    void readAndConvert(int64_t offset, int64_t length, std::vector<uint16_t>& out);

    std::ifstream input_;
    int64_t fileSize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t fieldLength_ = 0;
    int64_t fieldByteLength_ = 0;
    int32_t availableFields_ = 0;
    bool valid_ = false;
    const format::VideoStandardPreset* preset_ = nullptr;
    int32_t bytesPerSample_ = 2;
    format::SampleEncoding encoding_ = format::SampleEncoding::CVBS_U16_4FSC;
    format::SignalState signalState_ = format::SignalState::STANDARD_TBC_LOCKED;
    Plane plane_ = Plane::COMPOSITE;
    format::FrameLayout layout_ = format::FrameLayout::FIELD_RASTER;
    format::HorizontalAlignment alignment_ = format::HorizontalAlignment::SYNC_START;
    metadata::VideoParameters params_;
    FieldCache cache_;
    std::vector<int16_t> stored_;  // raw words of the last read, kept to avoid reallocating
    std::mutex mutex_;
};

}  // namespace tsr::reader
