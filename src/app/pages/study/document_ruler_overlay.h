#pragma once

#include "toolkit/rx/subscription.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class RulerController;

// Draws the ruler over a page or canvas view: a translucent body with a
// millimetre scale at the true size for the view's zoom, numbered
// centimetres readable from both sides and a protractor disc showing the
// angle. It takes no pointer events; its host routes the ruler's pointers.
class DocumentRulerOverlay : public QWidget {
 public:
  static constexpr double minZoom = 0.25;
  static constexpr double maxZoom = 6;
  // Logical pixels of one centimetre at zoom 1 (72 points per inch).
  static constexpr double centimetreAtZoomOne = 28.346456692913385;

  // useRawZoom: the canvas host passes its zoom unclamped. While isHost
  // answers true the overlay tells the ruler where its viewport lies and
  // how large it is after every layout.
  DocumentRulerOverlay(std::shared_ptr<RulerController> ruler, bool useRawZoom, std::function<bool()> isHost,
                       QWidget* parent = nullptr);

  // The ruler in viewport coordinates, as the overlay shows it.
  static void paintRuler(QPainter& canvas, const RulerController& ruler, double zoom);
  double paintZoom() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _reportViewport();

  std::shared_ptr<RulerController> _ruler;
  bool _useRawZoom;
  std::function<bool()> _isHost;
  tk::Subscription _revision;
};
