#pragma once

// The character classes of PDF syntax, which the file's parser and the
// content scan both split their tokens by.
namespace pdf_syntax {

inline bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

inline bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

inline bool isRegular(char c) { return !isWhitespace(c) && !isDelimiter(c); }

}  // namespace pdf_syntax
