/*
 * Pairs a linked list, which holds the entries in order, with a hash from each key to its place in
 * that list. A lookup goes through the hash straight to the list node, and inserting and erasing
 * change both sides together. This rests on list iterators staying valid while other entries come
 * and go.
 */
#pragma once

#include <QHash>

#include <iterator>
#include <list>
#include <stdexcept>
#include <utility>

// A map that walks its entries in the order their keys were first put in;
// putting a value under a key it holds keeps the key's place. Lookups and
// removals by key take constant time.
template <typename Key, typename Value>
class LoadOrderedMap {
 public:
  using key_type = Key;
  using mapped_type = Value;
  using value_type = std::pair<const Key, Value>;
  using iterator = typename std::list<value_type>::iterator;
  using const_iterator = typename std::list<value_type>::const_iterator;

  LoadOrderedMap() = default;
  LoadOrderedMap(const LoadOrderedMap& other) { *this = other; }
  LoadOrderedMap& operator=(const LoadOrderedMap& other) {
    if (this == &other) return *this;
    clear();
    // Entries are inserted anew, because copied iterators would still point into the other map's
    // list.
    for (const auto& [key, value] : other) (*this)[key] = value;
    return *this;
  }
  // Moving a list keeps its nodes, so the iterators moved with the hash still fit.
  LoadOrderedMap(LoadOrderedMap&&) noexcept = default;
  LoadOrderedMap& operator=(LoadOrderedMap&&) noexcept = default;

  iterator begin() { return _entries.begin(); }
  iterator end() { return _entries.end(); }
  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }
  auto rbegin() const { return _entries.crbegin(); }
  auto rend() const { return _entries.crend(); }

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  bool contains(const Key& key) const { return _places.contains(key); }
  std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

  iterator find(const Key& key) {
    const auto place = _places.constFind(key);
    return place == _places.cend() ? end() : *place;
  }
  const_iterator find(const Key& key) const {
    const auto place = _places.constFind(key);
    return place == _places.cend() ? end() : const_iterator(*place);
  }
  const Value& at(const Key& key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("LoadOrderedMap::at");
    return found->second;
  }

  Value& operator[](const Key& key) {
    if (const auto found = find(key); found != end()) return found->second;
    // A missing key gets a default value at the end, so even reading through this operator
    // inserts. The list comes first because the hash stores the new node's iterator.
    _entries.emplace_back(key, Value{});
    _places.insert(key, std::prev(_entries.end()));
    return _entries.back().second;
  }

  std::size_t erase(const Key& key) {
    const auto place = _places.constFind(key);
    if (place == _places.cend()) return 0;
    // The node goes first, while the hash entry that leads to it still exists.
    _entries.erase(*place);
    _places.erase(place);
    return 1;
  }

  void clear() {
    _entries.clear();
    _places.clear();
  }

 private:
  std::list<value_type> _entries;
  QHash<Key, iterator> _places;
};
