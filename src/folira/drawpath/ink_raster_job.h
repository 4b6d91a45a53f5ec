#pragma once

#include "folira/drawpath/ink_shape.h"

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QTransform>

#include <memory>
#include <vector>

// Lays finished ink into backing images on InkWorkers, band by band in
// parallel: a page's ink laid on one thread alone keeps its first paint
// waiting for seconds. A whole backing is laid into new images, each band
// into its own rows; a patch lays the bands of the changed pixels into
// images of their own, which are pasted into the backing once laid. Shapes
// are plain data; the job touches nothing else while it runs.
class InkRasterJob {
 public:
  // Rows of backing pixels that one task lays at most.
  static constexpr int bandRows = 128;

  struct Band {
    // In backing pixels.
    QRect pixels;
    std::vector<InkShapePtr> markers;
    std::vector<InkShapePtr> ink;
  };

  // pageToImage maps page units to backing pixels.
  explicit InkRasterJob(const QTransform& pageToImage) : _pageToImage(pageToImage) {}

  // The bands in order; the job lays them, a patch or not.
  std::vector<Band>& bands() { return _bands; }

  // Lays the bands into new images of the size, a null image for a layer
  // without shapes; the job is laid once every future is finished.
  static std::vector<QFuture<void>> layWhole(const std::shared_ptr<InkRasterJob>& job, QSize size);
  // Lays the bands into images of their own; withMarkers and withInk give
  // the layers the backing has, which the patch clears where it has no
  // shapes.
  static std::vector<QFuture<void>> layPatch(const std::shared_ptr<InkRasterJob>& job, bool withMarkers, bool withInk);

  // Of a whole backing, once laid.
  const QImage& markers() const { return _markers; }
  const QImage& ink() const { return _ink; }
  // Of a patch, once laid: copies the laid bands over the backing's images,
  // making a layer that only the patch has ink for.
  void pasteInto(QImage& markers, QImage& ink, QSize size) const;

 private:
  // Where a band is laid: images whose top-left is the backing pixel at
  // origin; a null image for a layer left out.
  struct Laid {
    QPoint origin;
    QImage markers;
    QImage ink;
  };

  static std::vector<QFuture<void>> _lay(const std::shared_ptr<InkRasterJob>& job);

  QTransform _pageToImage;
  std::vector<Band> _bands;
  // Where each band is laid: rows of the new images, or images of its own.
  std::vector<Laid> _laid;
  QImage _markers;
  QImage _ink;
};
