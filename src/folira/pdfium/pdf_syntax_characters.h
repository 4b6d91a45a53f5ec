#pragma once

#include <array>

// The character classes of PDF syntax, which the file's parser and the
// content scan both split their tokens by. A table answers for each byte:
// both ask for every byte of the content they read.
namespace pdf_syntax {

namespace detail {

enum CharacterClass : unsigned char { regular, whitespace, delimiter };

constexpr std::array<CharacterClass, 256> classes() {
  std::array<CharacterClass, 256> table{};
  for (const char c : {' ', '\n', '\r', '\t', '\f', '\0'}) table[static_cast<unsigned char>(c)] = whitespace;
  for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) table[static_cast<unsigned char>(c)] = delimiter;
  return table;
}

inline constexpr std::array<CharacterClass, 256> kClasses = classes();

}  // namespace detail

inline bool isWhitespace(char c) { return detail::kClasses[static_cast<unsigned char>(c)] == detail::whitespace; }

inline bool isDelimiter(char c) { return detail::kClasses[static_cast<unsigned char>(c)] == detail::delimiter; }

inline bool isRegular(char c) { return detail::kClasses[static_cast<unsigned char>(c)] == detail::regular; }

}  // namespace pdf_syntax
