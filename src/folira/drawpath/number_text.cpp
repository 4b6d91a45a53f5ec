/*
 * Turns numbers into text through std::to_chars, which ignores the locale, so equal values give
 * equal keys everywhere. Doubles get NaN and the infinities spelled out first.
 */
#include "folira/drawpath/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

QString numberText(double value) {
  QString out;
  appendNumberText(out, value);
  return out;
}

void appendNumberText(QString& out, double value) {
  if (std::isnan(value)) {
    out += QLatin1String("NaN");
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? QLatin1String("Infinity") : QLatin1String("-Infinity");
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
  // 1 becomes 1.0, while 100000 comes out as 1e+05 and is left alone, its exponent already marking
  // it as a double.
  if (text.find_first_of(".e") == std::string_view::npos) out += QLatin1String(".0");
}

void appendIntegerText(QString& out, qint64 value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out += QLatin1String(buffer, static_cast<qsizetype>(result.ptr - buffer));
}
