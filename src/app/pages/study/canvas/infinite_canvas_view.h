#pragma once

#include "models/draw_tool_type.h"
#include "controllers/infinite_canvas_tool_type.h"
#include "models/text_or_picture_ex.h"
#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/infinite_canvas_background_style.h"
#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/live_stroke_layer.h"
#include "folira/widgets/e_extract_display_style.h"
#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"
#include "pages/study/canvas/infinite_canvas_interaction_state.h"
#include "pages/study/canvas/selection_ink_image.h"
#include "pages/study/shortcuts/shortcut_tap_feed.h"
#include "pages/study/state_machine/lasso_draw_object.h"
#include "pages/study/state_machine/lasso_style_edit.h"
#include "toolkit/async/shared_task.h"
#include "pages/study/state_machine/page_pointer_ids.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"
#include "toolkit/ui/context_frame_scheduler.h"
#include "utils/canvas_tile_cache.h"
#include "utils/drawing_pointer_event.h"
#include "utils/frozen_stroke_coordinate_mapper.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class BeautifiedHandwritingParagraphCache;
class CommandToolbarOverlay;
class ContinuousExtractController;
class PdfCardController;
struct DocCardContent;
struct DocCardContentEx;
struct DocCardWithDetail;
struct ToolbarCommand;
class CardCanvasToolState;
class EraserSetting;
class FloatingToolBar;
class LassoController;
class LassoStyleColorDialog;
class LassoStylePanel;
class TextEditorController;
class TextEditorOverlay;
class PathSetting;
class TapeSettings;
class CommandManager;
class DocumentController;
class DocumentLayerController;
class DocumentZoomOverlayController;
class DrawController;
class DrawObjectController;
class InfiniteCanvasController;
class InfiniteCanvasPasteHelper;
class InfiniteCanvasPointerDispatcher;
class LaserPointerController;
class RulerController;
class TapeController;
class VorazoInteractiveViewer;
struct DrawPathChageInfo;

// The one free-form drawing surface: an infinite-canvas document in the
// document pane, and later the mind-map overlay, card canvases and the
// read-only previews, chosen by its parameters. It shows the scope's strokes
// and tapes in millimetres under a view matrix, pans and zooms, and writes,
// erases, lays tapes and points with the laser. Each pointer event goes, in
// this order, to the routing of the current tool and to the zoom and pan
// viewer. Everything runs on the UI event loop.
class InfiniteCanvasView : public QWidget {
 public:
  struct Params {
    QString filePathName;
    int viewportId = 0;
    std::optional<QString> studySetId;
    std::optional<QString> studySetDir;
    std::optional<QString> fixedLayerId;
    bool persistViewportMatrix = true;
    bool enableCanvasExtract = true;
    bool isReadOnly = false;
    bool lockViewport = false;
    std::optional<bool> tapeCoveredOverride;
    std::optional<int> reviewTapeRevealCount;
    std::optional<QColor> backgroundColor;
    bool transparentBackground = false;
    QPointF lockedViewportOrigin;
    std::optional<InfiniteCanvasBackgroundStyle> backgroundStyleOverride;
    InfiniteCanvasPointerDispatcher* pointerDispatcher = nullptr;
    bool isInteractive = true;
    double lockedViewportScale = 1;
    double outerScale = 1;
    // A card canvas's own tools; none: the shared tools of the workspace.
    std::shared_ptr<CardCanvasToolState> toolSettings;
  };

  static inline const QString lockedLayerHint = QStringLiteral("当前图层已锁定");
  static inline const QString hiddenLayerHint = QStringLiteral("当前图层已被隐藏");
  static inline const QString eraseFailedTitle = QStringLiteral("擦除未保存");
  static inline const QString eraseFailedMessage = QStringLiteral("请重试，原笔迹已恢复");
  static inline const QString strokeFailedMessage = QStringLiteral("笔迹未保存，请重试");
  static inline const QString loadFailedMessage = QStringLiteral("画布加载失败");
  static inline const QString textSaveFailedMessage = QStringLiteral("文字保存失败");
  static inline const QString pictureSaveFailedMessage = QStringLiteral("图片添加失败");
  static constexpr double visibleMargin = 160;
  static constexpr int straightLineHoldMs = 900;
  static constexpr int predictionIdleMs = 36;
  static constexpr int pressureEraserHoldMs = 500;
  // Logical pixels a pressing pen may wander before it no longer turns
  // into the eraser.
  static constexpr double pressureEraserTolerance = 8;
  static constexpr int lockedPictureHoldMs = 1000;
  // Logical pixels a press on a locked picture may wander and still select it.
  static constexpr double lockedPictureTolerance = 18;

  // The controllers every canvas needs; a map shown outside the workspace
  // tests this before it lays a drawing canvas over itself.
  static bool areRequiredControllersRegistered();

  InfiniteCanvasView(Params params, QWidget* parent = nullptr);
  ~InfiniteCanvasView() override;

  const Params& params() const { return _params; }
  // Parameter update: the same state with new parameters.
  void setParams(Params params);

  // Conversions; none while the canvas has no laid-out size.
  std::optional<QPointF> _globalToCanvas(QPointF global) const;
  std::optional<QPointF> _canvasToGlobal(QPointF canvas) const;
  double _effectiveCanvasDisplayScale() const;
  QRectF _resolveVisibleCanvasRect() const;

  const QTransform& viewMatrix() const { return _transformationController.value(); }
  bool isLoading() const { return _isLoading; }
  bool hasLoadFailed() const { return _loadFailed; }
  const _InfiniteCanvasInteractionState& interaction() const { return _interaction; }
  CanvasTileCache& tileCache() { return *_tileCache; }
  // Tests and the e2e wait for this before they read the screen.
  bool isReady() const { return !_isLoading && _initialViewportApplied; }
  // Raised by every commit that ended, stored or not.
  qint64 settledCommits() const { return _settledCommits; }

  // The routing (also the dispatcher's slots).
  void _handlePointerDown(const DrawingPointerEvent& event, std::optional<InfiniteCanvasToolType> tool,
                          bool skipLockedPicture = false);
  void _handlePointerMove(const DrawingPointerEvent& event);
  QCoro::Task<void> _handlePointerUp(DrawingPointerEvent event);
  void _handlePointerCancel(const DrawingPointerEvent& event);

  // The selection's tool bar and style panel while they show; null otherwise.
  FloatingToolBar* selectionToolbar() const;
  LassoStylePanel* stylePanel() const;
  TextEditorOverlay* textEditor() const;
  FloatingToolBar* pasteToolbar() const;
  // The "粘贴" press: the clipboard's content at the point.
  QCoro::Task<void> _pasteAtAsync(QPointF global);
  // The bar of a drawn rectangle or of the selected canvas extract while it
  // shows; null otherwise.
  CommandToolbarOverlay* extractToolbar() const;
  std::optional<QRectF> pendingExtractRect() const { return _pendingExtractRect; }
  // The extract bars' actions: a colour, "胶带", "复制", "连续摘录", "样式",
  // "删除".
  QCoro::Task<void> _handlePendingExtractToolbarTapAsync(ToolbarCommand command);
  QCoro::Task<void> _handleSelectedExtractToolbarTapAsync(ToolbarCommand command);
  const std::vector<QRgb>& extractPaletteColors() const { return _extractPaletteColors; }
  // Raised when a made or changed canvas extract is stored, or failed to be.
  qint64 settledExtracts() const { return _settledExtracts; }
  bool isSelectionDirty() const { return _selectionDirty; }
  // The tool-bar actions by label: "锁定", "解锁", "翻转", "复制", "样式", "删除".
  QCoro::Task<void> _handleSelectionToolbarTapAsync(QString label);
  // Stores the changed selection as one undo step; true when nothing needed it.
  QCoro::Task<bool> _saveDirtySelection();
  // Saves a changed selection, then lets it go; a failed save keeps it.
  QCoro::Task<void> _finishSelectionWithPreviewAsync();
  // Style editing of the selected handwriting.
  QCoro::Task<void> _startStyleEditing();
  QCoro::Task<void> _confirmStyleEditingAsync();
  void _cancelStyleEditing(bool repaint = true);
  void _applySelectionColor(QRgb color);
  void _applySelectionStrokeWidth(double width);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Lifecycle.
  QCoro::Task<void> _initAsync();
  void _retryInit();
  void _layoutStep();
  void _applyInitialViewportMatrix(const QTransform& matrix);
  void _registerViewport();
  void _repaint();
  void _handleViewportMatrixChanged();
  void _handleStrokeEdit(const DrawPathChageInfo& change);
  void _handleSegmentGeometryArrived(const std::vector<DrawPathInfo>& ready);
  void _attachExternalPointerDispatcher();
  void _detachExternalPointerDispatcher();
  QString _studySetId() const;
  std::optional<QString> _requireWritableLayerId();
  void _showNotice(const QString& message);
  bool _isCardCanvasViewportLocked() const { return _params.lockViewport; }
  bool _isZoomLocked() const;
  std::optional<InfiniteCanvasToolType> _currentCanvasTool() const;
  void _setCurrentCanvasTool(InfiniteCanvasToolType tool);
  const PathSetting& _pathSettingOf(DrawToolType tool) const;
  const EraserSetting& _eraserSetting() const;
  bool _autoSwitchToEraser() const;
  const TapeSettings& _tapeSettings() const;
  InfiniteCanvasBackgroundStyle _backgroundStyle() const;
  QColor _backgroundColor() const;
  void _saveViewportMatrix();

  // Routing.
  bool _shouldHandleCanvasToolPointer(std::optional<InfiniteCanvasToolType> tool, PointerKind kind) const;
  bool _shouldUseManualViewportPan(std::optional<InfiniteCanvasToolType> tool, PointerKind kind) const;
  bool _tracksTap(InfiniteCanvasToolType tool, PointerKind kind) const;
  bool _isTapGesture(const DrawingPointerEvent& up) const;
  void _handlePanStart(const DrawingPointerEvent& event, InfiniteCanvasToolType tool);
  void _handlePanUpdate(const DrawingPointerEvent& event, InfiniteCanvasToolType tool);
  QCoro::Task<void> _handlePanEnd(InfiniteCanvasToolType tool, bool isTap, PointerKind kind);
  void _translateViewport(QPointF delta);
  void _clearActivePointer();
  void _cancelActiveCanvasPointerForViewportGesture(bool markMultiPointerGesture = true);
  void _bindCanvasToolWorker();
  void _handleCanvasToolChanged(InfiniteCanvasToolType tool);
  void _handleLockedZoomPan();
  void _handleLockedZoomPointerEvent();

  // Drawing.
  void _beginStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool);
  void _extendStroke(const DrawingPointerEvent& event, InfiniteCanvasToolType tool);
  double _resolveCanvasPressure(InfiniteCanvasToolType tool, const DrawingPointerEvent& event) const;
  void _beginDrawingPreview();
  void _clearDrawingPreview();
  void _finishDrawingPreviewSession(const std::optional<QString>& sessionId);
  // Realtime beautification waits while a stroke of this canvas is written.
  void _beginRealtimeWritingIfNeeded(InfiniteCanvasToolType tool);
  void _endRealtimeWritingIfNeeded();
  void _requestLiveStrokeRepaint();
  void _addLiveSample(QPointF point, double pressure);
  void _pushCanvasPredictionSample(const DrawingPointerEvent& event);
  void _resetCanvasPredictionIdleState();
  void _scheduleCanvasPredictionIdleReset();
  QCoro::Task<void> _commitDrawPathAsync(InfiniteCanvasToolType tool, bool isTap, PointerKind kind);
  std::shared_ptr<DrawPath> _buildCommittedStroke(InfiniteCanvasToolType tool, const QString& layerId) const;
  QCoro::Task<bool> _tryHandleCanvasStrikeDeleteGesture(std::shared_ptr<DrawPath> path);

  // Hold to straighten and the ruler.
  double _liveStrokeWidth() const;
  void _initializeCanvasStraightLineCandidate(QPointF point);
  void _updateCanvasStraightLineCandidate(InfiniteCanvasToolType tool, QPointF point);
  void _startCanvasStraightLineTimer(QPointF point, const QString& sessionId, InfiniteCanvasToolType tool);
  void _setCanvasStraightLinePoints(QPointF end, InfiniteCanvasToolType tool, double scale);
  void _updateCanvasStraightLinePreview(InfiniteCanvasToolType tool, QPointF point);
  void _cancelCanvasStraightLineCandidate();
  void _cancelCanvasStraightLineTimer();
  void _clearCanvasStraightLineState();
  const RulerController* _canvasRuler() const;
  void _beginCanvasRulerStroke(QPointF global);
  QPointF _projectCanvasRulerSample(QPointF global, InfiniteCanvasToolType tool, double rawPressure);

  // Erasing.
  void _startErase(QPointF point);
  void _updateErase(QPointF point);
  void _eraseAt(QPointF point);
  void _collectEraseTargets(QPointF point);
  void _applyPartialErasePreview(QPointF point);
  void _applyEraseToTapes(QPointF point, bool whole);
  QCoro::Task<void> _commitEraseAsync();
  void _clearEraseState();
  bool _isOnWritableLayer(const QString& layerId) const;
  void _collectCanvasGlyphEraseTargets(QPointF point);
  static bool _isCanvasGlyphHitByEraser(const BeautifiedHandwritingGlyph& glyph, QPointF point, double radius);
  void _syncCanvasHiddenEraseGlyphs();
  // Tiles under the strokes an erase step changed are laid again.
  void _markEraseChanged(const std::vector<QRectF>& canvasRects);

  // The pressure eraser: a pen pressed hard and held still erases.
  double _normalizePressureEraserInput(const DrawingPointerEvent& event) const;
  void _startCanvasEraserSwitchTimerIfNeeded(InfiniteCanvasToolType tool, const DrawingPointerEvent& event);
  void _updateCanvasPressureEraserCandidate(const DrawingPointerEvent& event);
  void _cancelCanvasEraserSwitchTimer();
  void _confirmCanvasPressureEraser();
  void _restoreCanvasToolAfterAutoSwitch();

  // Tapes and laser.
  std::vector<Tape> _getCanvasTapes() const;
  QCoro::Task<void> _commitTapeAsync();
  QCoro::Task<void> _addCanvasTapeAsync(QPointF from, QPointF to, double width);
  QCoro::Task<void> _addCanvasTapeFromRectAsync(QRectF rect);
  std::optional<Tape> _tapeAt(QPointF canvasPoint) const;
  QCoro::Task<bool> _toggleTapeAsync(Tape tape);
  void _startLaserTrace(QPointF global);
  void _extendLaserTrace(QPointF global);
  void _finishLaserTrace();
  void _tickLaserFade();
  double _resolveLaserOpacity() const;
  static QPointF _calculateAdjustedTapeEnd(QPointF start, QPointF current);

  // Painting.
  DrawPathList _queryCanvasPaths(const QRectF& rect) const;
  DrawPathList _queryCanvasMarkerPaths(const QRectF& rect) const;
  DrawPathList _withErasePreview(DrawPathList found, const QRectF& rect, bool markersOnly) const;
  // Hidden, erased or on a hidden layer.
  bool _isLeftOut(const DrawPath& stroke) const;
  // Markers and selected strokes are not in the tiles.
  bool _isTiled(const DrawPath& stroke) const;
  qint64 _tileRevision() const;
  void _paintStrokes(QPainter& painter, const QRectF& visible);
  // What the stroke tiles hold of a scene area, and how they lay it.
  DrawPathList _tileStrokesIn(const QRectF& sceneArea) const;
  // With piecesPixelsPerUnit, strokes whose outlines left the cache since
  // they were handed over are laid from their pieces at that scale.
  void _layTileStrokes(QPainter& painter, const DrawPathList& strokes,
                       std::optional<double> piecesPixelsPerUnit = std::nullopt) const;
  bool _addedStrokesLayLast(const DrawPathList& added) const;
  // How tiles lay strokes added over their images.
  struct _AddedStrokeLays {
    CanvasTileCache::AreaPainter painter;
    CanvasTileCache::AreaLayTaker detached;
    CanvasTileCache::AreaPainter standIn;
  };
  _AddedStrokeLays _addedStrokesLays(const DrawPathList& added) const;
  CanvasTileCache::AreaLayTaker _tileStrokesLay() const;
  void _paintTapes(QPainter& painter, const QRectF& visible);
  void _paintPreview(QPainter& painter);
  void _paintLiveStroke(QPainter& painter);
  void _paintStraightLineGuide(QPainter& painter);
  void _paintStableLayer(QPainter& painter);
  void _paintSelection(QPainter& painter);
  void _paintSelectedStrokes(QPainter& painter, bool invert);
  qint64 _selectionInkContent(const DrawPathList& ink, bool invert, bool dark) const;
  void _paintLassoLine(QPainter& painter);
  static bool _canvasRectMayVisible(const QRectF& r, const QRectF& visible, double margin = 0);

  // Text boxes, pictures, glyphs and extract highlights.
  struct _CanvasExtractHighlight {
    QRectF rect;
    QColor color;
    EExtractDisplayStyle style = EExtractDisplayStyle::border;
  };
  bool _isOnVisibleLayer(const QString& layerId) const;
  TextOrPictureExList _buildPainterBaseDrawObjects(const QRectF& visible) const;
  std::vector<BeautifiedHandwritingGlyph> _buildPainterBaseGlyphs() const;
  std::vector<_CanvasExtractHighlight> _buildCanvasExtractHighlights() const;
  std::vector<_CanvasExtractHighlight> _buildSelectedCanvasExtractHighlight() const;
  void _updateVisibleImages(const TextOrPictureExList& objects, double devicePixelRatio);
  QString _picturePathOf(const TextOrPictureInfo& record) const;
  void _paintDrawObjects(QPainter& painter, const TextOrPictureExList& objects);
  void _paintGlyphs(QPainter& painter, const std::vector<BeautifiedHandwritingGlyph>& glyphs, const QRectF& visible);
  void _paintExtractHighlights(QPainter& painter, const std::vector<_CanvasExtractHighlight>& highlights,
                               bool selected, const QRectF& visible);

  // Selection.
  enum class _SelectionTransformMode { move, scale, rotate };
  struct _SelectionTransformHit {
    _SelectionTransformMode mode;
    std::optional<QString> handle;
  };
  static bool _supportsElementTapSelection(InfiniteCanvasToolType tool);
  bool _isSinglePictureSelection() const;
  LassoDrawObject _selectionCopies() const;
  void _setSelectionCopies(const LassoDrawObject& copies);
  TextOrPictureExList _getCanvasDrawObjects() const;
  std::vector<BeautifiedHandwritingGlyph> _getCanvasGlyphs() const;
  bool _isOnSelectableLayer(const QString& layerId) const;
  void _commitLassoSelection();
  QCoro::Task<void> _handleLassoTapUpAsync(QPointF global);
  bool _trySelectElementAtTap(QPointF global);
  void _clearSelectionForTappedElement();
  void _selectCanvasObject(const TextOrPictureInfo& record);
  bool _isTapOnCurrentSelection(QPointF global) const;
  std::shared_ptr<TextOrPictureEx> _getSingleCanvasObjectAtPoint(QPointF point, bool includeLockedPicture = false) const;
  std::optional<BeautifiedHandwritingGlyph> _getSingleCanvasGlyphAtPoint(QPointF point) const;
  static bool _isPointInCanvasObjectObb(QPointF point, const TextOrPictureInfo& record);
  static bool _isPointInCanvasGlyphObb(QPointF point, const BeautifiedHandwritingGlyph& glyph);
  static QPointF _rotateOffset(QPointF point, QPointF centre, double angle);
  void _setSingleElementSelectionVisualState(QPointF centre, QSizeF size, double radian);
  void _refreshTempSelection(bool preserveRotation = false, bool preserveBounds = false);
  void _updateSelectionVisualState(bool preserveRotation = false, bool preserveBounds = false);
  std::optional<QRectF> _calculateSelectionBounds();
  double _calculateSelectionRotation() const;
  QRectF _selectionBoundsForContent(const QRectF& rect) const;
  std::vector<QPointF> _getSelectionSceneCorners() const;
  void _clearSelection();
  void _resetSelection();
  // The tiles leave selected strokes out: the scene rectangles of strokes
  // that joined or left the selection, and of where their copies lay, are
  // laid again.
  void _markSelectionTilesChanged(const std::vector<QRectF>& rects, std::size_t selectionTileKey);
  static std::vector<QRectF> _sceneBoundsOf(const DrawPathList& strokes);

  // Transform.
  std::optional<QString> _getSelectionHandleAtCanvasPoint(QPointF point) const;
  bool _isPointInSelectionBound(QPointF point) const;
  bool _supportsSelectionTransform(std::optional<InfiniteCanvasToolType> tool) const;
  std::optional<_SelectionTransformHit> _getSelectionTransformHit(QPointF global,
                                                                  std::optional<InfiniteCanvasToolType> tool) const;
  void _startSelectionTransform(QPointF global, _SelectionTransformHit hit);
  void _updateSelectionTransform(QPointF global);
  void _endSelectionTransform();
  void _cancelSelectionTransform();
  void _resetSelectionTransformState();
  double _clampSelectionScaleToScreenMinimum(const QRectF& bounds, double factor) const;
  void _applyMoveSelection(QPointF delta, bool updatePaths);
  void _applyScaleSelection(double factor, bool updatePaths);
  void _applyRotateSelection(double angle, bool updatePaths);

  // Text boxes and pictures.
  void _showCanvasTextEditor(QPointF topLeft, const StyledCharacterList& characters, QSizeF size, double rotation,
                             std::optional<QPointF> caret,
                             std::function<void(StyledCharacterList, std::optional<QSizeF>)> finish);
  void _handleCanvasTextTap(QPointF global);
  QCoro::Task<void> _insertCanvasTextAsync(QPointF point, StyledCharacterList characters, QString layerId, QSizeF size);
  std::shared_ptr<TextOrPictureEx> _getSingleSelectedTextObject() const;
  bool _isTapOnCurrentlySelectedText(QPointF global) const;
  QCoro::Task<void> _openSelectedCanvasTextEditor(QPointF global);
  QCoro::Task<void> _applyCanvasTextEditAsync(StyledCharacterList characters, QSizeF size, TextOrPictureInfo record);
  void _hideTextEditingOverlay(bool repaint = true);
  // True when a picture was inserted.
  QCoro::Task<bool> _handleCanvasPictureTapAsync(QPointF global);
  // A press held on a locked picture selects it, so that it can be unlocked.
  bool _startLockedPicturePress(const DrawingPointerEvent& down);
  void _cancelLockedPicturePress();
  void _selectLockedPicture();

  // Canvas extraction: a rectangle drawn with the extraction tool becomes a
  // card; the selected canvas extract is resized by its corners.
  enum class _ExtractCorner { topLeft, topRight, bottomLeft, bottomRight };
  struct _CanvasExtract {
    std::shared_ptr<DocCardWithDetail> card;
    std::shared_ptr<DocCardContentEx> content;
    QRectF rect;
  };
  static constexpr int extractLongPressMs = 500;
  static constexpr double extractPanThreshold = 10;
  static constexpr double extractMinimumSide = 8;
  static constexpr double extractHandleSide = 16;
  static constexpr double extractToolbarHeight = 35;
  bool _isCanvasRectExtractContent(const DocCardContent& content) const;
  std::optional<_CanvasExtract> _resolveSelectedCanvasExtract() const;
  std::optional<QRectF> _getSelectedCanvasExtractRect() const;
  std::optional<_CanvasExtract> _getCanvasExtractAtPoint(QPointF point) const;
  std::optional<_ExtractCorner> _getCanvasExtractHandleAtPoint(QPointF point, const QRectF& rect) const;
  bool _isSelectedCanvasExtractHandle(QPointF point) const;
  static std::optional<QRectF> _normalizeCanvasExtractRect(std::optional<QRectF> rect);
  void _beginCanvasExtractPress(const DrawingPointerEvent& event);
  void _startCanvasExtractLongPressTimer(QPointF global, int pointer);
  void _cancelCanvasExtractLongPress();
  void _fireCanvasExtractLongPress();
  void _startCanvasExtractInteraction(QPointF point);
  void _updateCanvasExtractInteraction(QPointF point);
  QCoro::Task<void> _commitCanvasExtractInteractionAsync();
  void _cancelExtractInteraction(bool clearCardSelection, bool repaint = true);
  void _clearExtractDragState();
  QCoro::Task<void> _handleCanvasExtractTapAsync(QPointF global);
  bool _hitTestAutoExtractAt(QPointF global) const;
  InfiniteCanvasExtractImageHelper::Content _canvasExtractSnapshot(const QRectF& rect) const;
  QString _currentViewportMatrixJson() const;
  QCoro::Task<void> _createCanvasRectExtractAsync(QRectF rect, QRgb color);
  QCoro::Task<void> _appendContinuousCanvasExtractAsync(std::shared_ptr<DocCardContentEx> content,
                                                        QCoro::Task<std::optional<QByteArray>> render);
  QCoro::Task<void> _updateCanvasRectExtractAsync(QRectF rect, std::shared_ptr<DocCardWithDetail> card,
                                                  std::shared_ptr<DocCardContentEx> content);
  void _watchContinuousExtraction();
  void _cancelExtractOnToolChange(InfiniteCanvasToolType tool);
  void _paintExtractPreview(QPainter& painter, const QRectF& visible);

  // The extract bars.
  void _refreshExtractToolbarIfNeeded();
  void _hideExtractToolbar();
  void _showExtractToolbarOverlay(const QRectF& rect, std::vector<ToolbarCommand> commands, bool pending);
  std::vector<ToolbarCommand> _buildPendingExtractToolbarCommands() const;
  std::vector<ToolbarCommand> _buildSelectedExtractToolbarCommands() const;
  std::vector<ToolbarCommand> _buildQuickExtractColorCommands() const;
  void _moveExtractToolbarColorToFront(QRgb color);
  QCoro::Task<void> _updateSelectedCanvasExtractColorAsync(QRgb color);
  QCoro::Task<void> _showSelectedCanvasExtractStyleDialog();
  QCoro::Task<void> _copySelectedCanvasExtractAsync();
  QCoro::Task<void> _deleteSelectedCanvasExtractAsync();

  // Paste.
  static bool _supportsEmptyPasteToolbar(InfiniteCanvasToolType tool);
  QCoro::Task<void> _showPasteToolbarIfNeededAsync(QPointF global, InfiniteCanvasToolType tool);
  void _showPasteToolbar(QPointF global, InfiniteCanvasToolType tool);
  void _hidePasteToolbar();

  // Tool bar.
  void _refreshSelectionToolbarIfNeeded();
  void _showSelectionToolbar();
  void _hideSelectionToolbar();
  QStringList _selectionToolbarLabels() const;
  QCoro::Task<void> _copyCurrentSelectionAsync();
  QCoro::Task<void> _deleteCurrentSelectionAsync();
  QCoro::Task<void> _lockSelectedPictureAsync(bool locked);
  QCoro::Task<void> _flipSelectedTapeAsync();
  QPointF _resolveMixedSelectionCenter() const;
  void _handleUndoRedo();

  // Style.
  bool _canStyleCurrentSelection() const;
  bool _ensureStyleSelectionEditable() const;
  void _showStylePanel();
  void _rebuildStylePanel();
  void _hideStylePanel();
  QCoro::Task<void> _tapStyleColorSlotAsync(int slot);
  QCoro::Task<std::optional<QColor>> _showStyleColorPickerDialogAsync(QColor initial);
  void _hideStyleColorPicker();
  void _refreshStyledSelection();

  Params _params;
  std::shared_ptr<DocumentController> _documentController;
  std::shared_ptr<DocumentLayerController> _layerController;
  std::shared_ptr<DocumentZoomOverlayController> _zoomOverlayController;
  std::shared_ptr<DrawController> _drawController;
  std::shared_ptr<TapeController> _tapeController;
  std::shared_ptr<LaserPointerController> _laserPointerController;
  std::shared_ptr<InfiniteCanvasController> _canvasController;
  std::shared_ptr<CommandManager> _commandManager;
  std::shared_ptr<DrawObjectController> _drawObjectController;
  std::shared_ptr<RulerController> _rulerController;
  std::shared_ptr<LassoController> _lassoController;

  std::unique_ptr<CanvasTileCache> _tileCache;
  tk::Rx<QTransform> _transformationController{QTransform()};
  std::unique_ptr<VorazoInteractiveViewer> _viewer;
  std::optional<QTransform> _storedViewportMatrix;
  // The matrix as opened or as last handed to the store.
  std::optional<QTransform> _persistedViewportMatrix;
  bool _initialViewportApplied = false;
  bool _viewportRegistered = false;
  bool _isLoading = true;
  bool _loadFailed = false;
  bool _isDisposed = false;
  QSizeF _viewportSize;
  double _lastReportedScale = 1.0;
  _InfiniteCanvasInteractionState _interaction;
  std::vector<tk::Subscription> _watchers;
  tk::Subscription _canvasToolWorker;
  tk::Subscription _cardCanvasToolWorker;
  qint64 _strokeEdits = 0;
  // Raised when workers handed over the geometry of strokes the tiles drew
  // as stand-ins.
  qint64 _geometryArrivals = 0;
  // Raised by every erase step that changed what the tiles show.
  qint64 _eraseEdits = 0;
  qint64 _settledCommits = 0;
  QWidget* _spinner = nullptr;
  QWidget* _errorState = nullptr;
  PagePointerIds _pointerIds;
  ShortcutTapFeed _shortcutTaps;

  // Routing.
  std::optional<int> _activePointer;
  std::optional<InfiniteCanvasToolType> _activePointerTool;
  std::optional<PointerKind> _activePointerKind;
  std::optional<qint64> _activePointerDevice;
  bool _activePointerMoved = false;
  bool _manualViewportPan = false;
  bool _tapOnlyPointer = false;
  std::set<int> _downPointers;
  // In the order the pointers went down.
  std::vector<std::pair<int, QPointF>> _pointerPositions;
  bool _multiPointerGesture = false;
  std::optional<QPointF> _lockedPanFocalPoint;
  std::optional<QPointF> _pointerDownPosition;
  std::optional<qint64> _pointerDownTime;
  std::optional<QPointF> _lastPointerPosition;

  // The background and the stored content as last painted: a pen sample or
  // a laser tick repaints only what lies above them.
  QPixmap _stableLayer;
  bool _stableLayerDirty = true;
  // The live fountain stroke kept from frame to frame.
  LiveStrokeLayer _liveLayer;

  // Pictures and glyph layouts.
  std::optional<QString> _studySetFolder;
  std::set<QString> _visiblePicturePaths;
  std::function<void()> _imageLoaded;
  std::unique_ptr<BeautifiedHandwritingParagraphCache> _glyphParagraphCache;

  // Drawing.
  bool _liveRepaintPending = false;
  std::optional<FrozenStrokeCoordinateMapper> _frozenStrokeMapper;
  double _strokeStartDisplayScale = 1;
  // Realtime beautification was told that a stroke began and not yet that
  // it ended.
  bool _realtimeWritingActive = false;
  QTimer _straightLineTimer;
  QTimer _predictionIdleTimer;

  // Pressure eraser.
  QTimer _eraserSwitchTimer;
  std::optional<QPointF> _eraserCandidatePosition;
  std::optional<PointerKind> _eraserCandidateKind;
  bool _eraserCandidateActive = false;
  std::optional<InfiniteCanvasToolType> _toolBeforeAutoEraser;
  QTimer _laserFadeTimer;

  // Selection.
  bool _selectionDirty = false;
  std::optional<tk::SharedTask<bool>> _selectionSaveFuture;
  bool _isFinishingSelection = false;
  // Of the selected strokes, which the tiles leave out: letting a selection
  // go unchanged returns the tiles to the revision they showed before it.
  // The sum of the ids' hashes, so that it can be summed while the ids are
  // met; none selected is 0.
  std::size_t _selectionTileKey = 0;
  // Raised when workers handed over the geometry of selected strokes.
  qint64 _selectionGeometryArrivals = 0;
  SelectionInkImage _selectionInk;
  QPointer<FloatingToolBar> _selectionToolbarOverlay;
  bool _selectionToolbarRefreshPending = false;

  // The running transform: where it started and the elements as they were.
  std::optional<_SelectionTransformMode> _selectionTransformMode;
  std::optional<QString> _selectionTransformHandle;
  std::optional<QPointF> _selectionTransformStartPoint;
  std::optional<QPointF> _selectionTransformStartCenter;
  double _selectionTransformStartRotation = 0;
  std::optional<QPointF> _selectionTransformPivot;
  std::optional<QRectF> _selectionTransformStartBounds;
  std::optional<LassoDrawObject> _selectionTransformStart;
  bool _selectionDirtyAtTransformStart = false;
  QTransform _selectionPreviewMatrix;
  QPointF _selectionPreviewTranslation;
  double _selectionPreviewScale = 1;
  double _selectionPreviewRotation = 0;

  // Text boxes and pictures.
  QPointer<TextEditorOverlay> _textEditingOverlay;
  std::shared_ptr<TextEditorController> _textEditorController;
  // The selected text box open in the editor, which alone shows it.
  std::optional<QString> _editedCanvasTextId;
  bool _isHandlingPictureTap = false;
  QTimer _lockedPictureTimer;
  std::optional<DrawingPointerEvent> _lockedPictureDownEvent;
  std::optional<QString> _lockedPictureId;

  std::unique_ptr<InfiniteCanvasPasteHelper> _pasteHelper;
  QPointer<FloatingToolBar> _pasteToolbarOverlay;

  // Canvas extraction.
  std::shared_ptr<PdfCardController> _cardController;
  std::shared_ptr<ContinuousExtractController> _continuousExtract;
  QTimer _extractLongPressTimer;
  std::optional<QPointF> _extractLongPressPosition;
  std::optional<int> _extractLongPressPointer;
  bool _extractLongPressFired = false;
  std::optional<QPointF> _extractDragStart;
  std::optional<QRectF> _extractDragRect;
  std::optional<QRectF> _pendingExtractRect;
  std::optional<_ExtractCorner> _extractResizeHandle;
  std::optional<QRectF> _extractEditStartRect;
  std::optional<QRectF> _editingExtractRect;
  QPointer<CommandToolbarOverlay> _extractToolbarOverlay;
  std::vector<QRgb> _extractPaletteColors;
  tk::ContextFrameScheduler _extractFrames;
  qint64 _settledExtracts = 0;

  // Style editing.
  LassoStyleEdit _styleEdit;
  QPointer<LassoStylePanel> _stylePanelOverlay;
  QPointer<LassoStyleColorDialog> _styleColorPickerOverlay;
};
