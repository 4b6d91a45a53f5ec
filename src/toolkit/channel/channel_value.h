#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tk {

class ChannelValue;

using ChannelList = std::vector<ChannelValue>;

// A map whose keys are any values and whose entries stay in the order they
// were first inserted, which is the order they travel in.
class ChannelMap {
 public:
  using Entry = std::pair<ChannelValue, ChannelValue>;
  using const_iterator = std::vector<Entry>::const_iterator;

  ChannelMap();
  // A key given twice keeps its first position and its last value.
  ChannelMap(std::initializer_list<Entry> entries);

  // Entries whose keys are known to differ, kept in their order.
  static ChannelMap fromDistinctEntries(std::vector<Entry> entries);

  // Replaces the value of a key already present without moving it.
  void insert(ChannelValue key, ChannelValue value);
  const ChannelValue* find(const ChannelValue& key) const;
  bool contains(const ChannelValue& key) const { return find(key) != nullptr; }

  qsizetype size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const ChannelMap& a, const ChannelMap& b);

 private:
  std::vector<Entry> _entries;
};

// The kinds of value the standard codec carries. Two values are equal when
// the codec writes them alike: integers by value whatever their width,
// floating-point numbers bit for bit (NaN equals NaN, -0.0 differs from 0.0), maps entry by
// entry in order.
class ChannelValue {
 public:
  using Storage = std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray,
                               std::vector<qint32>, std::vector<qint64>, std::vector<float>,
                               std::vector<double>, ChannelList, ChannelMap>;

  ChannelValue() = default;
  ChannelValue(std::nullptr_t) {}
  // Only a real bool: pointers must not turn into flags.
  template <std::same_as<bool> Bool>
  ChannelValue(Bool flag) : _value(flag) {}
  // Integers of up to 32 bits are held as qint32, wider ones as qint64;
  // unsigned 64-bit values are refused because they may not fit.
  template <std::integral Integer>
    requires(!std::same_as<Integer, bool> && (std::is_signed_v<Integer> || sizeof(Integer) < 8))
  ChannelValue(Integer number) : _value(holdInteger(number)) {}
  template <std::unsigned_integral Integer>
    requires(sizeof(Integer) == 8)
  ChannelValue(Integer) = delete;
  ChannelValue(double number) : _value(number) {}
  ChannelValue(QString text) : _value(std::move(text)) {}
  ChannelValue(const char* utf8) : _value(QString::fromUtf8(utf8)) {}
  ChannelValue(QByteArray bytes) : _value(std::move(bytes)) {}
  ChannelValue(std::vector<qint32> numbers) : _value(std::move(numbers)) {}
  ChannelValue(std::vector<qint64> numbers) : _value(std::move(numbers)) {}
  ChannelValue(std::vector<float> numbers) : _value(std::move(numbers)) {}
  ChannelValue(std::vector<double> numbers) : _value(std::move(numbers)) {}
  ChannelValue(ChannelList list) : _value(std::move(list)) {}
  ChannelValue(ChannelMap map) : _value(std::move(map)) {}

  const Storage& storage() const { return _value; }

  bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(_value);
  }
  // The held value, or nullptr when the value is of another kind.
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&_value);
  }
  // The held value; std::bad_variant_access when it is of another kind.
  template <typename T>
  const T& get() const {
    return std::get<T>(_value);
  }

  // A 32- or 64-bit integer, else nothing.
  std::optional<qint64> toInteger() const;
  // Any number, integers converted to double, else nothing.
  std::optional<double> toNumber() const;
  // The value under a key of a map; null when absent or when this is no map.
  const ChannelValue& value(const ChannelValue& key) const;
  // How the value reads as text: text as it is, null as empty text, flags
  // as true or false, numbers in decimal, lists as "[a, b]" and maps as
  // "{key: value}".
  QString textForm() const;

  friend bool operator==(const ChannelValue& a, const ChannelValue& b);

 private:
  template <typename Integer>
  static Storage holdInteger(Integer number) {
    if constexpr (sizeof(Integer) < 4 || (sizeof(Integer) == 4 && std::is_signed_v<Integer>)) {
      return qint32(number);
    } else {
      return qint64(number);
    }
  }

  Storage _value;
};

// Defined here, where the entry type is complete.
inline qsizetype ChannelMap::size() const { return qsizetype(_entries.size()); }
inline bool ChannelMap::empty() const { return _entries.empty(); }
inline ChannelMap::const_iterator ChannelMap::begin() const { return _entries.begin(); }
inline ChannelMap::const_iterator ChannelMap::end() const { return _entries.end(); }

}  // namespace tk
