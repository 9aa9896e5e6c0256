/*
 * Identifies tile columns by what their fields contain and lends out the storage kept for them.
 * fieldKey() hashes the samples, columnKey() joins the hashes, and take() looks for a stash with
 * the joined key. The mutex guards the shelf's bookkeeping; a stash is filled and read under its
 * lease, outside the lock.
 */
#include "decoders/transform_pal_stash.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace tsr::decoders::palcolour {
namespace {

constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;  // odd: multiplying is a bijection

// Four lanes, each taking every fourth 64-bit word: independent chains the processor overlaps.
std::array<uint64_t, 4> hashSamples(const std::vector<uint16_t>& samples) {
    std::array<uint64_t, 4> lanes{1, 2, 3, 4};
    const uint16_t* data = samples.data();
    const size_t count = samples.size();
    size_t i = 0;
    // With 35 samples, two rounds take 32 and the last three go into lane 0 one by one.
    for (; i + 16 <= count; i += 16) {
        for (size_t lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, data + i + 4 * lane, sizeof word);
            lanes[lane] = (lanes[lane] ^ word) * MULTIPLIER;
        }
    }
    for (; i < count; ++i) lanes[0] = (lanes[0] ^ data[i]) * MULTIPLIER;
    return lanes;
}

}  // namespace

FieldKey fieldKey(const std::vector<SourceField>& fields, int32_t index) {
    const bool present = index >= 0 && index < static_cast<int32_t>(fields.size());
    const std::vector<uint16_t> none;
    const std::vector<uint16_t>& samples = present ? fields[index].data : none;
    const std::array<uint64_t, 4> lanes = hashSamples(samples);
    return {samples.size(), lanes[0], lanes[1], lanes[2], lanes[3]};
}

ColumnKey columnKey(int32_t first, const FieldKey* keys, int32_t count) {
    // Just the parity of the index counts, so the same fields moved by an even distance in the
    // vector still match.
    ColumnKey key{static_cast<uint64_t>(first & 1)};
    for (int32_t i = 0; i < count; ++i) key.insert(key.end(), keys[i].begin(), keys[i].end());
    return key;
}

StashShelf::Lease::~Lease() {
    if (!shelf_) return;
    std::lock_guard lock(shelf_->mutex_);
    shelf_->slots_[index_].taken = false;
}

StashShelf::Lease StashShelf::take(const ColumnKey& key) {
    std::lock_guard lock(mutex_);
    std::optional<size_t> chosen;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].taken) continue;
        if (slots_[i].stash.holds(key)) {
            chosen = i;
            break;
        }
        // A free stash with another key is a fallback; the scan goes on, since a later slot may
        // hold the key.
        if (!chosen || slots_[i].lastUse < slots_[*chosen].lastUse) chosen = i;
    }
    if (!chosen) return {};
    slots_[*chosen].taken = true;
    slots_[*chosen].lastUse = ++takes_;
    return Lease(this, *chosen);
}

void StashShelf::addSharer() {
    std::lock_guard lock(mutex_);
    // The count starts at one and the shelf at two slots, so the second sharer adds nothing and
    // the third adds a slot.
    if (++sharers_ > slots_.size()) slots_.emplace_back();
}

void StashShelf::clear() {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) slot.stash.clear();
}

void TileStash::begin(ColumnKey key, size_t blocks, size_t blockSize) {
    // Dropped first, so a fill that never reaches finish() is not taken for a complete column.
    valid_ = false;
    key_ = std::move(key);
    blockSize_ = blockSize;
    // With an unchanged size this keeps the old values, so blocks not yet overwritten can still be
    // read back.
    bins_.resize(blocks * blockSize);
}

}  // namespace tsr::decoders::palcolour
