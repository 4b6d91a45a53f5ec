/*
 * Maps cursor styles to stored names and labels, and reads names back by comparing with name(), so
 * both directions share one spelling.
 */
#include "models/pen_cursor_style.h"

namespace {

// A style missing here would be read back as pencil.
constexpr PenCursorStyle::Value kStyles[] = {PenCursorStyle::pencil, PenCursorStyle::system,
                                             PenCursorStyle::crosshair};

}  // namespace

QString PenCursorStyle::name() const {
  switch (_value) {
    case system:
      return QStringLiteral("system");
    case crosshair:
      return QStringLiteral("crosshair");
    case pencil:
      break;
  }
  return QStringLiteral("pencil");
}

QString PenCursorStyle::label() const {
  switch (_value) {
    case system:
      return QStringLiteral("系统默认光标");
    case crosshair:
      return QStringLiteral("十字星");
    case pencil:
      break;
  }
  return QStringLiteral("铅笔");
}

PenCursorStyle PenCursorStyle::fromStorageValue(const std::optional<QString>& text) {
  if (!text) return pencil;
  // The match is exact: case and surrounding spaces count.
  for (const Value style : kStyles) {
    if (PenCursorStyle(style).name() == *text) return style;
  }
  return pencil;
}
