/*
 * Keeps drawn glyphs in one static map under a key made of code point, size and colour. getIcon
 * only looks up and, on a miss, queues the drawing, so a paint routine that asks never waits for
 * it. The caller has to ask again later to get the image.
 */
#include "utils/icon_image_cache.h"

#include "theme/app_fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

QHash<QString, QImage>& IconImageCache::_images() {
  static QHash<QString, QImage> images;
  return images;
}

QString IconImageCache::_key(char32_t icon, int size, QRgb color) {
  // The separators keep size 1 with colour 23 apart from size 12 with colour 3.
  return QStringLiteral("%1_%2_%3").arg(quint32(icon)).arg(size).arg(quint32(color));
}

std::optional<QImage> IconImageCache::getIcon(char32_t icon, int size, QRgb color) {
  const QString key = _key(icon, size, color);
  if (const auto found = _images().constFind(key); found != _images().constEnd()) return *found;
  _cacheRequiredAsync(key, icon, size, color);
  return std::nullopt;
}

int IconImageCache::count() { return int(_images().size()); }

void IconImageCache::_cacheRequiredAsync(const QString& key, char32_t icon, int size, QRgb color) {
  // The lambda holds copies, since the caller's key is gone by the time it runs. Requests repeated
  // before that draw again and replace the same entry.
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [key, icon, size, color] { _images().insert(key, _iconToImage(icon, size, color)); });
}

QImage IconImageCache::_iconToImage(char32_t icon, int size, QRgb color) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(AppFonts::iconFont(size));
  painter.setPen(QColor::fromRgba(color));
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignLeft | Qt::AlignTop, QString::fromUcs4(&icon, 1));
  return image;
}
