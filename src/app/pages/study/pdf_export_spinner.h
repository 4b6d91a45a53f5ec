/*
 * Declares a square widget whose side is fixed at construction and whose show and hide events
 * start and stop its animation.
 */
#pragma once

#include <QWidget>

class QTimer;

// A small turning arc while something loads.
class PdfExportSpinner : public QWidget {
 public:
  explicit PdfExportSpinner(QWidget* parent, int side = 16);
  QSize sizeHint() const override { return {_side, _side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _side;
  int _angle = 0;
  QTimer* _timer;
};
