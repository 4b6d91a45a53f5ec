#pragma once

#include "api/models/activity_center_item.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

class PanZoomSurface;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

// One activity's poster over the whole window on black: pinch, drag and the
// wheel zoom it between 1x and 5x, and pan it at most 80 logical pixels past
// the window's edges; a double click zooms to 2.5x about the point or back
// to 1x; a single click shows or hides the close button and the hint.
class FullscreenPosterViewer : public QWidget {
 public:
  static constexpr double doubleTapScale = 2.5;
  static constexpr int boundaryMargin = 80;

  FullscreenPosterViewer(ActivityCenterItem item, QWidget* window);

  // Opens the viewer over the owner's window and completes once it has
  // closed; it closes with the owner.
  static QCoro::Task<> showAsync(ActivityCenterItem item, QWidget* owner);

  PanZoomSurface* surface() const { return _surface; }
  bool controlsVisible() const { return _controlsVisible; }
  void _handleDoubleTap(QPointF position);
  void _toggleControls();
  void closeViewer();
  // The matrix with its translation held inside the boundary margin.
  static QTransform _bounded(const QTransform& matrix, QSizeF viewport);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _loadAsync();
  void _animateTo(const QTransform& target);
  void _paintPoster(QPainter& canvas, QSize size, const QTransform& matrix) const;
  void _buildControls();
  void _fade(QWidget* target, double to, int milliseconds);

  ActivityCenterItem _item;
  QImage _poster;
  bool _failed = false;
  bool _controlsVisible = true;
  PanZoomSurface* _surface;
  QPushButton* _close;
  QLabel* _hint;
  QTimer* _singleTap;
  QVariantAnimation* _animation;
  QPointF _pressedAt;
  bool _afterDoubleClick = false;
};
