#pragma once

#include "folira/canvas_text_editor/styled_character_runs.h"
#include "models/mind_map_sibling_drop_target.h"
#include "folira/canvas_text_editor/styled_character_runs.h"
#include "pages/study/floating_tool_bar.h"
#include "toolkit/ui/context_frame_scheduler.h"
#include "utils/drawing_pointer_event.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CommandManager;
class MindMapControllerImpl;
class TextEditorController;
class TextEditorOverlay;
class PdfCardController;
struct MindNode;
struct MindMapBackgroundBoard;
class MindMapFreeText;
class TextEditorController;
class TextEditorOverlay;
struct DocCardWithDetail;
struct DocCardContentEx;

// What the pointers the mind-map viewer hands over do on the map: a light
// tap selects and opens a tool bar, a long press drags a node onto another
// node, a sibling slot or free space. It never pans or zooms itself; it
// holds the viewer's pan off through the controller's isPanEnabled while a
// press may still be a tap or a gesture runs. The toolbar buttons run their
// edits as commands; an action that lacks its node, board, card or spot does
// nothing.
class MindMapMachine {
 public:
  enum class _State { none, draggingNode, resizingNode, draggingBoard, resizingBoard, draggingFreeText };

  struct OverlayCallbacks {
    std::function<void()> hideCanvasOverlays;
    std::function<void()> clearCanvasOverlaySelection;
    std::function<bool()> hasCanvasOverlaySelection;
  };
  struct ToolBarPlacement {
    bool below = false;
    QPointF toolbar;
    QPointF arrow;
  };
  static constexpr double toolbarHeight = 30;
  static constexpr double arrowWidth = 16;
  static constexpr double arrowHeight = 8;
  static constexpr QSizeF boardSize{520, 320};
  static constexpr quint32 boardFillColor = 0x66FFE8A3;
  static constexpr int longPressMs = 500;
  // Millimetres around a selected board's corner that resize it.
  static constexpr double boardCornerReach = 12;
  static constexpr QSizeF boardMinimumSize{120, 80};
  // Millimetres a board or free text must move to be stored.
  static constexpr double storeThreshold = 0.5;
  // Logical pixels a press may move before its long press is off.
  static constexpr double longPressSlop = 12;
  static constexpr double doubleTapDistance = 100;
  static constexpr std::chrono::milliseconds doubleTapMin{40};
  static constexpr std::chrono::milliseconds doubleTapMax{300};
  static inline const QString reorderHint = QStringLiteral("释放后调整顺序");
  static inline const QString mergeHint = QStringLiteral("释放后合并");
  static inline const QString childHint = QStringLiteral("成为子节点");
  static inline const QString detachHint = QStringLiteral("释放后独立");
  static inline const QString branchFailedNotice = QStringLiteral("展开状态保存失败");
  static inline const QString freeTextSaveFailedNotice = QStringLiteral("文本保存失败，请重试");
  static constexpr quint32 textInputCardColor = 0xFF90CAF9;
  // Millimetres the typed-text editor keeps inside its content on each side.
  static constexpr double textInputEditorInset = 2.1166666666666663;
  static constexpr double iconButtonWidth = 40;

  // notice shows a short message to the user.
  MindMapMachine(OverlayCallbacks overlays, std::function<void(const QString&)> notice);
  ~MindMapMachine();

  // Hides the tool bar and the editor.
  void entry();
  // Drops every pointer and both pan holds; the state stays.
  void leave();
  void pointerDown(const DrawingPointerEvent& event);
  void pointerMove(QWidget* context, const DrawingPointerEvent& event);
  void pointerUp(QWidget* context, const DrawingPointerEvent& event);
  void pointerCancel(const DrawingPointerEvent& event);
  void cancelForShortcutGestureTakeover();
  // The drawing overlay took a selection of its own.
  void clearSelectionFromCanvas();
  _State state() const { return _state; }
  // The long press of the active pointer, as its timer runs it.
  void _handleLongPress(int pointerId);
  bool isLongPressPending() const { return _longPressTimer.isActive(); }
  // The hint shown over a node drag, if any.
  std::optional<QString> dragHint() const;
  // Inclusive bounds per pointer kind.
  static double tapSlop(PointerKind kind);
  static std::chrono::milliseconds longestLightTap(PointerKind kind);

  // Carries out one toolbar button; context hosts the toolbars it opens.
  QCoro::Task<> _handdleNodeToolTapAsync(QPointer<QWidget> context, QString label);
  // Above the anchor when it fits below the top inset, else below; kept 8
  // inside the screen's sides; the arrow in the middle of the covered part.
  static ToolBarPlacement _calculateToolBarPos(QSizeF screen, double topInset, const QRectF& anchor, QSizeF size);
  // The ids below the node, deepest level first, each level left to right.
  static QStringList _descendantNodeIdsDeepestFirst(const MindNode& node);
  static QStringList _descendantCardIdsDeepestFirst(const MindNode& node);
  static std::vector<std::shared_ptr<DocCardContentEx>> _extractContents(const DocCardWithDetail& card);

  // The in-place editor of a free text, open while the machine ignores
  // pointers; the offset is where the tap fell inside the text, in map
  // units. Closing it stores the text, or deletes the free text when it was
  // emptied.
  void _openMindMapFreeTextEditor(QWidget* context, const std::shared_ptr<MindMapFreeText>& freeText,
                                  QPointF tapOffset);
  QCoro::Task<> _finishMindMapFreeTextEditingAsync(QPointer<QWidget> context, std::shared_ptr<MindMapFreeText> freeText);
  TextEditorOverlay* freeTextEditor() const;
  static bool _isMindMapFreeTextEffectivelyEmpty(const StyledCharacterList& characters);
  // The text-style preferences in map millimetres.
  static TextStyle _mindMapFreeTextStyle();

  void hideToolbar() { _hideToolbar(); }
  void _hideToolbar();
  // The toolbar shown now, if any.
  const FloatingToolBar* toolbar() const { return _toolbarEntry; }
  // The typed-text editor shown now, if any.
  TextEditorOverlay* textInputEditor() const;
  const std::optional<QString>& editingContentId() const { return _editingContentId; }

  // A typed card with one empty content at the spot, opening its editor.
  static std::shared_ptr<DocCardWithDetail> _buildTextInputCard(const QString& studySetId,
                                                                const PdfCardController& cards);
  // Closes without storing anything.
  void _hideEditor();

  std::optional<QPointF> pendingCanvasPoint;

 private:
  struct _MindMapPointerSession {
    QPointF downPosition;
    std::chrono::microseconds downTime;
    PointerKind kind;
    bool hadMultiTouch = false;
  };

  std::optional<QPointF> _globalToCanvasPos(QPointF global) const;
  bool _isPointerLightTap(const DrawingPointerEvent& up) const;
  void _takeTapCandidatePanHold();
  void _restorePanAfterPointerTapCandidate(bool force = false);
  void _setPanEnabled(bool enabled);
  void _clearPointerTracking(int pointerId);
  void _cancelActiveInteraction();
  void _resetNodeDoubleTap();
  void _handleDragStart(QPointF global);
  void _handleDragMoving(QWidget* context, QPointF global);
  void _showDragActionHint(QWidget* context, QPointF global, const QString& text);
  void _hideDragActionHint();
  void _handleDragEnd(QPointF global);
  QCoro::Task<> _commitNodeDropAsync(std::shared_ptr<MindNode> node, std::shared_ptr<MindNode> formerParent,
                                     std::optional<MindMapSiblingDropTarget> slot, std::shared_ptr<MindNode> target,
                                     bool detach);
  enum class _BoardResizeHandle { topLeft, topRight, bottomLeft, bottomRight };
  static std::optional<_BoardResizeHandle> _hitTestBoardResizeHandle(const MindMapBackgroundBoard& board, QPointF point);
  static QRectF _buildResizedBoardRect(const QRectF& rect, QPointF delta, _BoardResizeHandle handle);
  // Pointer down on the selected free text, board, board corner or node
  // resize handle; true when one of them took the press.
  bool _startSelectedObjectGesture(QPointF point);
  bool _startNodeResize(QPointF point);
  void _handleResizeMoving(QPointF point);
  void _handleResizeEnd();
  void _handleBoardDragMoving(QPointF point);
  void _handleBoardDragEnd();
  void _handleBoardResizeMoving(QPointF point);
  void _handleBoardResizeEnd();
  void _startPendingFreeTextDrag();
  void _handleFreeTextDragMoving(QPointF point);
  void _handleFreeTextDragEnd();
  void _cancelBoardAndFreeTextGestures();
  void _handleClickOnStateNone(QWidget* context, QPointF global, std::chrono::microseconds timeStamp);
  void _handleNodeTap(QWidget* context, const std::shared_ptr<MindNode>& node, QPointF global,
                      std::chrono::microseconds timeStamp);
  QCoro::Task<> _toggleBranchAsync(QPointer<QWidget> context, std::shared_ptr<MindNode> node);
  void _showSelectingEmptyToolbar(QWidget* context, QPointF canvasPoint);
  void _showSelectingNodeToolbar(QWidget* context, bool deletionOnly = false);
  void _showSelectingFreeTextToolbar(QWidget* context);
  QCoro::Task<> _handleBackgroundBoardToolTapAsync(QPointer<QWidget> context);
  QCoro::Task<> _handleCreateBackgroundBoardAsync(QPointer<QWidget> context);
  QCoro::Task<> _focusSelectedNodeAsync(QPointer<QWidget> context);
  QCoro::Task<> _deleteCardsAsync(QStringList cardIds);
  QCoro::Task<> _deleteNodesAsync(QStringList nodeIds);
  QCoro::Task<> _raiseBoardAsync(bool toTop);
  void _showToolbar(QWidget* context, const QStringList& labels, const QRectF& anchorInMap, bool hideOnTap = true);
  void _showSelectingBackgroundBoardToolbar(QWidget* context);
  std::shared_ptr<DocCardWithDetail> _selectedCard() const;
  std::shared_ptr<DocCardWithDetail> _cardOf(const MindNode& node) const;

  QCoro::Task<> _handleBackgroundBoardFillAsync(QPointer<QWidget> context,
                                                std::shared_ptr<MindMapBackgroundBoard> board);
  QCoro::Task<> _showSelectedNodeExtractStyleDialogAsync(QPointer<QWidget> context);
  QCoro::Task<> _addMindNodeCardToCurrentReviewGroupAsync(QPointer<QWidget> context,
                                                          std::shared_ptr<DocCardWithDetail> card);
  bool _canAddCardToCurrentReviewGroup(const DocCardWithDetail& card) const;

  QCoro::Task<> _handleCreateTextInputCardAsync(QPointer<QWidget> context);
  QPointF _buildRootNodePositionForCanvasPoint(MindNode& node, const DocCardWithDetail& card, QPointF point);
  QCoro::Task<> _handleAppendTextInputContentAsync(QPointer<QWidget> context);
  struct _TextInputOpening {
    std::optional<QPointF> clickGlobalPos;
    bool isNewlyAppendedContent = false;
    bool isNewlyCreatedCard = false;
    // The characters of an edit whose save failed, shown again for a retry.
    std::optional<StyledCharacterList> keptDisplayCharacters;
  };
  void _showTextInputEditor(QWidget* context, const std::shared_ptr<MindNode>& node,
                            const std::shared_ptr<DocCardContentEx>& content, _TextInputOpening opening);
  // Opens the editor on a node's content after the next frame, when both
  // are still there.
  void _showTextInputEditorLater(QWidget* context, const QString& nodeId, const QString& contentId,
                                 _TextInputOpening opening);
  QCoro::Task<> _submitTextInputEditingAsync();
  // Both conversions of the editor's font sizes: to stored ones and back.
  StyledCharacterList _toStoredCharacters(const StyledCharacterList& edited) const;

  void _hideFreeTextEditor();
  void _raiseFreeTextLayer();

  OverlayCallbacks _overlays;
  std::function<void(const QString&)> _notice;
  std::shared_ptr<MindMapControllerImpl> controller;
  std::shared_ptr<CommandManager> commandManager;
  std::shared_ptr<PdfCardController> cardController;
  QPointer<FloatingToolBar> _toolbarEntry;
  tk::ContextFrameScheduler _frames;
  // Gone with the machine; coroutines check it after each wait.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);

  QPointer<TextEditorOverlay> _editorEntry;
  QPointer<QWidget> _editorContext;
  std::shared_ptr<TextEditorController> _textEditor;
  std::optional<QString> _editingContentId;
  std::optional<QString> _editingNodeId;
  std::optional<QString> _newCardNodeId;
  bool _isNewlyAppendedContent = false;
  std::optional<StyledCharacterList> _storedCharacters;
  std::optional<StyledCharacterList> _displayCharacters;
  double _displayScale = 1.0;
  bool _isSubmittingText = false;

  _State _state = _State::none;
  std::optional<int> _activePointer;
  std::optional<PointerKind> _activePointerKind;
  std::map<int, _MindMapPointerSession> _pointerSessions;
  QPointF _pointerDownPosition;
  QPointF _lastPointerPosition;
  std::chrono::microseconds _pointerDownTime{0};
  QTimer _longPressTimer;
  std::optional<int> _longPressPointer;
  bool _isPanDisabledForTapCandidate = false;
  bool _toolbarWasOpenAtPointerDown = false;
  std::optional<QString> _lastNodeTapId;
  std::optional<std::chrono::microseconds> _lastNodeTapTimeStamp;
  std::optional<QPointF> _lastNodeTapPosition;
  std::optional<PointerKind> _lastNodeTapKind;
  QPointF _lastDragCanvasPosition;
  std::shared_ptr<MindNode> _dragTargetNode;
  std::optional<MindMapSiblingDropTarget> _siblingDropTarget;
  QPointer<QWidget> _dragHintEntry;
  std::shared_ptr<MindMapBackgroundBoard> _transformingBoard;
  QRectF _boardDragStartRect;
  QRectF _boardResizeStartRect;
  QPointF _lastBoardCanvasPosition;
  std::optional<_BoardResizeHandle> _boardResizeHandle;
  std::vector<std::pair<std::shared_ptr<MindNode>, QPointF>> _boardCarriedRootStarts;
  std::vector<std::pair<std::shared_ptr<MindMapFreeText>, QPointF>> _boardCarriedTextStarts;
  QPointF _lastResizeCanvasPosition;
  double _resizeStartWidth = 0;
  double _resizeStartHeight = 0;
  double _resizeStartTitleFontSize = 0;
  double _resizeStartContentFontSize = 0;
  double _resizeWidth = 0;
  double _resizeHeight = 0;
  std::shared_ptr<MindMapFreeText> _pendingFreeText;
  std::shared_ptr<MindMapFreeText> _draggingFreeText;
  QRectF _freeTextDragStartRect;
  QPointF _lastFreeTextCanvasPosition;
  QPointer<TextEditorOverlay> _freeTextEditorEntry;
  std::shared_ptr<TextEditorController> _freeTextEditorController;
  std::optional<QRectF> _freeTextEditStartRect;
  std::optional<StyledCharacterList> _freeTextEditStartCharacters;
};
