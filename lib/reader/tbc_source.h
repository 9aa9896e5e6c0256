#pragma once
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "reader/field_cache.h"
#include "reader/source.h"

namespace tsr::reader {

// A TBC file: headerless consecutive fields of unsigned 16-bit little-endian samples.
class TbcSource final : public ISource {
public:
    TbcSource() = default;
    ~TbcSource() override;
    TbcSource(const TbcSource&) = delete;
    TbcSource& operator=(const TbcSource&) = delete;

    // fieldLength and lineLength count samples; lineLength -1 disables line-range reads.
    // On failure the reason is the thread's last error and the source stays closed.
    bool open(const std::string& path, int32_t fieldLength, int32_t lineLength);
    void close();
    // The metadata that owns params must outlive the source.
    void bindVideoParameters(const metadata::VideoParameters& params) { params_ = &params; }

    const metadata::VideoParameters& parameters() const override;
    format::SignalState signalState() const override;
    format::SampleEncoding sampleEncoding() const override;
    format::HorizontalAlignment horizontalAlignment() const override;
    format::FrameLayout frameLayout() const override;
    bool isSourceValid() const override { return valid_; }
    int32_t getNumberOfAvailableFields() const override { return availableFields_; }
    int32_t getFieldLength() const override { return fieldLength_; }

    std::vector<uint16_t> getVideoField(int32_t fieldNumber, int32_t startLine = -1,
                                        int32_t endLine = -1) override;
    void readVideoField(int32_t fieldNumber, std::vector<uint16_t>& into) override;

private:
    bool isLocked() const { return params_ != nullptr && params_->isSubcarrierLocked; }
    // The cached samples of a whole field, read on a miss. The caller holds mutex_ until it has
    // let go of them, so that the cache may reuse the samples of an evicted field.
    FieldCache::SharedSamples wholeField(int32_t fieldNumber);
    void checkOpen() const;
    int64_t fieldOffset(int32_t fieldNumber) const;
    // Fills samples from offset, after checking the range lies inside the file.
    void readAt(int64_t offset, std::vector<uint16_t>& samples);
    // Forward skips read through scratch when the stream cannot seek.
    void moveTo(int64_t offset, std::vector<uint16_t>& scratch);
    void readInto(std::vector<uint16_t>& samples, int64_t length);

    std::ifstream input_;
    int64_t position_ = -1;  // mirrors the stream position so sequential reads need no seek
    int64_t fieldByteLength_ = 0;
    int32_t lineByteLength_ = -1;
    int32_t fieldLength_ = 0;
    int32_t availableFields_ = -1;
    bool valid_ = false;
    FieldCache cache_;
    std::mutex mutex_;
    const metadata::VideoParameters* params_ = nullptr;
};

}  // namespace tsr::reader
