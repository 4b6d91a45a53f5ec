/*
 * Runs the pointer gestures on what is selected in a mind map: dragging or resizing a board,
 * dragging a free text and resizing a node. _startSelectedObjectGesture chooses the gesture and
 * notes the starting geometry, the moving handlers change the objects in memory step by step, and
 * the end handlers hand start and result to the command manager in a detached task. If the command
 * reports failure, that task puts the starting geometry back. _state together with the
 * transforming, dragging or pending pointers says which gesture is running, so those must be set
 * before the moving handlers have any effect.
 */
#include "controllers/mind_map_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/mind/mind_map_machine.h"
#include "toolkit/async/detach.h"

#include <QLineF>

#include <array>

namespace {

// The index is also cast to _BoardResizeHandle in the hit test, so the order of the corners here
// has to agree with the values of that enum.
QPointF cornerOf(const QRectF& rect, int index) {
  const std::array corners{rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()};
  return corners[std::size_t(index)];
}

// Measures the straight distance, and a move of exactly the threshold does not count as moved.
bool movedBeyond(QPointF a, QPointF b, double threshold) { return QLineF(a, b).length() > threshold; }

}  // namespace

std::optional<MindMapMachine::_BoardResizeHandle> MindMapMachine::_hitTestBoardResizeHandle(
    const MindMapBackgroundBoard& board, QPointF point) {
  // The first corner within reach wins, so on a board small enough for the reaches to overlap the
  // top left corner is preferred. The reach is a circle around the corner and extends outside the
  // board too.
  for (int corner = 0; corner < 4; ++corner) {
    if (QLineF(cornerOf(board.rect(), corner), point).length() <= boardCornerReach)
      return _BoardResizeHandle(corner);
  }
  return std::nullopt;
}

// Moves the two edges that meet at the handle and leaves the opposite corner fixed. The moving
// edge stops where the board would become smaller than boardMinimumSize, so the rect can never
// turn inside out. For example, with edges at 0 and 100 and a minimum width of 40, dragging the
// left edge by 80 gives min(80, 60) = 60.
QRectF MindMapMachine::_buildResizedBoardRect(const QRectF& rect, QPointF delta, _BoardResizeHandle handle) {
  double left = rect.left();
  double top = rect.top();
  double right = rect.right();
  double bottom = rect.bottom();
  const bool movesLeft = handle == _BoardResizeHandle::topLeft || handle == _BoardResizeHandle::bottomLeft;
  const bool movesTop = handle == _BoardResizeHandle::topLeft || handle == _BoardResizeHandle::topRight;
  if (movesLeft) {
    left = std::min(left + delta.x(), right - boardMinimumSize.width());
  } else {
    right = std::max(right + delta.x(), left + boardMinimumSize.width());
  }
  if (movesTop) {
    top = std::min(top + delta.y(), bottom - boardMinimumSize.height());
  } else {
    bottom = std::max(bottom + delta.y(), top + boardMinimumSize.height());
  }
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Tries the selected free text first, then the selected board's corners, then its area, and last
// the resize button of the selected node. Returns false when the point starts none of these. A
// board gesture begins at once, while a free text is only noted as pending: _state stays as it is
// until _startPendingFreeTextDrag is called.
bool MindMapMachine::_startSelectedObjectGesture(QPointF point) {
  if (const auto text = controller->selectedFreeText; text && text->contains(point)) {
    _pendingFreeText = text;
    _freeTextDragStartRect = text->rect();
    _lastFreeTextCanvasPosition = point;
    return true;
  }
  const auto board = controller->selectedBackgroundBoard;
  if (!board) return _startNodeResize(point);
  // Corners come before the area test, because a point near a corner may also lie inside the board
  // and would otherwise start a drag.
  if (const auto handle = _hitTestBoardResizeHandle(*board, point)) {
    _transformingBoard = board;
    _boardResizeHandle = handle;
    _boardResizeStartRect = board->rect();
    _lastBoardCanvasPosition = point;
    _state = _State::resizingBoard;
    return true;
  }
  if (!board->contains(point)) return _startNodeResize(point);
  _transformingBoard = board;
  _boardDragStartRect = board->rect();
  _lastBoardCanvasPosition = point;
  // The passengers are settled once, when the drag begins. Roots and texts that the board passes
  // over later are not picked up, and the positions noted here serve both the command and the way
  // back.
  _boardCarriedRootStarts.clear();
  for (const auto& root : controller->findRootNodesInsideRect(board->rect()))
    _boardCarriedRootStarts.emplace_back(root, root->position);
  _boardCarriedTextStarts.clear();
  for (const auto& text : controller->findFreeTextsInsideRect(board->rect(), nullptr))
    _boardCarriedTextStarts.emplace_back(text, text->rect().topLeft());
  _state = _State::draggingBoard;
  return true;
}

void MindMapMachine::_handleBoardDragMoving(QPointF point) {
  if (!_transformingBoard || point == _lastBoardCanvasPosition) return;
  const QPointF delta = point - _lastBoardCanvasPosition;
  _lastBoardCanvasPosition = point;
  // Board and passengers get the same delta, which keeps their distances to each other unchanged.
  controller->moveBackgroundBoardInMemory(*_transformingBoard, delta);
  for (const auto& [root, start] : _boardCarriedRootStarts) controller->dragMove(*root, delta);
  for (const auto& [text, start] : _boardCarriedTextStarts) controller->moveMindMapFreeTextInMemory(*text, delta);
}

void MindMapMachine::_handleBoardDragEnd() {
  _state = _State::none;
  // The pointer is taken out and panning is given back before the early return, so the machine is
  // idle again even if no board was being dragged.
  const auto board = std::exchange(_transformingBoard, nullptr);
  _setPanEnabled(true);
  if (!board) return;
  // Old and new positions are copied out now, because the carried lists are cleared below and may
  // be filled by another drag while the command is still running.
  CommandManager::BoardPassengers passengers;
  for (const auto& [root, start] : _boardCarriedRootStarts) {
    passengers.oldRootPositions.emplace_back(root, start);
    passengers.newRootPositions.emplace_back(root, root->position);
  }
  for (const auto& [text, start] : _boardCarriedTextStarts) {
    passengers.oldTextPositions.emplace_back(text, start);
    passengers.newTextPositions.emplace_back(text, text->rect().topLeft());
  }
  _boardCarriedRootStarts.clear();
  _boardCarriedTextStarts.clear();
  controller->selectBackgroundBoard(board->id);
  // Testing the board alone is enough, since its passengers moved by the same deltas.
  if (!movedBeyond(board->rect().topLeft(), _boardDragStartRect.topLeft(), storeThreshold)) return;
  // The lambda captures nothing and takes everything as parameters. A coroutine keeps its
  // parameters in its own frame, while captures would die with the temporary lambda at the first
  // suspension.
  tk::detach(
      [](std::shared_ptr<MindMapControllerImpl> maps, std::shared_ptr<CommandManager> commands,
         std::shared_ptr<MindMapBackgroundBoard> board, QRectF start,
         CommandManager::BoardPassengers passengers) -> QCoro::Task<void> {
        if (co_await commands->commandSetMindMapBackgroundBoardRectAsync(board, board->rect(), start, passengers))
          co_return;
        maps->setBackgroundBoardRectInMemory(*board, start);
        // dragMove expects a distance, not a position: a root that started at (100, 50) and is now
        // at (130, 50) is moved by (-30, 0).
        for (const auto& [root, old] : passengers.oldRootPositions)
          maps->dragMove(*root, old - QPointF(root->position));
        for (const auto& [text, old] : passengers.oldTextPositions)
          maps->setMindMapFreeTextRectInMemory(*text, QRectF(old, text->rect().size()));
      }(controller, commandManager, board, _boardDragStartRect, std::move(passengers)),
      QStringLiteral("moving a mind-map board"));
}

void MindMapMachine::_handleBoardResizeMoving(QPointF point) {
  if (!_transformingBoard || !_boardResizeHandle || point == _lastBoardCanvasPosition) return;
  const QPointF delta = point - _lastBoardCanvasPosition;
  _lastBoardCanvasPosition = point;
  // Each step builds on the rect the previous step left, with the minimum size already applied, so
  // the rect from before the gesture has to be kept separately in _boardResizeStartRect.
  controller->setBackgroundBoardRectInMemory(
      *_transformingBoard, _buildResizedBoardRect(_transformingBoard->rect(), delta, *_boardResizeHandle));
}

void MindMapMachine::_handleBoardResizeEnd() {
  _state = _State::none;
  const auto board = std::exchange(_transformingBoard, nullptr);
  _boardResizeHandle.reset();
  _setPanEnabled(true);
  if (!board) return;
  controller->selectBackgroundBoard(board->id);
  const QRectF now = board->rect();
  const QRectF start = _boardResizeStartRect;
  // Width and height are compared one by one and the top left corner by distance. With a threshold
  // of 1, a corner moved by 0.8 both ways passes the first two tests, but its distance of about
  // 1.13 still counts as a change.
  if (std::abs(now.width() - start.width()) <= storeThreshold &&
      std::abs(now.height() - start.height()) <= storeThreshold &&
      !movedBeyond(now.topLeft(), start.topLeft(), storeThreshold))
    return;
  tk::detach(
      [](std::shared_ptr<MindMapControllerImpl> maps, std::shared_ptr<CommandManager> commands,
         std::shared_ptr<MindMapBackgroundBoard> board, QRectF start) -> QCoro::Task<void> {
        if (!co_await commands->commandSetMindMapBackgroundBoardRectAsync(board, board->rect(), start))
          maps->setBackgroundBoardRectInMemory(*board, start);
      }(controller, commandManager, board, start),
      QStringLiteral("resizing a mind-map board"));
}

// Turns the text noted at the press into the dragged one. Panning is off from here until
// _handleFreeTextDragEnd turns it on again.
void MindMapMachine::_startPendingFreeTextDrag() {
  _draggingFreeText = std::exchange(_pendingFreeText, nullptr);
  _state = _State::draggingFreeText;
  _setPanEnabled(false);
}

void MindMapMachine::_handleFreeTextDragMoving(QPointF point) {
  if (!_draggingFreeText || point == _lastFreeTextCanvasPosition) return;
  const QPointF delta = point - _lastFreeTextCanvasPosition;
  _lastFreeTextCanvasPosition = point;
  controller->moveMindMapFreeTextInMemory(*_draggingFreeText, delta);
}

void MindMapMachine::_handleFreeTextDragEnd() {
  _state = _State::none;
  const auto text = std::exchange(_draggingFreeText, nullptr);
  _setPanEnabled(true);
  if (!text) return;
  controller->selectFreeText(text->id);
  const QRectF start = _freeTextDragStartRect;
  // A drag never alters the size, so comparing the top left corners tells whether there is
  // anything to store.
  if (!movedBeyond(text->rect().topLeft(), start.topLeft(), storeThreshold)) return;
  tk::detach(
      [](std::shared_ptr<MindMapControllerImpl> maps, std::shared_ptr<CommandManager> commands,
         std::shared_ptr<MindMapFreeText> text, QRectF start) -> QCoro::Task<void> {
        if (!co_await commands->commandSetMindMapFreeTextRectAsync(text->rect(), start, text))
          maps->setMindMapFreeTextRectInMemory(*text, start);
      }(controller, commandManager, text, start),
      QStringLiteral("moving a mind-map free text"));
}

// Everything goes back to where the gesture found it, without a command.
void MindMapMachine::_cancelBoardAndFreeTextGestures() {
  // A pending text has not been moved yet, so forgetting it is enough.
  _pendingFreeText.reset();
  if (_state == _State::draggingFreeText && _draggingFreeText)
    controller->setMindMapFreeTextRectInMemory(*_draggingFreeText, _freeTextDragStartRect);
  _draggingFreeText.reset();
  // _state decides which start rect applies, so this has to run while _state still names the
  // gesture. The start rect of the other gesture may be left from an earlier one.
  if ((_state == _State::draggingBoard || _state == _State::resizingBoard) && _transformingBoard) {
    controller->setBackgroundBoardRectInMemory(
        *_transformingBoard, _state == _State::draggingBoard ? _boardDragStartRect : _boardResizeStartRect);
    // After a resize there is nothing to walk through here, because both the end and the
    // cancelling of a drag empty the carried lists.
    for (const auto& [root, start] : _boardCarriedRootStarts) {
      const QPointF back = start - QPointF(root->position);
      if (!back.isNull()) controller->dragMove(*root, back);
    }
    for (const auto& [text, start] : _boardCarriedTextStarts)
      controller->setMindMapFreeTextRectInMemory(*text, QRectF(start, text->rect().size()));
  }
  _transformingBoard.reset();
  _boardResizeHandle.reset();
  _boardCarriedRootStarts.clear();
  _boardCarriedTextStarts.clear();
}

// The last choice of _startSelectedObjectGesture. Font sizes are noted along with width and height
// because the command at the end is given both the old and the new ones.
bool MindMapMachine::_startNodeResize(QPointF point) {
  const auto node = controller->selectedNode;
  if (!node || !node->isOverDragButton(point)) return false;
  _lastResizeCanvasPosition = point;
  _resizeStartWidth = _resizeWidth = node->width();
  _resizeStartHeight = _resizeHeight = node->height;
  _resizeStartTitleFontSize = *node->titleTextStyle().fontSize;
  _resizeStartContentFontSize = *node->contentTextStyle().fontSize;
  _state = _State::resizingNode;
  return true;
}

// The size asked for adds up the pointer's movement, so a pointer that went
// below the smallest size and came back finds the same size again.
void MindMapMachine::_handleResizeMoving(QPointF point) {
  const auto node = controller->selectedNode;
  if (!node) return;
  // Starting 100 wide, pointer moves of -70 and +70 ask for 30 and then for 100 again, whatever
  // width the node was given in between.
  _resizeWidth += point.x() - _lastResizeCanvasPosition.x();
  _resizeHeight += point.y() - _lastResizeCanvasPosition.y();
  _lastResizeCanvasPosition = point;
  controller->calculateOptimalSize(*node, _resizeWidth, _resizeHeight);
  controller->repositeRelatedTree(*node);
}

void MindMapMachine::_handleResizeEnd() {
  _state = _State::none;
  _setPanEnabled(true);
  const auto node = controller->selectedNode;
  if (!node) return;
  tk::detach(
      [](std::shared_ptr<MindMapControllerImpl> maps, std::shared_ptr<CommandManager> commands,
         std::shared_ptr<MindNode> node, QSizeF start, double startTitle, double startContent) -> QCoro::Task<void> {
        if (co_await commands->commadSetMindNodeSizeAsync(node, node->width(), *node->titleTextStyle().fontSize,
                                                           *node->contentTextStyle().fontSize, start.width(),
                                                           startTitle, startContent))
          co_return;
        // On failure the node is sized again from its starting width and height, and its tree is
        // laid out once more to match.
        maps->calculateOptimalSize(*node, start.width(), start.height());
        maps->repositeRelatedTree(*node);
      }(controller, commandManager, node, QSizeF(_resizeStartWidth, _resizeStartHeight), _resizeStartTitleFontSize,
        _resizeStartContentFontSize),
      QStringLiteral("resizing a mind-map node"));
}
