#pragma once

#include <optional>
#include <string_view>

namespace tk::json {

// Walks JSON text by hand, for the readers that take one usual shape of a
// large text in a single pass and leave anything else to the parser.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  bool atEnd() const { return _p == _end; }
  bool peek(char c) const { return _p != _end && *_p == c; }

  bool take(char c) {
    if (!peek(c)) return false;
    ++_p;
    return true;
  }

  bool take(std::string_view word) {
    if (std::string_view(_p, static_cast<std::size_t>(_end - _p)).substr(0, word.size()) != word) return false;
    _p += word.size();
    return true;
  }

  // JSON's white space.
  void skipSpace() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  template <typename Keep>
  std::string_view takeWhile(Keep keep) {
    const char* start = _p;
    while (_p != _end && keep(*_p)) ++_p;
    return {start, static_cast<std::size_t>(_p - start)};
  }

  struct Number {
    std::string_view text;
    // With a fraction or an exponent.
    bool real = false;
    bool negative = false;
  };

  // A number in JSON's grammar only: from_chars alone would also take
  // "inf", "nan" or leading zeros.
  std::optional<Number> takeNumber() {
    const char* start = _p;
    Number number;
    number.negative = take('-');
    if (!take('0') && !takeDigits()) return std::nullopt;
    if (take('.')) {
      number.real = true;
      if (!takeDigits()) return std::nullopt;
    }
    if (take('e') || take('E')) {
      number.real = true;
      if (!take('+')) take('-');
      if (!takeDigits()) return std::nullopt;
    }
    number.text = std::string_view(start, static_cast<std::size_t>(_p - start));
    return number;
  }

 private:
  bool takeDigits() { return !takeWhile([](char c) { return c >= '0' && c <= '9'; }).empty(); }

  const char* _p;
  const char* _end;
};

}  // namespace tk::json
