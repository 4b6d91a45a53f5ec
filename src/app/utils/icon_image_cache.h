#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

// Glyphs of the icon font turned into images once, for painters that draw
// handle icons on canvases; until a glyph's image is ready they draw a plain
// fallback.
class IconImageCache {
 public:
  // The image, or nothing the first time: the glyph is then drawn on a
  // later turn of the event loop.
  static std::optional<QImage> getIcon(char32_t icon, int size, QRgb color);
  static int count();

 private:
  static QString _key(char32_t icon, int size, QRgb color);
  static void _cacheRequiredAsync(const QString& key, char32_t icon, int size, QRgb color);
  static QImage _iconToImage(char32_t icon, int size, QRgb color);
  static QHash<QString, QImage>& _images();
};
