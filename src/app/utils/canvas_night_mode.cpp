/*
 * Decides from a widget's theme and the settings whether canvas content is inverted, and turns
 * single colours and text styles over by their HSL lightness. The text style path goes through
 * _invertArgb() to invertCanvasColor(), so text and ink follow one rule.
 */
#include "utils/canvas_night_mode.h"

#include "controllers/settings_controller.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <QWidget>

QColor CanvasNightMode::invertCanvasColor(const QColor& color, bool invert) {
  if (!invert) return color;
  const QColor hsl = color.toHsl();
  // A grey has hue -1, which fromHslF() accepts: black with lightness 0 becomes white with
  // lightness 1.
  QColor inverted = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), 1.0f - hsl.lightnessF(), hsl.alphaF());
  return inverted.toRgb();
}

std::optional<quint32> CanvasNightMode::_invertArgb(const std::optional<quint32>& argb) {
  // An unset colour stays unset, so the style's own fallback still applies.
  if (!argb) return std::nullopt;
  return invertCanvasColor(QColor::fromRgba(*argb), true).rgba();
}

TextStyle CanvasNightMode::invertTextStyle(const TextStyle& style, bool invert) {
  if (!invert) return style;
  TextStyle inverted = style;
  inverted.color = _invertArgb(style.color);
  inverted.backgroundColor = _invertArgb(style.backgroundColor);
  return inverted;
}

bool CanvasNightMode::shouldInvertCanvasContent(const QWidget& context) {
  if (!isDarkMode(context)) return false;
  tk::Container& container = tk::Container::instance();
  if (!container.isRegistered<SettingsController>()) return true;
  return container.find<SettingsController>()->canvasAutoInvertInDarkMode.value();
}

bool CanvasNightMode::isDarkMode(const QWidget& context) { return AppTheme::isDarkAt(context); }

QColor CanvasNightMode::resolveCanvasBackgroundColor(const QWidget& context) {
  return isDarkMode(context) ? QColor::fromRgba(0xFF050505) : QColor(Qt::white);
}

QColor CanvasNightMode::resolveViewportBackgroundColor(const QWidget& context) {
  return QColor::fromRgba(isDarkMode(context) ? 0xFF111318 : 0xFFF0F0F0);
}
