#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"

#include "folira/drawpath/stroke_renderer.h"
#include "pages/study/canvas/canvas_content_painter.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/draw_path_info_of.h"
#include "utils/stroke_bounds.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kItemMargin = 24;
constexpr double kPixelsAcross = 400;
constexpr double kMinScale = 1;
constexpr double kMaxScale = 5;

// Strict: touching edges do not count.
bool overlaps(const QRectF& bounds, const QRectF& rect) {
  return bounds.right() > rect.left() && rect.right() > bounds.left() && bounds.bottom() > rect.top() &&
         rect.bottom() > bounds.top();
}

QRectF grown(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

QRectF centredBox(double x, double y, double width, double height) {
  const double w = width > 0 ? width : 1;
  const double h = height > 0 ? height : 1;
  return {x - w / 2, y - h / 2, w, h};
}

}  // namespace

InfiniteCanvasExtractImageHelper::Frame InfiniteCanvasExtractImageHelper::resolveFrame(const QRectF& rect) {
  const QRectF drawn = rect.left() >= rect.right() || rect.top() >= rect.bottom()
                           ? QRectF(0, 0, 1, 1)
                           : QRectF(rect.topLeft(), QSizeF(std::max(rect.width(), 1.0), std::max(rect.height(), 1.0)));
  const double across = std::clamp(kPixelsAcross / drawn.width(), kMinScale, kMaxScale);
  // A long rectangle is drawn smaller rather than cut off.
  const double scale = std::min({across, maxEdge / drawn.width(), maxEdge / drawn.height()});
  const auto edge = [](double length) { return std::clamp(int(std::ceil(length)), 1, maxEdge); };
  return {drawn, scale, QSize(edge(drawn.width() * scale), edge(drawn.height() * scale))};
}

QCoro::Task<std::optional<QByteArray>> InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(QRectF rect,
                                                                                                  Content content) {
  const Frame frame = resolveFrame(rect);
  QImage image(frame.pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(frame.pixelsPerMillimetre, frame.pixelsPerMillimetre);
    painter.translate(-frame.rect.topLeft());
    _paintDrawPaths(painter, content.strokes, frame.rect);
    co_await _paintDrawObjectsAsync(painter, content, frame);
    _paintGlyphs(painter, content.glyphs, frame.rect);
    _paintTapes(painter, content.tapes, frame.rect);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(jpegQuality);
  if (!writer.write(image)) co_return std::nullopt;
  co_return bytes;
}

QRectF InfiniteCanvasExtractImageHelper::_drawPathBounds(const DrawPath& stroke) {
  if (stroke.strokeAlgorithmVersion > 0) return strokeBounds(stroke);
  const QRectF box(stroke.offsetXOfPage, stroke.offsetYOfPage, stroke.width > 0 ? stroke.width : 1,
                   stroke.height > 0 ? stroke.height : 1);
  return grown(box, std::max(stroke.baseStrokeWidth, 16.0));
}

void InfiniteCanvasExtractImageHelper::_paintDrawPaths(QPainter& painter, const DrawPathList& strokes,
                                                       const QRectF& rect) {
  std::vector<DrawPathInfo> infos;
  for (const auto& stroke : strokes)
    if (overlaps(_drawPathBounds(*stroke), rect)) infos.push_back(drawPathInfoOf(*stroke));
  if (!infos.empty()) StrokeRenderer().renderStrokes(painter, infos, {.cacheStableStrokeBatch = false});
}

// One picture at a time, decoded at the size it takes here and let go at
// once; one that cannot be read is left out.
QCoro::Task<void> InfiniteCanvasExtractImageHelper::_paintDrawObjectsAsync(QPainter& painter, const Content& content,
                                                                          const Frame& frame) {
  for (const TextOrPictureInfo& record : content.objects) {
    if (!overlaps(grown(centredBox(record.offsetX, record.offsetY, record.width, record.height), kItemMargin),
                  frame.rect))
      continue;
    if (record.type != EDrawType::picture) {
      CanvasContentPainter::paintTextBox(painter, record, record.lastUpdateTime.toMSecsSinceEpoch(), false, {});
      continue;
    }
    const std::optional<QString> path = record.resolvePicturePath(content.studySetFolder);
    if (!path || path->trimmed().isEmpty()) continue;
    const QSize wanted(int(std::ceil(record.width * frame.pixelsPerMillimetre)),
                       int(std::ceil(record.height * frame.pixelsPerMillimetre)));
    const std::optional<QImage> image = co_await _loadObjectImageAsync(*path, wanted);
    if (image) CanvasContentPainter::paintPicture(painter, record, *image, false, {});
  }
}

QCoro::Task<std::optional<QImage>> InfiniteCanvasExtractImageHelper::_loadObjectImageAsync(QString path, QSize wanted) {
  QImage image = co_await QtConcurrent::run([path, wanted] {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A large file is decoded no larger than it is shown.
    const QSize stored = reader.size();
    if (stored.isValid() && wanted.isValid() && !wanted.isEmpty() && stored.width() > wanted.width() &&
        stored.height() > wanted.height())
      reader.setScaledSize(stored.scaled(wanted, Qt::KeepAspectRatioByExpanding));
    return reader.read();
  });
  if (image.isNull()) co_return std::nullopt;
  co_return image;
}

void InfiniteCanvasExtractImageHelper::_paintGlyphs(QPainter& painter,
                                                    const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                    const QRectF& rect) {
  BeautifiedHandwritingParagraphCache cache;
  for (const BeautifiedHandwritingGlyph& glyph : glyphs) {
    if (!glyph.isVisible || glyph.positionType != EPositionType::canvas) continue;
    if (!overlaps(grown(centredBox(glyph.offsetX, glyph.offsetY, glyph.width, glyph.height), kItemMargin), rect))
      continue;
    CanvasContentPainter::paintGlyph(painter, glyph, false, cache, {});
  }
}

void InfiniteCanvasExtractImageHelper::_paintTapes(QPainter& painter, const std::vector<Tape>& tapes,
                                                   const QRectF& rect) {
  for (const Tape& tape : tapes)
    if (overlaps(grown(CanvasContentPainter::tapeBounds(tape), kItemMargin), rect))
      CanvasContentPainter::paintTape(painter, tape, tape.isVisual, {});
}
