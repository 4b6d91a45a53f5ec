#pragma once

#include <QAbstractButton>
#include <QColor>

class QHBoxLayout;

// A tappable row of the import dialogs: a rounded ground under a row of
// widgets that take no input of their own.
class ChoiceTile : public QAbstractButton {
 public:
  ChoiceTile(const QColor& ground, QWidget* parent);

  // Adds a widget to the row; it lets taps through to the tile.
  void add(QWidget* widget, int stretch = 0);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _ground;
  QHBoxLayout* _row;
};
