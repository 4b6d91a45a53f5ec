#include "folira/drawpath/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

QString numberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  if (text.find_first_of(".e") == std::string_view::npos) out += QStringLiteral(".0");
  return out;
}
