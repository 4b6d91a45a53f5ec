#pragma once

#include "folira/drawpath/ink_shape.h"

#include <QFuture>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <memory>
#include <vector>

// Lays finished ink into backing images on InkWorkers, band by band in
// parallel: a page's ink laid on one thread alone keeps its first paint
// waiting for seconds. Each band picks the pieces it meets itself, so that
// handing a page of strokes over costs the UI thread a list of pointers. A
// whole backing is laid into new images, each band into its own rows; a
// patch lays the bands of the changed pixels into images of their own,
// which are pasted into the backing once laid. Pieces are plain data; the
// job touches nothing else while it runs.
class InkRasterJob {
 public:
  // Rows of backing pixels that one task lays at most.
  static constexpr int bandRows = 128;

  // A stroke's shape and the backing pixels it may ink: its bounds with
  // the pixels their antialiasing reaches.
  struct Piece {
    InkShapePtr shape;
    QRect pixels;
  };
  // What the job lays, each layer in the order it is laid: markers into an
  // image of their own, every other stroke into the ink image.
  struct Pieces {
    std::vector<Piece> markers;
    std::vector<Piece> ink;
  };

  // pageToImage maps page units to backing pixels; bands: the backing
  // pixels to lay, each within bandRows rows starting at a multiple of it.
  // Of a stroke's bounds in page units, the pixels of its piece.
  static QRect piecePixels(const QTransform& pageToImage, const QRectF& bounds);
  InkRasterJob(const QTransform& pageToImage, Pieces pieces, std::vector<QRect> bands);

  // Lays the bands into new images of the size, a null image for a layer
  // without pieces there; the job is laid once every future is finished.
  static std::vector<QFuture<void>> layWhole(const std::shared_ptr<InkRasterJob>& job, QSize size);
  // Lays the bands into images of their own; withMarkers and withInk give
  // the layers the backing has, which the patch clears where it has no
  // pieces.
  static std::vector<QFuture<void>> layPatch(const std::shared_ptr<InkRasterJob>& job, bool withMarkers, bool withInk);

  // Of a whole backing, once laid.
  const QImage& markers() const { return _markers; }
  const QImage& ink() const { return _ink; }
  // Once laid: where each layer holds ink, in backing pixels (of the pieces
  // laid).
  QRect inkedMarkers() const;
  QRect inkedInk() const;
  // Of a patch, once laid: copies the laid bands over the backing's images
  // but for the pixels kept, making a layer that only the patch has ink for.
  void pasteInto(QImage& markers, QImage& ink, QSize size, const QRegion& kept) const;

 private:
  // Where a band is laid: images whose top-left is the backing pixel at
  // origin, a null image for a layer left out; and where it laid ink.
  struct Laid {
    QRect pixels;
    QImage markers;
    QImage ink;
    QRect inkedMarkers;
    QRect inkedInk;
  };

  static std::vector<QFuture<void>> _lay(const std::shared_ptr<InkRasterJob>& job);
  void _layBand(Laid& laid) const;
  bool _reaches(const std::vector<Piece>& layer) const;

  QTransform _pageToImage;
  Pieces _pieces;
  std::vector<Laid> _laid;
  QImage _markers;
  QImage _ink;
};
