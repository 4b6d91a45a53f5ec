/*
 * Gathers a PDF document's pages, its ExPage records and its visible annotations into a snapshot,
 * then passes that snapshot to a flattened or editable export, or paints one page of it as a small
 * PNG. The repositories are read while the snapshot is built; exporting and thumbnails work from
 * the result. Annotations are filtered and sorted once for the whole document, then copied to
 * pages by page number. Tape textures are loaded before anything is painted, and a PDF opened here
 * is disposed before an error travels on. The raster helpers keep page and picture sizes within
 * fixed pixel limits.
 */
#include "services/pdf_document_export_service.h"

#include "folira/pdfium/pdf_document.h"
#include "services/pdf_export_cancellation_token.h"
#include "services/pdf_export_cancelled_exception.h"
#include "base/app_paths.h"
#include "utils/image_helper.h"
#include "utils/study_set_file_path_resolver.h"
#include "utils/tape_paint_helper.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace {

using LayerPositions = std::unordered_map<QString, int>;

// An unknown layer shares position 0 with the lowest one instead of failing.
int layerPosition(const LayerPositions& positions, const QString& layerId) {
  const auto found = positions.find(layerId);
  return found == positions.end() ? 0 : found->second;
}

// Lower layers first, older objects first within a layer, then by id.
template <typename Item>
bool _compareByLayerAndUpdated(const Item& a, const Item& b, const LayerPositions& positions) {
  const int layerA = layerPosition(positions, a.layerId);
  const int layerB = layerPosition(positions, b.layerId);
  if (layerA != layerB) return layerA < layerB;
  if (a.lastUpdateTime != b.lastUpdateTime) return a.lastUpdateTime < b.lastUpdateTime;
  // The id settles equal times, so the unstable sorts below give the same order on every run.
  return a.id < b.id;
}

template <typename Item>
void sortForDrawing(std::vector<Item>& items, const LayerPositions& positions) {
  std::ranges::sort(items, [&](const Item& a, const Item& b) { return _compareByLayerAndUpdated(a, b, positions); });
}

// Strokes are held by pointer and dereferenced while comparing, so null entries must be gone
// before this is called.
void sortForDrawing(DrawPathList& strokes, const LayerPositions& positions) {
  std::ranges::sort(strokes, [&](const auto& a, const auto& b) { return _compareByLayerAndUpdated(*a, *b, positions); });
}

// An extract can have text on one page and a rectangle on another; one matching entry of either
// kind is enough.
bool _contentContainsPage(const DocCardContent& content, int pageNumber) {
  return std::ranges::any_of(content.textExtractData, [&](const auto& entry) { return entry.pageNumber == pageNumber; }) ||
         std::ranges::any_of(content.rectExtractData, [&](const auto& entry) { return entry.pageNumber == pageNumber; });
}

// What the document holds that lies on its pages, before it is split by page.
struct DocumentContent {
  std::vector<TextOrPictureInfo> drawObjects;
  std::vector<BeautifiedHandwritingGlyph> glyphs;
  DrawPathList drawPaths;
  std::vector<DocCardContent> extracts;
  std::vector<Tape> tapes;

  // Needs page.pageNumber to be set already, since that is what items are matched on. It copies
  // and leaves the lists intact, so an extract that spans pages 2 and 3 lands on both. Copying
  // keeps the order, which is why sorting once beforehand is enough.
  void fill(PdfExportPageSnapshot& page) const {
    const auto onPage = [&page](const auto& item) { return item.pageNumber == page.pageNumber; };
    std::ranges::copy_if(drawObjects, std::back_inserter(page.drawObjects), onPage);
    std::ranges::copy_if(glyphs, std::back_inserter(page.glyphs), onPage);
    std::ranges::copy_if(drawPaths, std::back_inserter(page.drawPaths), [&](const auto& stroke) { return onPage(*stroke); });
    std::ranges::copy_if(extracts, std::back_inserter(page.extracts),
                         [&](const DocCardContent& content) { return _contentContainsPage(content, page.pageNumber); });
    std::ranges::copy_if(tapes, std::back_inserter(page.tapes), onPage);
  }
};

// Three answers: nothing when the document has no page order, 0 when the order lacks the key,
// otherwise the place counted from 1. A key at index 0 gives 1, so 0 stays free to mean "left
// out".
std::optional<int> positionInOrder(const StudyDocument& document, const QString& key) {
  if (!document.pageOrder) return std::nullopt;
  const qsizetype index = document.pageOrder->indexOf(key);
  return index < 0 ? 0 : int(index) + 1;
}

}  // namespace

PdfDocumentExportService::PdfDocumentExportService()
    : _textOrPictureInfoRepos(std::make_shared<TextOrPictureInfoRepos>()),
      _glyphRepos(std::make_shared<BeautifiedHandwritingGlyphRepos>()),
      _drawPathRepos(std::make_shared<DrawPathRepos>()),
      _docCardContentRepos(std::make_shared<DocCardContentRepos>()),
      _documentLayerRepos(std::make_shared<DocumentLayerRepos>()),
      _exPageRepos(std::make_shared<ExPageRepos>()),
      _tapeRepos(std::make_shared<TapeRepos>()) {}

std::optional<QString> PdfDocumentExportService::_existingFileInside(const QString& stored, const QString& studySetDir) {
  if (stored.trimmed().isEmpty()) return std::nullopt;
  // Resolved before the file system is asked about the file, so a path that leads outside is
  // dropped without being probed.
  const std::optional<QString> inside = StudySetFilePathResolver::resolveInside(stored.trimmed(), studySetDir);
  if (!inside) {
    qInfo().noquote() << QStringLiteral("[PdfExport] 跳过学习集目录以外的文件：path=") + stored;
    return std::nullopt;
  }
  if (!QFileInfo(*inside).isFile()) return std::nullopt;
  return inside;
}

QCoro::Task<PdfDocumentExportSnapshot> PdfDocumentExportService::createSnapshotAsync(StudyDocument document,
                                                                                     bool keepTapes,
                                                                                     StudySet studySet) {
  // Keeps the service and its repositories alive while the coroutine is suspended. The service
  // must therefore be owned by a shared_ptr, or shared_from_this throws.
  const auto self = shared_from_this();
  if (document.type != DocumentType::pdf) throw std::logic_error("只有 PDF 文档支持导出");
  // The folder follows from the set's id, never from its stored text.
  const QString studySetDir = co_await AppPaths::studySetDirectoryAsync(studySet.id);
  const std::optional<QString> sourcePdfPath = co_await document.pdfFileAsync();
  if (!sourcePdfPath || !QFileInfo(*sourcePdfPath).isFile()) throw std::logic_error("原始 PDF 文件不存在");

  const QString setId = studySet.id;
  const QString file = document.filePathName;
  const std::vector<DocumentLayer> layers = co_await self->_documentLayerRepos->getListAsync(setId, file);
  std::unordered_set<QString> visibleLayers;
  LayerPositions positions;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // The index in the repository's list becomes the drawing position: the first layer sorts first
    // and is painted over by later ones. Hidden layers take a position too, which leaves gaps but
    // does not change the order of the visible ones.
    positions.emplace(layers[i].id, int(i));
    if (layers[i].isVisible) visibleLayers.insert(layers[i].id);
  }
  // An item whose layer is not in the list counts as hidden.
  const auto shown = [&](const QString& layerId) { return visibleLayers.contains(layerId); };

  DocumentContent content;
  for (TextOrPictureInfo& object : co_await self->_textOrPictureInfoRepos->getListAsync(setId, file))
    if (shown(object.layerId) && object.positionType == EPositionType::pdfPage) content.drawObjects.push_back(std::move(object));
  // The null check here is what lets sorting and DocumentContent::fill dereference each stroke.
  for (std::shared_ptr<DrawPath>& stroke : co_await self->_drawPathRepos->_loadAsync(setId, file))
    if (stroke && shown(stroke->layerId) && stroke->visable && stroke->positionType == EPositionType::pdfPage)
      content.drawPaths.push_back(std::move(stroke));
  for (BeautifiedHandwritingGlyph& glyph : co_await self->_glyphRepos->getListAsync(setId, file))
    if (shown(glyph.layerId) && glyph.isVisible && glyph.positionType == EPositionType::pdfPage)
      content.glyphs.push_back(std::move(glyph));
  sortForDrawing(content.drawObjects, positions);
  sortForDrawing(content.drawPaths, positions);
  sortForDrawing(content.glyphs, positions);
  // Without keepTapes the pages carry no tapes, so the export has no textures to load for them.
  // Kept tapes are copied with isVisual set, whatever value was stored.
  if (keepTapes) {
    for (const Tape& tape : co_await self->_tapeRepos->getListAsync(setId, file))
      if (shown(tape.layerId) && tape.coordinateSpace == EPositionType::pdfPage)
        content.tapes.push_back(tape.copyWith({.isVisual = true}));
    sortForDrawing(content.tapes, positions);
  }
  // This query covers the whole study set, hence the file name check. Extracts are not filtered by
  // layer and keep the order the repository returns.
  for (DocCardContent& extract : co_await self->_docCardContentRepos->getListByStudySetAsync(setId))
    if (extract.filePathName == file &&
        (extract.type == EPickType::textExtract || extract.type == EPickType::rectangleExtract))
      content.extracts.push_back(std::move(extract));
  const std::vector<ExPage> exPages = co_await self->_exPageRepos->getSortListAsync(setId, file);

  // Opened after the last database read, so a failing query leaves no open document behind.
  const std::shared_ptr<PdfDocument> pdf = co_await PdfDocument::openFile(*sourcePdfPath);
  // C++ does not allow co_await inside a catch block, and dispose has to be awaited. The error is
  // stored here, the document disposed, and the error rethrown afterwards.
  std::exception_ptr failure;
  PdfDocumentExportSnapshot snapshot{document, studySetDir, *sourcePdfPath, {}};
  try {
    const auto& pdfPages = pdf->pages();
    for (const auto& pdfPage : pdfPages) {
      const QString key = pdfPage->stablePageKey();
      // With a page order, a page takes its place in that order; without one it keeps its own
      // number. If the order lists the second PDF page first, that page gets pageNumber 1 but
      // sourcePageIndex 1, which still points at its place in the source file.
      const int number = positionInOrder(document, key).value_or(pdfPage->pageNumber());
      if (number == 0) continue;
      const DocumentPageMargin margin = document.marginForPage(key);
      PdfExportPageSnapshot page{.pageNumber = number,
                                 .width = pdfPage->width(),
                                 .height = pdfPage->height(),
                                 .kuotuLeft = double(document.kuotuLeft),
                                 .kuotuRight = double(document.kuotuRight),
                                 .marginTop = double(margin.top),
                                 .marginBottom = double(margin.bottom),
                                 .visibleLeft = pdfPage->visibleLeft(),
                                 .visibleBottom = pdfPage->visibleBottom(),
                                 .sourcePageIndex = pdfPage->pageNumber() - 1};
      // Annotations are matched on the number assigned above, not on the page's index in the
      // source file.
      content.fill(page);
      snapshot.pages.push_back(std::move(page));
    }
    for (const ExPage& exPage : exPages) {
      const QString key = QStringLiteral("ex:") + exPage.id;
      // An empty optional does not equal 0, so a document without a page order keeps all its
      // ExPage records.
      if (positionInOrder(document, key) == 0) continue;
      const DocumentPageMargin margin = document.marginForPage(key);
      ExPage resolved = exPage;
      ExPageType type = exPage.type;
      if (exPage.picturePath && !exPage.picturePath->trimmed().isEmpty()) {
        const std::optional<QString> inside = _existingFileInside(*exPage.picturePath, studySetDir);
        // A page file that is missing or lies outside the set stays white.
        if (!inside) type = ExPageType::empty;
        // When the file was rejected the path is cleared along with the type, so the snapshot does
        // not carry the stored path further.
        resolved.picturePath = inside.value_or(QString());
        resolved.type = type;
      }
      PdfExportPageSnapshot page{.pageNumber = int(exPage.pageNumber),
                                 .width = double(exPage.width),
                                 .height = double(exPage.height),
                                 .kuotuLeft = double(document.kuotuLeft),
                                 .kuotuRight = double(document.kuotuRight),
                                 .marginTop = double(margin.top),
                                 .marginBottom = double(margin.bottom),
                                 .isExtension = type != ExPageType::pdf};
      if (type == ExPageType::pdf) {
        const std::optional<qint64> sourceNumber = exPage.sourcePdfPageNumber();
        if (sourceNumber) page.sourcePageIndex = int(*sourceNumber - 1);
        if (!page.hasOwnPdfFile()) {
          // Source numbers count from 1 and must be checked before they index pdfPages: with 10
          // pages, 1 to 10 pass while 0 and 11 raise.
          if (!sourceNumber || *sourceNumber < 1 || *sourceNumber > qint64(pdfPages.size()))
            throw std::logic_error("PDF 页面索引无效");
          page.visibleLeft = pdfPages[*sourceNumber - 1]->visibleLeft();
          page.visibleBottom = pdfPages[*sourceNumber - 1]->visibleBottom();
        }
      }
      page.exPage = std::move(resolved);
      content.fill(page);
      snapshot.pages.push_back(std::move(page));
    }
    // Being stable, the sort leaves a PDF page ahead of an ExPage with the same number, because
    // PDF pages were added first.
    std::ranges::stable_sort(snapshot.pages, {}, &PdfExportPageSnapshot::pageNumber);
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs on success and failure alike; returning or throwing above this line would skip it.
  co_await pdf->dispose();
  if (failure) std::rethrow_exception(failure);
  co_return snapshot;
}

// Uses no fields of the service, only static methods, so unlike createSnapshotAsync it does not
// hold a reference to itself.
QCoro::Task<QString> PdfDocumentExportService::exportAsync(PdfDocumentExportSnapshot snapshot,
                                                           PdfDocumentExportMode mode, QString outputPath,
                                                           ProgressCallback progress, Token token) {
  if (snapshot.pages.empty()) throw std::logic_error("PDF 没有可导出的页面");
  if (token) token->throwIfCancelled();
  std::vector<Tape> tapes;
  // Collected across all pages so that the textures are loaded in one go, before either export
  // starts.
  for (const PdfExportPageSnapshot& page : snapshot.pages) tapes.insert(tapes.end(), page.tapes.begin(), page.tapes.end());
  co_await _prepareTapeTexturesAsync(std::move(tapes));
  // Checked again because loading may have taken a while. Up to here the token stops both modes;
  // past this point only the flattened export receives it.
  if (token) token->throwIfCancelled();
  if (mode == PdfDocumentExportMode::flattened)
    co_await _exportFlattenedAsync(std::move(snapshot), outputPath, std::move(progress), std::move(token));
  else
    co_await _exportEditableAsync(std::move(snapshot), outputPath, std::move(progress));
  co_return outputPath;
}

// 72 points become 200 pixels, so a width of 595 points gives 1653. Zero or negative lengths give
// 1, which keeps an image from being empty.
int PdfDocumentExportService::_safePixels(double points) {
  // Clamped before it becomes an integer, which a huge length would overflow.
  return int(std::clamp(std::round(points * 200 / 72), 1.0, 20000.0));
}

QSize PdfDocumentExportService::_pagePixelSize(double width, double height) {
  constexpr double maxPixels = 40'000'000;
  int pw = _safePixels(width);
  int ph = _safePixels(height);
  const double area = double(pw) * double(ph);
  if (area > maxPixels) {
    // Both sides shrink by the square root of the excess, since area grows with the square of the
    // scale. For 20000 × 20000 the factor is about 0.316 and the result 6324 × 6324. Rounding down
    // matters: 6325 × 6325 would exceed the limit again.
    const double s = std::sqrt(maxPixels / area);
    pw = std::max(1, int(std::floor(pw * s)));
    ph = std::max(1, int(std::floor(ph * s)));
  }
  return {pw, ph};
}

// A picture larger than a page may be is read smaller, keeping its shape.
std::optional<QSize> PdfDocumentExportService::_cappedPictureSize(QSize size) {
  constexpr double maxPixels = 40'000'000;
  constexpr double maxSide = 20000;
  // Also covers a reader that cannot tell the size in advance; the picture is then read without
  // scaling.
  if (size.isEmpty()) return std::nullopt;
  // Multiplied as double, because the product of two large sides can overflow an int.
  const double area = double(size.width()) * size.height();
  // The stricter limit wins. 40000 × 500 is bound by its side, factor 0.5, and becomes 20000 ×
  // 250; 10000 × 8000 is bound by its area, factor about 0.707, and becomes 7071 × 5656.
  const double s = std::min({1.0, maxSide / std::max(size.width(), size.height()), std::sqrt(maxPixels / area)});
  if (s >= 1) return std::nullopt;
  return QSize(std::max(1, int(size.width() * s)), std::max(1, int(size.height() * s)));
}

QImage PdfDocumentExportService::_decodeImage(const QByteArray& bytes, std::optional<QSize> target) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the file. The turn comes after scaling and at most swaps the
  // sides, so the limits still hold.
  reader.setAutoTransform(true);
  // Scaled while decoding, so a large picture is never held whole.
  if (target) reader.setScaledSize(*target);
  else if (const std::optional<QSize> capped = _cappedPictureSize(reader.size())) reader.setScaledSize(*capped);
  QImage decoded = reader.read();
  if (decoded.isNull()) throw std::runtime_error(("图片解码失败：" + reader.errorString()).toStdString());
  return decoded;
}

// Decodes on a worker thread; the bytes are moved into the task, which then owns all it needs.
QCoro::Task<QImage> PdfDocumentExportService::_decodeImageAsync(QByteArray bytes, std::optional<QSize> target) {
  QImage image = co_await QtConcurrent::run([bytes = std::move(bytes), target] { return _decodeImage(bytes, target); });
  co_return image;
}

QCoro::Task<> PdfDocumentExportService::_prepareTapeTexturesAsync(std::vector<Tape> tapes) {
  // A set, so a texture shared by many tapes is checked once.
  std::set<QString> paths;
  for (const Tape& tape : tapes)
    if (const auto asset = TapePaintHelper::textureAsset(tape.style)) paths.insert(*asset);
  if (paths.empty()) co_return;
  co_await TapePaintHelper::warmUpTexturesAsync();
  // Warming up is not taken as proof of success: a texture still missing from the cache fails
  // here, before a page is painted.
  for (const QString& path : paths)
    if (!ImageHelper::instance().getImageBuff(path)) throw std::logic_error(("胶带纹理加载失败：" + path).toStdString());
}

QCoro::Task<QByteArray> PdfDocumentExportService::renderThumbnailAsync(PdfDocumentExportSnapshot snapshot,
                                                                        PdfExportPageSnapshot page) {
  co_await _prepareTapeTexturesAsync(page.tapes);
  const std::shared_ptr<PdfDocument> document = co_await PdfDocument::openFile(snapshot.sourcePdfPath);
  std::exception_ptr failure;
  QByteArray png;
  try {
    // Pixels per point, chosen so that the longer side, margins included, becomes 220. A total of
    // 595 × 842 points gives about 0.261 and a picture of 155 × 220.
    const double s = 220 / std::max(page.totalWidth(), page.totalHeight());
    const auto pixels = [s](double points) { return std::max(1, int(std::lround(points * s))); };
    const QSize thumbnailSize(pixels(page.totalWidth()), pixels(page.totalHeight()));
    // Height comes before width in this call; both are int, so swapping them would compile
    // unnoticed.
    const QImage background =
        co_await _renderPageImageAsync(document, page, pixels(page.height), pixels(page.width));
    QImage thumbnail(thumbnailSize, QImage::Format_ARGB32_Premultiplied);
    // The background covers only the page's own area, so the margins around it show this white.
    thumbnail.fill(Qt::white);
    QPainter canvas(&thumbnail);
    canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Moves the origin to the page's content corner, where _paintSnapshotContentAsync expects it.
    canvas.translate(page.kuotuLeft * s, page.marginTop * s);
    // Drawn into the unrounded rectangle, although the background has whole pixels, so that it
    // lines up with annotations scaled by the same s.
    canvas.drawImage(QRectF(0, 0, page.width * s, page.height * s), background);
    co_await _paintSnapshotContentAsync(canvas, snapshot.studySetDir, page, s, s);
    // Painting must be finished before the image is encoded.
    canvas.end();
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!thumbnail.save(&buffer, "PNG") || png.isEmpty()) throw std::logic_error("页面预览编码失败");
  } catch (...) {
    failure = std::current_exception();
  }
  co_await document->dispose();
  if (failure) std::rethrow_exception(failure);
  co_return png;
}

// Turns a centre into a top-left corner: centre (100, 50) with size 40 × 20 starts at (80, 40).
QRectF PdfDocumentExportService::_centerRect(double centerX, double centerY, double width, double height) {
  return {centerX - width / 2, centerY - height / 2, width, height};
}
