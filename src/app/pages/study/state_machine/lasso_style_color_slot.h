#pragma once

#include <QAbstractButton>
#include <QRgb>

// One colour of the lasso's style panel: a round swatch; the chosen one
// has a darker ring and a chevron telling that a second tap edits it.
class LassoStyleColorSlot : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int diameter = 30;

  explicit LassoStyleColorSlot(QWidget* parent);

  void setSlot(QRgb color, bool chosen);
  QRgb color() const { return _color; }
  bool isChosen() const { return _chosen; }
  QSize sizeHint() const override { return {diameter, diameter}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRgb _color = 0xFF000000;
  bool _chosen = false;
};
