#pragma once

#include "pages/review/review_document_page_painters.h"
#include "services/pdf_page_resource_cache.h"
#include "services/review_resolved_content.h"

#include <QCoroTask>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

class PageInfo;
class StrokePointList;
class PanZoomSurface;
class PdfViewer;
class PdfViewerController;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ReviewStrokeGeometryArrivals;

// The read-only "文档" answer of a review: the answer card's extract in
// place in its document, with the document's strokes, objects, tapes and
// extract highlights, brought into view at a zoom that fits it. A PDF shows
// in the page viewer; an infinite canvas under a pan-and-zoom surface. The
// header names the document and offers zoom out, the zoom, zoom in and a
// button that brings the extract back into view.
class ReviewDocumentPreviewView : public QWidget {
 public:
  static constexpr double pageMargin = 8;
  static constexpr double canvasMinScale = 0.14173228346456695;
  static constexpr double canvasMaxScale = 22.67716535433071;
  static constexpr double sceneOffset = 3527.7777777777774;
  static constexpr QRgb neutralGrey = 0xFF6B7280;
  static constexpr QRgb errorRed = 0xFFD92D20;

  ReviewDocumentPreviewView(std::shared_ptr<const ReviewDocumentPreview> preview,
                            std::optional<QString> studySetDirectory, QWidget* parent = nullptr);
  ~ReviewDocumentPreviewView() override;

  // A new preview or directory from the session page. The same document,
  // anchor content and anchor type keep the view as it is.
  void setConfiguration(std::shared_ptr<const ReviewDocumentPreview> preview, std::optional<QString> studySetDirectory);

  // The header's zoom text: "--%" until a zoom was measured.
  QString zoomText() const;
  bool hasZoom() const { return _hasZoom; }
  const std::shared_ptr<PdfViewerController>& pdfViewerController() const { return _pdfViewerController; }
  const QTransform& canvasMatrix() const;
  // Brings the answer's extract back into view, as the locate button does.
  QCoro::Task<> focusPreviewAsync();
  QCoro::Task<> changeZoomAsync(bool zoomIn);

  static QString _buildPreviewSignature(const ReviewDocumentPreview* preview);
  // A JSON list of at least 16 reals in column-major order, 2-D affine.
  static std::optional<QTransform> _tryParseSavedCanvasMatrix(const QString& text);
  static QTransform _buildInitialCanvasMatrix(const ReviewDocumentPreview& preview, QSizeF size);
  static std::optional<QRectF> _resolveCanvasAnchorRect(const ReviewDocumentAnchor& anchor);
  static std::optional<QRectF> _resolveCanvasContentBounds(const ReviewDocumentPreview& preview);
  static QTransform _buildCanvasFocusMatrix(QRectF rect, QSizeF viewSize);
  // The unrotated box that holds a rotated object, about its centre.
  static QRectF _previewPictureBounds(const ReviewDocumentDrawObjectPreview& object);
  // The pictures shown now, by full path, at the device pixels they need;
  // the picture cache decodes them at that size.
  std::map<QString, QSizeF> _visiblePictureSizes(std::optional<QRectF> canvasViewport) const;

 private:
  bool _isCanvas() const;
  QString _documentFilePath() const;
  void _rebuild();
  void _clearBody();
  QWidget* _buildMessageState(QRgb color, const QString& message, const QString& detail = {});
  QWidget* _buildPreviewBody();
  QWidget* _buildHeader();
  QToolButton* _buildZoomAction(char32_t icon, const QString& tooltip, std::function<void()> action);
  QWidget* _buildInfiniteCanvasPreview();
  void _showPdfViewer(QWidget* frame);
  QCoro::Task<> _loadPageResourcesAsync(QPointer<QWidget> frame);
  PdfViewerParams _buildPdfViewerParams();
  void _updatePainterContext();

  QCoro::Task<> _focusPreviewAsync(bool force);
  QCoro::Task<> _focusPdfPreviewRectAsync(QRectF rect);
  double _calculatePreviewFocusZoom(QRectF rect) const;
  void _focusCanvasPreview();
  void _syncZoomState();
  void _setZoom(double zoom);
  void _changeCanvasZoom(bool zoomIn);
  void _onCanvasResized(QSize size);
  void _resetDocumentState();
  void _scheduleVisibleImageUpdate();
  void _updateVisibleImages(std::optional<QRectF> canvasViewport = std::nullopt);
  void _attachViewerListener();

  std::shared_ptr<const ReviewDocumentPreview> _preview;
  std::optional<QString> _studySetDirectory;
  std::shared_ptr<PdfViewerController> _pdfViewerController;
  std::shared_ptr<const std::function<void()>> _viewerListener;
  bool _visibleImageUpdateScheduled = false;
  std::shared_ptr<ReviewDocumentPagePainters::Context> _painterContext;
  std::shared_ptr<ReviewDocumentPageInks> _pageInks;
  std::vector<std::shared_ptr<PageInfo>> _layoutPages;
  std::optional<QString> _lastFocusedSignature;
  bool _hasZoom = false;
  double _zoom = 1.0;
  QSizeF _canvasViewSize;
  bool _canvasMatrixInitialized = false;
  int _canvasRevision = 0;
  std::unordered_map<const StrokePointList*, QRectF> _strokeBounds;
  // Repaints the canvas as outlines drawn as stand-ins arrive.
  std::unique_ptr<ReviewStrokeGeometryArrivals> _strokeGeometryArrivals;
  std::unique_ptr<PdfPageResourceCache> _pageResourceCache;
  std::optional<QString> _pageResourceSignature;

  QVBoxLayout* _layout = nullptr;
  QPointer<QWidget> _body;
  QPointer<PdfViewer> _viewer;
  QPointer<PanZoomSurface> _canvas;
  QPointer<QLabel> _zoomLabel;
  std::vector<QPointer<QToolButton>> _zoomActions;
};
