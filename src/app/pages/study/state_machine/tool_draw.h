#pragma once

#include "folira/drawpath/fountain_geometry_loader.h"
#include "models/draw_tool_type.h"
#include "pages/study/state_machine/tool_base.h"
#include "pages/study/state_machine/tool_draw_document_strokes.h"
#include "pages/study/state_machine/tool_draw_viewport.h"
#include "utils/canvas_tile_cache.h"
#include "utils/stroke_shape_cache.h"
#include "toolkit/rx/subscription.h"

#include <QCoroTask>
#include <QSet>

#include <chrono>
#include <set>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BeautifiedHandwritingController;
class CommandManager;
class DocumentLayerController;
class DrawController;
class PathSetting;
class PdfView;
class RulerController;
class TapeController;
class ToolHyperLinkPreview;
class ToolLasso;
class ToolSingleDrawObjectTransform;
struct DrawPathChageInfo;

// The page tool that writes and erases on document pages: pen, ballpoint
// and marker strokes, the eraser of strokes and tapes (whole or partial),
// the eraser end of a stylus and the pressure eraser; a scribble over
// typeset handwriting deletes its glyphs, and finger taps on tapes cover,
// reveal or select them. It paints the pages' strokes from its
// own copy of them, so that a finished stroke shows at once and an erasing
// gesture shows before it is stored; the live stroke is painted on the
// view's overlay, which repaints at most once a frame while the pen writes.
// Finished gestures are stored through the command manager, one undo step
// each. Runs on the UI event loop; must be owned by a shared_ptr.
class ToolDraw : public ToolBase, public std::enable_shared_from_this<ToolDraw> {
 public:
  static constexpr int straightLineHoldMs = 900;
  static constexpr int predictionIdleMs = 36;
  static constexpr int pressureEraserHoldMs = 500;
  // Logical pixels the pen may move and still count as held.
  static constexpr double holdSlop = 8;
  static inline const QString strokeSaveFailedMessage = QStringLiteral("笔迹未保存，请重试");
  static inline const QString eraseSaveFailedMessage = QStringLiteral("擦除未保存：请重试，原笔迹已恢复");
  static inline const QString strikeDeleteFailedMessage = QStringLiteral("删除未完成，请重试");

  // DrawController must be registered; CommandManager,
  // DocumentLayerController and RulerController are used when they are.
  ToolDraw();
  ~ToolDraw() override;

  PageToolKind kind() const override { return PageToolKind::pen; }
  void entry() override;
  void leave() override;
  void pointerDown(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                   const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerMove(const DrawingPointerEvent& event, const QString& filePathName, PdfViewerController& controller,
                   int viewportIndex) override;
  void pointerUp(QWidget* context, const DrawingPointerEvent& event, const StudySet& studySet,
                 const QString& filePathName, PdfViewerController& controller, int viewportIndex) override;
  void pointerCancel(const DrawingPointerEvent& event) override;
  void draw(QPainter& canvas, const QRectF& pageRect, const PageInfo& page, const QString& filePathName,
            PdfViewerController& controller, int viewportIndex, bool invertCanvasColors = false,
            bool darkMode = false) const override;
  void drawViewportOverlay(QPainter& canvas, QSizeF viewportSize, const QString& filePathName,
                           PdfViewerController& controller, int viewportIndex, bool darkMode,
                           bool invertCanvasColors) const override;
  void clearSelectionState(PdfViewerController& controller, int viewportIndex) override;
  bool supportsInjectedSingleSelection() const override;
  void injectSingleSelection(const StudySet& studySet, int viewportIndex, PdfViewerController& controller,
                             std::shared_ptr<TextOrPictureEx> object) override;
  // The text box or picture a tap selected; null without one.
  std::shared_ptr<TextOrPictureEx> selectedObject() const;
  // The stored tapes of the page with what this viewport's erasing gesture,
  // and gestures being stored, changed of them.
  bool previewTapesForPage(const QString& filePathName, qint64 pageNumber, int viewportIndex,
                           std::vector<Tape>& tapes) const override;

  // The page view tells when a pan or zoom of a viewport starts and ends:
  // the prediction history of that viewport no longer fits the screen.
  void setViewportInteractionActive(int viewportIndex, bool active);

  // How far ahead of the pen the preview reaches, the user's prediction
  // level read at every sample; 0 turns prediction off.
  static double predictionHorizonMs();
  // Shows a message over the view of a gesture; by default a notice.
  std::function<void(QWidget* context, const QString& message)> showNotice;

  const ToolDrawViewport* viewportRecord(int viewportIndex) const;
  // What the tool paints of a document; created from the store on first use.
  ToolDrawDocumentStrokes& documentStrokes(const QString& filePathName) const;

 private:
  bool _shouldHandleDrawGesture(PointerKind kind) const;
  bool _isErasing(const ToolDrawViewport& record) const;
  bool _drawsStrokes() const;
  ToolDrawViewport& _record(int viewportIndex);
  ToolDrawViewport* _recordOwning(int pointerId);
  PathSetting* _currentPathSetting() const;
  void _requestLiveStrokeRefresh(ToolDrawViewport& record);
  // After new samples: only the pixels they change.
  void _requestLiveStrokeFrame(ToolDrawViewport& record, PdfViewerController& viewer);
  // The live stroke as painted, with the predicted point riding on its
  // list during the call; false without one.
  bool _withLiveStroke(const ToolDrawViewport& record, PdfViewerController& viewer, bool invertCanvasColors,
                       const std::function<void(const std::vector<DrawPathInfo>&)>& use) const;
  void _repaintViewer(const ToolDrawViewport& record) const;
  PdfViewerController* _viewerOf(const ToolDrawViewport& record) const;
  void _notice(const ToolDrawViewport& record, const QString& message) const;

  // Painting: every viewport keeps the pages' strokes in tiles of its own,
  // released only under strokes that changed.
  void _paintPageTiles(QPainter& canvas, const QString& filePathName, int pageNumber, int viewportIndex,
                       const QRectF& visible) const;
  // The strokes the tiles of a page show in an area: those of visible layers.
  DrawPathList _tileStrokesIn(const QString& filePathName, qint64 pageNumber, const QRectF& area) const;
  CanvasTileCache& _tilesOf(int viewportIndex) const;
  static QPointer<PdfView> _viewPainted(QPainter& canvas);
  void _releaseTilesUnder(const DrawPathList& strokes) const;
  // A committed stroke: laid over the tiles' images when it lies over
  // everything it meets, else its region is laid again.
  void _addToTiles(const std::shared_ptr<DrawPath>& stroke) const;
  bool _laysLastOnItsPage(const DrawPath& stroke) const;
  // What the tiles of a viewport lay of a page's strokes in an area, taken
  // when a worker is to lay it.
  CanvasTileCache::AreaLayTaker _tileStrokesLay(int viewportIndex, const QString& filePathName,
                                                qint64 pageNumber) const;
  void _listenForGeometry();
  void _onGeometryArrived(const std::vector<DrawPathInfo>& ready);
  // What the tiles of a page show: its strokes and the colours last painted.
  qint64 _tileRevision(int viewportIndex, const QString& filePathName, qint64 pageNumber) const;
  static QString _tileScope(const QString& filePathName, qint64 pageNumber);

  // Store notices.
  void _onStrokeChange(const DrawPathChageInfo& change);
  // True when the change only brings the stored rows of strokes the tool
  // committed, unchanged: they take their copies' places.
  bool _takeOwnStrokesAsStored(ToolDrawDocumentStrokes& copy, const DrawPathChageInfo& change);
  void _reloadDocument(const QString& filePathName) const;
  void _onDrawToolChanged(DrawToolType tool);
  void _resetAll();

  // Live stroke input.
  void _startStroke(const DrawingPointerEvent& event, PdfViewerController& viewer, ToolDrawViewport& record);
  double _firstPressure(const DrawingPointerEvent& event, const ToolDrawViewport& record) const;
  double _resolvePenPressureForMove(const DrawingPointerEvent& event, ToolDrawViewport& record) const;
  void _handlePenMove(const DrawingPointerEvent& event, PdfViewerController& viewer, ToolDrawViewport& record,
                      double pressure);
  void _appendPoint(QPointF position, PdfViewerController& viewer, ToolDrawViewport& record, double pressure);
  void _setPoints(ToolDrawViewport& record, std::vector<StrokePoint> points);
  static std::vector<QPointF> _positionsOf(const StrokePointList& points, QPointF origin);
  double _strokeWidthInPoints(const ToolDrawViewport& record) const;
  QPointF _strokeOriginGlobal(const ToolDrawViewport& record) const;
  void _schedulePredictionIdleReset(ToolDrawViewport& record);
  void _updateStraightLineCandidate(std::optional<QPointF> end, double zoom, ToolDrawViewport& record);
  void _startStraightLineTimer(QPointF end, double zoom, ToolDrawViewport& record);
  void _setStraightLinePoints(QPointF end, double zoom, ToolDrawViewport& record);

  // Pointer up: the end of the gesture, then the taps.
  struct TapTargets {
    bool isClick = false;
    // A finger tap on a tape: the eraser in stylus mode covers or reveals
    // it, the pen, ballpoint and marker select it.
    std::optional<Tape> eraserTape;
    std::optional<Tape> penTape;
  };
  bool _checkIsClick(const DrawingPointerEvent& up) const;
  TapTargets _tapTargetsOf(const DrawingPointerEvent& up, const QString& filePathName, PdfViewerController& viewer);
  void _endGesture(const DrawingPointerEvent& up, PdfViewerController& viewer, ToolDrawViewport& record,
                   int viewportIndex);
  void _handleTap(QWidget* context, const DrawingPointerEvent& up, const StudySet& studySet,
                  const QString& filePathName, PdfViewerController& viewer, int viewportIndex,
                  const TapTargets& targets);
  // The eraser picks the card content under a tap.
  bool _selectCardContentAt(QPointF global, const QString& filePathName, PdfViewerController& viewer);

  // Text boxes and pictures: a tap selects one, which then moves, scales
  // and turns as with the object tool, until a tap elsewhere.
  ToolSingleDrawObjectTransform& _ensureObjectTool();
  void _selectObjectAt(QWidget* context, QPointF global, const StudySet& studySet, const QString& filePathName,
                       PdfViewerController& viewer);
  void _clearSelectedObject(PdfViewerController& viewer);
  // True when the selected object takes the press: it lies under it.
  bool _objectTakesPress(const DrawingPointerEvent& down, const QString& filePathName, PdfViewerController& viewer);
  bool _isTransformingObject() const;

  // Commit and cancel.
  void _commitTempPath(ToolDrawViewport& record, double zoom);
  QCoro::Task<void> _storeStrokeAsync(std::shared_ptr<DrawPath> stroke, QPointer<QWidget> context);
  void _dropGesture(ToolDrawViewport& record);
  // Realtime beautification waits while a pen, ballpoint or marker stroke
  // is being written.
  void _notifyRealtimeWritingStarted(ToolDrawViewport& record);
  void _notifyRealtimeWritingEnded(ToolDrawViewport& record);

  // Eraser.
  double _eraserRadius() const;
  void _eraseAt(QPointF global, PdfViewerController& viewer, ToolDrawViewport& record);
  bool _handleErasering(QPointF documentPoint, PdfViewerController& viewer, ToolDrawViewport& record);
  bool _eraseStrokesAt(QPointF documentPoint, PdfViewerController& viewer, ToolDrawViewport& record);
  // Takes a stroke off its page for the gesture; false when it was not there.
  bool _replaceOnPage(ToolDrawDocumentStrokes& copy, const DrawPathList& taken, const DrawPathList& pieces,
                      ToolDrawViewport& record);
  bool _skipsLockedLayer(const QString& layerId, ToolDrawViewport& record) const;
  DrawPathList _piecesOf(const DrawPath& stroke, QPointF origin, const std::vector<std::vector<StrokePoint>>& runs,
                         PdfViewerController& viewer, const QDateTime& now) const;
  bool _handlePdfTapeErasering(QPointF documentPoint, PdfViewerController& viewer, ToolDrawViewport& record);
  // None when the eraser leaves the tape untouched, else what is left of it.
  std::optional<std::vector<Tape>> _splitPdfTapeByEraser(QPointF documentPoint, PdfViewerController& viewer,
                                                         const Tape& tape, double radius, bool whole) const;
  // The stored tapes with the changes of the erasing gestures being stored
  // and of the gesture of one viewport (of every viewport without one).
  std::vector<Tape> _tapesShown(const QString& filePathName, std::optional<int> onlyViewport) const;
  QCoro::Task<void> _flushEraserChangesAsync(int viewportIndex);
  void _rollBackPendingErase(ToolDrawViewport& record);
  void _startPressureEraserHold(const DrawingPointerEvent& event, PdfViewerController& viewer, int viewportIndex);
  void _updatePressureEraserCandidate(const DrawingPointerEvent& event);
  bool _reachesPressureEraserThreshold(const DrawingPointerEvent& event) const;
  void _cancelPressureEraserHold();
  void _confirmPressureEraser(int viewportIndex);
  void _restoreToolAfterAutoSwitch();

  // Strike-through: true when the live stroke deleted glyphs instead.
  bool _tryHandleStrikeDeleteGesture(PdfViewerController& viewer, ToolDrawViewport& record);
  QCoro::Task<void> _deleteStruckGlyphsAsync(QString filePathName, QStringList glyphIds, QPointer<QWidget> context);

  // Tape taps and the lasso that takes over a viewport while it holds a
  // tape selected by a tap.
  std::optional<Tape> _getPdfTapeAtClick(const QString& filePathName, QPointF global, PdfViewerController& viewer);
  QCoro::Task<void> _togglePdfTapeVisualAsync(Tape tape);
  ToolLasso& _ensureTapeSelectionTool();
  bool _hasTapeSelectionForViewport(int viewportIndex) const;
  bool _hasTapeSelectionForAnyViewport() const;
  void _clearTapeSelectionsForCurrentDocuments();

  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<CommandManager> _commandManager;
  std::shared_ptr<DocumentLayerController> _layerController;
  std::shared_ptr<RulerController> _rulerController;
  std::shared_ptr<TapeController> _tapeController;
  std::shared_ptr<BeautifiedHandwritingController> _glyphController;
  std::unique_ptr<ToolHyperLinkPreview> _hyperLinkPreview;
  std::shared_ptr<ToolLasso> _tapeSelectionTool;
  std::shared_ptr<ToolSingleDrawObjectTransform> _objectTool;

  mutable std::map<QString, ToolDrawDocumentStrokes> _documents;
  // Raised whenever a document's copy is read from the store as a whole.
  mutable std::map<QString, qint64> _documentRevisions;
  mutable std::map<int, std::unique_ptr<CanvasTileCache>> _viewportTiles;
  struct TileStyle {
    bool invertCanvasColors = false;
    bool darkMode = false;
    // Device pixels per page unit.
    double displayScale = 1;
  };
  mutable std::map<int, TileStyle> _tileStyles;
  // The shapes the tiles lay of the pages' strokes.
  mutable StrokeShapeCache _tileShapes;
  // The view that painted a viewport's tiles last.
  mutable std::map<int, QPointer<PdfView>> _paintingViews;
  // Raised on every stroke change of a page, by tile scope.
  mutable std::map<QString, qint64> _pageEdits;
  // Raised whenever geometry a page's tiles showed stand-ins of arrives.
  mutable std::map<QString, qint64> _geometryArrivals;
  FountainGeometryLoader::Listening _fountainArrivals;
  std::map<int, std::unique_ptr<ToolDrawViewport>> _viewports;
  // Finished strokes whose add command has not ended: a reload keeps them.
  std::map<QString, std::shared_ptr<DrawPath>> _pendingStrokes;
  std::set<int> _interactionActiveViewports;
  std::vector<tk::Subscription> _watches;

  // Erase results whose commands run: a reload keeps showing them.
  struct EraseInFlight {
    quint64 serial;
    QString filePathName;
    DrawPathList deleted;
    DrawPathList added;
    std::vector<Tape> deletedTapes;
    std::vector<Tape> addedTapes;
  };
  std::vector<EraseInFlight> _erasesInFlight;
  quint64 _nextEraseSerial = 0;

  std::optional<QPointF> _pointerDownPosition;
  // Every press, drawing or not, for the tap test of its release.
  std::optional<QPointF> _tapDownPosition;
  std::chrono::microseconds _tapDownTime{0};
  std::optional<int> _tapDownPointer;
  std::optional<DrawToolType> _autoSwitchRestoreTool;
  bool _isAutoSwitchingTool = false;
  QTimer _pressureEraserTimer;
  QPointF _pressureEraserPosition;
  std::optional<PointerKind> _pressureEraserPointerKind;
  bool _pressureEraserPressureReached = false;
};
