#pragma once

#include <QAbstractButton>
#include <QColor>

class QPainter;

// One swatch of a tool's palette: a 30 x 30 circle of its colour. The
// selected slot has a dark 2-pixel ring and a white chevron (a tap on it
// edits its colour); the others a light grey 1-pixel ring.
class PaletteColorSlot : public QAbstractButton {
 public:
  PaletteColorSlot(QColor color, bool selected, QWidget* parent = nullptr);

  QColor color() const { return _color; }
  bool isSelectedSlot() const { return _selected; }
  QSize sizeHint() const override { return {30, 30}; }

  static constexpr QRgb selectedRing = 0xFF344054;
  static constexpr QRgb unselectedRing = 0xFFD0D5DD;
  // A swatch filling box: the ring, and for the selected slot the chevron.
  static void paintSlot(QPainter& painter, const QRectF& box, const QColor& color, bool selected,
                        const QColor& ring = QColor::fromRgba(selectedRing));

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  bool _selected;
};
