#pragma once

#include "toolkit/rx/rx.h"

#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>

class VorazoInteractiveViewer;

// A read-only surface that a mouse or fingers pan and zoom without bounds:
// drag, pinch, wheel and trackpad move the view matrix it holds, and the
// owner paints its scene under that matrix. Only the zoom is clamped.
class PanZoomSurface : public QWidget {
 public:
  // canvas is in view coordinates; the owner applies the matrix itself.
  using Painter = std::function<void(QPainter& canvas, QSize size, const QTransform& matrix)>;

  PanZoomSurface(double minScale, double maxScale, Painter painter, QWidget* parent = nullptr);
  ~PanZoomSurface() override;

  tk::Rx<QTransform>& transformation() { return _transformation; }
  const QTransform& matrix() const { return _transformation.value(); }
  void setMatrix(const QTransform& matrix) { _transformation.set(matrix); }
  double minScale() const { return _minScale; }
  double maxScale() const { return _maxScale; }
  // The largest axis scale of the matrix.
  static double zoomOf(const QTransform& matrix);

  // Runs on every change of the matrix by the user and when a gesture ends.
  std::function<void()> onInteraction;
  // Runs on every resize.
  std::function<void(QSize)> onResized;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double _minScale;
  double _maxScale;
  Painter _painter;
  tk::Rx<QTransform> _transformation;
  tk::Subscription _repaint;
  std::unique_ptr<VorazoInteractiveViewer> _viewer;
};
