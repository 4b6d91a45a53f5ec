/*
 * Models a mind map as nodes linked by parent and children, plus flat lists of background boards
 * and free texts. Operations pass through a shared gate that refuses or logs them, and tests
 * compare that log, the tree and the revision counters. Most edits demand the very object the map
 * holds, not just an equal id. Nodes enter and leave the tree through one pair of helpers, which
 * keep the child list, the parent link and the recorded parent id in step.
 */
#pragma once

#include "controllers/mind_map_controller.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

// A mind map in memory that records each operation as "name:id". Named
// operations can be refused; a refused one changes nothing.
class FakeMindMapController : public MindMapController {
 public:
  QCoro::Task<> initAsync() override { co_return; }
  tk::Rx<qint64>& nodeRevision() override { return revision; }
  tk::Rx<qint64>& lineRevision() override { return lineRevisionValue; }

  const NodeMap& nodes() const override { return nodeMap; }
  bool containsCardNode(const QString& cardId) const override {
    return std::any_of(nodeMap.begin(), nodeMap.end(),
                       [&](const auto& entry) { return entry.second->cardId() == cardId; });
  }
  // Sizes are not computed; the log entry is what shows that a command asked for a measurement.
  void caculateUISize(MindNode& node, bool) override { calls << "measure:" + node.id(); }
  void repositeRelatedTree(MindNode& node) override {
    calls << "layout:" + node.id();
    // Raising the revision lets a test count layouts: two calls take it from 0 to 2.
    revision.set(revision.value() + 1);
  }
  void invalidateExtractImage(const QString& picturePath) override { calls << "invalidate:" + picturePath; }
  void selectNodeByCardId(const QString& cardId) override { calls << "selectNode:" + cardId; }
  // The flag becomes part of the log entry, so a test can tell the two kinds of clearing apart.
  void clearSelectedNode(bool syncCardSelection) override {
    calls << (syncCardSelection ? QStringLiteral("clearNode:withCards") : QStringLiteral("clearNode:"));
  }

  std::shared_ptr<MindNode> lastParent() const override { return remembered; }
  void setLastParent(std::shared_ptr<MindNode> node) override { remembered = std::move(node); }

  QCoro::Task<bool> addNodeAndChildrenAsync(std::shared_ptr<MindNode> parent, std::shared_ptr<MindNode> node, double x,
                                            double y, std::optional<qint64> sortIndex) override {
    // The gate runs before the duplicate check, so adding an id that is already there logs
    // "add:id" and still returns false.
    if (!accept("add", node->id()) || nodeMap.contains(node->id())) co_return false;
    // The index must be set before attaching, because attach places the node by it.
    if (sortIndex) node->record.sortIndex = *sortIndex;
    if (parent) {
      attach(parent, node);
    } else {
      // The coordinates are used only for a node without a parent; for a child, x and y are
      // ignored.
      node->position = QPointF(x, y);
    }
    nodeMap[node->id()] = node;
    co_return true;
  }
  QCoro::Task<bool> deleteNodeAndChildrentAsync(std::shared_ptr<MindNode> node) override {
    if (!owns(node) || !accept("delete", node->id())) co_return false;
    // Detaching cuts the link to the parent only. The node keeps its own children, so adding the
    // same object again brings its subtree back with it, and descendants keep their entries in
    // nodeMap.
    detach(node);
    nodeMap.erase(node->id());
    co_return true;
  }
  QCoro::Task<bool> moveNoteToAsync(std::shared_ptr<MindNode> newParent, std::shared_ptr<MindNode> node,
                                    std::optional<qint64> sortIndex, MovePlacement placement) override {
    if (!owns(node) || !accept("move", node->id())) co_return false;
    // A node that is already a root cannot be moved to the root level. This check follows the
    // gate, so such a move is logged although it fails.
    if (!newParent && !node->parent.lock()) co_return false;
    // The node leaves its old place before the new index is written and it is inserted again. That
    // also makes a move within the same parent work, as the node is not met among its own
    // siblings.
    detach(node);
    if (sortIndex) node->record.sortIndex = *sortIndex;
    if (newParent) {
      attach(newParent, node);
    } else {
      // A coordinate that is not given keeps its current value: a node at (10, 20) placed with
      // only x = 5 ends at (5, 20).
      node->position = QPointF(placement.x.value_or(node->position.x()), placement.y.value_or(node->position.y()));
    }
    co_return true;
  }
  SortIndexSnapshot lastMoveSortIndexSnapshot() const override { return moveSnapshot; }
  QCoro::Task<bool> restoreSortIndexesAsync(SortIndexSnapshot sortIndexes) override {
    if (!accept("restoreSortIndexes", {})) co_return false;
    // Only the records are written; the order inside children stays as it was.
    for (const auto& [node, sortIndex] : sortIndexes) node->record.sortIndex = sortIndex;
    co_return true;
  }
  QCoro::Task<bool> setPositionAsync(std::shared_ptr<MindNode> node, QPointF offset) override {
    // Only roots can be positioned. A node whose parent is still alive is turned down before the
    // gate and leaves no log entry.
    if (!owns(node) || node->parent.lock() || !accept("position", node->id())) co_return false;
    node->position = offset;
    co_return true;
  }
  QCoro::Task<bool> setNodeSizeAsync(std::shared_ptr<MindNode> node, double contentFontSize, double width,
                                     double titleFontSize) override {
    if (!owns(node) || !accept("size", node->id())) co_return false;
    node->record.contentTextFontSize = contentFontSize;
    node->record.width = width;
    node->record.titleTextFontSize = titleFontSize;
    co_return true;
  }
  QCoro::Task<bool> setNodeBranchStyleAsync(std::shared_ptr<MindNode> node, BranchStyle branchStyle) override {
    if (!owns(node) || !accept("branchStyle", node->id())) co_return false;
    node->record.branchStyle = branchStyle;
    co_return true;
  }
  QCoro::Task<bool> setNodeCollapsedAsync(std::shared_ptr<MindNode> node, bool collapsed) override {
    if (!owns(node) || !accept("collapsed", node->id())) co_return false;
    node->record.isCollapsedBranch = collapsed;
    co_return true;
  }

  QCoro::Task<bool> addBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) override {
    // Adding compares ids, so a different board object with an id already in use is turned down,
    // and no log entry is made.
    if (listed(boards, board->id) || !accept("addBoard", board->id)) co_return false;
    boards.push_back(board);
    co_return true;
  }
  QCoro::Task<bool> deleteBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) override {
    // The gate comes first here, so deleting a board that is not held is logged and then returns
    // false.
    co_return accept("deleteBoard", board->id) && erase(boards, board);
  }
  QCoro::Task<bool> setBackgroundBoardRectAsync(std::shared_ptr<MindMapBackgroundBoard> board, QRectF rect) override {
    if (!held(boards, board) || !accept("boardRect", board->id)) co_return false;
    board->setRect(rect);
    co_return true;
  }
  QCoro::Task<bool> setBackgroundBoardStyleAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                 quint32 fillColor) override {
    if (!held(boards, board) || !accept("boardStyle", board->id)) co_return false;
    board->fillColor = fillColor;
    // A new fill colour also drops the border colour, so a command that restores an old style
    // through this call does not get an earlier border back.
    board->borderColor.reset();
    co_return true;
  }
  QCoro::Task<bool> setBackgroundBoardSortIndexAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                     qint64 sortIndex) override {
    if (!held(boards, board) || !accept("boardSortIndex", board->id)) co_return false;
    board->sortIndex = sortIndex;
    co_return true;
  }

  QCoro::Task<bool> addMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) override {
    // Free texts follow the same rules as boards: unique by id when added, matched by pointer when
    // edited.
    if (listed(freeTexts, freeText->id) || !accept("addFreeText", freeText->id)) co_return false;
    freeTexts.push_back(freeText);
    co_return true;
  }
  QCoro::Task<bool> deleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) override {
    co_return accept("deleteFreeText", freeText->id) && erase(freeTexts, freeText);
  }
  QCoro::Task<bool> setMindMapFreeTextRectAsync(QRectF rect, std::shared_ptr<MindMapFreeText> freeText) override {
    if (!held(freeTexts, freeText) || !accept("freeTextRect", freeText->id)) co_return false;
    freeText->setRect(rect);
    co_return true;
  }
  QCoro::Task<bool> setMindMapFreeTextContentAsync(QRectF rect, StyledCharacterList styledText,
                                                   std::shared_ptr<MindMapFreeText> freeText) override {
    if (!held(freeTexts, freeText) || !accept("freeTextContent", freeText->id)) co_return false;
    // Rectangle and text change together after one gate check, so a refusal leaves both as they
    // were.
    freeText->setRect(rect);
    freeText->updateStyledText(styledText);
    co_return true;
  }

  const std::vector<MindMap>& mindMapList() const override { return maps; }
  tk::Rx<qint64>& mindMapListRevision() override { return listRevision; }
  bool isCurrentMindMap(const QString& mindMapId) const override { return mindMapId == currentMapId; }
  // Switching is only logged; currentMapId stays as the test set it, and so does the answer of
  // isCurrentMindMap.
  QCoro::Task<bool> switchMindMapAsync(QString mindMapId) override { co_return accept("switchMindMap", mindMapId); }
  QCoro::Task<bool> renameMindMapAsync(QString mindMapId, QString name) override {
    // The new name is part of the logged id, as in "renameMindMap:m1=Plan". Refusing one rename by
    // id therefore needs that whole text in refused, and the map list itself is not changed.
    co_return accept("renameMindMap", mindMapId + "=" + name);
  }
  QCoro::Task<bool> deleteMindMapAsync(QString mindMapId) override { co_return accept("deleteMindMap", mindMapId); }
  QCoro::Task<> reloadAsync() override {
    calls << "reload:";
    co_return;
  }

  // Makes a node of the map, under parent when one is given.
  std::shared_ptr<MindNode> addNode(const QString& id, const QString& cardId = {},
                                    std::shared_ptr<MindNode> parent = nullptr, qint64 sortIndex = 0) {
    auto node = std::make_shared<MindNode>();
    node->record.id = id;
    // An empty card id is stored as no card at all, which keeps nodes without a card distinct from
    // those that have one.
    node->record.cardId = cardId.isEmpty() ? std::nullopt : std::optional<QString>(cardId);
    node->record.sortIndex = sortIndex;
    // The index is already in the record at this point, so children can be added in any order and
    // still end up sorted. Setup does not pass the gate and leaves no log entry.
    if (parent) attach(parent, node);
    nodeMap[id] = node;
    return node;
  }
  static QStringList childIds(const MindNode& node) {
    QStringList ids;
    for (const auto& child : node.children) ids << child->id();
    return ids;
  }

  NodeMap nodeMap;
  std::vector<std::shared_ptr<MindMapBackgroundBoard>> boards;
  std::vector<std::shared_ptr<MindMapFreeText>> freeTexts;
  std::shared_ptr<MindNode> remembered;
  // Set by the test; moving a node does not fill it in.
  SortIndexSnapshot moveSnapshot;
  QStringList calls;
  // "name" refuses every call of that operation, "name:id" only for that id.
  QSet<QString> refused;
  tk::Rx<qint64> revision{0};
  tk::Rx<qint64> lineRevisionValue{0};
  std::vector<MindMap> maps;
  QString currentMapId;
  tk::Rx<qint64> listRevision{0};

 private:
  // Logs a call only when it is let through. Since a caller may still fail after this point, a log
  // entry proves that the call was accepted, not that it changed something.
  bool accept(const QString& name, const QString& id) {
    const QString call = name + ":" + id;
    if (refused.contains(name) || refused.contains(call)) return false;
    calls << call;
    return true;
  }
  // The id must be known and must lead to this same object, so a second node built with an equal
  // id does not count. The node must not be null.
  bool owns(const std::shared_ptr<MindNode>& node) const {
    const auto found = nodeMap.find(node->id());
    return found != nodeMap.end() && found->second == node;
  }
  // Inserts before the first child with a larger sort index.
  static void attach(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& node) {
    auto& children = parent->children;
    // The strict comparison puts a node after siblings with the same index. Among children indexed
    // 1, 2, 3, a new 2 lands between the old 2 and the 3; with no larger index the node goes last.
    const auto at = std::find_if(children.begin(), children.end(),
                                 [&](const auto& child) { return child->record.sortIndex > node->record.sortIndex; });
    children.insert(at, node);
    node->parent = parent;
    node->record.parentId = parent->id();
  }
  static void detach(const std::shared_ptr<MindNode>& node) {
    // A root or a node whose parent is gone has no list to leave, so only its links are cleared.
    if (const auto parent = node->parent.lock()) std::erase(parent->children, node);
    node->parent.reset();
    node->record.parentId.reset();
  }
  template <typename T>
  static bool listed(const std::vector<std::shared_ptr<T>>& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item->id == id; });
  }
  // Matches by pointer, whereas listed compares ids: edits need the stored object itself, adds
  // only need a free id.
  template <typename T>
  static bool held(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }
  // Reports whether something was removed, which becomes the result of the delete operations.
  template <typename T>
  static bool erase(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return std::erase(list, item) > 0;
  }
};
