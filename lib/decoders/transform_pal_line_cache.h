#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoders/transform_pal_stash.h"

namespace tsr::decoders::palcolour {

// Band columns of the line transforms of whole fields, kept for later sweeps, which read most of
// the same fields again. Entries are keyed by the field's content, so what is kept never changes
// a result; each line is transformed when first asked for. Lines are kept in groups of
// consecutive lines, each group value after value as a run over its lines: a tile reads the lines
// of one value in runs, and its next segment's values from the same stretch of memory.
class FieldLineCache {
public:
    using Complex = std::complex<float>;
    struct Entry {
        FieldKey key{};
        std::vector<Complex> bins;  // [line group][value][line in the group]
        std::vector<uint8_t> held;  // per line
        uint64_t lastUse = 0;
        bool valid = false;
    };

    // `entries` entries of field lines [firstLine, firstLine + lines), lineSize values a line, in
    // groups of groupLines lines from firstLine on; all empty.
    void configure(int32_t entries, int32_t firstLine, int32_t lines, size_t lineSize, int32_t groupLines);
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
    Complex* lineBins(Entry& entry, int32_t line) {
        const int32_t offset = line - firstLine_;
        return entry.bins.data() + static_cast<size_t>(offset / groupLines_) * groupLines_ * lineSize_ +
               offset % groupLines_;
    }
    size_t valueStride() const { return static_cast<size_t>(groupLines_); }

private:
    std::vector<Entry> entries_;
    int32_t firstLine_ = 0;
    int32_t lines_ = 0;
    size_t lineSize_ = 0;
    int32_t groupLines_ = 1;
    uint64_t sweeps_ = 0;
};

}  // namespace tsr::decoders::palcolour
