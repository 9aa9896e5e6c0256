/*
 * Keeps recently read fields in a list ordered by use, with a hash map from field index to list
 * node, so a lookup and a move to the front need no walk through the list. The list, the map and
 * count_ must stay in step. On a full cache insert recycles the oldest entry's nodes, unless a
 * reclaim has just made room.
 */
#include "reader/field_cache.h"

namespace tsr::reader {

FieldCache::SharedSamples FieldCache::find(int64_t index) {
    auto found = byIndex_.find(index);
    if (found == byIndex_.end()) return nullptr;
    // Splicing relinks the node without moving it in memory, so the iterator kept in byIndex_
    // stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

FieldCache::SharedSamples FieldCache::insert(int64_t index, Samples samples) {
    auto stored = std::make_shared<Samples>(std::move(samples));
    if (capacity_ <= 0) return stored;
    auto found = byIndex_.find(index);
    if (found != byIndex_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        entries_.front().second = stored;
        return stored;
    }
    if (count_ < capacity_) {
        entries_.emplace_front(index, stored);
        ++count_;
        byIndex_.emplace(index, entries_.begin());
        return stored;
    }
    // Reuse the least recently used entry's list and map nodes; its samples go when their last
    // holder lets go of them.
    auto last = std::prev(entries_.end());
    // The map node must be extracted while the entry still carries its old index, which is the key
    // that finds it.
    auto node = byIndex_.extract(last->first);
    entries_.splice(entries_.begin(), entries_, last);
    last->first = index;
    last->second = stored;
    node.key() = index;
    byIndex_.insert(std::move(node));
    return stored;
}

FieldCache::Samples FieldCache::reclaim() {
    if (capacity_ <= 0 || count_ < capacity_ || entries_.back().second.use_count() != 1) return {};
    Samples samples = std::move(*entries_.back().second);
    byIndex_.erase(entries_.back().first);
    entries_.pop_back();
    --count_;
    return samples;
}

void FieldCache::clear() {
    entries_.clear();
    byIndex_.clear();
    count_ = 0;
}

}  // namespace tsr::reader
