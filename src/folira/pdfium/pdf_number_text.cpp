/*
 * Formats a double for diagnostics, settling NaN and the infinities before the digits are made.
 */
#include "folira/pdfium/pdf_number_text.h"

#include <array>
#include <charconv>
#include <cmath>

QString pdfNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  QString text = QString::fromLatin1(digits.data(), end - digits.data());
  // An exponent already marks a floating value: 1e+30 stays as it is, while 72 becomes 72.0.
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}
