#pragma once

#include "controllers/tool_palette.h"
#include "toolkit/rx/observe.h"
#include "toolkit/rx/rx.h"

#include <QColor>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

// The colour slots of a tool's palette spread evenly over a row: a circle
// of 30 per colour; the selected slot has a 2-pixel border in
// selectedBorder and a white downward arrow, the others a 1-pixel light
// grey border. A tap on another slot selects it; a tap on the selected
// slot opens the palette colour picker with its colour, and a colour
// picked replaces the slot's (cancelling changes nothing).
class ToolPaletteSlots : public QWidget {
 public:
  static constexpr int slotDiameter = 30;

  struct Options {
    std::function<PaletteColors()> colors;
    std::function<int()> selected;
    QColor selectedBorder;
    std::function<void(int index)> onSelect;
    std::function<void(int index, QRgb color)> onReplace;
    std::function<QCoro::Task<std::optional<QColor>>(QColor)> pickColor;
  };

  explicit ToolPaletteSlots(Options options, QWidget* parent = nullptr);

  template <typename T>
  ToolPaletteSlots& follow(tk::Rx<T>& source) {
    tk::observe(this, source, [this](const T&) { update(); });
    return *this;
  }
  // Replaces how the selected slot's new colour is picked.
  void setColorPicker(std::function<QCoro::Task<std::optional<QColor>>(QColor)> pickColor) {
    _options.pickColor = std::move(pickColor);
  }
  int slotCount() const;
  QPoint slotCenter(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QCoro::Task<void> _replaceAsync(int index, QColor color);

  Options _options;
};
