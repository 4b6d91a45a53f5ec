#include "folira/drawpath/ink_raster_job.h"

#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/drawpath/transparent_image.h"

#include <QPainter>

#include <algorithm>

namespace {

// The rows of an image as an image of their own, sharing its pixels.
QImage rowsOf(QImage& image, const QRect& rows) {
  return QImage(image.bits() + qsizetype(rows.top()) * image.bytesPerLine(), image.width(), rows.height(),
                image.bytesPerLine(), image.format());
}

void layInto(QImage& image, const std::vector<InkShapePtr>& shapes, const QTransform& pageToImage) {
  if (image.isNull()) return;
  image.fill(Qt::transparent);
  if (shapes.empty()) return;
  QPainter painter(&image);
  painter.setTransform(pageToImage);
  StrokeRenderer::paintShapes(painter, shapes);
}

bool anyOf(const std::vector<InkRasterJob::Band>& bands, std::vector<InkShapePtr> InkRasterJob::Band::*layer) {
  return std::any_of(bands.begin(), bands.end(), [&](const InkRasterJob::Band& band) {
    return !(band.*layer).empty();
  });
}

}  // namespace

std::vector<QFuture<void>> InkRasterJob::_lay(const std::shared_ptr<InkRasterJob>& job) {
  std::vector<QFuture<void>> laying;
  for (std::size_t i = 0; i < job->_bands.size(); ++i) {
    laying.push_back(InkWorkers::run(InkWorkers::backingPriority, [job, i] {
      const Band& band = job->_bands[i];
      Laid& laid = job->_laid[i];
      const QTransform toBand = job->_pageToImage * QTransform::fromTranslate(-laid.origin.x(), -laid.origin.y());
      layInto(laid.markers, band.markers, toBand);
      layInto(laid.ink, band.ink, toBand);
    }));
  }
  return laying;
}

std::vector<QFuture<void>> InkRasterJob::layWhole(const std::shared_ptr<InkRasterJob>& job, QSize size) {
  if (anyOf(job->_bands, &Band::markers)) job->_markers = QImage(size, QImage::Format_ARGB32_Premultiplied);
  if (anyOf(job->_bands, &Band::ink)) job->_ink = QImage(size, QImage::Format_ARGB32_Premultiplied);
  job->_laid.clear();
  for (const Band& band : job->_bands) {
    const QRect rows(0, band.pixels.top(), size.width(), band.pixels.height());
    job->_laid.push_back({rows.topLeft(), job->_markers.isNull() ? QImage() : rowsOf(job->_markers, rows),
                          job->_ink.isNull() ? QImage() : rowsOf(job->_ink, rows)});
  }
  return _lay(job);
}

std::vector<QFuture<void>> InkRasterJob::layPatch(const std::shared_ptr<InkRasterJob>& job, bool withMarkers, bool withInk) {
  job->_laid.clear();
  for (const Band& band : job->_bands) {
    const auto own = [&](bool wanted) {
      return wanted ? QImage(band.pixels.size(), QImage::Format_ARGB32_Premultiplied) : QImage();
    };
    job->_laid.push_back(
        {band.pixels.topLeft(), own(withMarkers || !band.markers.empty()), own(withInk || !band.ink.empty())});
  }
  return _lay(job);
}

void InkRasterJob::pasteInto(QImage& markers, QImage& ink, QSize size) const {
  const auto paste = [&](QImage& target, const QImage& laid, QPoint origin) {
    if (laid.isNull()) return;
    if (target.isNull()) target = transparentImage(size);
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(origin, laid);
  };
  for (const Laid& laid : _laid) {
    paste(markers, laid.markers, laid.origin);
    paste(ink, laid.ink, laid.origin);
  }
}
