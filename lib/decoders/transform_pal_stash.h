#pragma once
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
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

}  // namespace tsr::decoders::palcolour
