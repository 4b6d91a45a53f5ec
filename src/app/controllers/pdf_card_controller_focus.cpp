/*
 * Brings a card content into view in its document. The public call wraps the whole jump in one
 * step of the view history; the internal one opens the document if needed, picks the content and
 * then branches. A canvas gets the rectangle as stored, while a PDF extract is first turned into a
 * rectangle of the viewer's document layout and then into a zoom and a target matrix. A stage that
 * cannot go on ends the focus early, and whatever was opened or picked by then stays so.
 */
#include "controllers/document_controller.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "folira/pdfium/rect_extensions.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "toolkit/di/container.h"

#include <QCoroTimer>
#include <QDebug>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("[ViewHistory]");

void trace(const QString& line) { qInfo().noquote() << kTag + QLatin1Char(' ') + line; }

QString keyOf(const std::optional<StudyDocument>& document) {
  return document ? document->filePathName : QStringLiteral("none");
}

QString typeName(EPickType type) {
  switch (type) {
    case EPickType::textExtract:
      return QStringLiteral("textExtract");
    case EPickType::rectangleExtract:
      return QStringLiteral("rectangleExtract");
    case EPickType::textInput:
      return QStringLiteral("textInput");
    case EPickType::canvas:
      return QStringLiteral("canvas");
  }
  return {};
}

QString _describeMatrix(const QTransform& matrix) {
  // The 4x4 form's element 0 is the scale, 12 and 13 the translation.
  return QStringLiteral("{scale:%1,tx:%2,ty:%3}")
      .arg(matrix.m11(), 0, 'f', 3)
      .arg(matrix.dx(), 0, 'f', 1)
      .arg(matrix.dy(), 0, 'f', 1);
}

QString describePoint(QPointF point) { return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y()); }

// Asks before finding, so a controller that is not registered gives null. Callers read null as a
// missing feature: the zoom then counts as unlocked, and a focus on a canvas ends with the
// selection.
template <typename T>
std::shared_ptr<T> registeredOrNull() {
  tk::Container& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// The union of the text rectangles in the viewer's document layout; none
// when no rectangle lies on a page the viewer shows.
std::optional<QRectF> textUnionInDocumentLayout(const DocCardContent& content, const PdfViewerController& viewer) {
  const PdfPageLayout& layout = viewer.layout();
  // The smaller of both counts keeps the index below in range: with 10 logical pages and 8 page
  // rectangles, only pages 1 to 8 are used.
  const auto pageCount = qint64(std::min(viewer.logicalPages().size(), layout.pageRects.size()));
  std::optional<QRectF> united;
  for (const TextExtractData& text : content.textExtractData) {
    if (text.pageNumber < 1 || text.pageNumber > pageCount) continue;
    const int number = int(text.pageNumber);
    const QRectF page = layout.pageRects[std::size_t(number - 1)];
    std::vector<QRectF> rects = text.bounds;
    // A text without line rectangles is still located, by the rectangles of its first and last
    // character.
    if (rects.empty()) rects = {text.firstCharRect, text.lastChartRect};
    for (const QRectF& rect : rects) {
      // Rectangles without a positive width and height are skipped; when that leaves none, the
      // result stays empty and the caller does not move the view.
      if (rect.left() >= rect.right() || rect.top() >= rect.bottom()) continue;
      // The conversion gives a place within the page; adding the page's own corner moves it into
      // the document layout, where rectangles of several pages can be united.
      const QRectF placed = RectExtensions::defaultToCurrentLayout(
                                rect, layout.kuotuLeft, layout.kuotuRight,
                                {.layout = page, .topExpand = layout.topForPage(number)})
                                .translated(page.topLeft());
      united = united ? united->united(placed) : placed;
    }
  }
  return united;
}

}  // namespace

// Lets the rectangle fill at most 70% of the view in both directions. For a view of 1000x800 and a
// rectangle of 200x100 the candidates are 3.5 and 5.6, and the smaller one wins so that both sides
// fit. Sides below 1 count as 1, which avoids a division by zero. Only minScale limits the result
// here; there is no upper bound.
double PdfCardControllerImpl::_calculateFocusZoom(QSizeF viewSize, QSizeF rect, double minScale) {
  const double zoom = std::min(0.7 * viewSize.width() / std::max(rect.width(), 1.0),
                               0.7 * viewSize.height() / std::max(rect.height(), 1.0));
  return std::max(zoom, minScale);
}

bool PdfCardControllerImpl::_isDocumentZoomLocked() {
  const auto zoom = registeredOrNull<DocumentZoomOverlayController>();
  return zoom && zoom->isLocked(_documentController().activeViewportIndex());
}

QCoro::Task<> PdfCardControllerImpl::focusOnCardContentAsync(std::shared_ptr<DocCardWithDetail> card,
                                                             std::shared_ptr<DocCardContentEx> content) {
  // Holds the controller across the suspensions below, since a member coroutine by itself keeps
  // only a raw this.
  const auto self = shared_from_this();
  trace(QStringLiteral("card focus start card=%1 content=%2 doc=%3")
            .arg(card->card.id, content->content.id, content->content.filePathName));
  co_await _documentController().recordViewNavigationAsync(
      [self, card, content]() -> QCoro::Task<void> { co_await self->_focusOnCardContentInternalAsync(card, content); });
  trace(QStringLiteral("card focus end card=%1 content=%2").arg(card->card.id, content->content.id));
}

QCoro::Task<> PdfCardControllerImpl::_focusOnCardContentInternalAsync(std::shared_ptr<DocCardWithDetail> card,
                                                                      std::shared_ptr<DocCardContentEx> content) {
  const auto self = shared_from_this();
  DocumentController& documents = _documentController();
  // A reference into content; it stays valid across the awaits because the coroutine owns its copy
  // of the shared pointer.
  const DocCardContent& record = content->content;
  trace(QStringLiteral("card focus internal start activeDoc=%1 targetDoc=%2 type=%3")
            .arg(keyOf(documents.activatedDocument()), record.filePathName, typeName(record.type)));
  const auto active = documents.activatedDocument();
  if (!active || active->filePathName != record.filePathName) {
    const auto& all = documents.documents();
    const auto target = std::find_if(all.begin(), all.end(), [&](const StudyDocument& document) {
      return document.filePathName == record.filePathName;
    });
    if (target == all.end()) {
      trace(QStringLiteral("card focus skipped reason=document-not-found"));
      co_return;
    }
    trace(QStringLiteral("card focus opening document ") + record.filePathName);
    co_await documents.openDocumentAsync(*target);
    trace(QStringLiteral("card focus document opened active=") + keyOf(documents.activatedDocument()));
  }
  // Checked only after the document was opened, so a content without extracts still brings up its
  // document but is not picked.
  if (record.type == EPickType::textExtract && record.textExtractData.empty()) {
    trace(QStringLiteral("card focus skipped reason=empty-text-extract"));
    co_return;
  }
  if (record.type == EPickType::rectangleExtract && record.rectExtractData.empty()) {
    trace(QStringLiteral("card focus skipped reason=empty-rect-extract"));
    co_return;
  }
  // Asked again because active still holds the state from before the document was opened.
  const auto shown = documents.activatedDocument();
  if (shown && shown->type == DocumentType::infiniteCanvas) {
    trace(QStringLiteral("card focus branch=infinite-canvas"));
    // Comes before the checks on the rectangle and the controller, so the content is picked even
    // when the canvas cannot be moved.
    setSelection(card, content);
    const auto rect = getCanvasRectExtractRect(record);
    const auto canvas = registeredOrNull<InfiniteCanvasController>();
    if (!rect) co_return;
    if (!canvas) {
      // Canvases come with their own view; until it is registered the
      // selection is all a focus on a canvas can do.
      trace(QStringLiteral("card focus skipped reason=canvas-controller-missing"));
      co_return;
    }
    co_await canvas->centerOnCanvasRectAsync(record.filePathName, *rect, documents.activeViewportIndex(),
                                             _isDocumentZoomLocked());
    co_return;
  }
  // The viewer may not be ready right after opening. Without one the focus ends before the
  // selection, unlike on a canvas.
  const std::shared_ptr<PdfViewerController> viewer = co_await activeViewerWaiter(_documents);
  if (!viewer) {
    trace(QStringLiteral("card focus skipped reason=pdf-controller-not-ready"));
    co_return;
  }
  // From here on the content stays picked even if no usable rectangle is found. Typed and canvas
  // contents match neither branch below, so for them the selection is the whole effect.
  setSelection(card, content);
  trace(QStringLiteral("card focus selection updated"));
  viewer->invalidate();
  if (record.type == EPickType::textExtract) {
    const auto united = textUnionInDocumentLayout(record, *viewer);
    if (!united || united->isEmpty()) {
      trace(QStringLiteral("text focus skipped reason=no-valid-bounds"));
      co_return;
    }
    trace(QStringLiteral("text focus bounds left=%1 right=%2 top=%3 bottom=%4")
              .arg(united->left(), 0, 'f', 1)
              .arg(united->right(), 0, 'f', 1)
              .arg(united->top(), 0, 'f', 1)
              .arg(united->bottom(), 0, 'f', 1));
    co_await _focusPdfRectAsync(viewer, *united, _isDocumentZoomLocked());
  } else if (record.type == EPickType::rectangleExtract) {
    if (const auto rect = getRectExtractDocumentRect(record, *viewer))
      co_await _focusPdfRectAsync(viewer, *rect, _isDocumentZoomLocked());
  }
}

QCoro::Task<> PdfCardControllerImpl::_focusPdfRectAsync(std::shared_ptr<PdfViewerController> viewer, QRectF rect,
                                                        bool zoomLocked) {
  // An empty rectangle becomes a 1x1 one around the same centre: (10, 20) with width 0 and height
  // 4 has its centre at (10, 22) and turns into (9.5, 21.5) with size 1x1.
  if (rect.isEmpty()) rect = QRectF(rect.center() - QPointF(0.5, 0.5), QSizeF(1, 1));
  // With a locked zoom the current scale is kept and the view only pans to the centre.
  const double zoom =
      zoomLocked ? viewer->currentZoom() : _calculateFocusZoom(viewer->viewSize(), rect.size(), viewer->minScale());
  const QTransform before = viewer->value();
  const QTransform target = viewer->calcMatrixFor(rect.center(), zoom);
  trace(QStringLiteral("pdf focus goTo center=%1 zoom=%2 before=%3 target=%4")
            .arg(describePoint(rect.center()))
            .arg(zoom, 0, 'f', 3)
            .arg(_describeMatrix(before), _describeMatrix(target)));
  co_await viewer->goTo(target);
  // A zero timer hands control back to the event loop once, so this coroutine, and the history
  // step waiting for it, finishes only after that turn.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  trace(QStringLiteral("pdf focus goTo complete after=") + _describeMatrix(viewer->value()));
}
