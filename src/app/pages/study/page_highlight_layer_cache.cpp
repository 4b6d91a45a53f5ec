/*
 * Paints highlight marks over a page and remembers the resulting pixels, so that a repaint on the
 * same background can copy them instead of blending again. Each page key has a layer with its
 * marks and the page's device pixels from before and after painting. paint() refreshes the marks,
 * then paints directly if the canvas has no usable raster region, puts the kept result back if the
 * background is unchanged, or paints and records.
 */
#include "pages/study/page_highlight_layer_cache.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

void paintClipped(QPainter& canvas, const QRectF& pageRect, const PageHighlightMarks& marks) {
  canvas.save();
  canvas.setClipRect(pageRect, Qt::IntersectClip);
  marks.paint(canvas);
  canvas.restore();
}

// The image the raster engine paints into, also behind a widget's painter.
const QImage* rasterImageOf(const QPainter& canvas) {
  QPaintEngine* engine = canvas.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  const QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  const auto* image = static_cast<const QImage*>(device);
  // The byte-wise comparison and its offsets need pixels of whole bytes, which a 1-bit image does
  // not have.
  return image->depth() % 8 == 0 ? image : nullptr;
}

// The device pixels of the page that the canvas may paint, when they form
// one rectangle: kept pixels put back over a pixel the painting would
// have left alone would be wrong.
std::optional<QRect> paintableRegionOf(const QPainter& canvas, const QImage& device, const QRectF& pageRect) {
  QRegion allowed(device.rect());
  // clipRegion() is in logical coordinates and has to be mapped; the system clip is already in
  // device pixels.
  if (canvas.hasClipping()) allowed &= canvas.deviceTransform().map(canvas.clipRegion());
  if (const QRegion system = canvas.paintEngine()->systemClip(); !system.isEmpty()) allowed &= system;
  const QRect region = canvas.deviceTransform().mapRect(pageRect).toAlignedRect() & allowed.boundingRect();
  // Under an L-shaped clip the bounding rectangle also covers the notch, so the subtraction leaves
  // a rest and no region is given.
  if (region.isEmpty() || !(QRegion(region) - allowed).isEmpty()) return std::nullopt;
  return region;
}

bool holdsPixels(const QImage& device, const QRect& region, const QImage& pixels) {
  const std::size_t rowBytes = std::size_t(region.width()) * std::size_t(device.depth() / 8);
  // Rows are compared one by one because scan lines may be padded. At 4 bytes per pixel a region
  // starting at x = 10 begins 40 bytes into the device row, but at 0 in the copy.
  const std::size_t offset = std::size_t(region.left()) * std::size_t(device.depth() / 8);
  for (int row = 0; row < region.height(); ++row)
    if (std::memcmp(device.constScanLine(region.top() + row) + offset, pixels.constScanLine(row), rowBytes) != 0)
      return false;
  return true;
}

QImage copyOf(const QImage& device, const QRect& region) {
  QImage copy = device.copy(region);
  // One image pixel must be one device pixel in putBack; a ratio of 2 would draw the copy at half
  // size.
  copy.setDevicePixelRatio(1);
  return copy;
}

// The pixels copied to their own device pixels, through the painter so
// that its state stays its own.
void putBack(QPainter& canvas, const QRect& region, const QImage& pixels) {
  // Isolates what the painter applies after the world transform, such as the device pixel ratio.
  // Its inverse below cancels that part, leaving only the shift to the region's corner.
  const QTransform worldToDevice = canvas.worldTransform().inverted() * canvas.deviceTransform();
  canvas.save();
  canvas.setWorldTransform(QTransform::fromTranslate(region.left(), region.top()) * worldToDevice.inverted());
  // The pixels already contain the blended marks, so they replace what is there; blending them
  // would apply the marks twice.
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.drawImage(QPoint(0, 0), pixels);
  canvas.restore();
}

}  // namespace

void PageHighlightLayerCache::paint(QPainter& canvas, const QRectF& pageRect, const PageKey& key,
                                    std::optional<PageHighlightMarks::Sources> sources, const MakeMarks& makeMarks) {
  Layer& layer = _layers[key];
  layer.lastUse = ++_uses;
  _refreshMarks(layer, std::move(sources), makeMarks);
  if (layer.marks.isEmpty()) return;
  const QImage* device = rasterImageOf(canvas);
  // putBack inverts the transform, so a canvas where that is impossible is painted directly.
  const std::optional<QRect> region =
      device && canvas.deviceTransform().isInvertible() ? paintableRegionOf(canvas, *device, pageRect) : std::nullopt;
  if (!region) {
    paintClipped(canvas, pageRect, layer.marks);
  } else if (_holdsBlendOf(layer, canvas, *device, pageRect, *region)) {
    putBack(canvas, *region, layer.after);
  } else {
    _record(layer, canvas, *device, pageRect, *region);
  }
  if (_layers.size() > maxLayers) _forgetLeastRecentlyUsed();
}

void PageHighlightLayerCache::_refreshMarks(Layer& layer, std::optional<PageHighlightMarks::Sources> sources,
                                            const MakeMarks& makeMarks) {
  // Without sources there is nothing to compare, so the marks are made again on each call.
  if (sources && layer.sources == sources) return;
  PageHighlightMarks marks = makeMarks();
  layer.sources = std::move(sources);
  // Different sources can still give equal marks, and then the recorded pixels remain usable.
  if (marks == layer.marks) return;
  layer.marks = std::move(marks);
  layer.before = QImage();
  layer.after = QImage();
}

bool PageHighlightLayerCache::_holdsBlendOf(const Layer& layer, const QPainter& canvas, const QImage& device,
                                            const QRectF& pageRect, const QRect& region) {
  // The pixel comparison comes last as the costliest check. It is needed because the blend depends
  // on what lies beneath the marks.
  return !layer.before.isNull() && layer.deviceRect == region && layer.deviceTransform == canvas.deviceTransform() &&
         layer.pageRect == pageRect && holdsPixels(device, region, layer.before);
}

void PageHighlightLayerCache::_record(Layer& layer, QPainter& canvas, const QImage& device, const QRectF& pageRect,
                                      const QRect& region) {
  // This copy must come before the painting, since device is the very image the canvas paints
  // into.
  layer.before = copyOf(device, region);
  paintClipped(canvas, pageRect, layer.marks);
  layer.after = copyOf(device, region);
  layer.deviceTransform = canvas.deviceTransform();
  layer.pageRect = pageRect;
  layer.deviceRect = region;
}

void PageHighlightLayerCache::_forgetLeastRecentlyUsed() {
  // lastUse comes from a rising counter, so the smallest value marks the layer that has gone
  // unpainted longest.
  const auto oldest = std::min_element(_layers.begin(), _layers.end(), [](const auto& a, const auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
  _layers.erase(oldest);
}
