#include "utils/palette_color_input.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString paletteHexText(const QColor& color) {
  return QStringLiteral("%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toUpper();
}

QString paletteOpacityText(const QColor& color) {
  return QStringLiteral("%1%").arg(std::lround(color.alpha() / 255.0 * 100));
}

std::optional<QColor> parsePaletteHexColor(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  const auto match = form.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  QString digits = match.captured(1).toUpper();
  if (digits.size() == 3) {
    const QChar doubled[] = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    digits = QString(doubled, 6);
  }
  const QRgb rgb = digits.right(6).toUInt(nullptr, 16);
  return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

std::optional<double> parsePalettePercent(const QString& text) {
  QString digits = text.trimmed();
  digits.remove(QLatin1Char('%'));
  bool ok = false;
  const double number = digits.toDouble(&ok);
  return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

// Times 255 over 100 rather than times 2.55, which lies below 2.55 in binary
// and would round 50 % down to 127.
int paletteAlphaOfPercent(double percent) { return int(std::lround(std::clamp(percent, 0.0, 100.0) * 255 / 100)); }

QColor resolvePaletteColorInput(const QColor& current, const QString& hexText, const QString& percentText) {
  QColor color = parsePaletteHexColor(hexText).value_or(current);
  color.setAlpha(current.alpha());
  if (const auto percent = parsePalettePercent(percentText)) color.setAlpha(paletteAlphaOfPercent(*percent));
  return color;
}
