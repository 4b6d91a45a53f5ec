/*
 * Writes a Json value as text by walking it recursively and appending to one string. Strings and
 * keys go through appendString(), which copies the stretches between escapes whole; numbers,
 * booleans and null go to dump() one by one. When a part is refused, write() drops what it has
 * built and gives the whole value to dump().
 */
#include "toolkit/json/json_quick_writer.h"

#include "toolkit/json/json_string_bytes.h"

#include <array>

namespace tk::json {

namespace {

// What dump() writes for an ASCII byte inside a string that it does not
// write as it is.
const std::array<std::string, 128>& asciiEscapes() {
  static const std::array<std::string, 128> escapes = [] {
    std::array<std::string, 128> table;
    const char* hex = "0123456789abcdef";
    for (int c = 0; c < 0x20; ++c) table[c] = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    table['\b'] = "\\b";
    table['\t'] = "\\t";
    table['\n'] = "\\n";
    table['\f'] = "\\f";
    table['\r'] = "\\r";
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    return table;
  }();
  return escapes;
}

}  // namespace

std::string QuickWriter::write(const Json& value) {
  std::string out;
  if (appendValue(out, value)) return out;
  return value.dump();
}

bool QuickWriter::appendString(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += '"';
  const char* plain = text.data();
  const char* end = text.data() + text.size();
  for (const char* at = plain;;) {
    while (at != end && plainStringBytes[static_cast<unsigned char>(*at)]) ++at;
    if (at == end) break;
    const auto c = static_cast<unsigned char>(*at);
    if (c >= 0x80) {
      const std::size_t length = utf8CharacterLength(at, end);
      if (length == 0) {
        // Takes back the opening quote and the runs copied so far, but keeps what the caller had
        // in out before.
        out.resize(start);
        return false;
      }
      // The character stays in the current run: only at moves, and plain still marks where the run
      // began.
      at += length;
      continue;
    }
    out.append(plain, static_cast<std::size_t>(at - plain));
    out += asciiEscapes()[c];
    plain = ++at;
  }
  out.append(plain, static_cast<std::size_t>(end - plain));
  out += '"';
  return true;
}

// On false the text is left half written, not cut back as in appendString(), so the caller must
// drop it.
bool QuickWriter::appendValue(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (!appendString(out, it.key())) return false;
        out += ':';
        if (!appendValue(out, it.value())) return false;
      }
      out += '}';
      return true;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (!appendValue(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case Json::value_t::string:
      return appendString(out, value.get_ref<const std::string&>());
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return false;
    default:
      out += value.dump();
      return true;
  }
}

}  // namespace tk::json
