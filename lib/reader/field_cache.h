#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsr::reader {

// The most recently read whole fields of a capture, least recently used evicted first.
// Decoders ask for the same fields repeatedly (a frame's neighbours are the next frame's fields),
// so readers keep them here instead of going back to the file. Entries are shared and never
// change, so a reader can hand one out under its lock and let the caller copy it after.
// Not locked: the owning reader is.
class FieldCache {
public:
    using Samples = std::vector<uint16_t>;
    using SharedSamples = std::shared_ptr<const Samples>;

    static constexpr int64_t kDefaultCapacity = 100;

    explicit FieldCache(int64_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // The samples of a 0-based field index, now the most recent entry; null when absent.
    SharedSamples find(int64_t index);

    // Stores samples as the most recent entry for index, replacing or evicting as needed, and
    // returns them (also when the capacity is zero and nothing is kept).
    SharedSamples insert(int64_t index, Samples samples);

    // When the cache is full and nothing else holds the samples of its least recently used entry,
    // removes that entry and gives its samples for the next insert to reuse: a reader that reads
    // into them allocates nothing once the cache is full. Otherwise empty. The owning reader must
    // not hand entries out past its lock, or one could still be read while it is reused.
    Samples reclaim();

    void clear();
    int64_t size() const { return count_; }

private:
    // Not const inside, so that reclaim can move samples out of an entry no one else holds.
    using Entry = std::pair<int64_t, std::shared_ptr<Samples>>;

    int64_t capacity_;
    std::list<Entry> entries_;  // most recent first
    std::unordered_map<int64_t, std::list<Entry>::iterator> byIndex_;
    int64_t count_ = 0;
};

}  // namespace tsr::reader
