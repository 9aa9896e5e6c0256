/*
 * Checks the cache of decoded-free sample fields by key: which entry leaves when it is full, who
 * owns the samples and when their memory can be taken back. Both find and insert make an entry the
 * most recent, so the order of calls in each test decides what is evicted. Samples are handed out
 * as shared pointers, and filled gives each field a value by which it can be recognised.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reader/field_cache.h"

namespace {

using tsr::reader::FieldCache;

std::vector<uint16_t> filled(uint16_t value) { return std::vector<uint16_t>(4, value); }

TEST(FieldCache, EvictsTheLeastRecentlyUsedField) {
    FieldCache cache(3);
    for (int64_t i = 0; i < 3; ++i) cache.insert(i, filled(static_cast<uint16_t>(i)));
    ASSERT_NE(cache.find(0), nullptr);  // 0 becomes the most recent; 1 is now the oldest
    cache.insert(3, filled(3));
    EXPECT_EQ(cache.size(), 3);
    EXPECT_EQ(cache.find(1), nullptr);
    for (int64_t i : {0, 2, 3}) {
        ASSERT_NE(cache.find(i), nullptr) << i;
        EXPECT_EQ(*cache.find(i), filled(static_cast<uint16_t>(i)));
    }
}

// Inserting under a key in use replaces the samples and hands back the new ones, without a second
// entry.
TEST(FieldCache, ReplacingAFieldKeepsOneEntry) {
    FieldCache cache(2);
    cache.insert(7, filled(1));
    EXPECT_EQ(*cache.insert(7, filled(2)), filled(2));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(*cache.find(7), filled(2));
}

// The cache shares ownership with its callers, so eviction drops only its own reference and held
// stays readable.
TEST(FieldCache, AFieldHandedOutOutlivesItsEviction) {
    FieldCache cache(1);
    const FieldCache::SharedSamples held = cache.insert(0, filled(5));
    cache.insert(1, filled(6));
    EXPECT_EQ(cache.find(0), nullptr);
    EXPECT_EQ(*held, filled(5));
    EXPECT_EQ(*cache.find(1), filled(6));
}

// Only a full cache gives up samples, those of its oldest entry, and only when no one holds them.
TEST(FieldCache, ReclaimsTheOldestSamplesOfAFullCacheWhenNoOneHoldsThem) {
    FieldCache cache(2);
    cache.insert(0, filled(1));
    EXPECT_TRUE(cache.reclaim().empty()) << "not full";
    const FieldCache::SharedSamples held = cache.insert(1, filled(2));
    // The pointer that find returns is dropped at once, so this call changes the order without
    // holding the samples.
    cache.find(0);  // 1 becomes the oldest
    EXPECT_TRUE(cache.reclaim().empty()) << "the oldest is held";
    EXPECT_EQ(cache.size(), 2);
    cache.find(1);  // 0 becomes the oldest
    EXPECT_EQ(cache.reclaim(), filled(1));
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.find(0), nullptr);
    EXPECT_EQ(*cache.find(1), filled(2));
    // With no capacity there is no entry to give up, so the result is empty here too.
    EXPECT_TRUE(FieldCache(0).reclaim().empty());
}

// The caller still gets its samples back from insert, even though nothing is kept.
TEST(FieldCache, ZeroCapacityStoresNothing) {
    FieldCache cache(0);
    EXPECT_EQ(*cache.insert(0, filled(9)), filled(9));
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.find(0), nullptr);
}

TEST(FieldCache, ClearEmptiesIt) {
    FieldCache cache;
    // 150 inserts are enough to pass the default capacity, so the size stops at that limit.
    for (int64_t i = 0; i < 150; ++i) cache.insert(i, filled(1));
    EXPECT_EQ(cache.size(), FieldCache::kDefaultCapacity);
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.find(149), nullptr);
}

}  // namespace
