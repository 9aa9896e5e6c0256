#include "model/dropouts.h"

#include "base/log.h"

namespace tsr::metadata {

namespace {
// Runs closer than this on one line are one damaged stretch of tape.
constexpr int32_t CONCATENATION_GAP = 50;
}  // namespace

void DropOuts::reserve(size_t n) {
    startx_.reserve(n);
    endx_.reserve(n);
    fieldLine_.reserve(n);
}

void DropOuts::resize(size_t n) {
    startx_.resize(n);
    endx_.resize(n);
    fieldLine_.resize(n);
}

void DropOuts::clear() {
    startx_.clear();
    endx_.clear();
    fieldLine_.clear();
}

void DropOuts::append(int32_t startx, int32_t endx, int32_t fieldLine) {
    startx_.push_back(startx);
    endx_.push_back(endx);
    fieldLine_.push_back(fieldLine);
}

void DropOuts::concatenate(bool verbose) {
    const size_t sizeAtEntry = size();
    for (size_t i = 1; i < size(); ++i) {
        // 64-bit so that an end near the top of the range cannot overflow.
        if (fieldLine_[i - 1] == fieldLine_[i] &&
            int64_t{startx_[i]} < int64_t{endx_[i - 1]} + CONCATENATION_GAP) {
            endx_[i - 1] = endx_[i];
            startx_.erase(startx_.begin() + static_cast<std::ptrdiff_t>(i));
            endx_.erase(endx_.begin() + static_cast<std::ptrdiff_t>(i));
            fieldLine_.erase(fieldLine_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (verbose) {
        log::debug() << "Concatenated dropouts: was" << sizeAtEntry << "now" << size()
                     << "dropouts";
    }
}

}  // namespace tsr::metadata
