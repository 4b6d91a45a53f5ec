#pragma once

#include "pages/study/page_highlight_marks.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QTransform>

#include <functional>
#include <map>
#include <optional>
#include <utility>

class QPainter;

// The highlights of each page as last blended into the canvas: the pixels
// under the page before its marks and after them. While a page's marks,
// its place on the device and the pixels under it stay the same, the frame
// takes the blended pixels back instead of blending every mark again,
// which on a densely marked page is most of a frame. Only a raster image
// canvas (the windows' backing store, off-screen images) that may paint
// all of the page's pixels is served from it; any other paints directly.
class PageHighlightLayerCache {
 public:
  // A page's file and place in the view.
  using PageKey = std::pair<QString, int>;

  using MakeMarks = std::function<PageHighlightMarks()>;

  // The page's marks, clipped to the page rectangle. They are made again
  // unless the sources are known and the same as last time.
  void paint(QPainter& canvas, const QRectF& pageRect, const PageKey& key,
             std::optional<PageHighlightMarks::Sources> sources, const MakeMarks& makeMarks);

 private:
  struct Layer {
    std::optional<PageHighlightMarks::Sources> sources;
    PageHighlightMarks marks;
    // The blended pixels, empty until the marks are first blended.
    QTransform deviceTransform;
    QRectF pageRect;
    QRect deviceRect;
    QImage before;
    QImage after;
    quint64 lastUse = 0;
  };
  // Enough for the pages of a zoomed-out window; the blended pixels of the
  // pages shown are at most about twice the window's.
  static constexpr std::size_t maxLayers = 48;

  // The layer's marks for these sources, made again when need be; a
  // change of the marks drops the blended pixels.
  static void _refreshMarks(Layer& layer, std::optional<PageHighlightMarks::Sources> sources,
                            const MakeMarks& makeMarks);
  static bool _holdsBlendOf(const Layer& layer, const QPainter& canvas, const QImage& device, const QRectF& pageRect,
                            const QRect& region);
  static void _record(Layer& layer, QPainter& canvas, const QImage& device, const QRectF& pageRect,
                      const QRect& region);
  void _forgetLeastRecentlyUsed();

  std::map<PageKey, Layer> _layers;
  quint64 _uses = 0;
};
