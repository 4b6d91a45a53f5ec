/*
 * Adds, deletes, moves and restyles the nodes of the mind map. Three things are kept in step: the
 * stored rows, the _nodes cache by id, and nodeTrees, which holds one tree per root node. Changes
 * that need the tree are made in memory first, then written in one transaction, and undone in
 * memory if that fails; cache entries and whole trees are added or dropped only after the write
 * succeeded. Revisions are raised at the end, except for a branch style, which shows at once and
 * is reverted if refused.
 */
#include "controllers/mind_map_controller_impl.h"

#include "database/db_helper.h"
#include "models/doc_card_with_detail.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/state_error.h"

#include <QDateTime>
#include <QDebug>
#include <QUuid>

#include <algorithm>

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Makes a refused write throw, so that the surrounding transaction fails instead of going on with
// the next row.
void requireStored(bool stored, const QString& abortText) {
  if (!stored) throw StateError(abortText);
}

// Walks the parent links upwards from candidate. With A over B over C, asking for C in A visits C,
// B, A and answers true. A node counts as inside its own subtree, and the walk ends where the weak
// parent link is empty.
bool isInSubtree(const std::shared_ptr<MindNode>& candidate, const std::shared_ptr<MindNode>& root) {
  for (auto up = candidate; up; up = up->parent.lock()) {
    if (up == root) return true;
  }
  return false;
}

}  // namespace

// The remembered parent counts only while the cache holds that very object under its id. Otherwise
// it is forgotten here, which is why a const method casts its constness away.
std::shared_ptr<MindNode> MindMapControllerImpl::lastParent() const {
  if (!lastParentNode) return nullptr;
  const auto found = _nodes.find(lastParentNode->id());
  if (found != _nodes.end() && found->second == lastParentNode) return lastParentNode;
  const_cast<MindMapControllerImpl*>(this)->lastParentNode.reset();
  return nullptr;
}

// Only builds the node. It points to its parent, but neither the parent's children nor _nodes nor
// the store know of it yet. Without a current map its map id stays empty.
std::shared_ptr<MindNode> MindMapControllerImpl::buildCardMindNode(const DocCardWithDetail& card) {
  auto node = std::make_shared<MindNode>();
  node->record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  node->record.studySetId = card.card.studysetId;
  node->record.mindMapId = currentMindmap ? currentMindmap->id : QString();
  node->record.creationTime = QDateTime::currentDateTime();
  node->record.sortIndex = nowMs();
  node->record.cardId = card.card.id;
  node->parent = lastParent();
  return node;
}

// Gives the left edge and the vertical centre, not the top-left corner. A 100 by 40 node in a
// viewport centred on (400, 300) starts with its corner at (350, 280); if that spot is free, the
// result is (350, 300). A node with a parent gets unplacedCentre for both values.
QPointF MindMapControllerImpl::calculateNewCardNodePosition(MindNode& node, const DocCardWithDetail& card) {
  if (node.parent.lock()) return {unplacedCentre, unplacedCentre};
  // Sets the width and height that the free-space search below depends on.
  caculateUISize(node, false, &card);
  const auto visible = viewPortCanvasRect();
  const QPointF centre = visible ? visible->center() : QPointF(unplacedCentre, unplacedCentre);
  const QRectF free =
      _findAvailableNewNodeRect(centre - QPointF(node.width() / 2, node.height / 2), node.height, node.width());
  return {free.left(), free.center().y()};
}

// Looks for a free spot by stepping away from one overlapping node at a time. Note that height
// comes before width in the parameters.
QRectF MindMapControllerImpl::_findAvailableNewNodeRect(QPointF topLeft, double height, double width) const {
  QRectF r(topLeft, QSizeF(width, height));
  // Ends after 1000 steps at the latest and then returns the last rectangle even if it still
  // overlaps something.
  for (int step = 0; step < 1000; ++step) {
    std::shared_ptr<MindNode> overlapping;
    for (const auto& [id, node] : _nodes) {
      const QRectF other = node->rect();
      // Strict comparisons: rectangles that merely share an edge do not overlap.
      if (r.right() > other.left() && r.left() < other.right() && r.bottom() > other.top() && r.top() < other.bottom()) {
        overlapping = node;
        break;
      }
    }
    if (!overlapping) break;
    const QRectF other = overlapping->rect();
    // A node at (350, 280) that is 40 high sends the candidate to (370, 340). Each step lands
    // lower than the one before, because an overlapping candidate's top lies above the other's
    // bottom, so the search cannot go round in circles.
    r.moveTopLeft(QPointF(other.left() + 20, other.bottom() + 20));
  }
  return r;
}

// Accepts a null node, and writes a missing parent or card id as null, so that failure paths can
// log whatever they hold.
QString MindMapControllerImpl::_mindNodeOperationDebugSummary(const MindNode* node) const {
  if (!node) return QStringLiteral("null");
  const auto parent = node->parent.lock();
  QStringList children;
  for (const auto& child : node->children) children << child->id();
  return QStringLiteral("id=%1, cardId=%2, parent=%3, children=%4, sortIndex=%5")
      .arg(node->id(), node->record.cardId.value_or(QStringLiteral("null")),
           parent ? parent->id() : QStringLiteral("null"), children.join(QLatin1Char('|')))
      .arg(node->record.sortIndex);
}

void MindMapControllerImpl::_logFailure(const QString& text) const {
  qWarning().noquote() << QStringLiteral("[MindNodeMerge]") + text;
}

// A returned value is the failure text and an empty optional means success, so a true condition on
// the result is the error path.
QCoro::Task<std::optional<QString>> MindMapControllerImpl::_transactAsync(TransactionAction action) {
  const std::optional<QString> failure = co_await StoreTransaction::failureOf(transactionRunner, std::move(action));
  if (failure) qWarning().noquote() << QStringLiteral("数据库操作异常") + *failure;
  co_return failure;
}

// Writes a single row directly, outside a transaction; callers have to undo their change in memory
// on false.
QCoro::Task<bool> MindMapControllerImpl::_updateNodeRowAsync(const MindNode& node) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await nodeRepos.updateAsync(node.toMindMapNode(), *database);
}

std::shared_ptr<NodeTree> MindMapControllerImpl::_findCollection(const MindNode& node) const {
  for (const auto& tree : nodeTrees) {
    if (tree->contains(node)) return tree;
  }
  return nullptr;
}

// Compares the object as well as the id, so a different node object carrying a cached id is
// refused. The node must not be null.
bool MindMapControllerImpl::_holds(const std::shared_ptr<MindNode>& node) const {
  const auto found = _nodes.find(node->id());
  return found != _nodes.end() && found->second == node;
}

// Scans all children rather than trusting the last one: indexes 5, 9 and 7 give 10. A parent
// without children starts at the current time in milliseconds.
qint64 MindMapControllerImpl::_nextChildSortIndex(const MindNode& parent) {
  if (parent.children.empty()) return nowMs();
  qint64 largest = parent.children.front()->record.sortIndex;
  for (const auto& child : parent.children) largest = std::max(largest, child->record.sortIndex);
  return largest + 1;
}

// Inserts node with its whole subtree, either as a new root when parent is null or below a parent
// that is in the cache. One id that is already cached refuses the entire subtree before anything
// changes.
QCoro::Task<bool> MindMapControllerImpl::addNodeAndChildrenAsync(std::shared_ptr<MindNode> parent,
                                                                 std::shared_ptr<MindNode> node, double x, double y,
                                                                 std::optional<qint64> sortIndex) {
  const auto self = shared_from_this();
  const auto subtree = node->toList(node);
  const auto summary = [&] { return _mindNodeOperationDebugSummary(node.get()); };
  if (std::any_of(subtree.begin(), subtree.end(), [&](const auto& each) { return _nodes.contains(each->id()); })) {
    _logFailure(QStringLiteral(" addNodeAndChildren failed: node already exists node=%1 targetParent=%2")
                    .arg(summary(), parent ? parent->id() : QStringLiteral("null")));
    co_return false;
  }
  if (!parent) {
    caculateUISize(*node, true);
    node->parent.reset();
    const qint64 t = nowMs();
    node->record.sortIndex = t;
    // The subtree gets consecutive indexes in list order: with t = 5000 the root has 5000 and the
    // next nodes 5001 and 5002. Counting from 1 relies on toList putting node itself first, as
    // does the use of rows.front() below.
    for (std::size_t i = 1; i < subtree.size(); ++i) {
      caculateUISize(*subtree[i], true);
      subtree[i]->record.sortIndex = t + qint64(i);
    }
    std::vector<MindMapNode> rows;
    for (const auto& each : subtree) rows.push_back(each->toMindMapNode());
    // The coordinates go into the root's row only; the rows of its descendants keep what
    // toMindMapNode gave them.
    rows.front().positionX = x;
    rows.front().positionY = y;
    const auto failure = co_await _transactAsync([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
      for (const MindMapNode& row : rows) requireStored(co_await nodeRepos.insertAsync(row, txn), QStringLiteral("失败"));
    });
    if (failure) {
      _logFailure(QStringLiteral(" addNodeAndChildren failed: insert root transaction failed newNode=%1").arg(summary()));
      co_return false;
    }
    // The tree and the cache learn of the new root only now, so a failed insert has no entries to
    // take back.
    nodeTrees.push_back(std::make_shared<NodeTree>(node, x, y));
    for (const auto& each : subtree) _nodes[each->id()] = each;
    _raiseStructure();
    co_return true;
  }
  if (!_holds(parent)) {
    _logFailure(QStringLiteral(" addNodeAndChildren failed: target parent missing targetParent=%1 newNode=%2")
                    .arg(_mindNodeOperationDebugSummary(parent.get()), summary()));
    co_return false;
  }
  for (const auto& each : subtree) caculateUISize(*each, true);
  const auto tree = _findCollection(*parent);
  if (!tree || !tree->addNote(parent, node, sortIndex)) {
    _logFailure(QStringLiteral(" addNodeAndChildren failed: target parent missing targetParent=%1 newNode=%2")
                    .arg(_mindNodeOperationDebugSummary(parent.get()), summary()));
    co_return false;
  }
  // Built after addNote, so that the rows describe the nodes as attached. They are copies,
  // unaffected by later changes in memory.
  std::vector<MindMapNode> rows;
  for (const auto& each : subtree) rows.push_back(each->toMindMapNode());
  const MindMapNode parentRow = parent->toMindMapNode();
  const auto failure = co_await _transactAsync([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    for (const MindMapNode& row : rows) requireStored(co_await nodeRepos.insertAsync(row, txn), QStringLiteral("失败"));
    requireStored(co_await nodeRepos.updateAsync(parentRow, txn), QStringLiteral("失败"));
  });
  if (failure) {
    _logFailure(QStringLiteral(" addNodeAndChildren failed: insert child transaction failed targetParent=%1 newNode=%2")
                    .arg(_mindNodeOperationDebugSummary(parent.get()), summary()));
    // Detaching is enough to undo this, since _nodes has not been filled yet.
    tree->removeNote(node);
    co_return false;
  }
  for (const auto& each : subtree) _nodes[each->id()] = each;
  _raiseStructure();
  co_return true;
}

// Deletes the node with all its descendants. A root has its rows deleted before memory changes; a
// child is first taken out of its tree and put back if the transaction fails.
QCoro::Task<bool> MindMapControllerImpl::deleteNodeAndChildrentAsync(std::shared_ptr<MindNode> node) {
  const auto self = shared_from_this();
  if (!_holds(node)) {
    _logFailure(QStringLiteral(" deleteNodeAndChildrent failed: node cache mismatch node=%1 cachedSameIdExists=%2")
                    .arg(_mindNodeOperationDebugSummary(node.get()),
                         _nodes.contains(node->id()) ? QStringLiteral("true") : QStringLiteral("false")));
    co_return false;
  }
  const auto subtree = node->toList(node);
  QStringList ids;
  for (const auto& each : subtree) ids << each->id();
  // Returns the task unawaited, so both branches can choose when to run it. A value in its result
  // means the deletion failed.
  const auto deleteRows = [&]() -> QCoro::Task<std::optional<QString>> {
    return _transactAsync([this, ids](tk::SqlExecutor& txn) -> QCoro::Task<void> {
      for (const QString& id : ids) requireStored(co_await nodeRepos.deleteAsync(id, txn), QStringLiteral("删除失败"));
    });
  };
  const auto parent = node->parent.lock();
  if (!parent) {
    if (co_await deleteRows()) {
      _logFailure(QStringLiteral(" deleteNodeAndChildrent failed: delete root transaction failed node=%1")
                      .arg(_mindNodeOperationDebugSummary(node.get())));
      co_return false;
    }
    _releaseMindMapNodeImages(subtree);
    for (const auto& each : subtree) _nodes.erase(each->id());
    std::erase_if(nodeTrees, [&](const auto& tree) { return tree->root == node; });
    _raiseStructure();
    co_return true;
  }
  const auto tree = _findCollection(*node);
  // Taken before removeNote, so that the log shows the parent with its children as they were.
  const QString parentSummary = _mindNodeOperationDebugSummary(parent.get());
  if (!tree || !tree->removeNote(node)) {
    _logFailure(QStringLiteral(" deleteNodeAndChildrent failed: remove from memory tree failed node=%1 parent=%2")
                    .arg(_mindNodeOperationDebugSummary(node.get()), parentSummary));
    co_return false;
  }
  if (co_await deleteRows()) {
    _logFailure(QStringLiteral(" deleteNodeAndChildrent failed: delete child transaction failed node=%1 parent=%2")
                    .arg(_mindNodeOperationDebugSummary(node.get()), parentSummary));
    // The subtree was detached as a whole, so adding its top node back at its old sort index
    // restores it. Images and cache entries are still in place at this point.
    tree->addNote(parent, node, node->record.sortIndex);
    co_return false;
  }
  _releaseMindMapNodeImages(subtree);
  for (const auto& each : subtree) _nodes.erase(each->id());
  // The selection may be a descendant of the deleted node, so it is tested against the cache
  // instead of being compared with node.
  if (selectedNode && !_nodes.contains(selectedNode->id())) selectedNode.reset();
  _raiseStructure();
  co_return true;
}

// Nodes can live on through other shared pointers after leaving the cache, so their images are
// dropped explicitly, together with the matching keys.
void MindMapControllerImpl::_releaseMindMapNodeImages(const std::vector<std::shared_ptr<MindNode>>& released) {
  for (const auto& node : released) {
    node->extractImages.clear();
    node->extractImageKeys.clear();
  }
}

// Renumbers the children in their present order with gaps of 1000: at t = 5000 three children get
// 5000, 6000 and 7000. The gaps leave room for later values in between. Only children whose index
// changed are returned, so that the caller writes no needless rows.
std::vector<std::shared_ptr<MindNode>> MindMapControllerImpl::_rebalanceChildSortIndexes(const MindNode& parent) {
  const qint64 t = nowMs();
  std::vector<std::shared_ptr<MindNode>> changed;
  for (std::size_t i = 0; i < parent.children.size(); ++i) {
    const auto& child = parent.children[i];
    const qint64 next = t + 1000 * qint64(i);
    if (child->record.sortIndex == next) continue;
    // Keeps the first value recorded for a node, so a repeated entry cannot overwrite the one to
    // go back to.
    lastMoveSortIndexes.try_emplace(child, child->record.sortIndex);
    child->record.sortIndex = next;
    changed.push_back(child);
  }
  return changed;
}

// Changes memory only: it writes no rows, sorts no children and raises no revision.
void MindMapControllerImpl::_restoreSortIndexSnapshotInMemory(
    const std::map<std::shared_ptr<MindNode>, qint64>& snapshot) {
  for (const auto& [node, sortIndex] : snapshot) node->record.sortIndex = sortIndex;
}

// A copy, because the next move clears the recorded indexes.
MindMapController::SortIndexSnapshot MindMapControllerImpl::lastMoveSortIndexSnapshot() const {
  return {lastMoveSortIndexes.begin(), lastMoveSortIndexes.end()};
}

// Covers three cases. A null target detaches a child into a root of its own; a target with a node
// that has a parent moves it, possibly within the same parent; a target with a root node hangs
// that whole tree below the target.
QCoro::Task<bool> MindMapControllerImpl::moveNoteToAsync(std::shared_ptr<MindNode> target,
                                                         std::shared_ptr<MindNode> node,
                                                         std::optional<qint64> sortIndex, MovePlacement placement) {
  const auto self = shared_from_this();
  // Cleared before any check, so after a refused move the indexes of the previous one are gone
  // too.
  lastMoveSortIndexes.clear();
  const QString source = _mindNodeOperationDebugSummary(node.get());
  if (!_holds(node)) {
    _logFailure(QStringLiteral(" moveNoteTo failed: source cache mismatch source=%1 targetParent=%2 cachedSameIdExists=%3")
                    .arg(source, target ? target->id() : QStringLiteral("null"),
                         _nodes.contains(node->id()) ? QStringLiteral("true") : QStringLiteral("false")));
    co_return false;
  }
  // Attaching a node below itself or its own descendant would close a loop in the tree.
  if (target && isInSubtree(target, node)) {
    _logFailure(QStringLiteral(" moveNoteTo failed: target is source descendant source=%1 targetParent=%2")
                    .arg(source, _mindNodeOperationDebugSummary(target.get())));
    co_return false;
  }
  const auto oldParent = node->parent.lock();
  if (!target) {
    if (!oldParent) {
      _logFailure(QStringLiteral(" moveNoteTo failed: source is already root and targetParent is null source=%1").arg(source));
      co_return false;
    }
    const qint64 oldSortIndex = node->record.sortIndex;
    // Each axis falls back on its own: with x = 120 and no y, the node moves to 120 and keeps its
    // present y.
    const QPointF at(placement.x.value_or(node->position.x()), placement.y.value_or(node->position.y()));
    const auto tree = _findCollection(*node);
    if (!tree || !tree->removeNote(node)) {
      _logFailure(QStringLiteral(" moveNoteTo failed: tree missing source=%1").arg(source));
      co_return false;
    }
    // Only this row and the old parent's are written. The descendants stay below the same node, so
    // their rows need no change.
    MindMapNode row = node->toMindMapNode();
    row.positionX = at.x();
    row.positionY = at.y();
    const MindMapNode oldParentRow = oldParent->toMindMapNode();
    const auto failure = co_await _transactAsync([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
      requireStored(co_await nodeRepos.updateAsync(row, txn), QStringLiteral("更新失败"));
      requireStored(co_await nodeRepos.updateAsync(oldParentRow, txn), QStringLiteral("更新失败"));
    });
    if (failure) {
      _logFailure(QStringLiteral(" moveNoteTo failed: detach to root transaction failed source=%1 oldParent=%2")
                      .arg(source, _mindNodeOperationDebugSummary(oldParent.get())));
      tree->addNote(oldParent, node, oldSortIndex);
      co_return false;
    }
    nodeTrees.push_back(std::make_shared<NodeTree>(node, at.x(), at.y()));
    _raise(_lineRevision);
    _raise(_nodeRevision);
    co_return true;
  }
  const auto targetTree = _findCollection(*target);
  const auto sourceTree = _findCollection(*node);
  if (!targetTree || !sourceTree) {
    _logFailure(QStringLiteral(" moveNoteTo failed: tree missing source=%1 targetParent=%2")
                    .arg(source, _mindNodeOperationDebugSummary(target.get())));
    co_return false;
  }
  const qint64 oldSortIndex = node->record.sortIndex;
  // Done before any place is worked out, so indexes count the children without the moved node.
  // Moving A within A, B, C leaves B, C, and appending then means place 2.
  if (oldParent) sourceTree->removeNote(node);
  qint64 newSortIndex = 0;
  int place = int(target->children.size());
  if (!sortIndex && !placement.childInsertIndex) {
    newSortIndex = _nextChildSortIndex(*target);
  } else {
    // Without a given sortIndex the current time is only provisional, since the rebalancing below
    // assigns the final value from the place in the list.
    newSortIndex = sortIndex.value_or(nowMs());
    if (placement.childInsertIndex) {
      place = *placement.childInsertIndex;
    } else {
      // Finds the first child with a larger index, so an equal one stays in front: among 10, 20
      // and 30 a new 20 goes to place 2. This relies on the children being in ascending order.
      const auto after = std::find_if(target->children.begin(), target->children.end(),
                                      [&](const auto& child) { return child->record.sortIndex > newSortIndex; });
      place = int(after - target->children.begin());
    }
  }
  node->record.sortIndex = newSortIndex;
  targetTree->addNoteAtIndex(target, node, place);
  // An explicit sortIndex is kept exactly and leaves the siblings alone. Otherwise all children of
  // the target are renumbered to match their order.
  const std::vector<std::shared_ptr<MindNode>> changed =
      sortIndex ? std::vector<std::shared_ptr<MindNode>>{} : _rebalanceChildSortIndexes(*target);
  std::vector<MindMapNode> rows{node->toMindMapNode()};
  for (const auto& each : changed) {
    // The moved node already has the first row.
    if (each != node) rows.push_back(each->toMindMapNode());
  }
  if (oldParent) rows.push_back(oldParent->toMindMapNode());
  rows.push_back(target->toMindMapNode());
  const auto failure = co_await _transactAsync([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    for (const MindMapNode& row : rows) requireStored(co_await nodeRepos.updateAsync(row, txn), QStringLiteral("更新失败"));
  });
  if (failure) {
    const QString given = QStringLiteral(" sortIndex=%1 childInsertIndex=%2")
                              .arg(sortIndex ? QString::number(*sortIndex) : QStringLiteral("null"),
                                   placement.childInsertIndex ? QString::number(*placement.childInsertIndex)
                                                              : QStringLiteral("null"));
    targetTree->removeNote(node);
    _restoreSortIndexSnapshotInMemory(lastMoveSortIndexes);
    // Has to follow the snapshot restore. If rebalancing recorded the moved node, it recorded
    // newSortIndex, as that was already set, and the restore would put that value back.
    node->record.sortIndex = oldSortIndex;
    if (oldParent) {
      _logFailure(QStringLiteral(" moveNoteTo failed: move child transaction failed source=%1 oldParent=%2 targetParent=%3")
                      .arg(source, _mindNodeOperationDebugSummary(oldParent.get()),
                           _mindNodeOperationDebugSummary(target.get())) +
                  given);
      sourceTree->addNote(oldParent, node, oldSortIndex);
    } else {
      _logFailure(QStringLiteral(" moveNoteTo failed: attach root transaction failed source=%1 targetParent=%2")
                      .arg(source, _mindNodeOperationDebugSummary(target.get())) +
                  given);
      // A former root's tree has not left nodeTrees yet, so there is no parent to return to and
      // only the layout is redone.
      sourceTree->reposite();
    }
    co_return false;
  }
  // The attached root no longer stands for a tree of its own. Its nodes stay in _nodes, since the
  // objects are the same.
  if (!oldParent) std::erase(nodeTrees, sourceTree);
  _raise(_lineRevision);
  _raise(_nodeRevision);
  co_return true;
}

// Puts recorded sort indexes back as one transaction. Nodes that are no longer cached are skipped,
// and before keeps the values needed to undo the change.
QCoro::Task<bool> MindMapControllerImpl::restoreSortIndexesAsync(SortIndexSnapshot sortIndexes) {
  const auto self = shared_from_this();
  std::vector<std::pair<std::shared_ptr<MindNode>, qint64>> before;
  for (const auto& [node, sortIndex] : sortIndexes) {
    if (!_holds(node)) continue;
    before.emplace_back(node, node->record.sortIndex);
    node->record.sortIndex = sortIndex;
  }
  std::vector<MindMapNode> rows;
  for (const auto& [node, old] : before) rows.push_back(node->toMindMapNode());
  const auto failure = co_await _transactAsync([&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    for (const MindMapNode& row : rows) requireStored(co_await nodeRepos.updateAsync(row, txn), QStringLiteral("更新失败"));
  });
  if (failure) {
    for (const auto& [node, old] : before) node->record.sortIndex = old;
    co_return false;
  }
  // Children are reordered only after the write, so a failure has to restore nothing but numbers.
  for (const auto& [node, old] : before) {
    if (const auto parent = node->parent.lock()) parent->sortChildren();
  }
  // A separate loop, so that every affected parent is sorted before a layout is computed.
  for (const auto& [node, old] : before) repositeRelatedTree(*node);
  _raise(_lineRevision);
  co_return true;
}

QCoro::Task<bool> MindMapControllerImpl::setNodeBranchStyleAsync(std::shared_ptr<MindNode> node, BranchStyle style) {
  const auto self = shared_from_this();
  // A node that is no longer held counts as done, just like one that already has the style.
  if (!_holds(node) || node->record.branchStyle == style) co_return true;
  const BranchStyle old = node->record.branchStyle;
  const auto tree = _findCollection(*node);
  // Serves both directions: once with the new style before the write and once with the old one if
  // the write is refused.
  const auto apply = [&](BranchStyle value) {
    node->record.branchStyle = value;
    if (tree) tree->reposite();
    _raise(_nodeRevision);
    _raise(_lineRevision);
  };
  apply(style);
  if (!co_await _updateNodeRowAsync(*node)) {
    apply(old);
    co_return false;
  }
  co_return true;
}

// Raises the node revision even when no tree contains the node.
void MindMapControllerImpl::repositeRelatedTree(MindNode& node) {
  for (const auto& tree : nodeTrees) {
    if (tree->contains(node)) tree->reposite();
  }
  _raise(_nodeRevision);
}
