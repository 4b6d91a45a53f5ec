#include "database/point_text_scaler.h"

#include "toolkit/json/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// A real as the dump writes it: through the library's own formatter.
void appendReal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  out.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
}

// Members one point object may have before the parser takes over: the
// duplicate-key test compares each key with those before it.
constexpr std::size_t kMaxMembers = 16;

// The written form of reals that are not scaled, by their text in the
// source. Pressures repeat through a stroke, and reading and writing a real
// is most of the work here.
class RealForms {
 public:
  std::optional<std::string_view> find(std::string_view token) const {
    const Entry& entry = _entries[slotOf(token)];
    if (entry.tokenLength == 0 || std::string_view(entry.token.data(), entry.tokenLength) != token) {
      return std::nullopt;
    }
    return std::string_view(entry.form.data(), entry.formLength);
  }

  void remember(std::string_view token, std::string_view form) {
    if (token.size() > kLongest || form.size() > kLongest) return;
    Entry& entry = _entries[slotOf(token)];
    entry.tokenLength = static_cast<std::uint8_t>(token.copy(entry.token.data(), token.size()));
    entry.formLength = static_cast<std::uint8_t>(form.copy(entry.form.data(), form.size()));
  }

 private:
  static constexpr std::size_t kLongest = 32;
  static constexpr std::size_t kSlots = 64;
  struct Entry {
    std::array<char, kLongest> token;
    std::array<char, kLongest> form;
    std::uint8_t tokenLength = 0;
    std::uint8_t formLength = 0;
  };

  static std::size_t slotOf(std::string_view token) {
    std::uint32_t hash = 2166136261u;
    for (const char c : token) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash % kSlots;
  }

  std::array<Entry, kSlots> _entries{};
};

// Reads the text and writes its dumped form as it goes. Every method gives
// false as soon as the text leaves the usual shape; what was written by
// then is thrown away.
class Rewriter {
 public:
  Rewriter(std::string_view text, double factor, std::optional<double> missingAs)
      : _p(text.data()), _end(text.data() + text.size()), _factor(factor), _missingAs(missingAs) {
    _out.reserve(text.size() + text.size() / 8 + 16);
  }

  std::optional<std::string> run() {
    skipSpace();
    if (!take('[')) return std::nullopt;
    _out += '[';
    skipSpace();
    if (!take(']')) {
      bool first = true;
      do {
        if (!first) _out += ',';
        first = false;
        skipSpace();
        const bool read = peek('{') ? object() : scalar(false);
        if (!read) return std::nullopt;
        skipSpace();
      } while (take(','));
      if (!take(']')) return std::nullopt;
    }
    _out += ']';
    skipSpace();
    if (_p != _end) return std::nullopt;
    return std::move(_out);
  }

 private:
  // Members keep their order; an x or y that is missing comes last, x first,
  // as assigning it to the parsed object puts it.
  bool object() {
    ++_p;
    _out += '{';
    std::array<std::string_view, kMaxMembers> keys;
    std::size_t count = 0;
    bool hasX = false;
    bool hasY = false;
    skipSpace();
    if (!take('}')) {
      do {
        if (count == kMaxMembers) return false;
        if (count > 0) _out += ',';
        skipSpace();
        std::string_view key;
        if (!string(&key)) return false;
        // The parser keeps the first place and the last value of a repeated
        // key; that is left to it.
        for (std::size_t i = 0; i < count; ++i) {
          if (keys[i] == key) return false;
        }
        keys[count++] = key;
        skipSpace();
        if (!take(':')) return false;
        _out += ':';
        skipSpace();
        const bool coordinate = key == "x" || key == "y";
        hasX = hasX || key == "x";
        hasY = hasY || key == "y";
        if (!scalar(coordinate)) return false;
        skipSpace();
      } while (take(','));
      if (!take('}')) return false;
    }
    if (_missingAs) {
      if (!hasX) appendMissing(count++ > 0, "\"x\":");
      if (!hasY) appendMissing(count++ > 0, "\"y\":");
    }
    _out += '}';
    return true;
  }

  void appendMissing(bool afterOthers, const char* key) {
    if (afterOthers) _out += ',';
    _out += key;
    appendReal(_out, *_missingAs * _factor);
  }

  bool scalar(bool coordinate) {
    if (_p == _end) return false;
    switch (*_p) {
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        if (!literal("null")) return false;
        if (coordinate && _missingAs) {
          _out.resize(_out.size() - 4);
          appendReal(_out, *_missingAs * _factor);
        }
        return true;
      default:
        return number(coordinate);
    }
  }

  // Only printable ASCII without escapes, which the dump writes as it is.
  bool string(std::string_view* content) {
    const char* start = _p;
    if (!take('"')) return false;
    while (_p != _end && *_p != '"') {
      const auto c = static_cast<unsigned char>(*_p);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++_p;
    }
    if (!take('"')) return false;
    if (content) *content = std::string_view(start + 1, static_cast<std::size_t>(_p - start - 2));
    _out.append(start, _p);
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(_end - _p) < word.size() || std::string_view(_p, word.size()) != word) return false;
    _p += word.size();
    _out += word;
    return true;
  }

  // A number in JSON's grammar, read as the parser reads it: a whole number
  // as a 64-bit integer (unsigned when not negative), anything else as a
  // double. Numbers that no such type holds are left to the parser.
  bool number(bool coordinate) {
    const char* start = _p;
    const bool negative = take('-');
    if (!take('0') && !takeDigits()) return false;
    bool real = false;
    if (take('.')) {
      real = true;
      if (!takeDigits()) return false;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      real = true;
      ++_p;
      if (!take('+')) take('-');
      if (!takeDigits()) return false;
    }
    double value = 0.0;
    if (real && !coordinate) return appendUnscaledReal(start);
    if (real) {
      if (!readAll(start, value)) return false;
    } else if (negative) {
      std::int64_t whole = 0;
      if (!readAll(start, whole)) return false;
      if (!coordinate) return appendInteger(whole);
      value = static_cast<double>(whole);
    } else {
      std::uint64_t whole = 0;
      if (!readAll(start, whole)) return false;
      if (!coordinate) return appendInteger(whole);
      value = static_cast<double>(whole);
    }
    appendReal(_out, coordinate ? value * _factor : value);
    return true;
  }

  bool appendUnscaledReal(const char* start) {
    const std::string_view token(start, static_cast<std::size_t>(_p - start));
    if (const auto form = _reals.find(token)) {
      _out += *form;
      return true;
    }
    double value = 0.0;
    if (!readAll(start, value)) return false;
    const std::size_t formStart = _out.size();
    appendReal(_out, value);
    _reals.remember(token, std::string_view(_out).substr(formStart));
    return true;
  }

  template <typename Number>
  bool readAll(const char* start, Number& value) const {
    const auto result = std::from_chars(start, _p, value);
    return result.ec == std::errc() && result.ptr == _p;
  }

  template <typename Integer>
  bool appendInteger(Integer value) {
    char buffer[24];
    _out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return true;
  }

  bool takeDigits() {
    const char* start = _p;
    while (_p != _end && *_p >= '0' && *_p <= '9') ++_p;
    return _p != start;
  }

  bool peek(char c) const { return _p != _end && *_p == c; }

  bool take(char c) {
    if (!peek(c)) return false;
    ++_p;
    return true;
  }

  void skipSpace() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  const char* _p;
  const char* _end;
  double _factor;
  std::optional<double> _missingAs;
  std::string _out;
  RealForms _reals;
};

}  // namespace

std::optional<std::string> PointTextScaler::scaled(std::string_view text, double factor,
                                                   std::optional<double> missingAs) {
  return Rewriter(text, factor, missingAs).run();
}
