/*
 * Reads fields of raw composite or chroma samples from a file and delivers them converted to the
 * canonical sample form. open settles layout, geometry, field count and alignment in that order,
 * and reads are possible only once it has succeeded. Whole fields go through a cache and line
 * ranges straight to the file, but both end in readLines and readAndConvert, which share one
 * stream and one buffer and therefore run under the mutex. open reports the problems it detects
 * itself by a log entry and false, whereas the read methods throw.
 */
#include "reader/cvbs_composite_source.h"

#include <filesystem>
#include <stdexcept>

#include "base/log.h"
#include "format/frame_layout.h"
#include "format/row_alignment.h"

namespace tsr::reader {
namespace {

// Rows 40..89 of the first field lie in active picture for every standard, so each has one
// clean sync edge to measure.
constexpr int32_t kAlignmentFirstRow = 40;
constexpr int32_t kAlignmentRows = 50;

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("CvbsCompositeSource::") + what);
}

}  // namespace

CvbsCompositeSource::~CvbsCompositeSource() { close(); }

// The declaration must carry a preset, because it is dereferenced here without a test. Calling
// this on an open source returns false and leaves that source as it was.
bool CvbsCompositeSource::open(const std::string& path, const Declaration& declaration) {
    if (valid_) {
        log::fail() << "source is already open";
        return false;
    }
    preset_ = declaration.preset;
    encoding_ = declaration.encoding;
    signalState_ = declaration.signalState;
    plane_ = declaration.plane;
    bytesPerSample_ = format::getSampleEncoding(encoding_).bytesPerSample;

    // Only regular files: a FIFO or device would block or never end.
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as not regular instead
    // of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        log::fail() << "could not open" << path;
        return false;
    }
    input_.open(path, std::ios::binary | std::ios::in);
    if (!input_.is_open()) {
        log::fail() << "could not open" << path;
        return false;
    }
    input_.seekg(0, std::ios::end);
    // A failed tellg gives -1, which the size test below rejects together with an empty file.
    fileSize_ = static_cast<int64_t>(input_.tellg());
    input_.seekg(0, std::ios::beg);

    layout_ = format::resolveFrameLayout(declaration.layout, *preset_, signalState_, bytesPerSample_,
                                         fileSize_, declaration.frameCount);
    // First pass, with no alignment yet: the field size and blanking level from it are needed to
    // read the rows that the alignment is measured on.
    params_ = format::makeCvbsVideoParameters(*preset_, encoding_, declaration.blackLevel, layout_,
                                              declaration.subcarrierLocked, std::nullopt);
    // An undeclared subcarrier lock counts as not locked. For frame-native files this value is
    // replaced below.
    alignment_ = declaration.subcarrierLocked.value_or(false) ? format::HorizontalAlignment::BLANKING_START
                                                              : format::HorizontalAlignment::SYNC_START;
    width_ = params_.fieldWidth;
    height_ = params_.fieldHeight;
    fieldLength_ = width_ * height_;
    fieldByteLength_ = static_cast<int64_t>(fieldLength_) * bytesPerSample_;
    if (fileSize_ < 1 || fieldByteLength_ < 1) {
        log::fail() << "file is empty, or the standard implies a zero-length field";
        close();
        return false;
    }

    // Frame-native files are counted in whole frames, so 2.5 frames of data give 4 fields. In the
    // other layout fields are counted directly and 2.5 fields give 2.
    if (layout_ == format::FrameLayout::FRAME_NATIVE) {
        const int64_t frames = fileSize_ / (static_cast<int64_t>(bytesPerSample_) * preset_->samplesPerFrame);
        availableFields_ = static_cast<int32_t>(2 * frames);
        alignment_ = plane_ == Plane::CHROMA
                         ? declaration.alignment.value_or(format::HorizontalAlignment::SYNC_START)
                         : measureFrameNativeAlignment();
        // Second pass, now that the alignment is known. width_ and height_ keep their values from
        // the first.
        params_ = format::makeCvbsVideoParameters(*preset_, encoding_, declaration.blackLevel, layout_,
                                                  declaration.subcarrierLocked, alignment_);
    } else {
        availableFields_ = static_cast<int32_t>(fileSize_ / fieldByteLength_);
    }
    // A file shorter than one field would open as a capture with nothing in it.
    if (availableFields_ < 1) {
        log::fail() << "file holds no whole field";
        close();
        return false;
    }

    // Set last, because checkField refuses reads until then.
    valid_ = true;
    log::debug().separator("") << "CvbsCompositeSource::open(): " << path << " has " << availableFields_
                               << " fields (" << width_ << "x" << height_ << " samples/field, "
                               << (layout_ == format::FrameLayout::FRAME_NATIVE ? "frame-native" : "field-raster")
                               << (plane_ == Plane::CHROMA ? ", chroma plane" : "") << ")";
    return true;
}

// Runs inside open while valid_ is still false, so it calls readAndConvert directly; getVideoField
// would throw. With fewer than two fields, or an encoding that is not 4fsc, nothing is measured
// and zeroH is passed on empty.
format::HorizontalAlignment CvbsCompositeSource::measureFrameNativeAlignment() {
    std::optional<double> zeroH;
    if (availableFields_ >= 2 && format::getSampleEncoding(encoding_).is4fsc) {
        const format::FrameNativeReadPlan plan = format::planFrameNativeFieldRead(
            *preset_, 0, kAlignmentFirstRow, kAlignmentFirstRow + kAlignmentRows - 1, bytesPerSample_);
        std::vector<uint16_t> rows;
        readAndConvert(plan.byteOffset, plan.byteLength, rows);
        zeroH = format::measureRowZeroH(rows, kAlignmentRows, width_, preset_->levels10b);
    }
    return format::resolveFrameNativeAlignment(*preset_, zeroH, "CvbsCompositeSource");
}

// Takes no lock, so no read may be running on another thread. The cache is keyed by field number
// alone and has to be emptied, or a file opened next would be served the fields of this one.
void CvbsCompositeSource::close() {
    if (input_.is_open()) input_.close();
    valid_ = false;
    cache_.clear();
}

// Changes only the reported parameters; preset, geometry and cached samples stay. open rebuilds
// params_, so this has to be called after it.
void CvbsCompositeSource::redeclareVideoSystem(metadata::VideoSystem system, double fsc) {
    params_.system = system;
    params_.fSC = fsc;
    if (system == metadata::VideoSystem::SECAM) params_.isSubcarrierLocked = false;
}

// Lines count from 1 and endLine is included: 10 to 12 becomes the half-open row range 9..12,
// three rows. If only one of the two is -1, the range check in readLines throws.
std::vector<uint16_t> CvbsCompositeSource::getVideoField(int32_t fieldNumber, int32_t startLine,
                                                         int32_t endLine) {
    // wholeField takes the lock itself, so it is called before this method locks.
    if (startLine == -1 && endLine == -1) return *wholeField(fieldNumber);
    checkField(fieldNumber);
    std::lock_guard lock(mutex_);
    return readLines(fieldNumber, int64_t{startLine} - 1, endLine);
}

// Copies after wholeField has released the lock, and reuses the capacity that the caller's vector
// already has.
void CvbsCompositeSource::readVideoField(int32_t fieldNumber, std::vector<uint16_t>& into) {
    const FieldCache::SharedSamples field = wholeField(fieldNumber);
    into.assign(field->begin(), field->end());
}

// The lock is held from the lookup to the insertion, so two threads wanting the same uncached
// field do not both read it from the file. Fields count from 1 outside and from 0 in the cache.
FieldCache::SharedSamples CvbsCompositeSource::wholeField(int32_t fieldNumber) {
    checkField(fieldNumber);
    std::lock_guard lock(mutex_);
    if (FieldCache::SharedSamples cached = cache_.find(fieldNumber - 1)) return cached;
    return cache_.insert(fieldNumber - 1, readLines(fieldNumber, 0, height_));
}

void CvbsCompositeSource::checkField(int32_t fieldNumber) const {
    if (!valid_) fail("getVideoField(): source not open");
    if (fieldNumber < 1 || fieldNumber > availableFields_) fail("getVideoField(): field out of range");
}

// The caller must hold the mutex and have checked the field number. Rows count from 0 and end is
// excluded, whereas the frame-native plan wants the last row included, hence end - 1.
std::vector<uint16_t> CvbsCompositeSource::readLines(int32_t fieldNumber, int64_t first, int64_t end) {
    if (first < 0 || first >= end || end > height_) fail("getVideoField(): line range out of bounds");

    std::vector<uint16_t> samples;
    samples.reserve(static_cast<size_t>((end - first) * width_));
    if (layout_ == format::FrameLayout::FRAME_NATIVE) {
        const format::FrameNativeReadPlan plan = format::planFrameNativeFieldRead(
            *preset_, fieldNumber - 1, static_cast<int32_t>(first), static_cast<int32_t>(end - 1),
            bytesPerSample_);
        if (plan.byteLength > 0) readAndConvert(plan.byteOffset, plan.byteLength, samples);
        // The second field runs past the frame's last sample; those rows read as blanking.
        samples.insert(samples.end(), static_cast<size_t>(plan.padSamples),
                       static_cast<uint16_t>(params_.blanking16bIre));
    } else {
        // With 1135 samples per row, 313 rows and 2 bytes per sample, row 9 of field 3 starts at 2
        // * 710510 + 9 * 2270 = 1441450.
        const int64_t rowBytes = int64_t{width_} * bytesPerSample_;
        readAndConvert((fieldNumber - 1) * fieldByteLength_ + first * rowBytes, (end - first) * rowBytes,
                       samples);
    }
    return samples;
}

void CvbsCompositeSource::readAndConvert(int64_t offset, int64_t length, std::vector<uint16_t>& out) {
    // An earlier short read leaves the stream in a failed state, and every later read would fail
    // without this.
    input_.clear();
    if (!input_.seekg(offset, std::ios::beg)) fail("readAndConvert(): seek failed");
    const size_t count = static_cast<size_t>(length / bytesPerSample_);
    stored_.resize(count);
    input_.read(reinterpret_cast<char*>(stored_.data()), static_cast<std::streamsize>(length));
    if (input_.gcount() != length) fail("readAndConvert(): short read");

    // Appends behind what out already holds. The read is checked before this, so a failure leaves
    // out unchanged.
    const size_t start = out.size();
    out.resize(start + count);
    // Goes from the 16-bit to the 10-bit scale, six bits less: 16384 becomes 256.
    const int32_t blanking10b = params_.blanking16bIre / 64;
    if (plane_ == Plane::CHROMA)
        format::convertChromaSamplesToCanonical(encoding_, stored_.data(), out.data() + start, count, blanking10b);
    else
        format::convertCompositeSamplesToCanonical(encoding_, stored_.data(), out.data() + start, count,
                                                   blanking10b);
}

}  // namespace tsr::reader
