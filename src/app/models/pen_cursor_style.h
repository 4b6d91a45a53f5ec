#pragma once

#include <QString>

#include <optional>

// The mouse cursor that drawing tools show; stored by name.
class PenCursorStyle {
 public:
  enum Value { pencil, system, crosshair };

  constexpr PenCursorStyle(Value value = pencil) : _value(value) {}
  constexpr operator Value() const { return _value; }

  // "pencil", "system" or "crosshair".
  QString name() const;
  // "铅笔", "系统默认光标" or "十字星".
  QString label() const;
  // The style of exactly that name; pencil for anything else or nothing.
  static PenCursorStyle fromStorageValue(const std::optional<QString>& text);

 private:
  Value _value;
};
