#pragma once

#include "folira/pdfium/pdf_dest.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_page_render_cancellation_token.h"
#include "folira/widgets/pdf_page_anchor.h"
#include "folira/widgets/pdf_page_layout.h"
#include "folira/widgets/pdf_page_text_overlay3.h"

#include <QCoroTask>
#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class PageInfo;
class PdfDocumentRef;
class PdfViewerState;
struct PdfViewerParams;

// A listener is identified by its object.
using PdfViewerControllerListener = std::shared_ptr<const std::function<void()>>;

// How the owner of a viewer talks to it. One per viewer, created empty by
// the owner; the viewer attaches its state once a document is loaded.
// Operations documented as "attached" raise std::logic_error on a detached
// controller; the owner calls them once isReady() has answered true.
class PdfViewerController {
 public:
  PdfViewerController() = default;
  PdfViewerController(const PdfViewerController&) = delete;
  PdfViewerController& operator=(const PdfViewerController&) = delete;
  ~PdfViewerController();

  bool isReady() const;
  void addListener(PdfViewerControllerListener listener);
  void removeListener(const PdfViewerControllerListener& listener);

  // Attached.
  const QTransform& value() const;
  void setValue(const QTransform& matrix);
  QTransform makeMatrixInSafeRange(const QTransform& matrix) const;
  const PdfViewerParams& params() const;
  std::shared_ptr<const PdfDocumentRef> documentRef() const;
  const PdfPageLayout& layout() const;
  QSizeF documentSize() const;
  QSizeF viewSize() const;
  int pageCount() const;
  PdfPageLayout::Pages logicalPages() const;
  std::optional<int> pageNumber() const;
  double currentZoom() const;
  double minScale() const;
  QPointF centerPosition() const;
  QRectF visibleRect() const;

  // The render boxes of the page text overlays by page number, through
  // which text tools select; empty when detached.
  const PdfTextRenderBoxes& selectableRenderBoxes() const;

  // Nothing when not ready.
  void pdfDrawRefresh();
  void invalidate();
  void setEnablePan(bool enabled);

  // Attached; moves complete when they have ended (or were superseded).
  void relayout();
  QCoro::Task<> goTo(QTransform matrix, int durationMs = defaultMoveMs);
  QCoro::Task<> goToPage(int pageNumber, std::optional<PdfPageAnchor> anchor = std::nullopt,
                         int durationMs = defaultMoveMs);
  QCoro::Task<bool> goToDest(std::optional<PdfDest> dest);
  QCoro::Task<> ensureVisible(QRectF rect);
  QTransform calcMatrixFor(QPointF position, double zoom) const;
  QCoro::Task<> setZoom(QPointF position, double zoom);
  // zoomUp completes at once; zoomDown waits for its move.
  QCoro::Task<> zoomUp();
  QCoro::Task<> zoomDown();

  // None when detached.
  std::optional<QPointF> globalToLocal(QPointF global) const;
  std::optional<QPointF> globalToDocument(QPointF global) const;
  std::optional<QPointF> documentToGlobal(QPointF document) const;
  std::optional<QPointF> globalToCurrent(QPointF global, int pageNumber) const;
  // Attached, laid out.
  QPointF defaultToDocument(QPointF defaultPoint, int pageNumber) const;
  std::optional<QPointF> currentToDefault(QPointF current, int pageNumber) const;
  QPointF documentToCurrent(QPointF document, int pageNumber) const;
  std::optional<std::pair<QPointF, int>> documentToCurrent2(QPointF document) const;

  // Runs callback (document -> QCoro::Task<T>) with the viewer's document
  // held open; none when it cannot be loaded. Attached.
  template <typename Callback>
  auto useDocument(Callback callback) {
    return documentListenable().useDocument(std::move(callback));
  }

  // Page images. Attached.
  QCoro::Task<std::optional<QImage>> renderImage(int pageNumber, QRectF regionInPageDefault, bool includeDrawObjects,
                                                 double scale,
                                                 std::shared_ptr<PdfPageRenderCancellationToken> cancellationToken = {},
                                                 std::optional<bool> invertPdfPageColorsOverride = {});
  void releaseAllPartialImages();
  void releaseAllDrawObjectImage();
  qint64 debugImageCacheBytes() const;

  static constexpr int defaultMoveMs = 200;

 private:
  friend class PdfViewerState;

  // Stops following the matrix of the previous state, then follows the new
  // one's (none detaches).
  void _attach(PdfViewerState* state);
  void _notifyListeners();
  PdfViewerState& attachedState() const;
  PdfDocumentListenable& documentListenable() const;

  PdfViewerState* _state = nullptr;
  std::vector<PdfViewerControllerListener> _listeners;
  QMetaObject::Connection _matrixConnection;
  bool _notifying = false;
};
