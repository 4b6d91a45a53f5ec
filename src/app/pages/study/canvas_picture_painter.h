#pragma once

#include "pages/study/canvas_draw_object_painter.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

// A picture stretched over its box, never colour-inverted; a locked one
// carries a lock badge in its top-right corner. The image comes from the
// shared picture cache; until it is decoded nothing is drawn and `loaded`
// runs once it is in.
class CanvasPicturePainter final : public CanvasDrawObjectPainter {
 public:
  CanvasPicturePainter(QString imagePath, bool isLocked, QSizeF size, std::function<void()> loaded = {})
      : CanvasDrawObjectPainter(size), _imagePath(std::move(imagePath)), _isLocked(isLocked), _loaded(std::move(loaded)) {}

  void paint(QPainter& canvas, QPointF topLeft) const override;
  const QString& imagePath() const { return _imagePath; }

  // The same drawing for an image already at hand, as the page painters
  // have it (also on workers, which must not ask the cache); no image
  // draws the badge alone.
  static void paintImage(QPainter& canvas, const QRectF& box, const QImage* image, bool isLocked);

  static constexpr double lockBadgeSide = 18;

 private:
  static void _paintLockBadge(QPainter& canvas, const QRectF& box);

  QString _imagePath;
  bool _isLocked;
  std::function<void()> _loaded;
};
