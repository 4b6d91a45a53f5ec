/*
 * Renders a rectangle of a canvas to JPEG bytes. resolveFrame() settles the rectangle, scale and
 * pixel size, and toPixels() makes of them the transform the painting uses. Strokes are laid
 * first, in horizontal bands that workers write straight into the picture's rows; once the bands
 * are done, one painter adds objects, then glyphs, then tapes over them. Items are tested against
 * the frame before they are drawn.
 */
#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"

#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/missing_geometry_builder.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "folira/drawpath/stroke_renderer.h"
#include "pages/study/canvas/canvas_content_painter.h"
#include "utils/banded_jpeg_writer.h"
#include "utils/beautified_handwriting_paragraph_cache.h"
#include "utils/draw_path_info_of.h"
#include "utils/stroke_bounds.h"

#include <QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QTransform>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Canvas millimetres added on each side of an object, glyph or tape for the test against the
// frame; it widens the test, not what is drawn.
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

QTransform toPixels(const InfiniteCanvasExtractImageHelper::Frame& frame) {
  // QTransform applies the later call to a point first, so the frame's corner moves to the origin
  // before scaling: with left 10 and scale 4, x = 12 lands on pixel 8.
  return QTransform::fromScale(frame.pixelsPerMillimetre, frame.pixelsPerMillimetre)
      .translate(-frame.rect.left(), -frame.rect.top());
}

// Rows of the picture and what may ink them: the shapes made on the UI
// thread, then the finished segment strokes beside their kept geometry,
// whose shapes the laying thread makes.
struct InkBand {
  int top = 0;
  int height = 0;
  std::vector<InkShapePtr> shapes;
  std::vector<DrawPathInfo> segments;
  std::vector<StrokeGeometryGenerator::FinishedPtr> keptSegments;

  // Segment shapes are appended after those already in shapes, which puts them on top of marker
  // and fountain ink. A second call would append them again, so a band is laid once.
  void layOn(QPainter& painter, double pixelsPerMillimetre) {
    for (InkShape& shape : StrokeRenderer::finishedSegmentShapes(segments, keptSegments, pixelsPerMillimetre))
      shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
    StrokeRenderer::paintShapes(painter, shapes);
  }
};

bool isFinishedSegment(const DrawPathInfo& stroke) {
  return !stroke.isMarker() && !stroke.isLive() && stroke.strokeAlgorithmVersion() < 1;
}

constexpr int kMinBandRows = 64;
constexpr int kMaxBands = 8;

// Translucent segment strokes of one colour that follow each other are
// filled as one, so that their overlaps are laid once: a band that left
// out a stroke between them would join them. Such ink is laid as one band.
int bandCountFor(const std::vector<DrawPathInfo>& strokes, int rows) {
  const bool translucent =
      std::any_of(strokes.begin(), strokes.end(), [](const DrawPathInfo& s) { return s.color().alpha() < 255; });
  if (translucent) return 1;
  // For opaque ink on 12 threads, 1000 rows allow 15 bands, the threads 12, and the cap leaves 8.
  // With 50 rows the division gives 0, which the clamp raises to 1.
  return std::clamp(std::min(QThread::idealThreadCount(), rows / kMinBandRows), 1, kMaxBands);
}

// Rows outside the picture go to the nearest band.
int bandOf(double row, int bandRows, int count) {
  // Written as a negation so that NaN goes to band 0 as well. The limit is applied while the value
  // is still a double, so a row far below the picture cannot overflow the int.
  if (!(row > 0)) return 0;
  return int(std::min(std::floor(row / bandRows), double(count - 1)));
}

std::vector<InkBand> inkBands(const std::vector<DrawPathInfo>& strokes, const QTransform& toPixels, int rows) {
  const int count = bandCountFor(strokes, rows);
  // Rounded up so that the bands cover every row: 1001 rows in 8 bands give 126 each, and the last
  // starts at row 882 with the 119 that are left.
  const int bandRows = (rows + count - 1) / count;
  std::vector<std::vector<DrawPathInfo>> reaching(static_cast<std::size_t>(count));
  std::vector<InkBand> bands;
  for (int band = 0; band < count && band * bandRows < rows; ++band)
    bands.push_back(InkBand{band * bandRows, std::min(bandRows, rows - band * bandRows), {}, {}, {}});
  for (const DrawPathInfo& stroke : strokes) {
    // A pixel more each way for the antialiased edge.
    const QRectF inked = toPixels.mapRect(StrokeRenderer::inkBounds(stroke)).adjusted(-1, -1, 1, 1);
    const int first = std::min(bandOf(inked.top(), bandRows, count), int(bands.size()) - 1);
    const int last = std::min(bandOf(inked.bottom(), bandRows, count), int(bands.size()) - 1);
    const bool segment = isFinishedSegment(stroke);
    const StrokeGeometryGenerator::FinishedPtr kept =
        segment ? StrokeGeometryGenerator::keptFinished(StrokeGeometryGenerator::finishedKey(stroke)) : nullptr;
    // A stroke across a border goes into each band it touches. Every band paints only its own
    // rows, so the parts meet without being laid twice.
    for (int band = first; band <= last; ++band) {
      InkBand& into = bands[std::size_t(band)];
      if (!segment) {
        reaching[std::size_t(band)].push_back(stroke);
        continue;
      }
      // The two lists grow together, with null where no geometry was found, so that an index means
      // the same stroke in both.
      into.segments.push_back(stroke);
      into.keptSegments.push_back(kept);
    }
  }
  // Markers and fountain ink, laid under segment ink as the renderer lays
  // them.
  for (std::size_t band = 0; band < bands.size(); ++band)
    for (InkShape& shape :
         StrokeRenderer().shapesOf(reaching[band], {.cacheStableStrokeBatch = false, .rasterCache = false}))
      bands[band].shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
  return bands;
}

// A segment stroke new to the picture is laid from its pieces, far cheaper
// than building its outline; a fountain stroke's outline costs little more
// than its pieces and is built ahead, and kept for the canvas.
std::vector<DrawPathInfo> fountainStrokesOf(const std::vector<DrawPathInfo>& strokes) {
  std::vector<DrawPathInfo> fountains;
  std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(fountains),
               [](const DrawPathInfo& stroke) { return stroke.strokeAlgorithmVersion() >= 1; });
  return fountains;
}

}  // namespace

InfiniteCanvasExtractImageHelper::Frame InfiniteCanvasExtractImageHelper::resolveFrame(const QRectF& rect) {
  // A rectangle without area becomes 1 by 1 mm at the canvas origin, which keeps the divisions
  // below away from zero.
  const QRectF drawn = rect.left() >= rect.right() || rect.top() >= rect.bottom()
                           ? QRectF(0, 0, 1, 1)
                           : QRectF(rect.topLeft(), QSizeF(std::max(rect.width(), 1.0), std::max(rect.height(), 1.0)));
  // 100 mm across gives 4 pixels a millimetre, so 400 pixels. 20 mm would need 20 and is held at
  // 5, so 100 pixels.
  const double across = std::clamp(kPixelsAcross / drawn.width(), kMinScale, kMaxScale);
  // A long rectangle is drawn smaller rather than cut off.
  const double scale = std::min({across, maxEdge / drawn.width(), maxEdge / drawn.height()});
  // Rounding up keeps a partly covered last pixel. The clamp catches a product that floating point
  // leaves just above maxEdge, which would otherwise round to 4097.
  const auto edge = [](double length) { return std::clamp(int(std::ceil(length)), 1, maxEdge); };
  return {drawn, scale, QSize(edge(drawn.width() * scale), edge(drawn.height() * scale))};
}

// rect and content are taken by value so that the coroutine owns them while it is suspended; the
// awaited steps hold references to content and the frame.
QCoro::Task<std::optional<QByteArray>> InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(QRectF rect,
                                                                                                  Content content) {
  const Frame frame = resolveFrame(rect);
  QImage image(frame.pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Awaited before the painter below opens: the bands write the picture's memory directly, and the
  // other items must land on finished ink.
  co_await _paintDrawPathsAsync(image, content.strokes, frame);
  {
    // The surrounding block ends this painter before the picture is encoded.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(toPixels(frame));
    co_await _paintDrawObjectsAsync(painter, content, frame);
    _paintGlyphs(painter, content.glyphs, frame.rect);
    _paintTapes(painter, content.tapes, frame.rect);
  }
  co_return BandedJpegWriter::encode(image, jpegQuality);
}

QRectF InfiniteCanvasExtractImageHelper::_drawPathBounds(const DrawPath& stroke) {
  // Used only to choose strokes, so it may be generous. In the older versions a missing side
  // counts as 1 and the box grows by at least 16: 30 by 0 at (10, 10) with a thin pen covers (-6,
  // -6) to (56, 27).
  if (stroke.strokeAlgorithmVersion > 0) return strokeBounds(stroke);
  const QRectF box(stroke.offsetXOfPage, stroke.offsetYOfPage, stroke.width > 0 ? stroke.width : 1,
                   stroke.height > 0 ? stroke.height : 1);
  return grown(box, std::max(stroke.baseStrokeWidth, 16.0));
}

QCoro::Task<void> InfiniteCanvasExtractImageHelper::_paintDrawPathsAsync(QImage& image, const DrawPathList& strokes,
                                                                         const Frame& frame) {
  std::vector<DrawPathInfo> infos;
  for (const auto& stroke : strokes)
    if (overlaps(_drawPathBounds(*stroke), frame.rect)) infos.push_back(drawPathInfoOf(*stroke));
  if (infos.empty()) co_return;
  // Awaited before inkBands(), which makes the shapes of these strokes through shapesOf().
  co_await MissingGeometryBuilder::buildAsync(fountainStrokesOf(infos));
  const QTransform transform = toPixels(frame);
  // Detached here, once: the bands write into the picture's own pixels.
  uchar* const pixels = image.bits();
  std::vector<QFuture<void>> laying;
  for (InkBand& band : inkBands(infos, transform, image.height())) {
    // The band is moved into its task, and the lambda is mutable because layOn() adds to the
    // band's shapes. image is held by reference, here only for its measures and format.
    laying.push_back(InkWorkers::run(InkWorkers::backingPriority, [&image, pixels, transform, scale = frame.pixelsPerMillimetre,
                                                                   band = std::move(band)]() mutable {
      // A view on the band's rows, not a copy: QImage uses the memory it is given. The bands' rows
      // do not overlap, so the workers need no lock.
      QImage rows(pixels + qsizetype(band.top) * image.bytesPerLine(), image.width(), band.height,
                  image.bytesPerLine(), image.format());
      QPainter painter(&rows);
      painter.translate(0, -band.top);
      // Combined with the translation, not set in its place. A point goes to picture pixels first
      // and then up by the band's top: in a band from row 250, picture row 260 becomes row 10.
      painter.setTransform(transform, true);
      band.layOn(painter, scale);
    }));
  }
  // The tasks write into image and refer to it, so they are waited for before the picture goes
  // back to the caller.
  for (QFuture<void>& band : laying) co_await band;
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
      // The time of the last update stands as the text's version for the paragraph cache.
      CanvasContentPainter::paintTextBox(painter, record, record.lastUpdateTime.toMSecsSinceEpoch(), false, {});
      continue;
    }
    const std::optional<QString> path = record.resolvePicturePath(content.studySetFolder);
    if (!path || path->trimmed().isEmpty()) continue;
    const QSize wanted(int(std::ceil(record.width * frame.pixelsPerMillimetre)),
                       int(std::ceil(record.height * frame.pixelsPerMillimetre)));
    // Awaited inside the loop, which keeps the objects in list order: a later one covers an
    // earlier one even if it would decode faster.
    const std::optional<QImage> image = co_await _loadObjectImageAsync(*path, wanted);
    if (image) CanvasContentPainter::paintPicture(painter, record, *image, false, {});
  }
}

QCoro::Task<std::optional<QImage>> InfiniteCanvasExtractImageHelper::_loadObjectImageAsync(QString path, QSize wanted) {
  // Decoding runs on the thread pool with its own copies of path and wanted.
  QImage image = co_await QtConcurrent::run([path, wanted] {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A large file is decoded no larger than it is shown.
    const QSize stored = reader.size();
    // Scaled only when the file is larger both ways, so nothing is enlarged here. Expanding keeps
    // the shape and covers the wanted size: 4000 by 3000 for 400 by 400 is decoded at 533 by 400.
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
  // Shared by the glyphs of this picture and dropped with it.
  BeautifiedHandwritingParagraphCache cache;
  for (const BeautifiedHandwritingGlyph& glyph : glyphs) {
    // Offsets of another position type are not canvas millimetres and could not be compared with
    // rect.
    if (!glyph.isVisible || glyph.positionType != EPositionType::canvas) continue;
    if (!overlaps(grown(centredBox(glyph.offsetX, glyph.offsetY, glyph.width, glyph.height), kItemMargin), rect))
      continue;
    CanvasContentPainter::paintGlyph(painter, glyph, false, cache, {});
  }
}

void InfiniteCanvasExtractImageHelper::_paintTapes(QPainter& painter, const std::vector<Tape>& tapes,
                                                   const QRectF& rect) {
  // isVisual chooses between the covered texture and the revealed outline.
  for (const Tape& tape : tapes)
    if (overlaps(grown(CanvasContentPainter::tapeBounds(tape), kItemMargin), rect))
      CanvasContentPainter::paintTape(painter, tape, tape.isVisual, {});
}
