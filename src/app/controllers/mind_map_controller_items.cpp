/*
 * Stores changes to nodes, background boards and free texts, and gathers everything visible on the
 * canvas to compute its bounds. Board and free text edits first check that the object is listed,
 * write the row, and only then change memory and raise a revision, so a failed write returns false
 * with the lists unchanged. Node size and collapse work the other way round: they change the
 * record, write it, and restore it on failure. The coroutines hold a shared pointer to the
 * controller across their awaits, so it must itself be owned by one.
 */
#include "controllers/mind_map_controller_impl.h"

#include "controllers/beautified_handwriting_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/tape_controller_impl.h"
#include "database/db_helper.h"
#include "models/mind_map_canvas_scope.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "utils/mind_map_content_bounds.h"

#include <QDebug>

#include <algorithm>

namespace {

// Checks the registration before asking the container, so callers can treat a missing controller
// as null and carry on.
template <typename T>
std::shared_ptr<T> registeredOrNull() {
  tk::Container& container = tk::Container::instance();
  return container.isRegistered<T>() ? container.find<T>() : nullptr;
}

// Compares pointers, not ids: a copy of a listed item does not count as listed.
template <typename Item>
bool listsItem(const std::vector<std::shared_ptr<Item>>& items, const std::shared_ptr<Item>& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Orders by sort index, then by creation time; items equal in both keep their present order.
template <typename Item>
void sortItems(std::vector<std::shared_ptr<Item>>& items) {
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (a->sortIndex != b->sortIndex) return a->sortIndex < b->sortIndex;
    return a->creationTime < b->creationTime;
  });
}

// Writes the changed copy of an item first and takes it into the listed
// object only once it is stored.
template <typename Item, typename Repos, typename Change>
QCoro::Task<bool> updateItemAsync(Repos& repos, std::shared_ptr<Item> item, Change change) {
  Item changed = *item;
  // The change runs twice, here on the copy and later on the listed object, so it must give the
  // same result both times and must not move out of its captures.
  change(changed);
  auto database = co_await DBHelper::instance().database();
  if (!co_await repos.updateAsync(changed, *database)) co_return false;
  // Reapplying the change instead of assigning the copy keeps other fields that were altered on
  // the item during the awaits.
  change(*item);
  co_return true;
}

}  // namespace

// Only a root can be placed, so a node with a parent is refused. The offset goes into a separate
// row, which leaves the node where it was if the write fails.
QCoro::Task<bool> MindMapControllerImpl::setPositionAsync(std::shared_ptr<MindNode> node, QPointF offset) {
  // Keeps the controller alive until the coroutine ends, even if the last outside owner lets go
  // during an await.
  const auto self = shared_from_this();
  if (!_holds(node) || node->parent.lock()) co_return false;
  MindMapNode row = node->toMindMapNode();
  row.positionX = offset.x();
  row.positionY = offset.y();
  auto database = co_await DBHelper::instance().database();
  if (!co_await nodeRepos.updateAsync(row, *database)) co_return false;
  // Looked up after the write, because the collection may have changed in the meantime; without
  // one, the stored row stands and only the layout step is skipped.
  if (const auto tree = _findCollection(*node)) {
    node->position = offset;
    tree->reposite();
  }
  _raise(_nodeRevision);
  _raise(_lineRevision);
  co_return true;
}

// Note the parameter order: content font, width, title font. The record is changed before the
// write because the row is written from the node itself.
QCoro::Task<bool> MindMapControllerImpl::setNodeSizeAsync(std::shared_ptr<MindNode> node, double contentFontSize,
                                                          double width, double titleFontSize) {
  const auto self = shared_from_this();
  if (!_holds(node)) co_return false;
  // A copy of the whole record, so that a failed write can undo all three fields together.
  const MindMapNode old = node->record;
  node->record.contentTextFontSize = contentFontSize;
  node->record.titleTextFontSize = titleFontSize;
  // A requested width of 80 with a minimum of 120 is stored as 120.
  node->record.width = std::max(width, node->minWidth);
  const bool stored = co_await _updateNodeRowAsync(*node);
  // A resize may have laid the node out at the new size already.
  if (!stored) node->record = old;
  // Runs after success and failure alike, so the layout matches whichever record is left.
  caculateUISize(*node, true);
  repositeRelatedTree(*node);
  _raise(_lineRevision);
  co_return stored;
}

// Folds or unfolds a branch. The flag is set before the write and the layout follows only after
// it, so a failure needs no second layout.
QCoro::Task<bool> MindMapControllerImpl::setNodeCollapsedAsync(std::shared_ptr<MindNode> node, bool collapsed) {
  const auto self = shared_from_this();
  if (!_holds(node)) co_return false;
  // Already being in the wanted state counts as success, without a write or a raised revision.
  if (node->record.isCollapsedBranch == collapsed) co_return true;
  node->record.isCollapsedBranch = collapsed;
  if (!co_await _updateNodeRowAsync(*node)) {
    // The early return above guarantees that the old value was the opposite one, so negating
    // restores it.
    node->record.isCollapsedBranch = !collapsed;
    qWarning().noquote() << QStringLiteral("保存脑图折叠状态失败: node=%1 collapsed=%2")
                                .arg(node->id(), collapsed ? QStringLiteral("true") : QStringLiteral("false"));
    co_return false;
  }
  // A selection folded out of sight goes; the card stays selected.
  if (selectedNode && selectedNode->isHidden()) clearSelectedNode(false);
  repositeRelatedTree(*node);
  _raise(_lineRevision);
  _raise(imageRefreshRevision);
  co_return true;
}

// Needs a current mind map and an id not yet listed. The caller's object itself goes into the
// list, so later changes to it are visible on both sides.
QCoro::Task<bool> MindMapControllerImpl::addBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) {
  const auto self = shared_from_this();
  if (!_hasCurrentMindMap() || std::any_of(backgroundBoards.begin(), backgroundBoards.end(),
                                           [&](const auto& listed) { return listed->id == board->id; })) {
    co_return false;
  }
  auto database = co_await DBHelper::instance().database();
  if (!co_await boardRepos.insertAsync(*board, *database)) co_return false;
  backgroundBoards.push_back(board);
  // The new board was appended at the end; with indexes 1 and 9 listed, one with index 5 has to
  // move between them.
  sortItems(backgroundBoards);
  _raise(boardRevision);
  co_return true;
}

// The row goes first, so a board whose deletion fails stays listed and selected.
QCoro::Task<bool> MindMapControllerImpl::deleteBackgroundBoardAsync(std::shared_ptr<MindMapBackgroundBoard> board) {
  const auto self = shared_from_this();
  if (!listsItem(backgroundBoards, board)) co_return false;
  auto database = co_await DBHelper::instance().database();
  if (!co_await boardRepos.deleteAsync(board->id, *database)) co_return false;
  std::erase(backgroundBoards, board);
  // The selection holds its own shared pointer and would otherwise keep the deleted board alive.
  if (selectedBackgroundBoard == board) selectedBackgroundBoard.reset();
  _raise(boardRevision);
  co_return true;
}

// Stores the final rectangle, for instance after moves made through
// setBackgroundBoardRectInMemory. If the write fails, the board keeps the rectangle it has in
// memory at that point.
QCoro::Task<bool> MindMapControllerImpl::setBackgroundBoardRectAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                                     QRectF rect) {
  const auto self = shared_from_this();
  if (!listsItem(backgroundBoards, board)) co_return false;
  const bool stored = co_await updateItemAsync(boardRepos, board, [rect](MindMapBackgroundBoard& b) { b.setRect(rect); });
  if (stored) _raise(boardRevision);
  co_return stored;
}

// Sets the fill and drops any separate border colour in the same write, so the two cannot be
// stored apart.
QCoro::Task<bool> MindMapControllerImpl::setBackgroundBoardStyleAsync(std::shared_ptr<MindMapBackgroundBoard> board,
                                                                      quint32 fillColor) {
  const auto self = shared_from_this();
  if (!listsItem(backgroundBoards, board)) co_return false;
  const bool stored = co_await updateItemAsync(boardRepos, board, [fillColor](MindMapBackgroundBoard& b) {
    b.fillColor = fillColor;
    b.borderColor.reset();
  });
  if (stored) _raise(boardRevision);
  co_return stored;
}

QCoro::Task<bool> MindMapControllerImpl::setBackgroundBoardSortIndexAsync(
    std::shared_ptr<MindMapBackgroundBoard> board, qint64 sortIndex) {
  const auto self = shared_from_this();
  if (!listsItem(backgroundBoards, board)) co_return false;
  const bool stored =
      co_await updateItemAsync(boardRepos, board, [sortIndex](MindMapBackgroundBoard& b) { b.sortIndex = sortIndex; });
  if (!stored) co_return false;
  // The list order depends on the index just changed, so it has to be sorted again before the
  // revision is raised.
  sortItems(backgroundBoards);
  _raise(boardRevision);
  co_return true;
}

// Same conditions as addBackgroundBoardAsync: a current mind map and an unused id.
QCoro::Task<bool> MindMapControllerImpl::addMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) {
  const auto self = shared_from_this();
  if (!_hasCurrentMindMap() ||
      std::any_of(freeTexts.begin(), freeTexts.end(), [&](const auto& listed) { return listed->id == freeText->id; })) {
    co_return false;
  }
  auto database = co_await DBHelper::instance().database();
  if (!co_await freeTextRepos.insertAsync(*freeText, *database)) co_return false;
  freeTexts.push_back(freeText);
  // checkIsOverFreeText searches this list from the back and relies on the ascending order.
  sortItems(freeTexts);
  _raise(freeTextRevision);
  co_return true;
}

// Requires the listed object itself, and removes the row before the list entry and the selection.
QCoro::Task<bool> MindMapControllerImpl::deleteMindMapFreeTextAsync(std::shared_ptr<MindMapFreeText> freeText) {
  const auto self = shared_from_this();
  if (!listsItem(freeTexts, freeText)) co_return false;
  auto database = co_await DBHelper::instance().database();
  if (!co_await freeTextRepos.deleteAsync(freeText->id, *database)) co_return false;
  std::erase(freeTexts, freeText);
  if (selectedFreeText == freeText) selectedFreeText.reset();
  _raise(freeTextRevision);
  co_return true;
}

// Stores a rectangle alone; a change of text that also alters the size goes through
// setMindMapFreeTextContentAsync.
QCoro::Task<bool> MindMapControllerImpl::setMindMapFreeTextRectAsync(QRectF rect,
                                                                     std::shared_ptr<MindMapFreeText> freeText) {
  const auto self = shared_from_this();
  if (!listsItem(freeTexts, freeText)) co_return false;
  const bool stored = co_await updateItemAsync(freeTextRepos, freeText, [rect](MindMapFreeText& t) { t.setRect(rect); });
  if (stored) _raise(freeTextRevision);
  co_return stored;
}

// Rectangle and text are written as one row update, so a stored text never ends up with the box of
// its predecessor.
QCoro::Task<bool> MindMapControllerImpl::setMindMapFreeTextContentAsync(QRectF rect, StyledCharacterList styledText,
                                                                        std::shared_ptr<MindMapFreeText> freeText) {
  const auto self = shared_from_this();
  if (!listsItem(freeTexts, freeText)) co_return false;
  // Capturing by reference works because the parameters live in the coroutine frame, which
  // outlasts the awaited update.
  const bool stored = co_await updateItemAsync(freeTextRepos, freeText, [&](MindMapFreeText& t) {
    t.setRect(rect);
    t.updateStyledText(styledText);
  });
  if (stored) _raise(freeTextRevision);
  co_return stored;
}

// Collects the drawn content of this mind map along with its nodes, boards and free texts, and
// lets MindMapContentBounds compute the result. Each drawing controller is optional, and one that
// is not registered contributes nothing.
QCoro::Task<std::optional<QRectF>> MindMapControllerImpl::resolveContentBoundsAsync() {
  const auto self = shared_from_this();
  // Has to finish first, since the next line dereferences currentMindmap.
  co_await initAsync();
  // The drawing controllers file their content under this name, so it selects what belongs to this
  // mind map.
  const QString scope = MindMapCanvasScope{studySet.id, currentMindmap->id}.filePathName();
  MindMapContentBounds::Content content;
  const auto layers = registeredOrNull<DocumentLayerController>();
  // Layers are loaded before any content is filtered, because the visibility test below asks them.
  if (layers) co_await layers->ensureLayersLoadedAsync(scope);
  // Without a layer controller every layer counts as visible.
  const auto onVisibleLayer = [&](const QString& layerId) { return !layers || layers->isLayerVisible(layerId); };
  if (const auto strokes = registeredOrNull<DrawController>()) {
    co_await strokes->ensureLoadedAsync(scope);
    for (const auto& stroke : strokes->getDocumentDrawPath(scope)) {
      if (onVisibleLayer(stroke->layerId)) content.drawPaths.push_back(stroke);
    }
  }
  if (const auto objects = registeredOrNull<DrawObjectController>()) {
    // The loading step is reached through the concrete class; any other implementation is read as
    // it stands.
    if (const auto store = std::dynamic_pointer_cast<DrawObjectControllerImpl>(objects)) co_await store->ensureLoadedAsync();
    for (const auto& object : objects->getDocumentDrawInfo(scope)) {
      // An object must be visible itself and also lie on a visible layer.
      if (object->isVisable && onVisibleLayer(object->textOrPictureInfo.layerId)) content.drawObjects.push_back(object);
    }
  }
  if (const auto tapes = registeredOrNull<TapeController>()) {
    if (const auto store = std::dynamic_pointer_cast<TapeControllerImpl>(tapes)) co_await store->ensureLoadedAsync();
    for (const Tape& tape : tapes->getDocumentTapes(scope)) {
      if (onVisibleLayer(tape.layerId)) content.tapes.push_back(tape);
    }
  }
  if (const auto glyphs = registeredOrNull<BeautifiedHandwritingController>()) {
    for (const auto& glyph : glyphs->getDocumentGlyphs(scope)) {
      if (glyph.isVisible && onVisibleLayer(glyph.layerId)) content.glyphs.push_back(glyph);
    }
  }
  for (const auto& [id, node] : _nodes) {
    // Nodes folded away in a collapsed branch do not enlarge the bounds.
    if (!node->isHidden()) content.nodeRects.push_back(node->visibleBounds());
  }
  // Boards and free texts go in whole, without a layer or visibility filter.
  content.boards = backgroundBoards;
  content.freeTexts = freeTexts;
  co_return MindMapContentBounds::resolve(content);
}
