/*
 * Reads fields from a headerless file of 16-bit samples, turning 1-based field and line numbers
 * into byte offsets. Whole fields go through wholeField, which looks in the cache first and reads
 * on a miss; line ranges go straight to the file. Both paths meet in readAt, which checks the
 * range, then has moveTo position the stream and readInto fill the buffer. The public reads, open
 * and close take mutex_, while the private helpers expect it held, since they share the stream,
 * position_ and the cache. open must succeed before a read; afterwards, failures arrive as
 * exceptions.
 */
#include "reader/tbc_source.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "base/log.h"

namespace tsr::reader {
namespace {

static_assert(std::endian::native == std::endian::little,
              "TBC samples are little-endian and are read without byte swapping");

[[noreturn]] void readError(const char* text) { throw std::runtime_error(text); }

}  // namespace

TbcSource::~TbcSource() {
    if (valid_) close();
}

bool TbcSource::open(const std::string& path, int32_t fieldLength, int32_t lineLength) {
    std::lock_guard guard(mutex_);
    log::debug() << "TbcSource::open(): Called with field byte length =" << 2 * int64_t{fieldLength};
    if (valid_) {
        log::fail() << "source is already open";
        return false;
    }
    // A zero or negative length would divide by zero or make every offset meaningless, and a
    // line's byte length must fit its 32 bits.
    if (fieldLength <= 0 || lineLength == 0 || lineLength < -1 || lineLength > fieldLength ||
        lineLength > INT32_MAX / 2) {
        log::fail() << "Invalid field length" << fieldLength << "or line length" << lineLength
                    << "for source video input file";
        return false;
    }
    if (path == "-") {
        log::fail() << "Could not open stdin as source video input file";
        return false;
    }
    // Only regular files: opening a FIFO would block, and a directory has no meaningful size.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        log::fail() << "Could not open" << path << "as source video input file";
        return false;
    }
    input_.clear();
    input_.open(path, std::ios::binary | std::ios::in);
    if (!input_.is_open()) {
        log::fail() << "Could not open" << path << "as source video input file";
        return false;
    }
    input_.seekg(0, std::ios::end);
    const int64_t size = input_.tellg();
    input_.seekg(0, std::ios::beg);
    if (size < 0 || !input_) {
        input_.close();
        log::fail() << "Could not open" << path << "as source video input file";
        return false;
    }

    fieldLength_ = fieldLength;
    fieldByteLength_ = 2 * int64_t{fieldLength};
    lineByteLength_ = lineLength == -1 ? -1 : 2 * lineLength;
    // Integer division drops an incomplete last field: with 1000 samples per field, a 5500-byte
    // file gives 5500 / 2000 = 2 fields. readAt measures its limit from this count, so the
    // trailing bytes can't be read.
    availableFields_ = static_cast<int32_t>(std::min<int64_t>(size / fieldByteLength_, INT32_MAX));
    log::debug() << "TbcSource::open(): Successful -" << availableFields_ << "fields available";

    cache_.clear();
    // Set only after every check has passed, so an open that fails leaves the source closed.
    valid_ = true;
    // Matches the seek back to the start above; a first read of field 1 then needs no seek.
    position_ = 0;
    return true;
}

void TbcSource::close() {
    std::lock_guard guard(mutex_);
    if (!valid_) {
        log::debug() << "TbcSource::close(): Called but no source video input file is open";
        return;
    }
    log::debug() << "TbcSource::close(): Called, closing the source video file and emptying the frame cache";
    input_.close();
    valid_ = false;
    position_ = -1;
    cache_.clear();
    log::debug() << "TbcSource::close(): Source video input file closed";
}

const metadata::VideoParameters& TbcSource::parameters() const {
    // Only this getter insists on bound parameters. signalState and horizontalAlignment go through
    // isLocked, which treats unbound ones as not locked.
    if (params_ == nullptr) {
        throw std::runtime_error("TbcSource::parameters(): called before bindVideoParameters()");
    }
    return *params_;
}

format::SignalState TbcSource::signalState() const {
    return isLocked() ? format::SignalState::STANDARD_TBC_LOCKED : format::SignalState::STANDARD_TBC_UNLOCKED;
}

format::SampleEncoding TbcSource::sampleEncoding() const { return format::SampleEncoding::CVBS_U16_4FSC; }

format::HorizontalAlignment TbcSource::horizontalAlignment() const {
    return isLocked() ? format::HorizontalAlignment::BLANKING_START : format::HorizontalAlignment::SYNC_START;
}

format::FrameLayout TbcSource::frameLayout() const { return format::FrameLayout::FIELD_RASTER; }

std::vector<uint16_t> TbcSource::getVideoField(int32_t fieldNumber, int32_t startLine, int32_t endLine) {
    std::lock_guard guard(mutex_);
    // The copy is made and the shared pointer dropped before the guard unlocks, as the cache's
    // reuse of evicted fields requires.
    if (startLine == -1 && endLine == -1) return *wholeField(fieldNumber);
    checkOpen();
    // Must precede the division below: a line byte length of -1 halves to 0 and would divide by
    // zero.
    if (lineByteLength_ == -1) {
        readError("Application did not set field line length when opening TBC file");
    }
    // Lines past the field's last would silently come from the next field.
    const int32_t fieldHeight = fieldLength_ / (lineByteLength_ / 2);
    if (startLine < 1 || endLine < startLine || endLine > fieldHeight) {
        readError("Application requested out-of-bounds field line");
    }
    const int64_t offset = fieldOffset(fieldNumber) + int64_t{lineByteLength_} * (startLine - 1);
    const int64_t length = int64_t{endLine - startLine + 1} * lineByteLength_;
    std::vector<uint16_t> samples(static_cast<size_t>(length / 2));
    readAt(offset, samples);
    return samples;
}

void TbcSource::readVideoField(int32_t fieldNumber, std::vector<uint16_t>& into) {
    std::lock_guard guard(mutex_);
    // Declared after the guard, so it is destroyed first and the cache is again the sole holder
    // when the lock opens.
    const FieldCache::SharedSamples field = wholeField(fieldNumber);
    into.assign(field->begin(), field->end());
}

FieldCache::SharedSamples TbcSource::wholeField(int32_t fieldNumber) {
    checkOpen();
    // Widened before subtracting, so that even the lowest 32-bit field number can't overflow.
    // Field numbers outside the file are never cached, and fall through to the range check in
    // readAt.
    if (FieldCache::SharedSamples cached = cache_.find(int64_t{fieldNumber} - 1)) return cached;
    // A reclaimed field already has the length, and the read overwrites every sample or throws.
    std::vector<uint16_t> samples = cache_.reclaim();
    samples.resize(static_cast<size_t>(fieldLength_));
    readAt(fieldOffset(fieldNumber), samples);
    // Reached only after a complete read, so a partly filled field never enters the cache. If the
    // read throws, the reclaimed buffer is lost and the cache stays one entry short until a later
    // insert.
    return cache_.insert(int64_t{fieldNumber} - 1, std::move(samples));
}

void TbcSource::checkOpen() const {
    if (!valid_) readError("Application requested TBC field before opening TBC file - Fatal error");
}

int64_t TbcSource::fieldOffset(int32_t fieldNumber) const { return fieldByteLength_ * (int64_t{fieldNumber} - 1); }

void TbcSource::readAt(int64_t offset, std::vector<uint16_t>& samples) {
    const int64_t length = 2 * static_cast<int64_t>(samples.size());
    // Field 0 gives a negative offset and is caught by the first test. The end is exclusive, so a
    // range may finish exactly at the last whole field's end.
    if (offset < 0 || offset + length > fieldByteLength_ * availableFields_) {
        readError("Application requested field line range that exceeds the boundaries of the input TBC file");
    }
    moveTo(offset, samples);
    readInto(samples, length);
}

void TbcSource::moveTo(int64_t offset, std::vector<uint16_t>& scratch) {
    if (offset == position_) return;
    input_.clear();
    if (input_.seekg(offset)) {
        position_ = offset;
        return;
    }
    if (offset < position_) {
        readError("Could not seek backwards to required field position in input TBC file");
    }
    input_.clear();
    // The buffer about to be filled doubles as the skip buffer, since its contents are overwritten
    // anyway. Going from byte 0 to 5000 with a 2000-byte buffer takes reads of 2000, 2000 and
    // 1000.
    const int64_t chunk = 2 * static_cast<int64_t>(scratch.size());
    while (position_ < offset) {
        input_.read(reinterpret_cast<char*>(scratch.data()), std::min(chunk, offset - position_));
        const int64_t got = input_.gcount();
        if (got <= 0) {
            readError("Could not seek or read forwards to required field position in input TBC file");
        }
        position_ += got;
    }
}

void TbcSource::readInto(std::vector<uint16_t>& samples, int64_t length) {
    // A stream left failed by an earlier short read must not fail this one by itself.
    if (!input_.good()) input_.clear();
    char* destination = reinterpret_cast<char*>(samples.data());
    int64_t done = 0;
    while (done < length) {
        input_.read(destination + done, length - done);
        const int64_t got = input_.gcount();
        if (got <= 0) break;
        done += got;
        // Counted for partial reads too, so position_ still tells where the stream stands if the
        // field turns out short and the error below is thrown.
        position_ += got;
    }
    if (done < length) readError("Could not read field data from input TBC file");
}

}  // namespace tsr::reader
