/*
 * Parses JSON text by recursive descent over two pointers, the next byte and the end, which the
 * methods share. After leading space, value() picks a method by the first byte, and containers
 * call back into value() for what they hold. A false from one method passes straight up and
 * becomes nullopt, so nothing puts the position or a half-filled value back.
 */
#include "toolkit/json/json_quick_reader.h"

#include "toolkit/json/json_string_bytes.h"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace tk::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits reach at most 0xFFFF, so three bytes are enough: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<Json> QuickReader::read(std::string_view text) {
  QuickReader reader(text);
  Json value;
  reader.skipSpace();
  if (!reader.value(value)) return std::nullopt;
  reader.skipSpace();
  // Text left after the value refuses the whole, as in "1 2" or "01", where number() stops behind
  // the zero.
  if (reader._p != reader._end) return std::nullopt;
  return value;
}

// Expects the space before the value to be skipped already; a space here would fall to number()
// and fail.
bool QuickReader::value(Json& out) {
  if (_p == _end) return false;
  switch (*_p) {
    case '{':
      ++_p;
      return object(out);
    case '[':
      ++_p;
      return array(out);
    case '"': {
      ++_p;
      std::string text;
      if (!string(text)) return false;
      // Grown by runs, it may hold twice its size: a snapshot of 50,000
      // payloads would keep that spare room while it is applied.
      text.shrink_to_fit();
      out = std::move(text);
      return true;
    }
    case 't':
      out = true;
      return word("true");
    case 'f':
      out = false;
      return word("false");
    case 'n':
      out = nullptr;
      return word("null");
    default:
      return number(out);
  }
}

bool QuickReader::object(Json& out) {
  out = Json::object();
  skipSpace();
  if (take('}')) return true;
  // Read apart first: an ordered object that grows copies every member it
  // holds, nested values and all, since its keys cannot be moved.
  std::vector<std::pair<std::string, Json>> members;
  for (;;) {
    skipSpace();
    std::string key;
    if (!take('"') || !string(key)) return false;
    skipSpace();
    if (!take(':')) return false;
    skipSpace();
    // The value is read in place; nested objects fill vectors of their own, so the reference to
    // the last member holds.
    members.emplace_back(std::move(key), Json());
    if (!value(members.back().second)) return false;
    skipSpace();
    if (take('}')) break;
    // After a comma the loop asks for a key again, so {"a":1,} fails at the brace.
    if (!take(',')) return false;
  }
  // Repeated keys make this more than is needed, never less, so the object does not grow in the
  // loop below.
  out.get_ref<Json::object_t&>().reserve(members.size());
  // A repeated key keeps its first place and takes the later value.
  for (auto& [key, member] : members) out[key] = std::move(member);
  return true;
}

bool QuickReader::array(Json& out) {
  out = Json::array();
  skipSpace();
  if (take(']')) return true;
  for (;;) {
    skipSpace();
    Json item;
    if (!value(item)) return false;
    out.push_back(std::move(item));
    skipSpace();
    if (take(']')) return true;
    if (!take(',')) return false;
  }
}

// The rest of a string whose opening quote was taken.
bool QuickReader::string(std::string& out) {
  for (;;) {
    // Each turn copies one run and then handles the byte that ended it: a\tb" adds a, then a tab,
    // then b, and ends at the quote.
    const char* run = _p;
    while (_p != _end && plainStringBytes[static_cast<unsigned char>(*_p)]) ++_p;
    out.append(run, static_cast<std::size_t>(_p - run));
    if (_p == _end) return false;
    const auto c = static_cast<unsigned char>(*_p);
    if (c == '"') {
      ++_p;
      return true;
    }
    if (c == '\\') {
      if (!escape(out)) return false;
    } else if (c >= 0x80) {
      if (!multiByteCharacter(out)) return false;
    } else {
      // Only control characters below 0x20 get here, as 0x7F counts as plain.
      return false;
    }
  }
}

bool QuickReader::escape(std::string& out) {
  // The position is still at the backslash, so both it and the letter after it must be there.
  if (_end - _p < 2) return false;
  const char kind = _p[1];
  _p += 2;
  switch (kind) {
    case '"':
    case '\\':
    case '/':
      out += kind;
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  if (_end - _p < 4) return false;
  unsigned code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(_p[i]);
    if (digit < 0) return false;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  _p += 4;
  // A surrogate pair, or a half of one, is the general parser's to judge.
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  appendUtf8(out, code);
  return true;
}

bool QuickReader::multiByteCharacter(std::string& out) {
  const std::size_t length = utf8CharacterLength(_p, _end);
  if (length == 0) return false;
  out.append(_p, length);
  _p += length;
  return true;
}

// As the general parser reads a number: an integer is unsigned unless it
// has a minus sign, and one that does not fit 64 bits is read as a real.
bool QuickReader::number(Json& out) {
  const char* start = _p;
  const bool negative = take('-');
  if (!take('0')) {
    if (_p == _end || !isDigit(*_p)) return false;
    while (_p != _end && isDigit(*_p)) ++_p;
  }
  bool real = false;
  if (take('.')) {
    real = true;
    if (_p == _end || !isDigit(*_p)) return false;
    while (_p != _end && isDigit(*_p)) ++_p;
  }
  if (take('e') || take('E')) {
    real = true;
    if (!take('+')) take('-');
    if (_p == _end || !isDigit(*_p)) return false;
    while (_p != _end && isDigit(*_p)) ++_p;
  }
  // from_chars reports an integer too large for its type, and control then falls to the double
  // below: 18446744073709551615 stays an integer, one more becomes a real.
  if (!real) {
    if (negative) {
      std::int64_t integer = 0;
      if (std::from_chars(start, _p, integer).ec == std::errc()) {
        out = integer;
        return true;
      }
    } else {
      std::uint64_t integer = 0;
      if (std::from_chars(start, _p, integer).ec == std::errc()) {
        out = integer;
        return true;
      }
    }
  }
  double number = 0;
  const auto [end, error] = std::from_chars(start, _p, number);
  // A real outside double's range, such as 1e400, comes back as an error.
  if (error != std::errc() || end != _p) return false;
  out = number;
  return true;
}

bool QuickReader::word(std::string_view text) {
  // substr() shortens itself to what is left, so a cut-off tru compares unequal and nothing past
  // the end is read. What follows the word is not looked at: in truex the x is refused by whoever
  // reads on.
  if (std::string_view(_p, static_cast<std::size_t>(_end - _p)).substr(0, text.size()) != text) return false;
  _p += text.size();
  return true;
}

bool QuickReader::take(char c) {
  if (_p == _end || *_p != c) return false;
  ++_p;
  return true;
}

void QuickReader::skipSpace() {
  while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
}

}  // namespace tk::json
