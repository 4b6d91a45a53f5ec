/*
 * Rasterizes two layers of pieces, markers and ink, band by band on worker tasks. Laying starts
 * with either layWhole, whose bands write straight into two shared full-size images, or layPatch,
 * whose bands own separate images that pasteInto later copies into a backing. Both set up the
 * images first and then queue one task per band. The tasks write their band's pixels and inked
 * rectangles without a lock, so results may be read only once the returned futures have finished.
 */
#include "folira/drawpath/ink_raster_job.h"

#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/drawpath/transparent_image.h"

#include <QPainter>

#include <algorithm>

namespace {

// The rows of an image as an image of their own, sharing its pixels.
QImage rowsOf(QImage& image, const QRect& rows) {
  // The view neither copies nor owns the pixels, so the image must outlive it. It begins at column
  // 0 whatever the left of rows is.
  return QImage(image.bits() + qsizetype(rows.top()) * image.bytesPerLine(), image.width(), rows.height(),
                image.bytesPerLine(), image.format());
}

// The shapes of a layer that meet the pixels, in its order; where they lay
// ink goes to inked.
std::vector<InkShapePtr> shapesMeeting(const std::vector<InkRasterJob::Piece>& layer, const QRect& pixels,
                                       QRect& inked) {
  std::vector<InkShapePtr> shapes;
  for (const InkRasterJob::Piece& piece : layer) {
    if (!pixels.intersects(piece.pixels)) continue;
    shapes.push_back(piece.shape);
    // Adds the piece's whole rectangle, not its overlap with the band, so the result can reach
    // beyond the band.
    inked |= piece.pixels;
  }
  return shapes;
}

void layInto(QImage& image, const std::vector<InkShapePtr>& shapes, const QTransform& pageToImage) {
  if (image.isNull()) return;
  // A QImage made from a size starts with undefined pixels, so it is cleared even when no shape
  // follows.
  image.fill(Qt::transparent);
  if (shapes.empty()) return;
  QPainter painter(&image);
  painter.setTransform(pageToImage);
  StrokeRenderer::paintShapes(painter, shapes);
}

QImage ownImage(bool wanted, QSize size) {
  return wanted ? QImage(size, QImage::Format_ARGB32_Premultiplied) : QImage();
}

}  // namespace

InkRasterJob::InkRasterJob(const QTransform& pageToImage, Pieces pieces, std::vector<QRect> bands)
    : _pageToImage(pageToImage), _pieces(std::move(pieces)) {
  _laid.reserve(bands.size());
  for (const QRect& pixels : bands) _laid.push_back({pixels, {}, {}, {}, {}});
}

// A band with no piece of a layer leaves that layer's image transparent.
void InkRasterJob::_layBand(Laid& laid) const {
  // The page transform applies first, then the shift: with a band whose top is 256, a point mapped
  // to y 300 lands on its row 44.
  const QTransform toBand = _pageToImage * QTransform::fromTranslate(-laid.pixels.left(), -laid.pixels.top());
  layInto(laid.markers, shapesMeeting(_pieces.markers, laid.pixels, laid.inkedMarkers), toBand);
  layInto(laid.ink, shapesMeeting(_pieces.ink, laid.pixels, laid.inkedInk), toBand);
}

std::vector<QFuture<void>> InkRasterJob::_lay(const std::shared_ptr<InkRasterJob>& job) {
  std::vector<QFuture<void>> laying;
  for (std::size_t i = 0; i < job->_laid.size(); ++i) {
    // The captured pointer keeps the job alive until the task ends, and each task touches just its
    // own band.
    laying.push_back(InkWorkers::run(InkWorkers::backingPriority, [job, i] { job->_layBand(job->_laid[i]); }));
  }
  return laying;
}

// Whether a piece of the layer meets a band.
bool InkRasterJob::_reaches(const std::vector<Piece>& layer) const {
  // This is the bounding rectangle of the bands, so a piece lying in a gap between them counts as
  // reached too.
  QRect covered;
  for (const Laid& laid : _laid) covered |= laid.pixels;
  return std::any_of(layer.begin(), layer.end(), [&](const Piece& piece) { return covered.intersects(piece.pixels); });
}

// Antialiasing reaches into the pixels around the bounds.
QRect InkRasterJob::piecePixels(const QTransform& pageToImage, const QRectF& bounds) {
  // Under an identity transform, bounds from x 10.2 to 19.5 align to columns 10 to 19 and widen to
  // 9 to 20.
  return pageToImage.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// A whole backing's bands span its rows: each band lays into them.
std::vector<QFuture<void>> InkRasterJob::layWhole(const std::shared_ptr<InkRasterJob>& job, QSize size) {
  job->_markers = ownImage(job->_reaches(job->_pieces.markers), size);
  job->_ink = ownImage(job->_reaches(job->_pieces.ink), size);
  for (Laid& laid : job->_laid) {
    if (!job->_markers.isNull()) laid.markers = rowsOf(job->_markers, laid.pixels);
    if (!job->_ink.isNull()) laid.ink = rowsOf(job->_ink, laid.pixels);
  }
  return _lay(job);
}

// The flags force a layer's images even where no piece reaches, so that pasting can clear old
// pixels; a null layer is skipped there.
std::vector<QFuture<void>> InkRasterJob::layPatch(const std::shared_ptr<InkRasterJob>& job, bool withMarkers, bool withInk) {
  const bool markers = withMarkers || job->_reaches(job->_pieces.markers);
  const bool ink = withInk || job->_reaches(job->_pieces.ink);
  for (Laid& laid : job->_laid) {
    laid.markers = ownImage(markers, laid.pixels.size());
    laid.ink = ownImage(ink, laid.pixels.size());
  }
  return _lay(job);
}

QRect InkRasterJob::inkedMarkers() const {
  QRect inked;
  for (const Laid& laid : _laid) inked |= laid.inkedMarkers;
  return inked;
}

QRect InkRasterJob::inkedInk() const {
  QRect inked;
  for (const Laid& laid : _laid) inked |= laid.inkedInk;
  return inked;
}

void InkRasterJob::pasteInto(QImage& markers, QImage& ink, QSize size, const QRegion& kept) const {
  const auto paste = [&](QImage& target, QImage Laid::*layer) {
    QPainter painter;
    for (const Laid& laid : _laid) {
      const QRegion pasted = QRegion(laid.pixels).subtracted(kept);
      if ((laid.*layer).isNull() || pasted.isEmpty()) continue;
      if (target.isNull()) target = transparentImage(size);
      if (!painter.isActive()) {
        painter.begin(&target);
        // Source mode replaces pixels, transparent ones included; blending would leave the old ink
        // showing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
      }
      painter.setClipRegion(pasted);
      painter.drawImage(laid.pixels.topLeft(), laid.*layer);
    }
  };
  paste(markers, &Laid::markers);
  paste(ink, &Laid::ink);
}
