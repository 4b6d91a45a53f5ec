#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// What a tile cache paints directly (cells whose tiles are not laid yet, the
// changed parts of tiles) kept as one image of device pixels for the still
// frames that follow: after a paste or a commit, the frames until the tiles
// come in copy the image instead of painting thousands of items again. Drawn
// again when the content or the painter's device transform changes; not
// kept while a pan or zoom goes on (each frame differs), nor above
// maxEdge pixels on a side. UI thread only.
class CanvasDirectPaintImage {
 public:
  static constexpr int maxEdge = 4096;

  // What the direct paint shows: the areas (scene units) painted of a
  // scope's revision, at full quality or as previews.
  struct Content {
    QString scope;
    qint64 revision = 0;
    std::vector<QRectF> areas;
    bool fullQuality = true;
    friend bool operator==(const Content&, const Content&) = default;
  };
  // Paints the content on the painter it is given, in scene units.
  using DirectPainter = std::function<void(QPainter&)>;

  // Shows the content on canvas: from the kept image when it shows this
  // content under this transform, else painted anew (into the image when
  // keep is set). Without keep the image is freed.
  void paint(QPainter& canvas, const Content& content, bool keep, const DirectPainter& direct);
  // Frees the image (memory pressure, nothing left to paint directly).
  void clear();
  qint64 bytes() const { return _image.sizeInBytes(); }
  // How often the image was drawn; a measure for tests.
  int redraws() const { return _redraws; }

 private:
  bool _redraw(QPainter& canvas, const DirectPainter& direct);

  std::optional<Content> _content;
  QTransform _deviceTransform;
  QImage _image;
  // Where the image lies in device pixels.
  QRect _area;
  int _redraws = 0;
};
