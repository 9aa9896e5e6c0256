#pragma once
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "decoders/source_field.h"

namespace tsr::decoders::palcolour {

// What one field holds: the length of its samples and four 64-bit lanes of a multiplicative hash
// over them (every lane step is a bijection, so any one changed word changes the key). A field
// the vector lacks has length zero.
using FieldKey = std::array<uint64_t, 5>;
FieldKey fieldKey(const std::vector<SourceField>& fields, int32_t index);

// What a tile column reads: the parity of its first field, then the keys of its fields.
using ColumnKey = std::vector<uint64_t>;
ColumnKey columnKey(int32_t first, const FieldKey* keys, int32_t count);

// Filtered spectra of one tile column kept for a later batch: blocks of complex values, one per
// tile of the column. Filling may overwrite blocks the same sweep has already read back.
class TileStash {
public:
    // Starts filling for the column with this key; holds nothing until finish().
    void begin(ColumnKey key, size_t blocks, size_t blockSize);
    void finish() { valid_ = true; }
    void clear() { valid_ = false; }
    bool holds(const ColumnKey& key) const { return valid_ && key == key_; }

    std::complex<float>* block(size_t index) { return bins_.data() + index * blockSize_; }

private:
    ColumnKey key_;
    std::vector<std::complex<float>> bins_;
    size_t blockSize_ = 0;
    bool valid_ = false;
};

// The stashes of the instances of one decoder, shared: the batch that reads a column again may run
// on another instance than the one that kept it, and one instance decoding frames in order
// alternates between the two column grids. Two stashes, or one per instance sharing them where
// more; a stash is allocated when first filled. A sweep takes a stash for its duration.
class StashShelf {
public:
    StashShelf() : slots_(2) {}
    StashShelf(const StashShelf&) = delete;
    StashShelf& operator=(const StashShelf&) = delete;

    // Holds one stash until it goes out of scope; none when every stash is taken.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : shelf_(other.shelf_), index_(other.index_) { other.shelf_ = nullptr; }
        // What this held goes with other.
        Lease& operator=(Lease&& other) noexcept {
            std::swap(shelf_, other.shelf_);
            std::swap(index_, other.index_);
            return *this;
        }
        ~Lease();
        TileStash* stash() const { return shelf_ ? &shelf_->slots_[index_].stash : nullptr; }

    private:
        friend class StashShelf;
        Lease(StashShelf* shelf, size_t index) : shelf_(shelf), index_(index) {}
        StashShelf* shelf_ = nullptr;
        size_t index_ = 0;
    };

    // The stash holding `key` when no other sweep has it, else the free stash unused the longest.
    Lease take(const ColumnKey& key);
    // Another instance shares the shelf.
    void addSharer();
    void clear();

private:
    struct Slot {
        TileStash stash;
        uint64_t lastUse = 0;  // the take that last had it
        bool taken = false;
    };
    std::mutex mutex_;
    std::deque<Slot> slots_;  // a deque: leases point into it while it grows
    size_t sharers_ = 1;
    uint64_t takes_ = 0;
};

}  // namespace tsr::decoders::palcolour
