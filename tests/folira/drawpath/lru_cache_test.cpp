/*
 * Checks which entry a full cache gives up: a new key drops the one unused for longest, and
 * reading counts as use.
 */
#include "folira/drawpath/lru_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LruCache, NewKeyAtCapacityDropsTheLeastRecentlyUsed) {
  LruCache<std::string, int> cache(2);
  cache.set("a", 1);
  cache.set("b", 2);
  // This read leaves b as the oldest entry, so c pushes out b and not a.
  EXPECT_EQ(cache.get("a"), 1);
  cache.set("c", 3);
  EXPECT_EQ(cache.get("a"), 1);
  EXPECT_EQ(cache.get("b"), std::nullopt);
  EXPECT_EQ(cache.get("c"), 3);
}

TEST(LruCache, SettingAPresentKeyEvictsNothing) {
  LruCache<int, int> cache(128);
  for (int key = 0; key < 128; ++key) cache.set(key, key);
  cache.set(0, 100);
  EXPECT_EQ(cache.get(0), 100);
  for (int key = 0; key < 128; ++key) EXPECT_TRUE(cache.get(key).has_value()) << key;
  // Every key has now been read; 0 is the oldest read and goes first.
  cache.set(128, 128);
  EXPECT_EQ(cache.get(0), std::nullopt);
  EXPECT_EQ(cache.get(1), 1);
}

}  // namespace
