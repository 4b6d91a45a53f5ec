#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

// A map that remembers the order in which keys were inserted, oldest first;
// the caches of the stroke geometry evict from the old end.
template <typename K, typename V, typename Hash = std::hash<K>, typename Equal = std::equal_to<K>>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using iterator = typename std::list<Entry>::iterator;
  using const_iterator = typename std::list<Entry>::const_iterator;

  InsertionOrderedMap() = default;
  // The index refers into the list, so a copy would point into the original.
  InsertionOrderedMap(const InsertionOrderedMap&) = delete;
  InsertionOrderedMap& operator=(const InsertionOrderedMap&) = delete;
  InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
  InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  iterator begin() { return _entries.begin(); }
  iterator end() { return _entries.end(); }
  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }

  V* find(const K& key) {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &it->second->second;
  }
  const V* find(const K& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &it->second->second;
  }

  // Replaces the value of a present key in its place, or appends a new key.
  V& assign(const K& key, V value) {
    if (V* present = find(key)) return *present = std::move(value);
    return insertNewest(key, std::move(value));
  }

  // Inserts a key that is not present at the newest end.
  V& insertNewest(const K& key, V value) {
    _entries.emplace_back(key, std::move(value));
    auto last = std::prev(_entries.end());
    _index.emplace(last->first, last);
    return last->second;
  }

  // Moves a present key to the newest end.
  V* touch(const K& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return nullptr;
    _entries.splice(_entries.end(), _entries, it->second);
    return &it->second->second;
  }

  bool erase(const K& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return false;
    _entries.erase(it->second);
    _index.erase(it);
    return true;
  }

  // Takes a key out and answers its value, if it was present.
  bool take(const K& key, V& out) {
    auto it = _index.find(key);
    if (it == _index.end()) return false;
    out = std::move(it->second->second);
    _entries.erase(it->second);
    _index.erase(it);
    return true;
  }

  Entry& oldest() { return _entries.front(); }
  void eraseOldest() {
    _index.erase(_entries.front().first);
    _entries.pop_front();
  }

 private:
  std::list<Entry> _entries;
  std::unordered_map<K, iterator, Hash, Equal> _index;
};
