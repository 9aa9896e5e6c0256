#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/transform_pal_stash.h"

namespace tsr::decoders::palcolour {

// Band columns of the line transforms of whole fields, kept for later sweeps, which read most of
// the same fields again. Entries are keyed by the field's content, so what is kept never changes
// a result; each line is transformed when first asked for. Values are stored value after value,
// each as a run over the lines, so a tile reads the consecutive lines of one value in one run.
class FieldLineCache {
public:
    using Complex = std::complex<float>;
    struct Entry {
        FieldKey key{};
        std::vector<Complex> bins;  // [value][line]
        std::vector<uint8_t> held;  // per line
        uint64_t lastUse = 0;
        bool valid = false;
    };

    // `entries` entries of field lines [firstLine, firstLine + lines), lineSize values a line; all empty.
    void configure(int32_t entries, int32_t firstLine, int32_t lines, size_t lineSize);
    // Entries found or claimed from here on are kept until the next sweep begins.
    void beginSweep() { ++sweeps_; }
    // The entry holding this key, kept for the sweep, or null.
    Entry* find(const FieldKey& key);
    // The entry holding this key, else one not kept for the sweep, emptied for it; null when every
    // entry is kept.
    Entry* claim(const FieldKey& key);

    bool covers(int32_t line) const { return line >= firstLine_ && line < firstLine_ + lines_; }
    bool holds(const Entry& entry, int32_t line) const { return entry.held[line - firstLine_] != 0; }
    void markHeld(Entry& entry, int32_t line) { entry.held[line - firstLine_] = 1; }
    // The first value of a line; the next ones follow valueStride() apart.
    Complex* lineBins(Entry& entry, int32_t line) { return entry.bins.data() + (line - firstLine_); }
    size_t valueStride() const { return static_cast<size_t>(lines_); }

private:
    std::vector<Entry> entries_;
    int32_t firstLine_ = 0;
    int32_t lines_ = 0;
    size_t lineSize_ = 0;
    uint64_t sweeps_ = 0;
};

}  // namespace tsr::decoders::palcolour
