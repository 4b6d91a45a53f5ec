#pragma once

#include "pages/mind/fixed_node_line_painter.h"
#include "pages/mind/map_node_painter.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/shortcuts/shortcut_tap_feed.h"
#include "pages/study/state_machine/page_pointer_ids.h"
#include "toolkit/rx/subscription.h"
#include "utils/mind_map_image_refresh_scheduler.h"

#include <QCoroTask>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class DocumentToolbar;
class DocumentZoomBadge;
class DocumentZoomOverlayController;
class MindMapCanvasArea;
class MindMapControllerImpl;
class MindMapDrawingOverlay;
class MindMapMachine;
class QPainter;
class VorazoInteractiveViewer;

// The mind-map pane of the study workspace: the current map of the open
// study set on a surface that pans with a drag of empty space and zooms
// with the wheel or a pinch. Pointers go to the pointer machine, which
// selects, opens tool bars and drags nodes, and to the pan and zoom, which
// the machine holds off through the controller while a press may still be
// a tap or a gesture runs. The view of each map is saved 500 ms after it
// last changed, at the end of every gesture and when the pane goes, and
// comes back when the pane opens again.
class MindMapViewer : public QWidget {
 public:
  static constexpr int topBarHeight = 40;
  static constexpr int matrixSaveDelayMs = 500;
  // Wheel notches zoom by exp(notch pixels / scaleFactor).
  static constexpr double scaleFactor = 300;
  static constexpr QRgb darkBackground = 0xFF111318;
  static constexpr QRgb lightBackground = 0xFFFFFCFF;
  static constexpr int zoomBadgeTop = 52;
  // Scale changes below this leave the zoom badge as it is.
  static constexpr double zoomReportStep = 0.001;

  // The mind-map controller must be registered; notice shows a short
  // message to the user.
  MindMapViewer(QWidget* parent, std::function<void(const QString&)> notice);
  ~MindMapViewer() override;

  MindMapCanvasArea* canvasArea() const { return _canvasArea; }
  MindMapMachine& machine() const { return *_currentState; }
  // Paints the map layers, back to front, through the view matrix.
  void paintMap(QPainter& painter, const QRect& dirty) const;
  bool isSavingMatrix() const { return _matrixSaveTimer.isActive(); }
  DocumentZoomOverlayController& zoomOverlay() const { return *_zoomOverlay; }
  // Scales the view about the map's origin to the unified zoom (1.0 is real
  // size), unclamped; nothing while the zoom is locked.
  void _applyMindMapUnifiedZoom(double unifiedZoom);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QCoro::Task<> _startAsync(QPointer<MindMapViewer> self);
  static QCoro::Task<> _placeViewAsync(QPointer<MindMapViewer> self);
  void _handleMindMapListChanged();
  bool _handleCanvasEvent(QEvent& event);
  void _routePointer(const DrawingPointerEvent& event);
  void _handleViewportSizeChanged();
  void _handleMindMapTransformChanged();
  void _scheduleMatrixSave();
  void _saveMatrixAtInteractionEnd();
  void _flushPendingMatrixSave();
  void _repaint();
  void _scheduleMindMapImageRefresh();
  bool _isZoomLocked() const;
  void _reportZoom();
  void _reportLockedMindMapZoomAttempt();

  std::shared_ptr<MindMapControllerImpl> _maps;
  std::function<void(const QString&)> _notice;
  InfiniteCanvasPointerDispatcher _pointerDispatcher;
  std::unique_ptr<MindMapMachine> _currentState;
  std::unique_ptr<VorazoInteractiveViewer> _viewer;
  // Made after the canvas area, gone before it.
  std::unique_ptr<MindMapDrawingOverlay> _drawingOverlay;
  MindMapCanvasArea* _canvasArea = nullptr;
  DocumentToolbar* _toolbar = nullptr;
  PagePointerIds _pointerIds;
  ShortcutTapFeed _shortcutTaps;
  std::set<int> _activePointers;
  QTimer _matrixSaveTimer;
  struct PendingMatrixSave {
    QTransform matrix;
    QString mindMapId;
  };
  std::optional<PendingMatrixSave> _pendingMatrixSave;
  // The map whose view was placed last.
  QString _shownMindMapId;
  MindMapImageRefreshScheduler _imageRefreshScheduler;
  std::shared_ptr<DocumentZoomOverlayController> _zoomOverlay;
  DocumentZoomBadge* _zoomBadge = nullptr;
  std::optional<double> _lastReportedScale;
  // Filled by painting, which is const.
  mutable FixedNodeLinePainter::Images _connectorImages;
  mutable MapNodePainter::Images _nodeImages;
  bool _started = false;
  std::vector<tk::Subscription> _subscriptions;
};
