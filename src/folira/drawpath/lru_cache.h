#pragma once

#include "folira/drawpath/insertion_ordered_map.h"

#include <optional>

// A capacity-bounded map: a read or write makes its key the newest, and a
// new key at capacity pushes out the least recently used one. Values that
// drop out are simply released.
template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : _capacity(capacity) {}

  std::optional<V> get(const K& key) {
    if (V* value = _entries.touch(key)) return *value;
    return std::nullopt;
  }

  void set(const K& key, V value) {
    if (!_entries.erase(key)) {
      if (_entries.size() >= _capacity && !_entries.empty()) _entries.eraseOldest();
    }
    _entries.insertNewest(key, std::move(value));
  }

 private:
  std::size_t _capacity;
  InsertionOrderedMap<K, V, Hash, Equal> _entries;
};
