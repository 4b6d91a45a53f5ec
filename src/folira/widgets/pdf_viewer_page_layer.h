#pragma once

#include <QWidget>

#include <functional>

class QPainter;

// The painting surface of the pages: it fills the viewport, lets every
// input event through to it and paints with the given function. One
// surface paints all visible pages.
class PdfViewerPageLayer : public QWidget {
 public:
  using Paint = std::function<void(QPainter&)>;

  PdfViewerPageLayer(Paint paint, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Paint _paint;
};
