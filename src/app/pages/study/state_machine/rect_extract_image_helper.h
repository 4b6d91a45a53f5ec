#pragma once

#include "database/models/rect_extract_data.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

class PdfViewerController;

// The picture of a rectangle extract: every piece rendered from its page
// with what is drawn on it, never colour-inverted, stacked top to bottom at
// the width of the first one and encoded as a JPEG.
class RectExtractImageHelper {
 public:
  static constexpr int jpegQuality = 90;
  // The JPEG encoder takes no longer side than this; taller stacks are
  // scaled down.
  static constexpr int maxJpegSide = 65500;

  // 400 pixels across the first piece, between 2 and 5 pixels per point.
  static double renderScaleFor(const RectExtractData& data);

  // None when no piece renders or the encoding fails. The viewer must be
  // ready.
  static QCoro::Task<std::optional<QByteArray>> renderRectExtractJpgBytes(PdfViewerController& controller,
                                                                          std::vector<RectExtractData> rects);
  static QCoro::Task<std::optional<QImage>> renderRectExtractImage(PdfViewerController& controller,
                                                                   std::vector<RectExtractData> rects);
  // Each image scaled to the width of the first, one under the other.
  // Raises std::invalid_argument for an empty list.
  static QCoro::Task<QImage> _combineImagesVertically(std::vector<QImage> images, int targetWidth);
  // Replaces the file as a whole; raises std::runtime_error when that fails.
  static void writeImageBytes(const QString& path, const QByteArray& bytes);

  // Off the UI loop.
  static QImage combineImages(const std::vector<QImage>& images, int targetWidth);
  static std::optional<QByteArray> encodeJpeg(const QImage& image);
  // The image scaled down to what a JPEG can hold.
  static QImage fittedForJpeg(const QImage& image);
  // As encodeJpeg of combineImages of the images at the width of the first
  // (of the one image), encoded in bands on the worker pool.
  static QCoro::Task<std::optional<QByteArray>> encodeStackJpegAsync(std::vector<QImage> images);

 private:
  // The pieces that rendered, in order.
  static QCoro::Task<std::vector<QImage>> _renderPieces(PdfViewerController& controller,
                                                        std::vector<RectExtractData> rects);
};
