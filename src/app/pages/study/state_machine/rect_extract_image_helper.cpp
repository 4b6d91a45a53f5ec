#include "pages/study/state_machine/rect_extract_image_helper.h"

#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/command/replace_file_bytes.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

double RectExtractImageHelper::renderScaleFor(const RectExtractData& data) {
  if (data.rect.empty() || !(data.rect.front().width > 0)) return 2;
  return std::clamp(400 / data.rect.front().width, 2.0, 5.0);
}

QCoro::Task<std::optional<QImage>> RectExtractImageHelper::renderRectExtractImage(PdfViewerController& controller,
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

QImage RectExtractImageHelper::combineImages(const std::vector<QImage>& images, int targetWidth) {
  double height = 0;
  for (const QImage& image : images) height += image.height() * (double(targetWidth) / image.width());
  // The stack is fitted into what a JPEG can hold here already, so that no
  // larger image is ever allocated.
  const double fit = std::min(1.0, double(maxJpegSide) / std::max({height, double(targetWidth), 1.0}));
  QImage combined(std::max(1, int(targetWidth * fit)), std::max(1, int(height * fit)), QImage::Format_RGB32);
  combined.fill(Qt::white);
  QPainter painter(&combined);
  double top = 0;
  for (const QImage& image : images) {
    const double factor = double(targetWidth) / image.width() * fit;
    painter.save();
    painter.translate(0, top);
    painter.scale(factor, factor);
    painter.drawImage(QPointF(), image);
    painter.restore();
    top += image.height() * factor;
  }
  return combined;
}

std::optional<QByteArray> RectExtractImageHelper::encodeJpeg(const QImage& image) {
  QImage fitted = image;
  if (std::max(image.width(), image.height()) > maxJpegSide)
    fitted = image.scaled(QSize(maxJpegSide, maxJpegSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(jpegQuality);
  if (!writer.write(fitted) || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<QByteArray>> RectExtractImageHelper::renderRectExtractJpgBytes(
    PdfViewerController& controller, std::vector<RectExtractData> rects) {
  auto image = co_await renderRectExtractImage(controller, std::move(rects));
  if (!image) co_return std::nullopt;
  // Qt's off-screen images are never flipped, and a QImage is encoded as it
  // is: no detour through PNG.
  co_return co_await QtConcurrent::run([image = std::move(*image)] { return encodeJpeg(image); });
}

void RectExtractImageHelper::writeImageBytes(const QString& path, const QByteArray& bytes) {
  replaceFileBytes(path, bytes);
}
