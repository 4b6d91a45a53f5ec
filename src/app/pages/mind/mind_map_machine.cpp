/*
 * Places the mind map's tool bars and carries out their buttons. _showToolbar turns a rectangle in
 * map coordinates into a screen position and hands the labels to a FloatingToolBar; a tap comes
 * back as its label to _handdleNodeToolTapAsync, which picks the action by comparing strings, so
 * the labels must match exactly at both ends. Edits run through commandManager, focusing on
 * extracts through cardController. The actions work on the controller's current selection and, for
 * new boards, on pendingCanvasPoint. Several of them clear the selection before their command
 * runs, so what they need is copied into locals first.
 */
#include "pages/mind/mind_map_machine.h"

#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/study/card_edit/card_edit_dialog.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/study_detail_icon.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace {

constexpr double toolbarGap = 5;
constexpr double screenMargin = 8;

// Prefix of the numbered extract buttons; _focusSelectedNodeAsync builds the labels with it and
// the tap handler parses them with it.
const QString extractLabel = QStringLiteral("摘录");

// Keyed by the full button label. The delete entry is keyed 删除操作 though its own text is 删除,
// because 删除 as a label is a different action, the one for free texts and boards.
const std::map<QString, FloatingToolBar::IconButton>& nodeBarIcons() {
  static const std::map<QString, FloatingToolBar::IconButton> icons{
      {QStringLiteral("样式"),
       {studyDetailIcon(StudyDetailIcon::palette, Qt::white, 18), MindMapMachine::iconButtonWidth, QStringLiteral("样式")}},
      {QStringLiteral("添加文本"),
       {studyDetailIcon(StudyDetailIcon::textFields, Qt::white, 18), MindMapMachine::iconButtonWidth,
        QStringLiteral("添加文本")}},
      {QStringLiteral("删除操作"),
       {studyDetailIcon(StudyDetailIcon::deleteOutline, QColor(0xFFEF5350u), 18), MindMapMachine::iconButtonWidth,
        QStringLiteral("删除")}}};
  return icons;
}

// Walks the tree level by level, then reads the levels backwards. With children A and B, and C
// below A, the levels are {A, B} and {C}, and the result is C, A, B. The starting node is not
// included, so callers append it themselves; a node for which idOf gives nothing is skipped, but
// its children are still visited.
template <typename Id>
QStringList deepestFirst(const MindNode& node, Id idOf) {
  std::vector<std::vector<const MindNode*>> levels;
  std::vector<const MindNode*> level;
  for (const auto& child : node.children) level.push_back(child.get());
  while (!level.empty()) {
    levels.push_back(level);
    std::vector<const MindNode*> next;
    for (const MindNode* each : level) {
      for (const auto& child : each->children) next.push_back(child.get());
    }
    level = std::move(next);
  }
  QStringList ids;
  for (auto deeper = levels.rbegin(); deeper != levels.rend(); ++deeper) {
    for (const MindNode* each : *deeper) {
      if (const auto id = idOf(*each)) ids << *id;
    }
  }
  return ids;
}

}  // namespace

// The cast leaves controller null when the registered MindMapController is of another class.
MindMapMachine::MindMapMachine(OverlayCallbacks overlays, std::function<void(const QString&)> notice)
    : _overlays(std::move(overlays)),
      _notice(std::move(notice)),
      controller(std::dynamic_pointer_cast<MindMapControllerImpl>(tk::Container::instance().find<MindMapController>())),
      commandManager(tk::Container::instance().find<CommandManager>()),
      cardController(tk::Container::instance().find<PdfCardController>()) {
  _longPressTimer.setSingleShot(true);
  // The timer is both sender and context, so the connection ends with this member and the captured
  // machine cannot be called after it is gone.
  QObject::connect(&_longPressTimer, &QTimer::timeout, &_longPressTimer, [this] {
    // The pointer may have been cleared since the timer started; then the timeout does nothing.
    if (_longPressPointer) _handleLongPress(*_longPressPointer);
  });
}

// _hideToolbar also calls the hideCanvasOverlays callback, so whatever that callback uses must
// outlive the machine.
MindMapMachine::~MindMapMachine() {
  _hideFreeTextEditor();
  _hideEditor();
  _hideToolbar();
  _hideDragActionHint();
}

// On a 400 wide screen, an anchor from 350 to 390 and a 100 wide bar first give x = 320, which
// overflows, so x becomes 292; the anchor lies wholly over the bar, and the arrow is centred on
// 370, starting at 362. With the anchor's top at 100 and a height of 30, y is 100 - 38 - 5 = 57
// and the arrow fills 87 to 95, 5 short of the anchor.
MindMapMachine::ToolBarPlacement MindMapMachine::_calculateToolBarPos(QSizeF screen, double topInset,
                                                                      const QRectF& anchor, QSizeF size) {
  double x = anchor.center().x() - size.width() / 2;
  if (x + size.width() > screen.width()) x = screen.width() - size.width() - screenMargin;
  // Checked after the right side, so a bar wider than the screen starts at the left margin and
  // runs over on the right.
  if (x < 0) x = screenMargin;
  const double arrowLeft =
      (std::max(anchor.left(), x) + std::min(anchor.right(), x + size.width())) / 2 - arrowWidth / 2;
  double y = anchor.top() - (size.height() + arrowHeight) - toolbarGap;
  if (y < topInset) {
    // Below the anchor the arrow comes first and the bar starts arrowHeight under it.
    y = anchor.bottom() + toolbarGap;
    return {.below = true, .toolbar = {x, y + arrowHeight}, .arrow = {arrowLeft, y}};
  }
  return {.below = false, .toolbar = {x, y}, .arrow = {arrowLeft, y + size.height()}};
}

QStringList MindMapMachine::_descendantNodeIdsDeepestFirst(const MindNode& node) {
  return deepestFirst(node, [](const MindNode& each) { return std::optional<QString>(each.id()); });
}

QStringList MindMapMachine::_descendantCardIdsDeepestFirst(const MindNode& node) {
  return deepestFirst(node, [](const MindNode& each) { return each.record.cardId; });
}

// Keeps the order of the card's contents. Both the numbered labels and the tap on them rely on
// this order, so extract n is entry n - 1.
std::vector<std::shared_ptr<DocCardContentEx>> MindMapMachine::_extractContents(const DocCardWithDetail& card) {
  std::vector<std::shared_ptr<DocCardContentEx>> extracts;
  for (const auto& content : card.contents) {
    const EPickType type = content->content.type;
    if (type == EPickType::rectangleExtract || type == EPickType::textExtract) extracts.push_back(content);
  }
  return extracts;
}

// Null when no node is selected or when its card is not in the card map.
std::shared_ptr<DocCardWithDetail> MindMapMachine::_selectedCard() const {
  return controller->selectedNode ? _cardOf(*controller->selectedNode) : nullptr;
}

std::shared_ptr<DocCardWithDetail> MindMapMachine::_cardOf(const MindNode& node) const {
  const auto found = cardController->cardMap().find(node.cardId());
  return found != cardController->cardMap().end() ? found->second : nullptr;
}

// Runs from inside the bar's own tap callback too, hence deleteLater instead of a direct delete.
// The pointer is cleared at once, so toolbar() reports none although the widget still exists for a
// moment.
void MindMapMachine::_hideToolbar() {
  if (_overlays.hideCanvasOverlays) _overlays.hideCanvasOverlays();
  if (_toolbarEntry) _toolbarEntry->deleteLater();
  _toolbarEntry.clear();
}

void MindMapMachine::_showToolbar(QWidget* context, const QStringList& labels, const QRectF& anchorInMap,
                                  bool hideOnTap) {
  // The former bar goes even when there is no context to show a new one.
  _hideToolbar();
  if (!context) return;
  // The map's transformation yields positions inside context, with the size scaled by the zoom;
  // only the corner then needs moving to global coordinates.
  const QRectF anchor = controller->transformationController.value().mapRect(anchorInMap);
  const QRectF global(context->mapToGlobal(anchor.topLeft().toPoint()), anchor.size());
  // The context can be destroyed while the bar is open or an action waits, so the tap gets a
  // guarded pointer that turns null.
  QPointer<QWidget> host(context);
  // Mind-map bars sit above their target unless that leaves the screen.
  const auto place = [](const QRectF& screen, const QRectF& target, QSizeF size) {
    // _calculateToolBarPos works from a screen origin of zero, so the target is shifted there and
    // the results are shifted back, which matters on a second monitor.
    const ToolBarPlacement placed =
        _calculateToolBarPos(screen.size(), 0, target.translated(-screen.topLeft()), size);
    return ToolBarHelper::Placement{.arrowUp = placed.below,
                                    .barTopLeft = placed.toolbar + screen.topLeft(),
                                    .arrowTopLeft = placed.arrow + screen.topLeft()};
  };
  _toolbarEntry = new FloatingToolBar(
      *context, labels, global,
      [this, host, hideOnTap](const QString& label) {
        tk::detach(_handdleNodeToolTapAsync(host, label), QStringLiteral("a mind-map toolbar button"));
        if (hideOnTap) _hideToolbar();
      },
      {.height = toolbarHeight, .place = place, .icons = nodeBarIcons()});
  _toolbarEntry->show();
}

void MindMapMachine::_showSelectingBackgroundBoardToolbar(QWidget* context) {
  if (!controller->selectedBackgroundBoard) return;
  _showToolbar(context,
               {QStringLiteral("填充"), QStringLiteral("删除"), QStringLiteral("置顶"), QStringLiteral("置底")},
               controller->selectedBackgroundBoard->rect());
}

// The parameters are taken by value because the coroutine outlives the call that started it. The
// branches down to the shared _hideToolbar call return by themselves; the ones after it start with
// the bar already hidden.
QCoro::Task<> MindMapMachine::_handdleNodeToolTapAsync(QPointer<QWidget> context, QString label) {
  // Held for the whole action: later branches clear the selection and still pass this node or card
  // to a command.
  const auto node = controller->selectedNode;
  const auto card = _selectedCard();
  if (label == QStringLiteral("缩放至合适大小")) {
    if (const auto bounds = co_await controller->resolveContentBoundsAsync()) controller->focusViewPortOnRect(*bounds);
    co_return;
  }
  if (label == QStringLiteral("框架图") || label == QStringLiteral("树状图")) {
    if (node) {
      const BranchStyle style = label == QStringLiteral("框架图") ? BranchStyle::frame : BranchStyle::tree1;
      const bool stored = co_await commandManager->commandSetMindNodeBranchStyleAsync(style, node, node->record.branchStyle);
      // The context is tested after the wait, as it may have gone meanwhile.
      if (!stored && context) _notice(QStringLiteral("分支样式保存失败"));
    }
    _hideToolbar();
    co_return;
  }
  // 摘录2 gives n = 2 and opens entry 1. The bare prefix does not match. The range is checked
  // because the extracts are collected anew here and may differ from those the labels were made
  // from.
  if (label.startsWith(extractLabel) && label.size() > extractLabel.size()) {
    bool isNumber = false;
    const int n = label.mid(extractLabel.size()).toInt(&isNumber);
    if (!card || !isNumber) co_return;
    const auto extracts = _extractContents(*card);
    if (n >= 1 && n <= int(extracts.size())) co_await cardController->focusOnCardContentAsync(card, extracts[std::size_t(n - 1)]);
    co_return;
  }
  if (label == QStringLiteral("分支独立")) {
    if (node) co_await commandManager->commadIndependentNodeFromParentAsync(node->id());
    co_return;
  }
  _hideToolbar();
  if (label == QStringLiteral("背景板")) {
    co_await _handleBackgroundBoardToolTapAsync(context);
  } else if (label == QStringLiteral("新建卡片")) {
    co_await _handleCreateTextInputCardAsync(context);
  } else if (label == QStringLiteral("添加文本")) {
    co_await _handleAppendTextInputContentAsync(context);
  } else if (label == QStringLiteral("加入复习")) {
    if (card) co_await _addMindNodeCardToCurrentReviewGroupAsync(context, card);
  } else if (label == QStringLiteral("样式")) {
    co_await _showSelectedNodeExtractStyleDialogAsync(context);
  } else if (label == QStringLiteral("填充")) {
    if (const auto board = controller->selectedBackgroundBoard) co_await _handleBackgroundBoardFillAsync(context, board);
  } else if (label == QStringLiteral("删除")) {
    // A selected free text takes precedence over a selected board.
    if (const auto text = controller->selectedFreeText) {
      controller->clearSelectedFreeText();
      co_await commandManager->commandDeleteMindMapFreeTextAsync(text);
    } else if (const auto board = controller->selectedBackgroundBoard) {
      controller->clearSelectedBackgroundBoard();
      co_await commandManager->commandDeleteMindMapBackgroundBoardAsync(board);
    }
  } else if (label == QStringLiteral("置顶") || label == QStringLiteral("置底")) {
    co_await _raiseBoardAsync(label == QStringLiteral("置顶"));
  } else if (label == QStringLiteral("编辑")) {
    if (!card || !context) co_return;
    // The machine may go while the editor is open: only copies are used after it.
    const auto mindMap = controller;
    const QString nodeId = node ? node->id() : QString();
    co_await showCardEditDialogAsync(card, context);
    if (!nodeId.isEmpty() && mindMap) mindMap->selectNode(nodeId, true);
  } else if (label == QStringLiteral("删除操作")) {
    _resetNodeDoubleTap();
    _showSelectingNodeToolbar(context, true);
  } else if (label == QStringLiteral("删除卡片")) {
    if (!node || node->cardId().isEmpty()) co_return;
    if (!node->children.empty()) {
      _showToolbar(context, {QStringLiteral("删除单个卡片"), QStringLiteral("删除卡片树")}, node->rect());
      co_return;
    }
    co_await _deleteCardsAsync({node->cardId()});
  } else if (label == QStringLiteral("删除单个卡片")) {
    if (node) co_await _deleteCardsAsync({node->cardId()});
  } else if (label == QStringLiteral("删除卡片树")) {
    if (!node || node->cardId().isEmpty()) co_return;
    // The node's own card comes last, after those of its descendants; descendants without a card
    // add nothing.
    co_await _deleteCardsAsync(_descendantCardIdsDeepestFirst(*node) << node->cardId());
  } else if (label == QStringLiteral("删除节点")) {
    if (!node) co_return;
    if (!node->children.empty()) {
      _showToolbar(context, {QStringLiteral("删除单个节点"), QStringLiteral("删除节点树")}, node->rect());
      co_return;
    }
    co_await _deleteNodesAsync({node->id()});
  } else if (label == QStringLiteral("删除单个节点")) {
    if (node) co_await _deleteNodesAsync({node->id()});
  } else if (label == QStringLiteral("删除节点树")) {
    // The same command serves a single node and a whole tree: for the tree every id is listed,
    // with the root last.
    if (node) co_await _deleteNodesAsync(_descendantNodeIdsDeepestFirst(*node) << node->id());
  } else if (label == QStringLiteral("解除合并")) {
    if (!node || node->cardId().isEmpty()) co_return;
    controller->clearSelectedNode(true);
    co_await commandManager->commandSplitCardAsync(node->cardId(), node);
  } else if (label == QStringLiteral("定位")) {
    co_await _focusSelectedNodeAsync(context);
  }
}

// Clears the selection before the command, so that it does not keep pointing at a node whose card
// is being deleted. The ids are plain strings and do not depend on the selection.
QCoro::Task<> MindMapMachine::_deleteCardsAsync(QStringList cardIds) {
  controller->clearSelectedNode(true);
  co_await commandManager->commandDeleteCardAsync(std::move(cardIds));
}

QCoro::Task<> MindMapMachine::_deleteNodesAsync(QStringList nodeIds) {
  controller->clearSelectedNode(true);
  co_await commandManager->commandDeleteMindNodeButKeepChildrentAsync(std::move(nodeIds));
}

// Only the selected board's index changes, the others keep theirs. With indexes 3, 5 and 9, to the
// top gives 10 and to the bottom gives 2. A board already on top still moves one higher. Both
// found elements are dereferenced, so the list must hold at least one board.
QCoro::Task<> MindMapMachine::_raiseBoardAsync(bool toTop) {
  const auto board = controller->selectedBackgroundBoard;
  if (!board) co_return;
  const auto& boards = controller->backgroundBoards;
  const auto [lowest, highest] = std::minmax_element(
      boards.begin(), boards.end(), [](const auto& a, const auto& b) { return a->sortIndex < b->sortIndex; });
  const qint64 sortIndex = toTop ? (*highest)->sortIndex + 1 : (*lowest)->sortIndex - 1;
  co_await commandManager->commandSetMindMapBackgroundBoardSortIndexAsync(board, sortIndex, board->sortIndex);
  controller->selectBackgroundBoard(board->id);
}

// A board already under the pending point is selected instead of a second one being created there,
// and the point stays pending.
QCoro::Task<> MindMapMachine::_handleBackgroundBoardToolTapAsync(QPointer<QWidget> context) {
  if (!pendingCanvasPoint) co_return;
  if (const auto board = controller->checkIsOverBackgroundBoard(*pendingCanvasPoint)) {
    controller->selectBackgroundBoard(board->id);
    _showSelectingBackgroundBoardToolbar(context);
    co_return;
  }
  co_await _handleCreateBackgroundBoardAsync(context);
}

QCoro::Task<> MindMapMachine::_handleCreateBackgroundBoardAsync(QPointer<QWidget> context) {
  if (!pendingCanvasPoint || !controller->currentMindmap) co_return;
  const QPointF spot = *pendingCanvasPoint;
  const auto& boards = controller->backgroundBoards;
  // The first board starts from the clock in milliseconds; later boards take the highest index
  // plus one, so a new board is always above the existing ones.
  qint64 sortIndex = QDateTime::currentMSecsSinceEpoch();
  if (!boards.empty()) {
    sortIndex = (*std::max_element(boards.begin(), boards.end(), [](const auto& a, const auto& b) {
                  return a->sortIndex < b->sortIndex;
                }))->sortIndex + 1;
  }
  auto board = std::make_shared<MindMapBackgroundBoard>();
  board->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  board->studySetId = controller->currentMindmap->studySetId;
  board->mindMapId = controller->currentMindmap->id;
  // The pending point becomes the top-left corner, not the centre.
  board->setRect(QRectF(spot, boardSize));
  board->fillColor = boardFillColor;
  board->sortIndex = sortIndex;
  // When the command fails nothing is selected and the pending point is kept, so the same spot can
  // be used again.
  if (!co_await commandManager->commandAddMindMapBackgroundBoardAsync(board)) co_return;
  pendingCanvasPoint.reset();
  controller->selectBackgroundBoard(board->id);
  _showSelectingBackgroundBoardToolbar(context);
}

// Without extracts nothing happens, not even hiding the bar. A single extract is opened directly;
// with three, the labels are 摘录1 to 摘录3, and a tap on one goes through _handdleNodeToolTapAsync.
QCoro::Task<> MindMapMachine::_focusSelectedNodeAsync(QPointer<QWidget> context) {
  const auto node = controller->selectedNode;
  const auto card = _selectedCard();
  if (!card) co_return;
  const auto extracts = _extractContents(*card);
  if (extracts.empty()) co_return;
  _hideToolbar();
  if (extracts.size() == 1) {
    co_await cardController->focusOnCardContentAsync(card, extracts.front());
    co_return;
  }
  QStringList labels;
  for (std::size_t i = 1; i <= extracts.size(); ++i) labels << extractLabel + QString::number(i);
  // With hideOnTap off, and the numbered branch returning before the shared hide, a tap leaves
  // this bar open for visiting further extracts.
  if (context && controller->selectedNode == node) _showToolbar(context, labels, node->rect(), false);
}
