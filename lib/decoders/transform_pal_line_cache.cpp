/*
 * Recycles a fixed set of entries by stamping each with the sweep that last used it; claim() gives
 * up the one with the oldest stamp. A sweep must begin before the first claim, because new entries
 * carry stamp 0, equal to the initial sweep count, and would pass for in use.
 */
#include "decoders/transform_pal_line_cache.h"

#include <algorithm>

namespace tsr::decoders::palcolour {

void FieldLineCache::configure(int32_t entries, int32_t firstLine, int32_t lines, size_t lineSize,
                               int32_t groupLines) {
    entries_.resize(static_cast<size_t>(std::max(entries, 0)));
    for (Entry& entry : entries_) entry.valid = false;
    firstLine_ = firstLine;
    lines_ = std::max(lines, 0);
    lineSize_ = lineSize;
    groupLines_ = std::max(groupLines, 1);
}

FieldLineCache::Entry* FieldLineCache::find(const FieldKey& key) {
    for (Entry& entry : entries_) {
        if (entry.valid && entry.key == key) {
            entry.lastUse = sweeps_;
            return &entry;
        }
    }
    return nullptr;
}

FieldLineCache::Entry* FieldLineCache::claim(const FieldKey& key) {
    if (Entry* found = find(key)) return found;
    const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    if (oldest == entries_.end() || oldest->lastUse == sweeps_) return nullptr;
    // Allocated on first use: decoders that never claim keep nothing.
    const int32_t groups = (lines_ + groupLines_ - 1) / groupLines_;
    // The last group takes full room even when partly filled, as lineBins() strides by whole
    // groups: 20 lines in groups of 16 need 32.
    oldest->bins.resize(static_cast<size_t>(groups) * groupLines_ * lineSize_);
    // The resize can leave another field's bins in place, so without this reset they would be read
    // as held.
    oldest->held.assign(static_cast<size_t>(lines_), 0);
    oldest->key = key;
    oldest->valid = true;
    oldest->lastUse = sweeps_;
    return &*oldest;
}

}  // namespace tsr::decoders::palcolour
