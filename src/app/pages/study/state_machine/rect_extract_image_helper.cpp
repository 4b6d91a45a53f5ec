#include "pages/study/state_machine/rect_extract_image_helper.h"

#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/replace_file_bytes.h"
#include "utils/banded_jpeg_writer.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

double RectExtractImageHelper::renderScaleFor(const RectExtractData& data) {
  if (data.rect.empty() || !(data.rect.front().width > 0)) return 2;
  return std::clamp(400 / data.rect.front().width, 2.0, 5.0);
}

QCoro::Task<std::vector<QImage>> RectExtractImageHelper::_renderPieces(PdfViewerController& controller,
                                                                      std::vector<RectExtractData> rects) {
  // All pieces are asked for at once, so that the page renderers work on
  // them side by side; they are taken in order.
  std::vector<QCoro::Task<std::optional<QImage>>> renders;
  for (const RectExtractData& data : rects) {
    const double scale = renderScaleFor(data);
    for (const RectExtractPos& piece : data.rect)
      renders.push_back(controller.renderImage(int(piece.pageNumber),
                                               QRectF(piece.offset, QSizeF(piece.width, piece.height)), true, scale,
                                               nullptr, false));
  }
  std::vector<QImage> images;
  for (QCoro::Task<std::optional<QImage>>& render : renders) {
    auto image = co_await render;
    if (image && !image->isNull()) images.push_back(std::move(*image));
  }
  co_return images;
}

QCoro::Task<std::optional<QImage>> RectExtractImageHelper::renderRectExtractImage(PdfViewerController& controller,
                                                                                  std::vector<RectExtractData> rects) {
  std::vector<QImage> images = co_await _renderPieces(controller, std::move(rects));
  if (images.empty()) co_return std::nullopt;
  if (images.size() == 1) co_return std::move(images.front());
  const int width = images.front().width();
  co_return co_await _combineImagesVertically(std::move(images), width);
}

QCoro::Task<QImage> RectExtractImageHelper::_combineImagesVertically(std::vector<QImage> images, int targetWidth) {
  if (images.empty()) throw std::invalid_argument("图片列表不能为空");
  co_return co_await QtConcurrent::run(
      [images = std::move(images), targetWidth] { return combineImages(images, targetWidth); });
}

namespace {

// Each image scaled to the width, one under the other, shrunk by fit, on
// target whose top row is row originTop of the stack.
void paintStack(QImage& target, const std::vector<QImage>& images, int targetWidth, double fit, int originTop) {
  QPainter painter(&target);
  double top = -originTop;
  for (const QImage& image : images) {
    const double factor = double(targetWidth) / image.width() * fit;
    if (top < target.height() && top + image.height() * factor > 0) {
      painter.save();
      painter.translate(0, top);
      painter.scale(factor, factor);
      painter.drawImage(QPointF(), image);
      painter.restore();
    }
    top += image.height() * factor;
  }
}

// A band of a stack of images of one width: the rows of one piece as they
// are where that piece holds them all and is drawn as it is, else painted.
QImage stackBand(const std::vector<QImage>& images, int top, int height) {
  const int width = images.front().width();
  int pieceTop = 0;
  for (const QImage& image : images) {
    const bool holdsBand = pieceTop <= top && top + height <= pieceTop + image.height();
    if (holdsBand && image.format() == QImage::Format_RGB32)
      return QImage(image.constScanLine(top - pieceTop), width, height, image.bytesPerLine(), image.format());
    pieceTop += image.height();
  }
  QImage band(width, height, QImage::Format_RGB32);
  band.fill(Qt::white);
  paintStack(band, images, width, 1, top);
  return band;
}

}  // namespace

QImage RectExtractImageHelper::combineImages(const std::vector<QImage>& images, int targetWidth) {
  double height = 0;
  for (const QImage& image : images) height += image.height() * (double(targetWidth) / image.width());
  // The stack is fitted into what a JPEG can hold here already, so that no
  // larger image is ever allocated.
  const double fit = std::min(1.0, double(maxJpegSide) / std::max({height, double(targetWidth), 1.0}));
  QImage combined(std::max(1, int(targetWidth * fit)), std::max(1, int(height * fit)), QImage::Format_RGB32);
  combined.fill(Qt::white);
  paintStack(combined, images, targetWidth, fit, 0);
  return combined;
}

std::optional<QByteArray> RectExtractImageHelper::encodeJpeg(const QImage& image) {
  return BandedJpegWriter::encode(fittedForJpeg(image), jpegQuality);
}

QImage RectExtractImageHelper::fittedForJpeg(const QImage& image) {
  if (std::max(image.width(), image.height()) <= maxJpegSide) return image;
  return image.scaled(QSize(maxJpegSide, maxJpegSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QCoro::Task<std::optional<QByteArray>> RectExtractImageHelper::encodeStackJpegAsync(std::vector<QImage> images) {
  if (images.empty()) co_return std::nullopt;
  const int width = images.front().width();
  qint64 height = 0;
  for (const QImage& image : images) height += image.height();
  const bool sameWidths = std::all_of(images.begin(), images.end(), [&](const QImage& i) { return i.width() == width; });
  // Pieces that are neither scaled nor fitted are encoded from where they
  // are: the stack is never made as one image.
  if (images.size() > 1 && sameWidths && std::max(height, qint64(width)) <= maxJpegSide) {
    co_return co_await BandedJpegWriter::encodeAsync(
        QSize(width, int(height)), jpegQuality,
        [images = std::move(images)](int top, int rows) { return stackBand(images, top, rows); });
  }
  const QImage picture = co_await QtConcurrent::run([images = std::move(images), width] {
    return images.size() == 1 ? fittedForJpeg(images.front()) : combineImages(images, width);
  });
  co_return co_await BandedJpegWriter::encodeAsync(picture.size(), jpegQuality, [picture](int top, int rows) {
    return QImage(picture.constScanLine(top), picture.width(), rows, picture.bytesPerLine(), picture.format());
  });
}

QCoro::Task<std::optional<QByteArray>> RectExtractImageHelper::renderRectExtractJpgBytes(
    PdfViewerController& controller, std::vector<RectExtractData> rects) {
  // Qt's off-screen images are never flipped, and a QImage is encoded as it
  // is: no detour through PNG.
  co_return co_await encodeStackJpegAsync(co_await _renderPieces(controller, std::move(rects)));
}

void RectExtractImageHelper::writeImageBytes(const QString& path, const QByteArray& bytes) {
  replaceFileBytes(path, bytes);
}
