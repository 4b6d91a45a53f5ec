#pragma once

#include <array>
#include <cstddef>

namespace tk::json {

// Bytes that a JSON string holds as they are, read or written: printable
// ASCII but the quote and the backslash.
inline constexpr std::array<bool, 256> plainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// The length of the UTF-8 character that starts at the byte, or 0 when the
// bytes up to the end are not one: RFC 3629's forms only (no overlong
// form, no surrogate, nothing past U+10FFFF), as the JSON library judges
// text. An ASCII byte is a character of its own.
inline std::size_t utf8CharacterLength(const char* at, const char* end) {
  const auto first = static_cast<unsigned char>(*at);
  if (first < 0x80) return 1;
  std::size_t following = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    following = 1;
  } else if (first >= 0xE0 && first <= 0xEF) {
    following = 2;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    following = 3;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - at) <= following) return 0;
  for (std::size_t i = 1; i <= following; ++i) {
    const auto byte = static_cast<unsigned char>(at[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return following + 1;
}

}  // namespace tk::json
