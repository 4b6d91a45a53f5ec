/*
 * Decides what a light tap does and which toolbar follows it. The tap is tested against branch
 * buttons, then free texts, then nodes, and what remains is a tap on empty canvas. Node taps are
 * remembered between calls so that a second one can count as a double tap. The toolbar builders
 * work from the controller's current selection, so a selection has to be made before its toolbar
 * is shown. They also set or clear `pendingCanvasPoint`, the place where a new card would go.
 */
#include "controllers/infinite_canvas_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "toolkit/async/detach.h"

#include <QDebug>
#include <QLineF>

namespace {

// A 2 × 2 pixel square around the tap.
constexpr double emptyAnchorHalf = 1;

}  // namespace

void MindMapMachine::_handleClickOnStateNone(QWidget* context, QPointF global, std::chrono::microseconds timeStamp) {
  const auto point = _globalToCanvasPos(global);
  if (!point) return;
  if (const auto node = controller->checkIsOverBranchButton(*point)) {
    _resetNodeDoubleTap();
    tk::detach(_toggleBranchAsync(context, node), QStringLiteral("folding a mind-map branch"));
    return;
  }
  const auto freeText = controller->checkIsOverFreeText(*point);
  const auto node = controller->checkIsOverNode(*point);
  // Where a free text lies over a node, the text takes the tap.
  if (freeText) {
    _resetNodeDoubleTap();
    if (_overlays.clearCanvasOverlaySelection) _overlays.clearCanvasOverlaySelection();
    // The first tap selects, a tap on the selected text edits it. The editor gets the tap relative
    // to the text's corner: a tap at (215, 90) on a text at (200, 80) gives (15, 10).
    if (controller->selectedFreeText == freeText) {
      _openMindMapFreeTextEditor(context, freeText, *point - freeText->rect().topLeft());
      return;
    }
    controller->selectFreeText(freeText->id);
    _showSelectingFreeTextToolbar(context);
    return;
  }
  if (node) {
    _handleNodeTap(context, node, global, timeStamp);
    return;
  }
  _resetNodeDoubleTap();
  // Both selection flags are read before anything is cleared, since they choose the branch below.
  // A tap on empty canvas thus only dismisses a selection if there was one, and opens the toolbar
  // if there was none.
  const bool mapSelection =
      controller->selectedNode || controller->selectedBackgroundBoard || controller->selectedFreeText;
  const bool canvasSelection = _overlays.hasCanvasOverlaySelection && _overlays.hasCanvasOverlaySelection();
  if (_overlays.clearCanvasOverlaySelection) _overlays.clearCanvasOverlaySelection();
  if (canvasSelection) {
    _hideToolbar();
  } else if (mapSelection) {
    controller->clearSelectedNode(true);
    controller->clearSelectedBackgroundBoard();
    controller->clearSelectedFreeText();
    // `pointerDown` has already hidden the toolbar, so only the flag saved there tells a tap that
    // closes it from one that should open it.
    _hideToolbar();
  } else if (!_toolbarWasOpenAtPointerDown) {
    _showSelectingEmptyToolbar(context, *point);
  } else {
    _hideToolbar();
  }
}

// A second tap counts as double when it hits the same node with the same pointer kind, within the
// time window and distance.
void MindMapMachine::_handleNodeTap(QWidget* context, const std::shared_ptr<MindNode>& node, QPointF global,
                                    std::chrono::microseconds timeStamp) {
  const bool doubleTap = _lastNodeTapId == node->id() && _lastNodeTapKind == _activePointerKind &&
                         _lastNodeTapTimeStamp && timeStamp - *_lastNodeTapTimeStamp >= doubleTapMin &&
                         timeStamp - *_lastNodeTapTimeStamp <= doubleTapMax && _lastNodeTapPosition &&
                         QLineF(global, *_lastNodeTapPosition).length() <= doubleTapDistance;
  // Forgotten even after a double tap, so a third quick tap starts a new pair instead of making
  // another double.
  _resetNodeDoubleTap();
  if (!doubleTap) {
    _lastNodeTapId = node->id();
    _lastNodeTapTimeStamp = timeStamp;
    _lastNodeTapPosition = global;
    _lastNodeTapKind = _activePointerKind;
  }
  if (_overlays.clearCanvasOverlaySelection) _overlays.clearCanvasOverlaySelection();
  const auto card = _cardOf(*node);
  // Only a card with extract contents has a double-tap action. On other nodes the second tap goes
  // on as a plain tap and may open the text editor below.
  if (doubleTap && card && !_extractContents(*card).empty()) {
    controller->selectNode(node->id(), true);
    tk::detach(_focusSelectedNodeAsync(context), QStringLiteral("focusing a node's extract"));
    return;
  }
  if (controller->selectedNode == node) {
    if (const auto point = _globalToCanvasPos(global)) {
      if (const auto content = controller->hitTestTextInputContent(*node, *point)) {
        _showTextInputEditor(context, node, content, {.clickGlobalPos = global});
        return;
      }
    }
  }
  controller->selectNode(node->id(), true);
  _showSelectingNodeToolbar(context);
}

// Touches no member after the wait: the command manager and the notice are copied first, and the
// widget is held by a `QPointer`, because the page may close while the change is stored. An
// exception is logged and then treated like a failed save.
QCoro::Task<> MindMapMachine::_toggleBranchAsync(QPointer<QWidget> context, std::shared_ptr<MindNode> node) {
  const auto commands = commandManager;
  const auto notice = _notice;
  bool stored = false;
  try {
    stored = co_await commands->commandToggleMindNodeCollapsedAsync(node);
  } catch (const std::exception& error) {
    qDebug().noquote() << QStringLiteral("脑图展开状态保存异常: ") + QString::fromUtf8(error.what());
  }
  if (stored) co_return;
  if (context) {
    notice(branchFailedNotice);
  } else {
    qDebug().noquote() << QStringLiteral("脑图展开状态保存失败，当前页面无可用提示组件");
  }
}

void MindMapMachine::_showSelectingEmptyToolbar(QWidget* context, QPointF canvasPoint) {
  pendingCanvasPoint = canvasPoint;
  // Divides by the zoom so that the anchor keeps its size on screen: at zoom 4 half is 0.25, and
  // the 0.5 wide square covers 2 pixels.
  const double half = emptyAnchorHalf / InfiniteCanvasController::zoomOf(controller->transformationController.value());
  _showToolbar(context, {QStringLiteral("新建卡片"), QStringLiteral("缩放至合适大小"), QStringLiteral("背景板")},
               QRectF(canvasPoint - QPointF(half, half), canvasPoint + QPointF(half, half)));
}

void MindMapMachine::_showSelectingNodeToolbar(QWidget* context, bool deletionOnly) {
  // Clears the point left by the empty-canvas toolbar, so that no card is created there once a
  // node is selected.
  pendingCanvasPoint.reset();
  const auto node = controller->selectedNode;
  if (!node) return;
  if (deletionOnly) {
    _showToolbar(context, {QStringLiteral("删除卡片"), QStringLiteral("删除节点")}, node->rect());
    return;
  }
  const auto card = _selectedCard();
  if (!card) {
    _showToolbar(context, {QStringLiteral("删除操作")}, node->rect());
    return;
  }
  // Each optional label depends on the card or node: splitting needs at least two merged contents,
  // and detaching a branch needs a parent, which a root lacks.
  QStringList labels{QStringLiteral("样式"), QStringLiteral("编辑")};
  if (_canAddCardToCurrentReviewGroup(*card)) labels << QStringLiteral("加入复习");
  if (card->card.contentIds.size() >= 2) labels << QStringLiteral("解除合并");
  if (node->parent.lock()) labels << QStringLiteral("分支独立");
  if (!_extractContents(*card).empty()) labels << QStringLiteral("定位");
  // Names the style to switch to, not the current one.
  labels << (node->record.branchStyle == BranchStyle::frame ? QStringLiteral("树状图") : QStringLiteral("框架图"));
  labels << QStringLiteral("添加文本") << QStringLiteral("删除操作");
  _showToolbar(context, labels, node->rect());
}

void MindMapMachine::_showSelectingFreeTextToolbar(QWidget* context) {
  if (const auto text = controller->selectedFreeText) _showToolbar(context, {QStringLiteral("删除")}, text->rect());
}
