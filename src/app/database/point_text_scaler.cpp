#include "database/point_text_scaler.h"

#include "toolkit/json/json.h"
#include "toolkit/json/json_text_cursor.h"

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
      : _text(text), _factor(factor), _missingAs(missingAs) {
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
    if (!_text.atEnd()) return std::nullopt;
    return std::move(_out);
  }

 private:
  // Members keep their order; an x or y that is missing comes last, x first,
  // as assigning it to the parsed object puts it.
  bool object() {
    take('{');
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
    if (peek('"')) return string(nullptr);
    if (literal("true") || literal("false")) return true;
    if (literal("null")) {
      if (coordinate && _missingAs) {
        _out.resize(_out.size() - 4);
        appendReal(_out, *_missingAs * _factor);
      }
      return true;
    }
    return number(coordinate);
  }

  // Only printable ASCII without escapes, which the dump writes as it is.
  bool string(std::string_view* content) {
    if (!take('"')) return false;
    const std::string_view text =
        _text.takeWhile([](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
    if (!take('"')) return false;
    if (content) *content = text;
    _out += '"';
    _out += text;
    _out += '"';
    return true;
  }

  bool literal(std::string_view word) {
    if (!_text.take(word)) return false;
    _out += word;
    return true;
  }

  // A number read as the parser reads it: a whole number as a 64-bit
  // integer (unsigned when not negative), anything else as a double.
  // Numbers that no such type holds are left to the parser.
  bool number(bool coordinate) {
    const auto token = _text.takeNumber();
    if (!token) return false;
    if (token->real && !coordinate) return appendUnscaledReal(token->text);
    double value = 0.0;
    if (token->real) {
      if (!readAll(token->text, value)) return false;
    } else if (token->negative) {
      std::int64_t whole = 0;
      if (!readAll(token->text, whole)) return false;
      if (!coordinate) return appendInteger(whole);
      value = static_cast<double>(whole);
    } else {
      std::uint64_t whole = 0;
      if (!readAll(token->text, whole)) return false;
      if (!coordinate) return appendInteger(whole);
      value = static_cast<double>(whole);
    }
    appendReal(_out, value * _factor);
    return true;
  }

  bool appendUnscaledReal(std::string_view token) {
    if (const auto form = _reals.find(token)) {
      _out += *form;
      return true;
    }
    double value = 0.0;
    if (!readAll(token, value)) return false;
    const std::size_t formStart = _out.size();
    appendReal(_out, value);
    _reals.remember(token, std::string_view(_out).substr(formStart));
    return true;
  }

  template <typename Number>
  static bool readAll(std::string_view text, Number& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
  }

  template <typename Integer>
  bool appendInteger(Integer value) {
    char buffer[24];
    _out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return true;
  }

  bool peek(char c) const { return _text.peek(c); }
  bool take(char c) { return _text.take(c); }
  void skipSpace() { _text.skipSpace(); }

  tk::json::TextCursor _text;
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
