#pragma once

#include "folira/pdfium/pdf_link.h"
#include "folira/pdfium/pdf_logical_page_cache.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/pdf_viewer_params.h"
#include "models/pen_cursor_style.h"
#include "pages/study/page_highlight_painter.h"
#include "pages/study/pdf_view_page_layout.h"
#include "pages/study/pdf_view_page_painter.h"
#include "pages/study/pdf_view_settings.h"
#include "pages/study/state_machine/page_pointer_ids.h"
#include "pages/study/shortcuts/shortcut_tap_feed.h"
#include "toolkit/rx/subscription.h"
#include "utils/drawing_pointer_event.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class DrawController;
class DrawObjectController;
class PdfLayoutController;
class PdfRulerGesture;
class PdfToolController;
class PdfViewer;
class PdfViewerController;
class QStackedLayout;
class RulerController;
class ToolBase;
struct TextOrPictureEx;

// One PDF document of the open study set in one split viewport: its own and
// inserted pages over the page viewer, everything the study set draws on
// them, and the routing of pointer events to the current page tool. Holds
// no tool: it reads the current one from the tool host at every event and
// paint.
class PdfView : public QWidget {
  Q_OBJECT

 public:
  // What the document view provides; hooks left empty do nothing.
  struct Environment {
    // Stores the view matrix of the document (500 ms after the last change
    // and at the end of every pan or zoom).
    std::function<void(const QString& filePathName, const QTransform& matrix)> saveMatrix;
    std::function<bool(int viewportIndex)> isZoomLocked;
    std::function<void(int viewportIndex, double zoom)> reportZoom;
    // Asks whether a PDF link lies under a view-local point; true also
    // while the page's links are still loading. The viewer answers it.
    std::function<bool(QPointF localPoint, PdfPointerDeviceKind kind)> linkTap;
    // The confirmation before an external link opens; by default a dialog.
    std::function<QCoro::Task<bool>(QWidget* parent, QUrl url)> confirmExternalUrl;
    // By default QDesktopServices.
    std::function<bool(const QUrl& url)> launchUrl;
    // The single-object tool that shows a long-pressed locked picture.
    std::function<std::shared_ptr<ToolBase>()> makeLockedPictureTool;
    // Shows a short message over the workspace.
    std::function<void(const QString& message)> showMessage;
    // The viewer has loaded its document; the saved view can be applied.
    std::function<void(PdfViewerController& controller)> viewerReady;
  };

  static constexpr int matrixSaveDelayMs = 500;
  static constexpr int lockedPicturePressMs = 1000;
  static constexpr double tapSlop = 10;

  // The controllers come from the container: PdfToolController,
  // PdfLayoutController, DrawObjectController and DrawController, and when
  // registered DocumentLayerController, TapeController and RulerController.
  PdfView(PdfViewSettings settings, std::shared_ptr<PdfViewerController> controller, Environment environment = {},
          QWidget* parent = nullptr);
  ~PdfView() override;

  void setSettings(PdfViewSettings settings);
  const PdfViewSettings& settings() const { return _settings; }
  // Repaints the ink layer without new page images.
  void refresh();

  PdfViewer* viewer() const { return _viewer; }
  const std::shared_ptr<PdfViewerController>& controller() const { return _controller; }
  PdfViewPagePainter& pagePainter() { return *_pagePainter; }
  // The error text shown instead of the viewer, if any.
  QString errorText() const;

  // The hook of the viewer's layout.
  PdfPageLayout pageLayout(const std::vector<std::shared_ptr<PdfPage>>& pages);
  // The viewer's pan gate.
  bool isPanGestureAllowed(const std::set<PdfPointerDeviceKind>& kinds, int pointerCount) const;
  std::optional<QCursor> toolCursor() const;

  // One pointer sample, as the listener over the viewer gets it.
  void handlePointer(const DrawingPointerEvent& event);
  void handleWheel(Qt::KeyboardModifiers modifiers);
  // A link of the PDF was tapped.
  void handleNativeLink(const PdfLink& link, PdfPointerDeviceKind kind);

  static bool hasPdfHeader(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<void> _loadPenCursorStyleAsync();
  QCoro::Task<void> _loadDocumentDrawPathAsync();
  void _build();
  void _showViewer();
  void _showError(const QString& message);
  QCoro::Task<void> _waitForPagesAsync();
  PdfViewerParams _para();
  void _reconfigureViewer();
  std::shared_ptr<ToolBase> _currentTool() const;
  PdfViewPagePainter::Frame _frame() const;
  int _positionOf(const PageInfo& page) const;
  PageHighlightPainter::Page _highlightPageOf(const PageInfo& page) const;

  void _handleToolChange(const std::shared_ptr<ToolBase>& oldTool);
  void _handleMatrixChanged();
  void _scheduleMatrixSave();
  void _flushPendingMatrixSave();
  void _saveMatrixAtInteractionEnd();
  void _setInteractionActive(bool active);
  void _scheduleVisibleImageUpdate();
  void _updateVisibleImagePaths();
  void _clearVisibleImages();

  // Pointer routing.
  void _pointerDown(const DrawingPointerEvent& event);
  void _pointerMove(const DrawingPointerEvent& event);
  void _pointerUp(const DrawingPointerEvent& event);
  void _pointerCancel(const DrawingPointerEvent& event);
  void _resetTapTracking();
  bool _isLightTap(const DrawingPointerEvent& up) const;
  bool _startLockedPicturePress(const DrawingPointerEvent& down);
  void _traceFirstPagePainted();
  void _showLockedPicture(std::shared_ptr<TextOrPictureEx> picture);
  void _clearLockedPictureInteraction();
  std::shared_ptr<TextOrPictureEx> _lockedPictureAt(QPointF global) const;
  void _handleLockedZoomPan();
  void _cancelToolForNativeLink();
  QCoro::Task<void> _openNativeLinkAsync(PdfLink link);
  QCoro::Task<void> _goToLinkDestinationAsync(PdfDest dest);
  QCoro::Task<void> _openExternalLinkAsync(QString address);
  QCoro::Task<bool> _confirmExternalUrlAsync(QUrl url);
  void _showPdfLinkError(const QString& message);

  PdfViewSettings _settings;
  std::shared_ptr<PdfViewerController> _controller;
  Environment _environment;
  std::shared_ptr<PdfToolController> _toolController;
  std::shared_ptr<PdfLayoutController> _layoutController;
  std::shared_ptr<DrawObjectController> _drawObjectController;
  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<RulerController> _rulerController;
  std::unique_ptr<PageHighlightPainter> _highlights;
  std::unique_ptr<PdfRulerGesture> _rulerGesture;
  std::unique_ptr<PdfViewPagePainter> _pagePainter;
  PdfLogicalPageCache _logicalPageCache;
  std::set<QString> _failedPageKeys;
  std::map<const PageInfo*, int> _positions;

  QStackedLayout* _stack = nullptr;
  QWidget* _errorPanel = nullptr;
  QWidget* _progress = nullptr;
  PdfViewer* _viewer = nullptr;
  PenCursorStyle _penCursorStyle = PenCursorStyle::pencil;
  bool _pdfFileValid = false;
  bool _firstPagePaintTraced = false;

  // Hook objects kept across rebuilds: the viewer compares them by identity.
  std::shared_ptr<const std::function<bool(const std::set<PdfPointerDeviceKind>&, int)>> _panGate;
  std::shared_ptr<const PdfLinkHandlerParams> _linkHandler;
  std::shared_ptr<const std::vector<PdfPagePainter>> _overlayPainters;
  std::shared_ptr<const std::vector<PdfPagePainter>> _underlayPainters;
  PdfViewerControllerListener _matrixListener;
  std::vector<tk::Subscription> _subscriptions;

  QTimer _matrixSaveTimer;
  std::optional<QTransform> _pendingMatrix;
  std::optional<double> _lastReportedZoom;
  bool _visibleImageUpdateScheduled = false;
  std::set<QString> _visibleImagePaths;

  PagePointerIds _pointerIds;
  std::set<int> _activePointers;
  // In the order the pointers went down.
  std::vector<std::pair<int, QPointF>> _pointerPositions;
  std::set<int> _rulerPointers;
  ShortcutTapFeed _shortcutTaps;
  std::optional<QPointF> _tapDownPosition;
  std::optional<qint64> _tapDownTime;
  bool _tapMoved = false;
  QTimer _lockedPicturePressTimer;
  std::optional<DrawingPointerEvent> _pendingLockedPictureDown;
  std::shared_ptr<TextOrPictureEx> _pendingLockedPicture;
  std::shared_ptr<ToolBase> _lockedPictureTool;
  bool _nativeLinkHandled = false;
  bool _toolCancelledForNativeLink = false;
  std::optional<PointerKind> _lastPointerKind;
  qint64 _lastPointerDevice = 0;
  std::optional<QPointF> _lockedZoomPanFocal;
};
