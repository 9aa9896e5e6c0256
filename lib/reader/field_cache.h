#pragma once
#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsr::reader {

// The most recently read whole fields of a capture, least recently used evicted first.
// Decoders ask for the same fields repeatedly (a frame's neighbours are the next frame's fields),
// so readers keep them here instead of going back to the file. Not locked: the owning reader is.
class FieldCache {
public:
    static constexpr int64_t kDefaultCapacity = 100;

    explicit FieldCache(int64_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // The samples of a 0-based field index, now the most recent entry; null when absent.
    const std::vector<uint16_t>* find(int64_t index);

    // Stores samples as the most recent entry for index. Hands back the storage of the entry it
    // replaced or evicted (empty when none), so a reader can refill it without allocating.
    std::vector<uint16_t> insert(int64_t index, std::vector<uint16_t> samples);

    void clear();
    int64_t size() const { return count_; }

private:
    using Entry = std::pair<int64_t, std::vector<uint16_t>>;

    int64_t capacity_;
    std::list<Entry> entries_;  // most recent first
    std::unordered_map<int64_t, std::list<Entry>::iterator> byIndex_;
    int64_t count_ = 0;
};

}  // namespace tsr::reader
