/*
 * Paints the first page of one PDF with its strokes on top, loading it in coroutines tagged with a
 * serial number. showDocument raises _serial and starts _loadAsync, which opens the file, sets
 * _pdf and _pageSize and passes on to _renderAsync for the image. Both drop their result when the
 * widget is gone or the serial has moved on. Painting needs only the page size, so strokes can
 * appear on a white page before the image arrives.
 */
#include "pages/study/study_document_preview.h"

#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "folira/drawpath/stroke_renderer.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_image.h"
#include "folira/pdfium/pdf_page.h"
#include "toolkit/async/detach.h"
#include "utils/draw_path_info_of.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// In widget pixels, kept free on both sides of each axis when the page is fitted.
constexpr double kMargin = 16;

}  // namespace

StudyDocumentPreview::StudyDocumentPreview(QWidget* parent, std::shared_ptr<DocumentLayerController> layers,
                                           std::shared_ptr<DrawController> strokes)
    : QWidget(parent), _layers(std::move(layers)), _strokes(std::move(strokes)) {
  setObjectName(QStringLiteral("document_column_content"));
  // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
  // rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _subscriptions.push_back(_layers->layerRevision.subscribe([this](qint64) { update(); }));
  // The stroke controller may be absent and is tested before each use; the layer controller is
  // used untested and must be given.
  if (_strokes) {
    _subscriptions.push_back(_strokes->drawPathChageInfo.connect([this](const DrawPathChageInfo&) { update(); }));
    _subscriptions.push_back(_strokes->repaintRequested.connect([this](const QString&) { update(); }));
  }
}

StudyDocumentPreview::~StudyDocumentPreview() {
  if (_pdf) tk::detach(_pdf->dispose(), QStringLiteral("closing the previewed document"));
}

void StudyDocumentPreview::showDocument(const std::optional<StudyDocument>& document) {
  // Showing the same file again keeps the document and its image instead of loading anew.
  if (document && _document && document->filePathName == _document->filePathName) return;
  if (_pdf) tk::detach(_pdf->dispose(), QStringLiteral("closing the previewed document"));
  _pdf.reset();
  _pageImage = QImage();
  _document = document;
  // Raised even when no document follows, so that a load still under way for the former one finds
  // itself outdated.
  const quint64 serial = ++_serial;
  // Set before the load starts, because the coroutine runs at once and may clear the flag before
  // it first waits.
  _loading = document.has_value();
  if (document) tk::detach(_loadAsync(*document, serial), QStringLiteral("opening the previewed document"));
  update();
}

std::optional<qint64> StudyDocumentPreview::pageInView() const {
  return _document ? std::optional<qint64>(1) : std::nullopt;
}

QCoro::Task<> StudyDocumentPreview::pageReadyAsync() {
  QPointer<StudyDocumentPreview> self(this);
  while (self && self->_loading) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

QCoro::Task<> StudyDocumentPreview::_loadAsync(StudyDocument document, quint64 serial) {
  QPointer<StudyDocumentPreview> self(this);
  // Strokes load alongside the page; neither waits for the other.
  if (_strokes) tk::detach(_strokes->ensureLoadedAsync(document.filePathName), QStringLiteral("loading strokes"));
  const auto path = co_await document.pdfFileAsync();
  std::shared_ptr<PdfDocument> pdf;
  if (path) {
    try {
      pdf = co_await PdfDocument::openFile(*path);
    } catch (const std::exception&) {
      pdf.reset();
    }
  }
  // An outdated load closes the document it opened itself, since it was never stored in _pdf and
  // showDocument cannot close it.
  if (!self || self->_serial != serial) {
    if (pdf) co_await pdf->dispose();
    co_return;
  }
  _pdf = pdf;
  if (!pdf || pdf->pages().empty()) {
    // Clearing the flag here lets pageReadyAsync end although no image will come.
    _loading = false;
    update();
    co_return;
  }
  _pageSize = pdf->pages().front()->size();
  co_await _renderAsync(serial);
}

QRectF StudyDocumentPreview::_pageRect() const {
  if (_pageSize.isEmpty()) return {};
  // The tighter axis sets the scale. A 200 by 400 page in a 432 by 632 widget gives min(400 / 200,
  // 600 / 400) = 1.5, so it is shown 300 by 600 at x = 66, y = 16.
  const double scale = std::min((width() - 2 * kMargin) / _pageSize.width(), (height() - 2 * kMargin) / _pageSize.height());
  // The lower bound keeps the size positive when the widget is smaller than its margins.
  const QSizeF shown = _pageSize * std::max(scale, 0.01);
  return {(width() - shown.width()) / 2, kMargin, shown.width(), shown.height()};
}

QCoro::Task<> StudyDocumentPreview::_renderAsync(quint64 serial) {
  QPointer<StudyDocumentPreview> self(this);
  // The local copy keeps the document object alive if _pdf is reset during the render.
  const auto pdf = _pdf;
  const QRectF page = _pageRect();
  if (!pdf || page.isEmpty()) co_return;
  const double dpr = devicePixelRatioF();
  // Rendered in device pixels: a page shown 300 by 600 at a ratio of 2 becomes a 600 by 1200
  // image, which setDevicePixelRatio below maps back.
  const auto image = co_await pdf->pages().front()->render(
      {.fullHeight = std::ceil(page.height() * dpr), .fullWidth = std::ceil(page.width() * dpr)});
  QImage rendered;
  if (image) {
    rendered = co_await image->createImage();
    image->dispose();
  }
  if (!self || self->_serial != serial) co_return;
  rendered.setDevicePixelRatio(dpr);
  _pageImage = rendered;
  _loading = false;
  update();
}

void StudyDocumentPreview::resizeEvent(QResizeEvent*) {
  // The serial stays the same, so the new image is accepted; until it arrives, paintEvent
  // stretches the old one to the new rectangle.
  if (_pdf && !_pageSize.isEmpty()) tk::detach(_renderAsync(_serial), QStringLiteral("rendering the previewed page"));
}

void StudyDocumentPreview::_paintStrokes(QPainter& painter, const QRectF& page) const {
  if (!_strokes || !_document) return;
  const QString key = _document->filePathName;
  const DrawPathList strokes = _strokes->getPageDrawPathForPaint(key, 1);
  std::vector<DrawPathInfo> visible;
  // Bottom layer first, so that upper layers paint over lower ones.
  for (const DocumentLayer& layer : _layers->getLayersForPaint(key)) {
    if (!layer.isVisible) continue;
    for (const auto& stroke : strokes) {
      if (stroke->visable && stroke->layerId == layer.id) visible.push_back(drawPathInfoOf(*stroke));
    }
  }
  // Strokes of a layer that is not loaded still paint.
  for (const auto& stroke : strokes) {
    if (stroke->visable && !_layers->getLayerById(key, stroke->layerId) && _layers->isLayerVisible(stroke->layerId)) {
      visible.push_back(drawPathInfoOf(*stroke));
    }
  }
  painter.save();
  painter.translate(page.topLeft());
  // Maps page units to the widget after the shift to the page corner. At scale 1.5 with the corner
  // at (66, 16), the point (10, 20) lands on (81, 46).
  painter.scale(page.width() / _pageSize.width(), page.height() / _pageSize.height());
  StrokeRenderer().renderStrokes(painter, visible);
  painter.restore();
}

void StudyDocumentPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().window());
  if (!_document) {
    painter.setPen(palette().placeholderText().color());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("该学习集还没有文档"));
    return;
  }
  const QRectF page = _pageRect();
  if (page.isEmpty()) return;
  painter.fillRect(page, Qt::white);
  if (!_pageImage.isNull()) painter.drawImage(page, _pageImage);
  _paintStrokes(painter, page);
}
