#pragma once

// Finished strokes of every kind the stroke renderer lays, crossing each
// other in a small area, for tests that compare how they are laid.
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/stroke_point_list.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <vector>

namespace tk::test {

inline std::shared_ptr<const StrokePointList> wavePoints(QPointF origin, int count, double phase) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({origin.x() + i * 1.7, origin.y() + 9 * std::sin(i * 0.35 + phase), 0.4 + 0.3 * std::cos(i * 0.2)});
  return StrokePointList::make(std::move(points));
}

// algorithm: 2 for fountain ink, 0 for segment ink.
inline DrawPathInfo waveStroke(const QString& id, qint64 algorithm, QRgb colour, double width, bool marker,
                               QPointF origin) {
  return DrawPathInfo({.id = id,
                       .strokeAlgorithmVersion = algorithm,
                       .color = QColor::fromRgba(colour),
                       .points = wavePoints(origin, 40, origin.x()),
                       .offset = QPointF(3, 5),
                       .width = width,
                       .version = 1,
                       .isMarker = marker});
}

// Fountain ink, a pen's segment ink, translucent segment ink and a marker.
inline std::vector<DrawPathInfo> crossingStrokes() {
  return {waveStroke("fountain", 2, 0xFF1A237E, 2.5, false, {10, 40}),
          waveStroke("segment", 0, 0xFFD32F2F, 2, false, {20, 50}),
          waveStroke("translucent", 0, 0x8000A000, 3, false, {15, 60}),
          waveStroke("marker", 0, 0x8CFFD600, 8, true, {5, 45})};
}

inline QImage paperOf(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// Laid over white as a tile image is: scaled from scene units to its pixels.
inline QImage laidAsATile(const std::function<void(QPainter&)>& lay) {
  QImage image = paperOf(QSize(300, 240));
  QPainter painter(&image);
  painter.scale(2.5, 2.5);
  lay(painter);
  return image;
}

}  // namespace tk::test
