#include "reader/field_cache.h"

namespace tsr::reader {

const std::vector<uint16_t>* FieldCache::find(int64_t index) {
    auto found = byIndex_.find(index);
    if (found == byIndex_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->second;
}

std::vector<uint16_t> FieldCache::insert(int64_t index, std::vector<uint16_t> samples) {
    if (capacity_ <= 0) return samples;
    auto found = byIndex_.find(index);
    if (found != byIndex_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        std::swap(entries_.front().second, samples);
        return samples;
    }
    if (count_ < capacity_) {
        entries_.emplace_front(index, std::move(samples));
        ++count_;
        byIndex_.emplace(index, entries_.begin());
        return {};
    }
    // Reuse the least recently used entry, its list node, map node and storage alike.
    auto last = std::prev(entries_.end());
    auto node = byIndex_.extract(last->first);
    entries_.splice(entries_.begin(), entries_, last);
    last->first = index;
    std::swap(last->second, samples);
    node.key() = index;
    byIndex_.insert(std::move(node));
    return samples;
}

void FieldCache::clear() {
    entries_.clear();
    byIndex_.clear();
    count_ = 0;
}

}  // namespace tsr::reader
