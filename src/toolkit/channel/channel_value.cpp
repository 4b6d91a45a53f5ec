/*
 * Gives dynamically typed message values their equality, their map lookup and their readable text.
 * Map insertion and lookup both rest on the equality operator, so whatever counts as equal there
 * also counts as the same key. Equality and text form branch on the kind held and recurse through
 * nested lists and maps, which brings the same rules to every depth. The conversions and lookups
 * report a mismatch as an empty result instead of raising.
 */
#include "toolkit/channel/channel_value.h"

#include <algorithm>
#include <bit>

#include <QLocale>
#include <QStringList>

namespace tk {

namespace {

// Plain == would make a NaN differ from itself, so a map could never find a NaN key again. NaNs
// with different payload bits still differ.
bool sameBits(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }
bool sameFloatBits(float a, float b) { return std::bit_cast<quint32>(a) == std::bit_cast<quint32>(b); }

template <typename T>
bool sameKindEqual(const T& a, const T& b) {
  // Only bare floating-point kinds need the bitwise path. Lists and maps fall to ==, which returns
  // to the ChannelValue operator for each element. The four-iterator std::equal also gives false
  // when the lengths differ.
  if constexpr (std::is_same_v<T, double>) {
    return sameBits(a, b);
  } else if constexpr (std::is_same_v<T, std::vector<double>>) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameBits);
  } else if constexpr (std::is_same_v<T, std::vector<float>>) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameFloatBits);
  } else {
    return a == b;
  }
}

QString numberText(qint64 number) { return QString::number(number); }
// Uses the fewest digits that read back as the same double, so 0.1 gives "0.1", and 1.0 gives "1",
// just like the integer.
QString numberText(double number) { return QString::number(number, 'g', QLocale::FloatingPointShortest); }

template <typename Items, typename TextOf>
QString listText(const Items& items, TextOf textOf) {
  QStringList texts;
  for (const auto& item : items) texts << textOf(item);
  return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

ChannelMap::ChannelMap() = default;

ChannelMap::ChannelMap(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) insert(entry.first, entry.second);
}

// Skips the key search that insert() makes for each entry. If a key did occur twice, both entries
// would be kept and counted, but find() would reach only the first.
ChannelMap ChannelMap::fromDistinctEntries(std::vector<Entry> entries) {
  ChannelMap map;
  map._entries = std::move(entries);
  return map;
}

// Scans linearly, so filling a map this way takes quadratic time. Keys match across integer
// widths: inserting under a qint64 5 updates an entry keyed by a qint32 5, and the old key stays.
void ChannelMap::insert(ChannelValue key, ChannelValue value) {
  auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& entry) { return entry.first == key; });
  if (it != _entries.end()) {
    it->second = std::move(value);
    return;
  }
  _entries.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into the entry vector, so a later insert() may leave it dangling.
const ChannelValue* ChannelMap::find(const ChannelValue& key) const {
  for (const Entry& entry : _entries) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

bool operator==(const ChannelMap& a, const ChannelMap& b) { return a._entries == b._entries; }

std::optional<qint64> ChannelValue::toInteger() const {
  if (const auto* small = getIf<qint32>()) return *small;
  if (const auto* large = getIf<qint64>()) return *large;
  return std::nullopt;
}

std::optional<double> ChannelValue::toNumber() const {
  if (const auto* real = getIf<double>()) return *real;
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (const auto integer = toInteger()) return double(*integer);
  return std::nullopt;
}

const ChannelValue& ChannelValue::value(const ChannelValue& key) const {
  // One shared null serves every miss, so the returned reference outlives the call and lookups can
  // be chained without checks. A stored null and a missing key look the same here.
  static const ChannelValue absent;
  const auto* map = getIf<ChannelMap>();
  const ChannelValue* found = map ? map->find(key) : nullptr;
  return found ? *found : absent;
}

QString ChannelValue::textForm() const {
  return std::visit(
      [](const auto& held) -> QString {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return QString();
        } else if constexpr (std::is_same_v<T, bool>) {
          return held ? QStringLiteral("true") : QStringLiteral("false");
        } else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, qint64>) {
          return numberText(qint64(held));
        } else if constexpr (std::is_same_v<T, double>) {
          return numberText(held);
        } else if constexpr (std::is_same_v<T, QString>) {
          return held;
        } else if constexpr (std::is_same_v<T, QByteArray>) {
          // Going through quint8 keeps bytes from 0x80 up positive where char is signed: 0xFF
          // reads 255, not -1.
          return listText(held, [](char byte) { return numberText(qint64(quint8(byte))); });
        } else if constexpr (std::is_same_v<T, ChannelList>) {
          return listText(held, [](const ChannelValue& item) { return item.textForm(); });
        } else if constexpr (std::is_same_v<T, ChannelMap>) {
          QStringList entries;
          for (const auto& [key, value] : held) entries << key.textForm() + QStringLiteral(": ") + value.textForm();
          return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
        } else {
          using Number = typename T::value_type;
          // Floats are widened before printing, so 0.1f shows the digits of its double value,
          // 0.10000000149011612.
          return listText(held, [](Number number) {
            if constexpr (std::is_integral_v<Number>) return numberText(qint64(number));
            else return numberText(double(number));
          });
        }
      },
      _value);
}

bool operator==(const ChannelValue& a, const ChannelValue& b) {
  const auto integerA = a.toInteger();
  const auto integerB = b.toInteger();
  // Must come before the index check, since qint32 7 and qint64 7 sit in different alternatives
  // yet are equal. An integer against anything else compares a number with nullopt, so 1 and 1.0
  // differ.
  if (integerA || integerB) return integerA == integerB;
  // Past this point both hold the same alternative, so std::get below cannot throw. Typed arrays
  // get no width leniency: a qint32 array never equals a qint64 one.
  if (a._value.index() != b._value.index()) return false;
  return std::visit(
      [&b](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        return sameKindEqual(held, std::get<T>(b._value));
      },
      a._value);
}

}  // namespace tk
