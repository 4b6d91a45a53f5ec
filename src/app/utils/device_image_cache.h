#pragma once

#include "utils/device_image_frame.h"

#include <unordered_map>

// Shapes of a map kept as device-pixel images from frame to frame while the
// view's scale and their look stay the same, so that a view of thousands of
// them draws an image each instead of their paths and glyphs: panning by
// whole pixels and repainting reuse them, a zoom paints straight. Look holds
// everything the pixels depend on besides the device transform, compared
// with ==; it owns what it refers to, so that nothing it was made from can
// be replaced by another object at the same address.
template <class Look>
class DeviceImageCache {
 public:
  static constexpr qint64 budgetBytes = 32LL << 20;

  // One paint. Shapes not drawn in it lose their images at its end.
  class Frame {
   public:
    Frame(DeviceImageCache& cache, QPainter& canvas) : _cache(cache), _frame(canvas, cache._scratch) {}
    ~Frame() { _cache._dropUndrawn(); }

    // Draws the shapes keyed by key, whose pixels lie within area (map
    // units), from their image. The image is painted with paint when the
    // shapes are drawn a second time in a row with the same look and device
    // transform, so that the frames of a zoom do not pay for images they
    // never reuse. Returns false, drawing nothing and leaving the canvas in
    // map units, when the image is not there yet, without a look, for
    // shapes too large to keep, or when the budget is spent: the caller
    // paints them straight.
    template <class Paint>
    bool draw(const void* key, const QRectF& area, std::optional<Look> look, Paint&& paint) {
      const auto placed = look ? _frame.place(area) : std::nullopt;
      if (!placed) return _frame.toMapUnits();
      Image* image = _cache._find(key, *placed, *look);
      if (!image) {
        _cache._remember(key, std::move(*look), *placed);
        return _frame.toMapUnits();
      }
      if (image->pixels.isNull()) {
        paint(_frame.scratchFor(*placed));
        if (!_cache._fill(*image, _frame.copyScratch(placed->size))) return _frame.toMapUnits();
      }
      _frame.blit(image->pixels, placed->origin);
      return true;
    }

   private:
    DeviceImageCache& _cache;
    DeviceImageFrame _frame;
  };

  qint64 bytes() const { return _bytes; }

 private:
  struct Image {
    Look look;
    DeviceImageFrame::Placement placed;
    // Null until the shapes are drawn again the same way.
    QImage pixels;
    bool drawnThisFrame = true;
  };

  // The image for the shapes as they look now, or none after letting go of
  // one made for another look or placement.
  Image* _find(const void* key, const DeviceImageFrame::Placement& placed, const Look& look) {
    const auto found = _images.find(key);
    if (found == _images.end()) return nullptr;
    Image& image = found->second;
    if (image.placed.size == placed.size &&
        DeviceImageFrame::samePlacement(image.placed.placement, placed.placement) && image.look == look) {
      image.drawnThisFrame = true;
      return &image;
    }
    _bytes -= image.pixels.sizeInBytes();
    _images.erase(found);
    return nullptr;
  }

  void _remember(const void* key, Look look, const DeviceImageFrame::Placement& placed) {
    _images.insert_or_assign(key, Image{std::move(look), placed, {}});
  }

  bool _fill(Image& image, QImage pixels) {
    if (pixels.isNull() || _bytes + pixels.sizeInBytes() > budgetBytes) return false;
    _bytes += pixels.sizeInBytes();
    image.pixels = std::move(pixels);
    return true;
  }

  void _dropUndrawn() {
    for (auto entry = _images.begin(); entry != _images.end();) {
      Image& image = entry->second;
      if (image.drawnThisFrame) {
        image.drawnThisFrame = false;
        ++entry;
        continue;
      }
      _bytes -= image.pixels.sizeInBytes();
      entry = _images.erase(entry);
    }
  }

  std::unordered_map<const void*, Image> _images;
  qint64 _bytes = 0;
  // Shapes are painted here, one after another, and copied out.
  QImage _scratch;
};
