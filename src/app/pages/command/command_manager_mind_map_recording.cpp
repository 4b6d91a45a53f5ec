// The recording operations of CommandManager for mind maps: nodes,
// background boards and free texts.
#include "controllers/mind_map_controller.h"
#include "pages/command/commad_independent_node_from_parent.h"
#include "pages/command/commad_set_mind_node_size.h"
#include "pages/command/command_add_mind_map_background_board.h"
#include "pages/command/command_add_mind_node.h"
#include "pages/command/command_delete_mind_map_background_board.h"
#include "pages/command/command_delete_mind_map_free_text.h"
#include "pages/command/command_delete_mind_node_but_keep_childrent.h"
#include "pages/command/command_group_of.h"
#include "pages/command/command_manager.h"
#include "pages/command/command_merge_mind_node_to.h"
#include "pages/command/command_set_mind_map_background_board_rect.h"
#include "pages/command/command_set_mind_map_background_board_sort_index.h"
#include "pages/command/command_set_mind_map_background_board_style.h"
#include "pages/command/command_set_mind_map_free_text_content.h"
#include "pages/command/command_set_mind_map_free_text_rect.h"
#include "pages/command/command_set_mind_node_branch_style.h"
#include "pages/command/command_set_mind_node_collapsed.h"
#include "pages/command/command_set_mind_node_position.h"
#include "base/registered_controller.h"

#include <algorithm>

namespace {

// Looks an item up in a list of item and position pairs by linear search. The first match counts,
// and nullopt means the item isn't listed.
template <typename Positions>
std::optional<QPointF> positionOf(const Positions& positions, const typename Positions::value_type::first_type& item) {
  const auto found = std::find_if(positions.begin(), positions.end(),
                                  [&](const auto& entry) { return entry.first == item; });
  if (found == positions.end()) return std::nullopt;
  return found->second;
}

// Starts at the parent, so the node's own collapsed flag doesn't count. The walk ends at a node
// whose parent is unset or no longer exists.
bool hasCollapsedAncestor(const MindNode& node) {
  for (auto ancestor = node.parent.lock(); ancestor; ancestor = ancestor->parent.lock()) {
    if (ancestor->record.isCollapsedBranch) return true;
  }
  return false;
}

// Adds the moves of the nodes and free texts that travel with a board. Old and new positions come
// in separate lists and are paired by item, not by index, so the lists may differ in order. An
// item listed on one side only is left out, as a move needs both ends.
void appendPassengerMoves(CommandGroup& group, const CommandManager::BoardPassengers& passengers) {
  for (const auto& [node, newPosition] : passengers.newRootPositions) {
    if (const auto oldPosition = positionOf(passengers.oldRootPositions, node))
      group.push_back(std::make_shared<CommandSetMindNodePosition>(*oldPosition, node, newPosition));
  }
  for (const auto& [freeText, newCorner] : passengers.newTextPositions) {
    const auto oldCorner = positionOf(passengers.oldTextPositions, freeText);
    if (!oldCorner) continue;
    // Only the corners are given, so the size is read from the text itself and used for both
    // rects, which makes this a pure move. With a size of 100 by 30, going from corner (10, 20) to
    // (40, 20) records the rects (10, 20, 100, 30) and (40, 20, 100, 30).
    const QSizeF size = freeText->rect().size();
    group.push_back(std::make_shared<CommandSetMindMapFreeTextRect>(freeText, QRectF(*oldCorner, size),
                                                                    QRectF(newCorner, size)));
  }
}

}  // namespace

QCoro::Task<bool> CommandManager::commandAddMindNodeAsync(DocCard card, std::shared_ptr<MindNode> newNode,
                                                          QPointF position) {
  return _recordAsync([card = std::move(card), newNode = std::move(newNode), position]() -> CommandGroup {
    const auto mindMaps = registeredController<MindMapController>();
    // The node must show this card, and the map may hold only one node per card added this way.
    // Testing inside the builder matters: if the same card is queued twice, the second turn finds
    // the node of the first and records nothing.
    if (!mindMaps || newNode->cardId() != card.id || mindMaps->containsCardNode(card.id)) return {};
    // The weak parent reference is resolved during the turn, not at the call; a node without a
    // parent passes null.
    return groupOf<CommandAddMindNode>(newNode, position, newNode->parent.lock());
  });
}

QCoro::Task<bool> CommandManager::commandDeleteMindNodeButKeepChildrentAsync(QStringList nodeIds) {
  // All ids share one group, in the order given. An empty list produces an empty group.
  return _recordAsync([nodeIds = std::move(nodeIds)] {
    CommandGroup group;
    for (const QString& nodeId : nodeIds) group.push_back(std::make_shared<CommandDeleteMindNodeButKeepChildrent>(nodeId));
    return group;
  });
}

QCoro::Task<bool> CommandManager::commadIndependentNodeFromParentAsync(QString nodeId) {
  return _recordAsync([nodeId = std::move(nodeId)] { return groupOf<CommadIndependentNodeFromParent>(nodeId); });
}

QCoro::Task<bool> CommandManager::commandSetMindNodeBranchStyleAsync(BranchStyle branchStyle,
                                                                     std::shared_ptr<MindNode> node,
                                                                     BranchStyle previousBranchStyle) {
  // The command wants the new style before the previous one, unlike the position and board
  // commands below, which take the previous value first.
  return _recordAsync([branchStyle, node = std::move(node), previousBranchStyle] {
    return groupOf<CommandSetMindNodeBranchStyle>(node, branchStyle, previousBranchStyle);
  });
}

QCoro::Task<bool> CommandManager::commandSetMindNodePositionAsync(QPointF newPosition, std::shared_ptr<MindNode> node,
                                                                  QPointF previousPosition) {
  // The previous position comes before the node and the new one after it. Both are QPointF, so
  // exchanging them would compile and reverse the move.
  return _recordAsync([newPosition, node = std::move(node), previousPosition] {
    return groupOf<CommandSetMindNodePosition>(previousPosition, node, newPosition);
  });
}

QCoro::Task<bool> CommandManager::commadSetMindNodeSizeAsync(std::shared_ptr<MindNode> node, double width,
                                                             double titleFontSize, double contentFontSize,
                                                             double oldWidth, double oldTitleFontSize,
                                                             double oldContentFontSize) {
  // The three new values come first, then the three old ones in the same order: width, title size,
  // content size. All six are double, so only their position tells them apart.
  return _recordAsync([=] {
    return groupOf<CommadSetMindNodeSize>(node, width, titleFontSize, contentFontSize, oldWidth, oldTitleFontSize,
                                          oldContentFontSize);
  });
}

QCoro::Task<bool> CommandManager::commandMoveMindNodeToAsync(std::shared_ptr<MindNode> node,
                                                             QPointF dragStartPosition,
                                                             std::shared_ptr<MindNode> newParent,
                                                             CommandMoveMindNodeTo::Placement placement) {
  // The closure owns a share of both the moved node and its new parent, so neither can disappear
  // while the move waits its turn.
  return _recordAsync([=] { return groupOf<CommandMoveMindNodeTo>(dragStartPosition, node, newParent, placement); });
}

QCoro::Task<bool> CommandManager::commandMergeMindNodeToAsync(std::shared_ptr<MindNode> node,
                                                              QPointF dragStartPosition,
                                                              std::shared_ptr<MindNode> targetNode) {
  // The node comes before the drag start here, whereas the move command takes the drag start
  // first.
  return _recordAsync([=] { return groupOf<CommandMergeMindNodeTo>(node, dragStartPosition, targetNode); });
}

QCoro::Task<bool> CommandManager::commandToggleMindNodeCollapsedAsync(std::shared_ptr<MindNode> node) {
  return _recordAsync([node = std::move(node)]() -> CommandGroup {
    // A node without children has nothing to fold, and one below a collapsed ancestor is left
    // alone; both cases give an empty group.
    if (node->children.empty() || hasCollapsedAncestor(*node)) return {};
    // The target state is worked out when the turn comes. Two queued toggles of an expanded node
    // therefore record true and then false, where reading the flag at the call would give true
    // twice.
    return groupOf<CommandSetMindNodeCollapsed>(node, !node->record.isCollapsedBranch);
  });
}

QCoro::Task<bool> CommandManager::commandAddMindMapBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) {
  return _recordAsync([board = std::move(board)] { return groupOf<CommandAddMindMapBackgroundBoard>(board); });
}

QCoro::Task<bool> CommandManager::commandDeleteMindMapBackgroundBoardAsync(
    std::shared_ptr<MindMapBackgroundBoard> board) {
  return _recordAsync([board = std::move(board)] { return groupOf<CommandDeleteMindMapBackgroundBoard>(board); });
}

QCoro::Task<bool> CommandManager::commandSetMindMapBackgroundBoardSortIndexAsync(
    std::shared_ptr<MindMapBackgroundBoard> board, qint64 sortIndex, qint64 previousSortIndex) {
  // The method takes the new index first, the command the previous one. Both are qint64, so a
  // change of order on either side shows up only at run time.
  return _recordAsync([board = std::move(board), sortIndex, previousSortIndex] {
    return groupOf<CommandSetMindMapBackgroundBoardSortIndex>(board, previousSortIndex, sortIndex);
  });
}

QCoro::Task<bool> CommandManager::commandSetMindMapBackgroundBoardStyleAsync(
    std::shared_ptr<MindMapBackgroundBoard> board, quint32 fillColor, quint32 previousFillColor) {
  // The colours swap places as well: previous fill first for the command, new fill first for the
  // method.
  return _recordAsync([board = std::move(board), fillColor, previousFillColor] {
    return groupOf<CommandSetMindMapBackgroundBoardStyle>(board, previousFillColor, fillColor);
  });
}

QCoro::Task<bool> CommandManager::commandSetMindMapBackgroundBoardRectAsync(
    std::shared_ptr<MindMapBackgroundBoard> board, QRectF newRect, QRectF previousRect, BoardPassengers passengers) {
  // The passengers are moved into the closure with both their old and new positions, so the
  // builder doesn't depend on where the items are when its turn comes.
  return _recordAsync([board = std::move(board), newRect, previousRect, passengers = std::move(passengers)] {
    // The board's own change comes first and its passengers' moves follow in the same group, so
    // board and contents aren't recorded as separate steps. Without passengers the group holds the
    // board's change alone.
    CommandGroup group = groupOf<CommandSetMindMapBackgroundBoardRect>(board, previousRect, newRect);
    appendPassengerMoves(group, passengers);
    return group;
  });
}

QCoro::Task<bool> CommandManager::commandDeleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) {
  return _recordAsync([freeText = std::move(freeText)] { return groupOf<CommandDeleteMindMapFreeText>(freeText); });
}

QCoro::Task<bool> CommandManager::commandSetMindMapFreeTextRectAsync(QRectF newRect, QRectF previousRect,
                                                                     std::shared_ptr<MindMapFreeText> freeText) {
  // Both corners and sizes may differ here, unlike the passenger moves above, which keep the size.
  return _recordAsync([newRect, previousRect, freeText = std::move(freeText)] {
    return groupOf<CommandSetMindMapFreeTextRect>(freeText, previousRect, newRect);
  });
}

QCoro::Task<bool> CommandManager::commandSetMindMapFreeTextContentAsync(QRectF newRect, StyledCharacterList newContent,
                                                                        QRectF previousRect,
                                                                        StyledCharacterList previousContent,
                                                                        std::shared_ptr<MindMapFreeText> freeText) {
  // The command groups its arguments by kind, contents before rects, with the previous value ahead
  // of the new one in each pair. The method instead lists the new rect and content first, then the
  // previous ones.
  return _recordAsync([=] {
    return groupOf<CommandSetMindMapFreeTextContent>(freeText, previousContent, newContent, previousRect, newRect);
  });
}
