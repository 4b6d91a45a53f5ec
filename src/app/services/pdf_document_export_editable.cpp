/*
 * Exports a document as a PDF whose texts, strokes, pictures, highlights and tapes are native
 * objects. _exportEditableAsync describes the pages, starts _createAllNativeObjectsAsync, opens
 * the source meanwhile and hands everything to the PDFium save. A page's task splits its content
 * into segments in drawing order, some built at once and some as futures from worker threads, and
 * gatheredObjects joins them in that order. The pages share one font map and one picture map.
 * Fountain geometry and textured tapes stay on the calling thread, the remaining strokes and tapes
 * go to workers.
 */
#include "services/pdf_document_export_service.h"

#include "controllers/auto_extract_style_controller.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/widgets/extract_highlight_painter.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/outcome.h"
#include "utils/pdf_ex_paragraph.h"
#include "utils/tape_paint_helper.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent>
#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <stdexcept>
#include <variant>

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so a millimetre is about 2.835 points and a stroke
// of 0.5 mm about 1.417 points wide.
constexpr double editablePointsPerMillimetre = 72 / 25.4;
// Pages whose pictures, tapes and strokes are with the workers at once.
constexpr int pagesBuiltTogether = 16;

// A style without a colour is written in opaque black.
QRgb textColor(const TextStyle& style) { return style.color.value_or(0xFF000000); }

QByteArray readExportFile(const QString& path) {
  QFile file(path);
  // Raises, so that an unreadable file is not taken for an empty one.
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("无法读取文件：" + path).toStdString());
  return file.readAll();
}

// An extension page is inserted as a new page and takes its origin from kuotuLeft and
// marginBottom; any other page takes it from visibleLeft and visibleBottom. Only a page that is no
// extension and has its own PDF file names a source path of its own.
PdfNativePage pageDescription(const PdfExportPageSnapshot& page, int index, std::vector<PdfNativeObject> objects) {
  const bool created = page.isExtension;
  return {.pageIndex = index,
          .sourcePageIndex = page.sourcePageIndex,
          .sourcePdfPath = !page.isExtension && page.hasOwnPdfFile() ? page.exPage->picturePath : std::nullopt,
          .fitToPage = false,
          .width = page.totalWidth(),
          .height = page.totalHeight(),
          .insertPage = created,
          .originX = created ? page.kuotuLeft : page.visibleLeft,
          .originY = created ? page.marginBottom : page.visibleBottom,
          .leftExpand = page.kuotuLeft,
          .rightExpand = page.kuotuRight,
          .topExpand = page.marginTop,
          .bottomExpand = page.marginBottom,
          .objects = std::move(objects)};
}

// Expects 32-bit ARGB rows. It stops at the first row holding an alpha below 255, so only a fully
// opaque image costs a whole scan.
bool isOpaque(const QImage& argb) {
  for (int row = 0; row < argb.height(); ++row) {
    const auto* pixel = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
    if (!std::all_of(pixel, pixel + argb.width(), [](QRgb p) { return qAlpha(p) == 255; })) return false;
  }
  return true;
}

using NativePicture = PdfDocumentExportService::_NativePicture;

// Returns the pixels as one block of width * 4 bytes a row. An image with an alpha channel still
// counts as opaque when each of its alphas is 255.
NativePicture nativePictureOf(const QImage& image) {
  // Converted once: where every alpha is 255, ARGB32 rows are the RGB32
  // ones (BGRx in memory), which an opaque picture keeps as they are.
  const QImage pixels = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // The conversion of a null image is null again, so an image that could not be decoded ends here.
  if (pixels.isNull()) throw std::logic_error("图片编码失败");
  const bool opaque = !image.hasAlphaChannel() || isOpaque(pixels);
  // Widened before the product, so that the size of a large picture is not computed in int: 5000
  // by 4000 pixels make 20000 bytes a row and 80000000 in all.
  const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
  QByteArray bgra(rowBytes * pixels.height(), Qt::Uninitialized);
  // Copied row by row because a QImage's rows may be padded, while the block has no gaps between
  // them.
  for (int row = 0; row < pixels.height(); ++row)
    std::memcpy(bgra.data() + row * rowBytes, pixels.constScanLine(row), rowBytes);
  return {.pixels = std::move(bgra), .width = pixels.width(), .height = pixels.height(), .opaque = opaque};
}

// A PNG file the reader would show as it stores it, at its own size: its
// samples serve as they are.
std::optional<NativePicture> storedPicture(const QByteArray& file) {
  std::optional<PdfNativePngSamples> png = PdfNativePngSamples::of(file);
  // A value from _cappedPictureSize means that the picture has to shrink, which needs decoding, so
  // the stored samples serve only when there is none.
  if (!png || PdfDocumentExportService::_cappedPictureSize(QSize(png->width, png->height))) return std::nullopt;
  // Width and height are read before png is moved into the result, where .png is initialised
  // first.
  const int width = png->width;
  const int height = png->height;
  return NativePicture{.png = std::move(png), .width = width, .height = height, .opaque = true};
}

// Tries the PNG's own samples and decodes only when they cannot serve. _nativePicture runs this on
// a worker thread.
NativePicture pictureOfFile(const QByteArray& file) {
  if (std::optional<NativePicture> stored = storedPicture(file)) return std::move(*stored);
  return nativePictureOf(PdfDocumentExportService::_decodeImage(file));
}

// The picture placed in (x, y, width, height).
PdfNativeImageObject placedPicture(const NativePicture& picture, const QRectF& placement, double pageHeight,
                                   double rotation) {
  // pixelWidth and pixelHeight give the size of the samples, width and height the size on the
  // page, so 600 pixels may well fill 150 points. Either pixels or png is filled, depending on how
  // the picture was made.
  return {.pixels = picture.pixels,
          .png = picture.png,
          .pixelWidth = picture.width,
          .pixelHeight = picture.height,
          .x = placement.x(),
          .y = placement.y(),
          .width = placement.width(),
          .height = placement.height(),
          .pageHeight = pageHeight,
          .rotation = rotation,
          .opaque = picture.opaque};
}

PdfNativeImageObject imageObjectOf(const QImage& image, const QRectF& placement, double pageHeight, double rotation) {
  return placedPicture(nativePictureOf(image), placement, pageHeight, rotation);
}

// One use of a picture. The future may be shared with other uses of the same file, so the
// placement is kept beside the picture and not in it.
struct PicturePlacement {
  QFuture<NativePicture> picture;
  QRectF placement;
  double pageHeight = 0;
  double rotation = 0;
};

// A run of a page's objects in drawing order: built, being built on a
// worker, or a picture being decoded.
using BuiltObjects = std::shared_ptr<std::vector<PdfNativeObject>>;
using PageSegment = std::variant<std::vector<PdfNativeObject>, QFuture<BuiltObjects>, PicturePlacement>;

// Awaiting the segments one after another keeps the drawing order and costs no parallel work,
// since the futures are already running when they are passed in. The segments are taken by value
// so that they live in the coroutine's frame across the awaits.
QCoro::Task<std::vector<PdfNativeObject>> gatheredObjects(std::vector<PageSegment> segments) {
  std::vector<PdfNativeObject> objects;
  for (PageSegment& segment : segments) {
    if (auto* built = std::get_if<std::vector<PdfNativeObject>>(&segment)) {
      std::move(built->begin(), built->end(), std::back_inserter(objects));
    } else if (auto* building = std::get_if<QFuture<BuiltObjects>>(&segment)) {
      // The objects are moved out through the shared pointer, so a built segment can be gathered
      // only once.
      const BuiltObjects part = co_await qCoro(*building).waitForFinished();
      std::move(part->begin(), part->end(), std::back_inserter(objects));
    } else {
      const auto& use = std::get<PicturePlacement>(segment);
      // Left in the future, as other placements of the same file, here or on another page, may
      // still ask for it.
      const NativePicture picture = co_await qCoro(use.picture).waitForFinished();
      objects.emplace_back(placedPicture(picture, use.placement, use.pageHeight, use.rotation));
    }
  }
  co_return objects;
}

// Serves the log line of a finished page. Strokes without contours add nothing; one with polygons
// of 40 and 25 points adds 65.
std::size_t contourPoints(const std::vector<PdfNativeObject>& objects) {
  std::size_t count = 0;
  for (const PdfNativeObject& object : objects)
    if (const auto* path = std::get_if<PdfNativePathObject>(&object); path && path->contours)
      for (const PdfNativePolygon& polygon : *path->contours) count += polygon.size();
  return count;
}

// Without its contours: those come from the fountain geometry, which
// only the UI thread may use.
PdfNativePathObject pathObjectOf(const DrawPath& stroke, double pageHeight) {
  const double width = stroke.baseStrokeWidth * editablePointsPerMillimetre;
  // The opacity is clamped to 0 to 255 before it is narrowed to int. Only pen and ballPoitPen
  // strokes ask for pressure. A marker multiplies, so that what lies under it shows through.
  PdfNativePathObject path{.offsetX = stroke.offsetXOfPage,
                           .offsetY = stroke.offsetYOfPage,
                           .pageHeight = pageHeight,
                           .color = int(stroke.color),
                           .opacity = int(std::clamp<qint64>(stroke.opacity, 0, 255)),
                           .width = width,
                           .usePressure = stroke.brushType == EBrushType::pen || stroke.brushType == EBrushType::ballPoitPen,
                           .arrowType = int(stroke.pathType),
                           .blendMode = stroke.brushType == EBrushType::marker ? PdfNativeBlendMode::multiply
                                                                                : PdfNativeBlendMode::normal};
  std::vector<DrawPoint> points;
  points.reserve(stroke.pointList()->points().size());
  for (const StrokePoint& point : stroke.pointList()->points()) points.push_back({point.x, point.y, point.pressure});
  // Uses the width in points, because the tolerances for dropping points follow the thickness as
  // drawn.
  const std::vector<DrawPoint> smoothed = PdfDocumentExportService::_smoothDrawPathPoints(points, width);
  path.points.reserve(smoothed.size());
  for (const DrawPoint& point : smoothed) path.points.push_back({point.x, point.y, point.pressure});
  return path;
}

// pathObjectOf reads pointList without a check, so a stroke has to pass this test first.
bool hasPoints(const DrawPath& stroke) { return stroke.pointList() && !stroke.pointList()->empty(); }

// The two lists run in step: contours[i] belongs to strokes[i], and an empty optional marks a
// stroke without fountain contours. The objects are returned through a shared pointer, so that
// passing the future's result on copies a pointer and not the whole list.
QFuture<BuiltObjects> pathObjectsOf(std::vector<std::shared_ptr<DrawPath>> strokes,
                                    std::vector<std::optional<std::vector<PdfNativePolygon>>> contours,
                                    double pageHeight) {
  // mutable lets the captured contours be moved out instead of copied.
  return QtConcurrent::run([strokes = std::move(strokes), contours = std::move(contours), pageHeight]() mutable {
    auto objects = std::make_shared<std::vector<PdfNativeObject>>();
    objects->reserve(strokes.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
      PdfNativePathObject path = pathObjectOf(*strokes[i], pageHeight);
      path.contours = std::move(contours[i]);
      objects->emplace_back(std::move(path));
    }
    return objects;
  });
}

// The task ends once the contours are computed and the worker is started, so its value is a future
// that may still be running. The list is a copy of its own, which lets the strokes be moved out of
// it.
QCoro::Task<QFuture<BuiltObjects>> nativePathObjectsAsync(DrawPathList page, double pageHeight) {
  std::vector<std::shared_ptr<DrawPath>> strokes;
  std::vector<std::optional<std::vector<PdfNativePolygon>>> contours;
  QElapsedTimer sinceYield;
  sinceYield.start();
  for (std::shared_ptr<DrawPath>& stroke : page) {
    // After 8 ms of work the event loop gets a turn, so a page with many strokes does not freeze
    // the window. The time is looked at between strokes; a single long one is not interrupted.
    if (sinceYield.elapsed() >= 8) {
      co_await tk::nextLoopTurn();
      sinceYield.restart();
    }
    // Skipped before either list grows, which keeps strokes and contours in step.
    if (!hasPoints(*stroke)) continue;
    contours.push_back(stroke->strokeAlgorithmVersion >= 1
                           ? std::optional(PdfDocumentExportService::_fountainContours(
                                 *stroke, stroke->baseStrokeWidth * editablePointsPerMillimetre))
                           : std::nullopt);
    // Moved last, because the contours above are computed from the stroke.
    strokes.push_back(std::move(stroke));
  }
  co_return pathObjectsOf(std::move(strokes), std::move(contours), pageHeight);
}

// A tape that yields no image is left out, so the result may be shorter than the list of tapes.
BuiltObjects tapeImages(const std::vector<Tape>& tapes, double pageHeight) {
  auto images = std::make_shared<std::vector<PdfNativeObject>>();
  for (const Tape& tape : tapes)
    if (std::optional<PdfNativeImageObject> image = PdfDocumentExportService::_createNativeTapeImage(tape, pageHeight))
      images->emplace_back(std::move(*image));
  return images;
}

// Textured tapes read the shared image cache, which only the UI thread may use.
PageSegment tapeImagesOf(std::vector<Tape> tapes, double pageHeight) {
  // A single textured tape keeps the whole list on the calling thread, where it is drawn before
  // this returns; a list without one goes to a worker.
  if (std::any_of(tapes.begin(), tapes.end(), [](const Tape& tape) { return TapePaintHelper::textureAsset(tape.style).has_value(); }))
    return std::move(*tapeImages(tapes, pageHeight));
  return QtConcurrent::run([tapes = std::move(tapes), pageHeight] { return tapeImages(tapes, pageHeight); });
}

// Whether any of the page's objects could be written: a page without them
// is not read for the save.
bool mayReceiveObjects(const PdfExportPageSnapshot& page) {
  // Has to cover each kind of content that _createNativeObjectsAsync draws: a kind added there but
  // not here would be built for a page that is not listed as receiving. Answering true for a page
  // that ends up without objects, for instance because a picture is missing, does no harm to that
  // rule.
  return !page.drawObjects.empty() || !page.glyphs.empty() || !page.drawPaths.empty() || !page.extracts.empty() ||
         !page.tapes.empty() || (page.isExtension && page.exPage && page.exPage->type == ExPageType::picture);
}

void logPageStart(const PdfExportPageSnapshot& page, int index, int count) {
  qInfo().noquote() << QStringLiteral(
                           "[PdfEditableExport] 开始构建页面：page=%1/%2, pageNumber=%3, extension=%4, drawObjects=%5, "
                           "glyphs=%6, drawPaths=%7, extracts=%8")
                           .arg(index + 1)
                           .arg(count)
                           .arg(page.pageNumber)
                           .arg(page.isExtension ? "true" : "false")
                           .arg(page.drawObjects.size())
                           .arg(page.glyphs.size())
                           .arg(page.drawPaths.size())
                           .arg(page.extracts.size());
}

// Whether the length of (x, y) is certainly below `reach`, told from the
// squares without the square root: the margin is far above the rounding of
// either side, so no length that std::hypot would put at or above `reach`
// is ever taken for one below it. Squares near underflow or overflow are
// not trusted.
bool surelyWithin(double x, double y, double reach) {
  constexpr double kMargin = 1 - 1e-9;
  constexpr double kSmallestReach = 1e-150;
  constexpr double kLargestReach = 1e150;
  // Written as a negation so that a NaN reach fails too. A reach of zero or below also gives
  // false, which sends the caller to the exact distance.
  if (!(reach > kSmallestReach && reach < kLargestReach)) return false;
  // For (3, 4) a reach of 6 gives true, as 25 is below 36 less the margin; a reach of 5 gives
  // false, as 25 is not below 25 less the margin.
  return x * x + y * y < reach * reach * kMargin;
}

}  // namespace

QCoro::Task<> PdfDocumentExportService::_exportEditableAsync(PdfDocumentExportSnapshot snapshot, QString outputPath,
                                                             ProgressCallback progress) {
  QElapsedTimer total;
  total.start();
  const int n = int(snapshot.pages.size());
  qInfo().noquote() << QStringLiteral("[PdfEditableExport] 开始导出：source=%1, output=%2, pages=%3")
                           .arg(snapshot.sourcePdfPath, outputPath)
                           .arg(n);
  std::vector<PdfNativePage> pages;
  std::vector<std::size_t> receiving;
  for (int i = 0; i < n; ++i) {
    // Each page gets a description, also one without objects, so an index in receiving and a
    // position in the object lists both mean the same page. The objects stay empty here because
    // they arrive through the task below.
    pages.push_back(pageDescription(snapshot.pages[i], i, {}));
    if (mayReceiveObjects(snapshot.pages[i])) receiving.push_back(std::size_t(i));
  }
  QElapsedTimer saving;
  saving.start();
  // Copied now, because the snapshot is moved into the object task before the source is opened.
  const QString source = snapshot.sourcePdfPath;
  // Made from now on, while the source is opened for the save alone, which
  // arranges and reads its pages meanwhile.
  QCoro::Task<std::vector<std::vector<PdfNativeObject>>> objects =
      _createAllNativeObjectsAsync(std::move(snapshot), outputPath, progress);
  tk::Outcome<std::shared_ptr<PdfDocument>> opened = co_await tk::awaitOutcome(PdfDocument::openFile(source));
  // The objects are already being built and report progress. Waiting for their end keeps the
  // callback from being called after the export has failed; their own outcome is dropped in favour
  // of the open's.
  if (!opened) co_await tk::awaitOutcome(std::move(objects));
  try {
    // value() is called inside the try, so an error it raises is logged and passed on in the same
    // way as a failed save.
    co_await std::dynamic_pointer_cast<PdfDocumentPdfium>(opened.value())
        ->saveWithNativeObjectsAndDispose(outputPath, std::move(pages), std::move(receiving), std::move(objects));
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("[PdfEditableExport] PDFium 保存失败：output=%1, elapsedMs=%2, error=%3")
                                .arg(outputPath)
                                .arg(saving.elapsed())
                                .arg(QString::fromUtf8(error.what()));
    throw;
  }
  // Looked up for the log alone; a size of -1 there means that no file was found.
  const QFileInfo written(outputPath);
  qInfo().noquote() << QStringLiteral("[PdfEditableExport] PDFium 保存完成：output=%1, elapsedMs=%2, exists=%3, bytes=%4, "
                                      "totalElapsedMs=%5")
                           .arg(outputPath)
                           .arg(saving.elapsed())
                           .arg(written.exists() ? "true" : "false")
                           .arg(written.exists() ? written.size() : -1)
                           .arg(total.elapsed());
  if (progress) progress(1.0, QStringLiteral("导出完成"));
}

// Returns one list a page, in page order, with an empty list for a page that has nothing to draw.
// The position is the only link between a list and its page.
QCoro::Task<std::vector<std::vector<PdfNativeObject>>> PdfDocumentExportService::_createAllNativeObjectsAsync(
    PdfDocumentExportSnapshot snapshot, QString outputPath, ProgressCallback progress) {
  const int n = int(snapshot.pages.size());
  // Both maps are handed to each page's task, so a picture that appears on several pages is read
  // and decoded once. Shared ownership keeps them alive for as long as a task uses them.
  const auto fonts = std::make_shared<FontMap>();
  const auto pictures = std::make_shared<PictureMap>();
  std::vector<std::vector<PdfNativeObject>> pages;
  // A page starts as soon as one of those before it is gathered, so the
  // workers never wait for the slowest page of a group.
  std::deque<QCoro::Task<std::vector<PdfNativeObject>>> building;
  int started = 0;
  QElapsedTimer built;
  built.start();
  for (int i = 0; i < n; ++i) {
    if (i % pagesBuiltTogether == 0) {
      // Building takes the first 0.45 of the progress: with 40 pages, i = 16 reports 16 / 40 *
      // 0.45 = 0.18 and names page 17.
      if (progress) progress(double(i) / n * 0.45, QStringLiteral("正在构建第 %1 页").arg(i + 1));
      // Lets the progress dialog repaint.
      co_await tk::nextLoopTurn();
    }
    // Keeps at most 16 pages under way. At i = 0 pages 0 to 15 start; once page 0 is gathered, i =
    // 1 starts page 16. started only grows, so no page starts twice.
    for (; started < n && started < i + pagesBuiltTogether; ++started) {
      logPageStart(snapshot.pages[started], started, n);
      // A QCoro task runs at once up to its first suspension, so the page's work begins here and
      // not where the task is awaited.
      building.push_back(_createNativeObjectsAsync(snapshot.studySetDir, snapshot.pages[started], fonts, pictures));
    }
    // The front is page i, since tasks are queued in page order and one is removed each round. A
    // later page that finishes earlier waits in the queue.
    std::vector<PdfNativeObject> objects = co_await std::move(building.front());
    building.pop_front();
    qInfo().noquote() << QStringLiteral("[PdfEditableExport] 页面构建完成：page=%1/%2, nativeObjects=%3, "
                                        "contourPoints=%4, elapsedMs=%5")
                             .arg(i + 1)
                             .arg(n)
                             .arg(objects.size())
                             .arg(contourPoints(objects))
                             .arg(built.elapsed());
    pages.push_back(std::move(objects));
  }
  qInfo().noquote() << QStringLiteral("[PdfEditableExport] 开始调用 PDFium 保存：output=%1, pages=%2, fontResources=%3")
                           .arg(outputPath)
                           .arg(n)
                           .arg(fonts->size());
  if (progress) progress(0.45, QStringLiteral("正在写入 PDF 页面并保存文件"));
  co_return pages;
}

// The segments are added in stacking order: the base picture of an extension page, texts and
// pictures, glyphs, strokes, highlights, and the tapes on top. Moving a step changes what covers
// what. The page is taken by value because the caller goes on to other pages while this one is
// suspended.
QCoro::Task<std::vector<PdfNativeObject>> PdfDocumentExportService::_createNativeObjectsAsync(
    QString studySetDir, PdfExportPageSnapshot page, std::shared_ptr<FontMap> fonts, std::shared_ptr<PictureMap> pictures) {
  const double h = page.height;
  std::vector<PageSegment> segments;
  // The picture fills the page from its corner. When its file is missing the page is built without
  // it, instead of failing in the read.
  if (page.isExtension && page.exPage && page.exPage->type == ExPageType::picture && page.hasOwnPdfFile() &&
      QFileInfo(*page.exPage->picturePath).isFile())
    segments.emplace_back(PicturePlacement{_nativePicture(*page.exPage->picturePath, *pictures), QRectF(0, 0, page.width, h), h, 0});
  for (const TextOrPictureInfo& object : page.drawObjects) {
    if (object.type == EDrawType::text) {
      // A text is laid out right here, while a picture only leaves a future behind. Both take
      // their place in the segments now, so a slow picture does not change the order.
      std::vector<PdfNativeObject> texts;
      for (PdfNativeTextObject& text : co_await _createNativeTextObjectsAsync(object, fonts, h)) texts.emplace_back(std::move(text));
      segments.emplace_back(std::move(texts));
      continue;
    }
    const std::optional<QString> path = _existingFileInside(object.data, studySetDir);
    // Without a path this picture is left out and the rest of the page is still built.
    if (!path) continue;
    segments.emplace_back(PicturePlacement{_nativePicture(*path, *pictures),
                                           _centerRect(object.offsetX, object.offsetY, object.width, object.height), h,
                                           object.radian});
  }
  std::vector<PdfNativeObject> glyphs;
  for (const BeautifiedHandwritingGlyph& glyph : page.glyphs)
    glyphs.emplace_back(co_await _createNativeBeautifiedGlyphAsync(glyph, fonts, h));
  segments.emplace_back(std::move(glyphs));
  // Waits for the contours only. The stroke objects may still be in the making while the
  // highlights and tapes below are prepared.
  segments.emplace_back(co_await nativePathObjectsAsync(page.drawPaths, h));
  std::vector<PdfNativeObject> rects;
  for (PdfNativeRectObject& rect : _createNativeExtractObjects(page)) rects.emplace_back(std::move(rect));
  segments.emplace_back(std::move(rects));
  segments.emplace_back(tapeImagesOf(page.tapes, h));
  co_return co_await gatheredObjects(std::move(segments));
}

// The map holds the future itself, finished or not, so a second use of a path joins a decode that
// is still running. No await lies between the lookup and the insert, so page tasks taking turns on
// one thread cannot both start the same picture.
QFuture<PdfDocumentExportService::_NativePicture> PdfDocumentExportService::_nativePicture(const QString& path,
                                                                                          PictureMap& pictures) {
  if (const auto found = pictures.find(path); found != pictures.end()) return found->second;
  // Decoded within the raster caps: a larger picture is scaled down as it
  // is read, never held whole.
  QFuture<_NativePicture> picture = QtConcurrent::run(pictureOfFile, readExportFile(path));
  // Reached only when the file could be read: the read happens on the calling thread, as the
  // argument of run, and an unreadable file raises there and leaves no entry.
  pictures.emplace(path, picture);
  return picture;
}

// Lays out the runs of a box from left to right, one object a run, and breaks the lines itself.
// The box's height sets no limit: text that needs more lines goes on below it.
QCoro::Task<std::vector<PdfNativeTextObject>> PdfDocumentExportService::_createNativeTextObjectsAsync(
    TextOrPictureInfo box, std::shared_ptr<FontMap> fonts, double pageHeight) {
  std::vector<PdfNativeTextObject> texts;
  if (box.combineChars.empty()) co_return texts;
  const QRectF area = _centerRect(box.offsetX, box.offsetY, box.width, box.height);
  double x = area.left();
  double top = area.top();
  // Lower than any real line, whose least height is 1.2, so the first run on the line decides.
  double lineHeight = 1;
  for (const StyledCharacter& run : box.combineChars) {
    const double size = std::clamp(run.style.fontSize.value_or(12), 1.0, 512.0);
    // A line is as high as 1.2 times its largest size. Runs of 10 and 20 points give 12 and 24, so
    // the next line starts 24 lower.
    const double g = size * 1.2;
    lineHeight = std::max(lineHeight, g);
    const double next = top + lineHeight;
    // A newline makes no object, but its own size has already counted for the line, so an empty
    // line in 12 points is 14.4 high.
    if (run.char_ == QStringLiteral("\n")) {
      x = area.left();
      lineHeight = 1;
      top = next;
      continue;
    }
    const double advance = _measureTextAdvance(run.char_, run.style);
    // The first test keeps a run that is wider than the whole box at the start of its line.
    // Without it such a run would break away from a line that is still empty and leave a gap.
    if (x > area.left() && x + advance > area.right()) {
      top = next;
      // The run that broke the line already stands on the new one, so the height starts from that
      // run and not from 1 as after a newline.
      lineHeight = g;
      x = area.left();
    }
    const QString fontKey = _resolveExportFontAssetPath(run.style.fontFamily.value_or(QStringLiteral("CangErShuYuanTiW03")));
    // The runs carry the same rotation and the same pivot, so a turned box turns as one block
    // although it is written as many objects. y is the top of the line, which its runs share
    // whatever their size.
    texts.push_back({.text = run.char_,
                     .fontSize = size,
                     .fontKey = fontKey,
                     .fontBytes = co_await _loadExportFontAsync(fontKey, fonts),
                     .x = x,
                     .y = top,
                     .pageHeight = pageHeight,
                     .color = int(textColor(run.style)),
                     .rotation = box.radian,
                     .pivotX = box.offsetX,
                     .pivotY = box.offsetY});
    x += advance;
  }
  co_return texts;
}

QCoro::Task<PdfNativeTextObject> PdfDocumentExportService::_createNativeBeautifiedGlyphAsync(
    BeautifiedHandwritingGlyph glyph, std::shared_ptr<FontMap> fonts, double pageHeight) {
  const QString fontKey = _resolveExportFontAssetPath(glyph.fontFamily);
  // The glyph's offset is its centre: with offsetX 100 and width 20 it starts at x = 90 and still
  // turns about 100.
  co_return PdfNativeTextObject{.text = glyph.text,
                                .fontSize = std::clamp(glyph.fontSize, 1.0, 512.0),
                                .fontKey = fontKey,
                                .fontBytes = co_await _loadExportFontAsync(fontKey, fonts),
                                .x = glyph.offsetX - glyph.width / 2,
                                .y = glyph.offsetY - glyph.fontSize / 2,
                                .pageHeight = pageHeight,
                                .color = int(glyph.color),
                                .rotation = glyph.radian,
                                .pivotX = glyph.offsetX,
                                .pivotY = glyph.offsetY};
}

PdfNativeRectObject PdfDocumentExportService::_createNativeRectObject(const QRectF& rect, QRgb color, int fillAlpha,
                                                                      int strokeAlpha, double pageHeight) {
  // An alpha of 0 switches the fill or the stroke off. Multiply darkens the page instead of
  // covering it, so text under a highlight stays readable.
  return {.left = rect.left(),
          .top = rect.top(),
          .width = rect.width(),
          .height = rect.height(),
          .pageHeight = pageHeight,
          .color = int(color),
          .fillAlpha = fillAlpha,
          .strokeAlpha = strokeAlpha,
          .strokeWidth = 1.5,
          .blendMode = PdfNativeBlendMode::multiply};
}

// A text extract gives a filled rectangle and a strip under it for each merged line, a rect
// extract one rectangle with fill, outline or both. The border style drops the fill, the fill
// style drops the line, and any other style keeps both.
std::vector<PdfNativeRectObject> PdfDocumentExportService::_createNativeExtractObjects(const PdfExportPageSnapshot& page) {
  std::vector<PdfNativeRectObject> rects;
  const double h = page.height;
  for (const DocCardContent& content : page.extracts) {
    const EExtractDisplayStyle style = resolveExtractDisplayStyle(content);
    const QRgb color = content.color;
    // The bounds of all entries on this page are collected first, so that the merge sees them
    // together and not entry by entry.
    std::vector<QRectF> bounds;
    for (const TextExtractData& entry : content.textExtractData)
      if (entry.pageNumber == page.pageNumber) bounds.insert(bounds.end(), entry.bounds.begin(), entry.bounds.end());
    for (const QRectF& line : ExtractHighlightPainter::mergeTextHighlightRects(bounds)) {
      if (style != EExtractDisplayStyle::border) rects.push_back(_createNativeRectObject(line, color, 150, 0, h));
      // The line under a text is a filled rectangle 1.5 high that begins where the highlight ends:
      // a highlight from 100 to 112 gets one from 112 to 113.5.
      if (style != EExtractDisplayStyle::fill)
        rects.push_back(_createNativeRectObject(QRectF(line.left(), line.bottom(), line.width(), 1.5),
                                                ExtractHighlightPainter::borderColor(QColor::fromRgba(color)).rgba(),
                                                255, 0, h));
    }
    for (const RectExtractData& entry : content.rectExtractData) {
      // An extract can have entries on several pages; those of another page are left to that page.
      if (entry.pageNumber != page.pageNumber) continue;
      for (const RectExtractPos& piece : entry.rect)
        rects.push_back(_createNativeRectObject(QRectF(piece.offset, QSizeF(piece.width, piece.height)), color,
                                                style == EExtractDisplayStyle::border ? 0 : 150,
                                                style == EExtractDisplayStyle::fill ? 0 : 255, h));
    }
  }
  return rects;
}

// Draws the tape into a transparent raster and returns it as a picture placed where the tape lies,
// or nothing when the tape has no outline.
std::optional<PdfNativeImageObject> PdfDocumentExportService::_createNativeTapeImage(const Tape& tape,
                                                                                    double pageHeight) {
  // A tape in page coordinates has its width in millimetres, so 10 becomes about 28.35 points; a
  // canvas tape keeps its width as stored. The pattern below is told the matching space.
  const bool onPage = tape.coordinateSpace != EPositionType::canvas;
  const auto outline =
      TapePaintHelper::createTapePath(tape.start, tape.end, onPage ? tape.width * editablePointsPerMillimetre : tape.width);
  if (!outline) return std::nullopt;
  // One unit of room on each side keeps the smoothed edge from being cut off. The same enlarged
  // area later places the picture, so the tape does not shift.
  const QRectF area = outline->boundingRect().adjusted(-1, -1, 1, 1);
  const QSize size = _pagePixelSize(area.width(), area.height());
  QImage raster(size, QImage::Format_ARGB32_Premultiplied);
  raster.fill(Qt::transparent);
  {
    // The inner block ends the painter, so nothing is painting on the raster any more when it is
    // converted in place.
    QPainter canvas(&raster);
    canvas.setRenderHint(QPainter::Antialiasing);
    // The translation, though called second, acts on a point first. With an area that starts at x
    // = 50 and is 200 wide on 400 pixels, x = 60 lands on pixel 20. Each axis has its own factor,
    // because the pixel size is rounded to whole numbers separately.
    canvas.scale(size.width() / area.width(), size.height() / area.height());
    canvas.translate(-area.topLeft());
    TapePaintHelper::drawCoveredTapeStyle(
        canvas, *outline, QColor::fromRgba(tape.color),
        onPage ? TapePatternCoordinateSpace::pdfPoint : TapePatternCoordinateSpace::canvasMillimeter, tape.style);
  }
  // Converted where it lies, so the picture is made of the raster itself
  // instead of a converted copy.
  raster.convertTo(QImage::Format_ARGB32);
  // The rotation is 0 because the tape's slant is already part of the raster.
  return imageObjectOf(raster, area, pageHeight, 0);
}

std::vector<PdfNativePolygon> PdfDocumentExportService::_fountainContours(const DrawPath& stroke, double width) {
  // The key holds the stroke's id and its update time to the millisecond, so a stroke with a newer
  // update time gets another key.
  const QString key = QStringLiteral("export_") + stroke.id + "_" + stroke.lastUpdateTime.toString(Qt::ISODateWithMs);
  std::vector<PdfNativePolygon> polygons;
  for (const std::vector<QPointF>& outline :
       FountainStrokeGeometry::exportPolygons(key, *stroke.pointList(), stroke.traceCalmness, width, editablePointsPerMillimetre)) {
    PdfNativePolygon polygon;
    polygon.reserve(outline.size());
    // The outline already is the shape of the stroke, so its vertices carry a constant 1 where
    // stroke points carry their pressure.
    for (const QPointF& point : outline) polygon.push_back({point.x(), point.y(), 1});
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

std::vector<DrawPoint> PdfDocumentExportService::_smoothDrawPathPoints(const std::vector<DrawPoint>& points,
                                                                       double width) {
  if (points.size() <= 2) return points;
  std::vector<DrawPoint> smoothed = points;
  // Weighs each inner point twice against its two neighbours: y values 0, 4, 0 turn the middle one
  // into 2. Reading from points and writing to smoothed keeps a step from using neighbours that
  // were already changed. The ends stay, so the stroke does not get shorter.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const DrawPoint& a = points[i - 1];
    const DrawPoint& p = points[i];
    const DrawPoint& b = points[i + 1];
    smoothed[i] = {(a.x + 2 * p.x + b.x) / 4, (a.y + 2 * p.y + b.y) / 4, (a.pressure + 2 * p.pressure + b.pressure) / 4};
  }
  // A stroke 5 points wide may lose points that lie within 0.4 points and a pressure of 0.2. The
  // clamps hold the distance between 0.3 and 0.8 and the pressure between 0.08 and 0.3, however
  // thin or thick the stroke is.
  return _simplifyDrawPathPoints(smoothed, std::clamp(width * 0.08, 0.3, 0.8), std::clamp(width * 0.04, 0.08, 0.3));
}

// Ramer-Douglas-Peucker with pressure as a second measure: a range between two kept points is
// split at its worst inner point while that one is out of tolerance. Both tolerances are divisors
// and have to be above zero. The result is a subset of the points in their order, with both ends.
std::vector<DrawPoint> PdfDocumentExportService::_simplifyDrawPathPoints(const std::vector<DrawPoint>& points,
                                                                         double distanceTolerance,
                                                                         double pressureTolerance) {
  if (points.size() < 3) return points;
  std::vector<bool> kept(points.size(), false);
  kept.front() = kept.back() = true;
  // A stack of ranges takes the place of recursion, so a long stroke cannot exhaust the call
  // stack. The order of the ranges does not matter, as each is judged by its own points.
  std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, points.size() - 1}};
  while (!ranges.empty()) {
    const auto [a, b] = ranges.back();
    ranges.pop_back();
    if (b - a <= 1) continue;
    const DrawPoint& start = points[a];
    const DrawPoint& end = points[b];
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double lengthSquared = dx * dx + dy * dy;
    // Scores are zero or more, so -1 lets even a point that lies exactly on the line become the
    // first best.
    double best = -1;
    std::size_t bestIndex = a;
    for (std::size_t j = a + 1; j < b; ++j) {
      const DrawPoint& p = points[j];
      // The position of the nearest spot on the segment, from 0 at the start to 1 at the end. From
      // (0, 0) to (10, 0) the point (4, 3) gives 0.4 and an offset of (0, 3). When both ends
      // nearly coincide, as in a closed loop, it is 0 and the distance is taken from the start.
      const double u =
          lengthSquared > 0.000001 ? std::clamp(((p.x - start.x) * dx + (p.y - start.y) * dy) / lengthSquared, 0.0, 1.0) : 0;
      const double offX = p.x - (start.x + u * dx);
      const double offY = p.y - (start.y + u * dy);
      // Compared with the pressure that a straight change between the ends would have there: from
      // 0.2 to 0.6 at 0.4 that is 0.36, so a pressure of 0.5 is off by 0.14.
      const double q = std::abs(p.pressure - (start.pressure + u * (end.pressure - start.pressure)));
      const double pressureScore = q / pressureTolerance;
      // Asks whether the distance, counted in tolerances, stays below the larger of the best score
      // and this point's pressure score. If so, its exact value cannot decide anything and the
      // square root is saved.
      const bool near = surelyWithin(offX, offY, std::max(best, pressureScore) * distanceTolerance);
      // Neither measure can beat the best score, so the point is passed over.
      if (near && pressureScore <= best) continue;
      // A point nearer than its pressure's score scores that, without the distance.
      const double score = near && pressureScore > best
                               ? pressureScore
                               : std::max(std::hypot(offX, offY) / distanceTolerance, pressureScore);
      // Only a strictly higher score wins, so the earliest of several equal points is kept.
      if (score > best) {
        best = score;
        bestIndex = j;
      }
    }
    // Scores count in tolerances, so above 1 the worst point is too far off to drop. It is kept
    // and becomes the shared end of two smaller ranges; otherwise all points between the ends are
    // dropped. A distance of 3 at a tolerance of 0.4 scores 7.5 and splits.
    if (best > 1) {
      kept[bestIndex] = true;
      ranges.emplace_back(a, bestIndex);
      ranges.emplace_back(bestIndex, b);
    }
  }
  std::vector<DrawPoint> simplified;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (kept[i]) simplified.push_back(points[i]);
  return simplified;
}

double PdfDocumentExportService::_measureTextAdvance(const QString& text, const TextStyle& style) {
  TextStyle measured = style;
  measured.fontSize = style.fontSize.value_or(12);
  const double width = PdfExParagraph(StyledCharacterList{StyledCharacter(text, measured)}, 4096, false).naturalWidth();
  // A width that is zero, negative or not finite is replaced by 0.6 of the font size, 7.2 at 12
  // points, so that the next run does not land on this one.
  return std::isfinite(width) && width > 0 ? width : *measured.fontSize * 0.6;
}
