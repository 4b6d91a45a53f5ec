/*
 * Draws a round dot into a small square image for one subpixel phase and keeps it in a per-thread
 * cache keyed by pen width, scales, colour and phase. The constructor fixes the square's margin,
 * which size(), and so each drawn image, depends on. Instances with equal dots share their sprites
 * within a thread.
 */
#include "pages/study/canvas/infinite_canvas_dot_sprites.h"

#include <QCache>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kKeptBytes = 4 * 1024 * 1024;

struct SpriteKey {
  InfiniteCanvasDotSprites::Dot dot;
  int phaseX;
  int phaseY;
  bool operator==(const SpriteKey&) const = default;
};

size_t qHash(const SpriteKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.dot.penWidth, key.dot.scaleX, key.dot.scaleY, key.dot.color, key.phaseX, key.phaseY);
}

QCache<SpriteKey, QImage>& keptSprites() {
  thread_local QCache<SpriteKey, QImage> kept(kKeptBytes);
  return kept;
}

}  // namespace

InfiniteCanvasDotSprites::InfiniteCanvasDotSprites(const Dot& dot) : _dot(dot) {
  // The radius in device pixels along the larger scale: a pen of 3 at scale 2 gives radius 3,
  // margin 5 and size 11.
  const double radius = dot.penWidth / 2 * std::max(std::abs(dot.scaleX), std::abs(dot.scaleY));
  // The centre's phase, the antialiased edge and the point's own tiny
  // length each take under a pixel more.
  _margin = int(std::ceil(radius)) + 2;
}

QImage InfiniteCanvasDotSprites::sprite(int phaseX, int phaseY) const {
  const SpriteKey key{_dot, phaseX, phaseY};
  auto& kept = keptSprites();
  if (const QImage* sprite = kept.object(key)) return *sprite;
  QImage drawn = _draw(phaseX, phaseY);
  // QCache owns the inserted image and may delete it at once if it costs too much, so drawn is
  // returned and not the cached pointer.
  kept.insert(key, new QImage(drawn), drawn.sizeInBytes());
  return drawn;
}

QImage InfiniteCanvasDotSprites::_draw(int phaseX, int phaseY) const {
  QImage image(size(), size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(QTransform::fromScale(_dot.scaleX, _dot.scaleY));
  painter.setPen(QPen(QColor::fromRgba(_dot.color), _dot.penWidth, Qt::SolidLine, Qt::RoundCap));
  // Dividing by the scale undoes the painter's transform: margin 5 and phase 32 put the centre at
  // device pixel 5.5.
  painter.drawPoint(QPointF((_margin + double(phaseX) / phases) / _dot.scaleX,
                            (_margin + double(phaseY) / phases) / _dot.scaleY));
  return image;
}
