/*
 * Loads the mind maps of one study set, measures their nodes from the cards they show, and keeps
 * one item selected and one view transform. A load runs in a fixed order: card store, folder, list
 * of maps, current map, then the content of that map, and only at its end are the revision
 * counters raised. Steps that wait check afterwards whether the controller was closed. Node
 * heights are worked out when a node is measured and reused later to find where a content lies on
 * its card. Selection changes, both here and in the card store, pass through a flag that stops
 * them from echoing back.
 */
#include "controllers/mind_map_controller_impl.h"

#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_card_controller.h"
#include "base/app_paths.h"
#include "database/db_helper.h"
#include "models/mind_map_canvas_scope.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "utils/card_canvas_file_name.h"
#include "utils/card_canvas_render_bounds.h"
#include "utils/card_rich_text_helper.h"
#include "utils/mind_map_render_helper.h"
#include "utils/pdf_ex_paragraph.h"
#include "base/state_error.h"
#include "utils/study_set_file_path_resolver.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Stands in for a picture whose height comes out as 0, so its row is this plus the padding above
// and below.
constexpr double mindMapPlaceholderHeight = 20;
constexpr quint32 placeholderColor = 0x73000000;  // black at 45 %

// Lower sort index first, then the older item. Items equal in both keep the order they were read
// in, because the sort is stable.
template <typename Item>
void sortByIndexThenCreation(std::vector<std::shared_ptr<Item>>& items) {
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (a->sortIndex != b->sortIndex) return a->sortIndex < b->sortIndex;
    return a->creationTime < b->creationTime;
  });
}

// Only typed content can be empty and still show something: it gets a prompt in the placeholder
// colour. An extract without text has no such prompt.
bool isEmptyTextInput(const DocCardContent& content) {
  return content.type == EPickType::textInput && content.pickText.isEmpty();
}

}  // namespace

MindMapControllerImpl::MindMapControllerImpl(StudySet set)
    : transactionRunner(&MindMapControllerImpl::_buildDefaultTransactionRunner),
      memoryDiagnostics(&MemoryDiagnostics::log),
      studySet(std::move(set)) {}

QCoro::Task<void> MindMapControllerImpl::_buildDefaultTransactionRunner(TransactionAction action) {
  auto database = co_await DBHelper::instance().database();
  // The lambda may hold the action by reference because the action is a parameter of this
  // coroutine and lives in its frame until the transaction has been awaited.
  co_await database->transaction(
      [&action](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await action(txn); });
}

void MindMapControllerImpl::onInit() {
  // A failed load is the workspace's to show; it loads again. Waiting holds
  // only the load, not the controller.
  const auto quietly = [](QCoro::Task<> load) -> QCoro::Task<> {
    // The lambda captures nothing on purpose to note: its coroutine outlives onInit, and only the
    // task passed as a parameter is kept in the coroutine's frame.
    try {
      co_await std::move(load);
    } catch (...) {
      tk::ErrorRouter::logWarning(std::current_exception(), QStringLiteral("loading the mind maps"));
    }
  };
  tk::detach(quietly(initAsync()), QStringLiteral("loading the mind maps"));
}

// A canvas drawn on a mind map belongs to a map of this set that is loaded.
QCoro::Task<void> MindMapControllerImpl::ensureParentCapabilityAsync(QString filePathName, QString studySetId) {
  // The list of maps is empty until a load has finished, so checking it earlier would refuse a
  // valid map. A load that fails throws from here.
  co_await initAsync();
  const std::optional<QString> mapId = MindMapCanvasScope::tryParseMindMapId(filePathName);
  const bool known = mapId && std::any_of(mindMaps.begin(), mindMaps.end(),
                                          [&](const MindMap& map) { return map.id == *mapId; });
  // A path that names no map leaves known false, so it ends in the same error as a map of another
  // set.
  if (studySetId != studySet.id || !known)
    throw StateError(QStringLiteral("思维导图不可用: ") + filePathName + QStringLiteral(" (") + studySetId +
                     QStringLiteral(")"));
}

QCoro::Task<> MindMapControllerImpl::initAsync() {
  // Callers that come while a load runs, or after it succeeded, share that one load. It gets a
  // weak pointer so that running it does not keep the controller alive.
  if (!loadFuture) loadFuture.emplace(_loadMindMapAsync(weak_from_this()));
  // A copy of the shared task is awaited, since the member may be reset, or the controller
  // released, during the wait.
  const tk::SharedTask<void> load = *loadFuture;
  const std::weak_ptr<MindMapControllerImpl> weak = weak_from_this();
  try {
    co_await load;
  } catch (...) {
    // Only this load is forgotten: the next caller loads again.
    if (const auto self = weak.lock(); self && self->loadFuture && self->loadFuture->isFinished()) {
      // Several callers can wake from one failed load, and the first may already have started
      // another. The finished test leaves that newer load in place.
      self->loadFuture.reset();
    }
    // Rethrown so that each waiting caller learns of the failure, not just the one that resets the
    // future.
    throw;
  }
}

// Loads directly, without replacing loadFuture. currentMindmap is left set, so the same map is
// shown again if it is still in the list.
QCoro::Task<> MindMapControllerImpl::reloadAsync() {
  const auto self = shared_from_this();
  mindMaps.clear();
  _clearCurrentContent();
  co_await _loadMindMapAsync(self);
}

QCoro::Task<> MindMapControllerImpl::_loadMindMapAsync(std::weak_ptr<MindMapControllerImpl> weak) {
  // Between the steps nothing holds the controller: one released meanwhile
  // stops its load.
  auto self = weak.lock();
  if (!self) co_return;
  self->memoryDiagnostics(QStringLiteral("mind_map.load.start"), tk::Json::object());
  // Copied because the controller is let go below, while the id is still needed for the folder.
  const QString studySetId = self->studySet.id;
  {
    // Waiting holds only the card store's load, not the store.
    QCoro::Task<> cardsLoaded = self->_cards()->initAsync();
    // Must come before the wait: a strong pointer held here would keep the controller alive for as
    // long as the cards take to load.
    self.reset();
    co_await std::move(cardsLoaded);
  }
  QString folder;
  try {
    folder = co_await AppPaths::studySetDirectoryPathAsync(studySetId);
  } catch (...) {
    // Pictures then show their placeholders; the map itself still loads.
    tk::ErrorRouter::logWarning(std::current_exception(), QStringLiteral("finding the study set's folder"));
  }
  self = weak.lock();
  // The controller may be gone or closed by now. From here on the strong pointer is kept through
  // the remaining steps.
  if (!self || self->_closed) co_return;
  const auto cards = self->_cards();
  self->studySetFolder = folder;
  self->memoryDiagnostics(QStringLiteral("mind_map.load.cards_ready"),
                          {{"cardCount", cards->cardMap().size()}, {"cardContentCount", cards->contentMap().size()}});
  co_await self->_loadMindMapListAsync();
  if (self->_closed) co_return;
  self->_resolveInitialMindMap();
  co_await self->_loadCurrentMindMapContentAsync();
  if (self->_closed) co_return;
  // Counted per node for the diagnostics only, so a card shown on two nodes has its pictures
  // counted twice.
  qint64 plannedImages = 0;
  for (const auto& [id, node] : self->_nodes) {
    const auto card = cards->cardMap().find(node->cardId());
    if (card == cards->cardMap().end()) continue;
    for (const auto& content : card->second->contents) {
      if (content->content.type == EPickType::rectangleExtract && !content->content.extractPicture.isEmpty()) {
        ++plannedImages;
      }
    }
  }
  self->memoryDiagnostics(QStringLiteral("mind_map.load.content_ready"),
                          {{"mindMapCount", self->mindMaps.size()},
                           {"mindMapNodeCount", self->_nodes.size()},
                           {"mindMapPlannedImageCount", plannedImages}});
  // Raised last, once nodes, boards and texts are in place, so that listeners do not read a
  // half-built map from this load.
  self->_raise(self->_nodeRevision);
  self->_raise(self->boardRevision);
  self->_raise(self->freeTextRevision);
  self->_raise(self->_mindMapListRevision);
  self->_raise(self->_lineRevision);
  self->_raise(self->imageRefreshRevision);
}

// Leaves at least one map in the list unless the controller was closed or an error was thrown.
// _resolveInitialMindMap relies on that.
QCoro::Task<> MindMapControllerImpl::_loadMindMapListAsync() {
  const auto self = shared_from_this();
  std::vector<MindMap> list = co_await mindMapRepos.getListAsync(studySet.id);
  if (_closed) co_return;
  if (list.empty()) {
    MindMap master{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                   .studySetId = studySet.id,
                   .name = QStringLiteral("主脑图"),
                   .isMaster = true};
    auto database = co_await DBHelper::instance().database();
    // Checked again before the insert, so that a controller closed while waiting for the database
    // writes no map.
    if (_closed) co_return;
    // Nodes written under a map without its row would be lost at the next
    // opening, which makes another master map: the load fails instead and
    // the next one tries again.
    if (!co_await mindMapRepos.insertAsync(master, *database)) {
      throw StateError(QStringLiteral("保存主脑图失败"));
    }
    list.push_back(std::move(master));
  }
  _sortMindMaps(list);
  mindMaps = std::move(list);
}

// Master map first, then the oldest, with the id deciding equal times so that the order does not
// depend on how the rows were read.
void MindMapControllerImpl::_sortMindMaps(std::vector<MindMap>& maps) {
  std::stable_sort(maps.begin(), maps.end(), [](const MindMap& a, const MindMap& b) {
    if (a.isMaster != b.isMaster) return a.isMaster;
    if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
    return a.id < b.id;
  });
}

void MindMapControllerImpl::_resolveInitialMindMap() {
  if (currentMindmap) {
    const auto same = std::find_if(mindMaps.begin(), mindMaps.end(),
                                   [&](const MindMap& map) { return map.id == currentMindmap->id; });
    if (same != mindMaps.end()) {
      // Takes the newly read copy rather than keeping the old one, so a name changed in the
      // database shows after a reload.
      currentMindmap = *same;
      return;
    }
  }
  // Needs a list that is not empty. After the sort the front is the master map when there is one.
  currentMindmap = mindMaps.front();
}

// Drops the objects together with the pointers that select them, so no selection outlives its map.
// It raises no counter; that is left to the caller.
void MindMapControllerImpl::_clearCurrentContent() {
  nodeTrees.clear();
  _nodes.clear();
  backgroundBoards.clear();
  freeTexts.clear();
  selectedBackgroundBoard.reset();
  selectedFreeText.reset();
  selectedNode.reset();
  lastParentNode.reset();
}

// Works in two passes: the first makes a node for each row, the second links them. A child row may
// therefore come before its parent's row.
QCoro::Task<> MindMapControllerImpl::_loadCurrentMindMapContentAsync() {
  const auto self = shared_from_this();
  _clearMindMapImages(QStringLiteral("load_current_mind_map"));
  _clearCurrentContent();
  const std::vector<MindMapNode> rows = co_await nodeRepos.getListAsync(currentMindmap->id);
  if (_closed) co_return;
  std::vector<std::shared_ptr<MindNode>> inRowOrder;
  NodeMap byId;
  for (const MindMapNode& row : rows) {
    auto node = std::make_shared<MindNode>();
    node->record = row;
    if (node->record.width <= 0) node->record.width = MindNodeSize::defaultWidth;
    // Cleared only in the node's copy. The second pass reads the parent from rows, which still
    // holds it.
    node->record.parentId.reset();
    caculateUISize(*node, false);
    byId[row.id] = node;
    inRowOrder.push_back(std::move(node));
  }
  std::vector<std::pair<std::shared_ptr<MindNode>, QPointF>> roots;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& node = inRowOrder[i];
    const auto parent = rows[i].parentId ? byId.find(*rows[i].parentId) : byId.end();
    // A row whose parent is not among the rows, or is the row itself, becomes a root at its own
    // stored position instead of disappearing. For example, if B names A and A has no row, B
    // starts a tree.
    if (parent == byId.end() || parent->second == node) {
      roots.emplace_back(node, QPointF(rows[i].positionX, rows[i].positionY));
      continue;
    }
    node->parent = parent->second;
    parent->second->children.push_back(node);
    if (parent->second->children.size() >= 2) parent->second->sortChildren();
  }
  // Nodes enter the map oldest first, with equal times in row order, while the links above were
  // made in plain row order.
  std::vector<std::shared_ptr<MindNode>> byCreation = inRowOrder;
  std::stable_sort(byCreation.begin(), byCreation.end(),
                   [](const auto& a, const auto& b) { return a->record.creationTime < b->record.creationTime; });
  for (const auto& node : byCreation) _nodes[node->id()] = node;
  // Trees are built only now, when the children of each root are linked; the roots were set aside
  // with their positions until then.
  for (const auto& [root, at] : roots) nodeTrees.push_back(std::make_shared<NodeTree>(root, at.x(), at.y()));
  for (auto& board : co_await boardRepos.getListAsync(currentMindmap->id)) {
    backgroundBoards.push_back(std::make_shared<MindMapBackgroundBoard>(std::move(board)));
  }
  sortByIndexThenCreation(backgroundBoards);
  for (auto& text : co_await freeTextRepos.getListAsync(currentMindmap->id)) {
    freeTexts.push_back(std::make_shared<MindMapFreeText>(std::move(text)));
  }
  sortByIndexThenCreation(freeTexts);
}


std::shared_ptr<PdfCardController> MindMapControllerImpl::_cards() const {
  return tk::Container::instance().find<PdfCardController>();
}

// Measures the card from top to bottom: title, then one row per content, with the border added
// once above and below. Must run again whenever the width, fonts or card change, since painters
// and heights are stored on the node.
void MindMapControllerImpl::caculateUISize(MindNode& node, bool loadImage, const DocCardWithDetail* newCard) {
  constexpr double p = MindNodeSize::padding;
  const double b = node.borderWidth;
  const double w = node.width();
  const double innerWidth = w - 2 * p - 2 * b;
  const auto cards = _cards();
  const auto found = cards->cardMap().find(node.cardId());
  // The card store wins; newCard is used only when the store does not know the id.
  const DocCardWithDetail* card = found != cards->cardMap().end() ? found->second.get() : newCard;
  node.contentHeights.clear();
  node.contentPainters.clear();
  // A missing or empty card shows a message in place of the title. The content lists stay empty,
  // so no content rectangle can be found on such a node.
  if (!card || card->contents.empty()) {
    const QString text = card ? QStringLiteral("卡片内容为空") : QStringLiteral("卡片不存在");
    // The lower bound keeps a very narrow node from asking for a text width of zero or less.
    node.titlePainter = MindMapRenderHelper::measureText(text, node.contentTextStyle(), std::max(w - 2 * p, 1.0));
    node.titleHeight = node.titlePainter->height() + 2 * p;
    node.contentsHeight = 0;
    node.height = node.titleHeight + 2 * b;
    return;
  }
  const QString title = card->card.titleText();
  if (title.isEmpty()) {
    node.titlePainter.reset();
    // Without a title the padding still takes its place, so contents start 2 * p below the border.
    node.titleHeight = 2 * p;
  } else {
    node.titlePainter = MindMapRenderHelper::measureText(title, node.titleTextStyle(), innerWidth);
    node.titleHeight = node.titlePainter->height() + 2 * p;
  }
  for (const auto& held : card->contents) {
    const DocCardContent& content = held->content;
    double height = 0;
    std::shared_ptr<PdfExParagraph> painter;
    if (content.type == EPickType::textExtract || content.type == EPickType::textInput) {
      // An extract without text gets height 0 and not even padding. Empty typed content passes
      // this test through its prompt, so it stays tall enough to click.
      if (!_resolveMindNodeContentText(content).isEmpty()) {
        painter = _calculateMindNodeContentTextPainter(node, content, innerWidth);
        height = painter->height() + 2 * p;
      }
    } else if (content.type == EPickType::canvas) {
      const QRectF visible = _resolveCardCanvasVisibleRect(content, innerWidth);
      // Scales the visible part to the inner width and keeps its proportions: 400 by 200 in a
      // width of 100 gives 50, plus padding. If either width is not positive, the height is used
      // unscaled, which avoids dividing by zero.
      height = (innerWidth > 0 && visible.width() > 0 ? visible.height() * innerWidth / visible.width()
                                                      : visible.height()) +
               2 * p;
    } else {
      const double image = MindMapRenderHelper::calculateExtractImageHeight(content, innerWidth);
      // Tall pictures are capped, so one long extract cannot stretch the node without limit.
      height = image == 0 ? mindMapPlaceholderHeight + 2 * p
                          : std::min(image, MindMapRenderHelper::maxExtractImageHeight) + 2 * p;
    }
    // Both lists get one entry per content, even for height 0 or no painter. Index i must match
    // the card's content i, because resolveTextInputContentRect pairs them by position.
    node.contentHeights.push_back(height);
    node.contentPainters.push_back(std::move(painter));
  }
  node.contentsHeight = 0;
  for (const double height : node.contentHeights) node.contentsHeight += height;
  node.height = node.titleHeight + node.contentsHeight + 2 * b;
  // No picture is loaded here; raising the counter tells its listeners that pictures may need
  // refreshing. Loading a whole map passes false and raises it once at the end.
  if (loadImage) _raise(imageRefreshRevision);
}

QString MindMapControllerImpl::_resolveMindNodeContentText(const DocCardContent& content) {
  if (!content.pickText.isEmpty()) return content.pickText;
  return isEmptyTextInput(content) ? QStringLiteral("点击输入内容") : QString();
}

TextStyle MindMapControllerImpl::_resolveMindNodeContentTextStyle(const MindNode& node, const DocCardContent& content,
                                                                  std::optional<double> fontSize) {
  TextStyle style = node.contentTextStyle();
  if (fontSize) style.fontSize = fontSize;
  if (isEmptyTextInput(content)) style.color = placeholderColor;
  return style;
}

std::shared_ptr<PdfExParagraph> MindMapControllerImpl::_calculateMindNodeContentTextPainter(
    const MindNode& node, const DocCardContent& content, double width, std::optional<double> fontSize) {
  const TextStyle style = _resolveMindNodeContentTextStyle(node, content, fontSize);
  if (content.type == EPickType::textInput && !content.pickText.isEmpty()) {
    // When a size was passed in, the style already holds it. Otherwise the node's own text style
    // must carry a font size, as it is read without a check.
    const double base = fontSize.value_or(*style.fontSize);
    const StyledCharacterList scaled =
        CardRichTextHelper::scaleForDisplay(CardRichTextHelper::resolveStyledText(content), base);
    // Typed text keeps its styling per character, scaled to the base size, so it is measured as a
    // span. Extracts and the prompt have a single style and take the plain path below.
    return MindMapRenderHelper::measureTextSpan(CardRichTextHelper::buildTextSpan(scaled, style), width);
  }
  return MindMapRenderHelper::measureText(_resolveMindNodeContentText(content), style, width);
}

QRectF MindMapControllerImpl::_resolveCardCanvasVisibleRect(const DocCardContent& content, double width) const {
  tk::Container& container = tk::Container::instance();
  // Measuring must also work where no draw controller is registered; the strokes are then simply
  // not requested.
  if (container.isRegistered<DrawController>()) {
    container.find<DrawController>()->getDocumentDrawPath(CardCanvasFileName::fromContentId(content.id));
  }
  return CardCanvasRenderBounds::resolveVisibleRect(content, width);
}

// An empty or unknown id clears the node selection. Otherwise boards and free texts are deselected
// first, which keeps a single item selected.
void MindMapControllerImpl::selectNode(const QString& nodeId, bool syncCardSelection) {
  const auto found = nodeId.isEmpty() ? _nodes.end() : _nodes.find(nodeId);
  if (found == _nodes.end()) {
    clearSelectedNode(syncCardSelection);
    return;
  }
  clearSelectedBackgroundBoard();
  clearSelectedFreeText();
  const auto node = found->second;
  if (selectedNode != node) {
    if (selectedNode) selectedNode->setIsSelected(false);
    node->setIsSelected(true);
    selectedNode = node;
    _raise(_nodeRevision);
  }
  // Also runs when the node was selected already, so selecting it again brings the card selection
  // back to it.
  if (syncCardSelection) _syncCardSelectionForNode(*node);
}

void MindMapControllerImpl::_syncCardSelectionForNode(const MindNode& node) {
  // The flag is set while the card store is being changed from here. A selection coming back
  // during that call ends at this test instead of going round again.
  if (cardSelectionSyncing || node.cardId().isEmpty()) return;
  const auto cards = _cards();
  const auto card = cards->cardMap().find(node.cardId());
  if (card == cards->cardMap().end()) return;
  std::vector<std::shared_ptr<DocCardContentEx>> extracts;
  for (const auto& content : card->second->contents) {
    const EPickType type = content->content.type;
    if (type == EPickType::rectangleExtract || type == EPickType::textExtract) extracts.push_back(content);
  }
  // Only a card with exactly one extract says clearly what to select. One text extract beside two
  // typed contents is synced; two extracts leave the card selection as it was.
  if (extracts.size() != 1) return;
  cardSelectionSyncing = true;
  try {
    cards->setSelection(card->second, extracts.front(), false);
  } catch (...) {
    // Without this reset on failure, the flag would stay set and block later syncs.
    cardSelectionSyncing = false;
    throw;
  }
  cardSelectionSyncing = false;
}

void MindMapControllerImpl::clearSelectedNode(bool syncCardSelection) {
  if (selectedNode) {
    selectedNode->setIsSelected(false);
    selectedNode.reset();
    _raise(_nodeRevision);
  }
  // Done even if no node was selected, as the card store may hold a selection of its own.
  if (syncCardSelection) _clearCardSelection();
}

void MindMapControllerImpl::_clearCardSelection() {
  if (cardSelectionSyncing) return;
  cardSelectionSyncing = true;
  try {
    _cards()->clearSelected(false);
  } catch (...) {
    cardSelectionSyncing = false;
    throw;
  }
  cardSelectionSyncing = false;
}

void MindMapControllerImpl::selectNodeByCardId(const QString& cardId) {
  const auto node = cardId.isEmpty() ? nullptr : findNodeByCardId(cardId);
  // Passes false so that following a card does not write back to the card selection.
  if (node) selectNode(node->id(), false);
  else clearSelectedNode(false);
}

std::shared_ptr<MindNode> MindMapControllerImpl::findNodeByCardId(const QString& cardId) const {
  for (const auto& [id, node] : _nodes) {
    if (node->cardId() == cardId) return node;
  }
  return nullptr;
}

void MindMapControllerImpl::selectBackgroundBoard(const QString& boardId) {
  const auto found = std::find_if(backgroundBoards.begin(), backgroundBoards.end(),
                                  [&](const auto& board) { return board->id == boardId; });
  if (found == backgroundBoards.end()) {
    // An unknown id clears only the board selection; a selected node or free text stays.
    clearSelectedBackgroundBoard();
    return;
  }
  clearSelectedFreeText();
  clearSelectedNode(true);
  if (selectedBackgroundBoard == *found) return;
  if (selectedBackgroundBoard) selectedBackgroundBoard->isSelected = false;
  (*found)->isSelected = true;
  selectedBackgroundBoard = *found;
  _raise(boardRevision);
}

void MindMapControllerImpl::clearSelectedBackgroundBoard() {
  if (!selectedBackgroundBoard) return;
  selectedBackgroundBoard->isSelected = false;
  selectedBackgroundBoard.reset();
  _raise(boardRevision);
}

void MindMapControllerImpl::clearSelectedFreeText() {
  if (!selectedFreeText) return;
  selectedFreeText->isSelected = false;
  // Losing the selection also ends editing, so a text that is not selected is not left in edit
  // mode.
  selectedFreeText->isEditing = false;
  selectedFreeText.reset();
  _raise(freeTextRevision);
}

void MindMapControllerImpl::setEditingTextInputContent(std::optional<QString> contentId) {
  // Setting the same id again must not raise the counter. Passing no id ends the editing.
  if (editingTextInputContentId == contentId) return;
  editingTextInputContentId = std::move(contentId);
  _raise(_nodeRevision);
}

double MindMapControllerImpl::_scale() const {
  return InfiniteCanvasController::zoomOf(transformationController.value());
}

std::optional<QRectF> MindMapControllerImpl::viewPortCanvasRect() const {
  if (!viewportSize) return std::nullopt;
  const double s = _scale();
  const QTransform& m = transformationController.value();
  // Inverts the view, where screen = map * s + translation. With s = 2, dx = -200 and a viewport
  // 800 wide, the left edge is 100 and the width 400. There is no answer before the viewport has a
  // size.
  return QRectF(-m.dx() / s, -m.dy() / s, viewportSize->width() / s, viewportSize->height() / s);
}

void MindMapControllerImpl::_setView(QPointF translation, double scale) {
  // Scale is uniform, with no rotation or shear; viewPortCanvasRect depends on this when it
  // inverts the view with one factor.
  transformationController.set(QTransform(scale, 0, 0, scale, translation.x(), translation.y()));
  viewPositioned = true;
}

void MindMapControllerImpl::comfirmVisual(const QRectF& rect) {
  const auto visible = viewPortCanvasRect();
  if (!visible) return;
  const double s = _scale();
  // The margin is 24 on screen, so it is divided by the zoom: at zoom 2 it is 12 map units.
  const QRectF shrunk = visible->adjusted(24 / s, 24 / s, -24 / s, -24 / s);
  // Too large for the view at this zoom, so the zoom changes to fit it. Otherwise the zoom is kept
  // and the rectangle only centred, even if it was already in view.
  if (rect.width() > shrunk.width() || rect.height() > shrunk.height()) {
    focusViewPortOnRect(rect, 24);
    return;
  }
  const QPointF distance = rect.center() - shrunk.center();
  if (std::hypot(distance.x(), distance.y()) > 0.1) focusViewPortOn(rect.center(), s);
}

void MindMapControllerImpl::focusViewPortOn(QPointF point, double scale) {
  if (!viewportSize) return;
  const QPointF centre(viewportSize->width() / 2, viewportSize->height() / 2);
  // Puts the point in the middle of the viewport. For 800 by 600, point (100, 50) and scale 2, the
  // translation is (200, 200), and 100 * 2 + 200 gives 400, the centre.
  _setView(centre - point * scale, scale);
}

void MindMapControllerImpl::focusViewPortOnRect(const QRectF& rect, double padding) {
  if (!viewportSize) return;
  // The tiny lower bounds here and below keep an empty rectangle, or a viewport smaller than its
  // padding, from causing a division by zero or a negative scale.
  const double w = std::max(rect.width(), 1e-8);
  const double h = std::max(rect.height(), 1e-8);
  const double aw = std::max(viewportSize->width() - 2 * padding, 1e-8);
  const double ah = std::max(viewportSize->height() - 2 * padding, 1e-8);
  // The smaller ratio fits both sides: 1000 by 200 in a free area of 800 by 600 gives min(0.8, 3)
  // = 0.8. The clamp comes last, so a huge rectangle may still reach past the view at the minimum
  // zoom.
  const double scale = std::clamp(std::min(aw / w, ah / h), minScale, maxScale);
  focusViewPortOn(rect.center(), scale);
}

std::shared_ptr<MindNode> MindMapControllerImpl::checkIsOverNodeCard(QPointF point, const MindNode* excluded) const {
  std::shared_ptr<MindNode> hit;
  for (const auto& [id, node] : _nodes) {
    // Does not stop at the first hit: where cards overlap, the last one in the map's order wins.
    // Leaving out one node lets a dragged card look beneath itself.
    if (node.get() != excluded && !node->isHidden() && node->cardRect().contains(point)) hit = node;
  }
  return hit;
}

std::shared_ptr<MindMapBackgroundBoard> MindMapControllerImpl::checkIsOverBackgroundBoard(QPointF point) const {
  // Walks from the back, so of overlapping boards the one later in the list wins; loading puts
  // higher sort indexes later.
  for (auto board = backgroundBoards.rbegin(); board != backgroundBoards.rend(); ++board) {
    if ((*board)->contains(point)) return *board;
  }
  return nullptr;
}

std::optional<QRectF> MindMapControllerImpl::resolveTextInputContentRect(const MindNode& node,
                                                                         const QString& contentId) const {
  if (node.cardId().isEmpty()) return std::nullopt;
  const auto cards = _cards();
  const auto card = cards->cardMap().find(node.cardId());
  if (card == cards->cardMap().end()) return std::nullopt;
  const QRectF cardRect = node.cardRect();
  const double b = node.borderWidth;
  // The card may have gained or lost contents since the node was last measured; only positions
  // present in both lists are used.
  const std::size_t count = std::min(card->second->contents.size(), node.contentHeights.size());
  // Repeats the stacking of caculateUISize and must change with it. With top 100, border 1, title
  // 30 and a first row of 40, the second row starts at 171.
  double y = cardRect.top() + b + node.titleHeight;
  for (std::size_t i = 0; i < count; ++i) {
    const DocCardContent& content = card->second->contents[i]->content;
    const double h = node.contentHeights[i];
    if (content.id == contentId) {
      const double innerWidth = cardRect.width() - 2 * b;
      // An id that belongs to an extract, or a row without room, gives no rectangle, which is how
      // hitTestTextInputContent skips contents that are not typed.
      if (content.type != EPickType::textInput || h <= 0 || innerWidth <= 0) return std::nullopt;
      return QRectF(cardRect.left() + b, y, innerWidth, h);
    }
    y += h;
  }
  return std::nullopt;
}

std::shared_ptr<DocCardContentEx> MindMapControllerImpl::hitTestTextInputContent(const MindNode& node,
                                                                                QPointF point) const {
  const auto cards = _cards();
  const auto card = cards->cardMap().find(node.cardId());
  if (card == cards->cardMap().end()) return nullptr;
  for (const auto& content : card->second->contents) {
    const auto rect = resolveTextInputContentRect(node, content->content.id);
    if (rect && rect->contains(point)) return content;
  }
  return nullptr;
}

std::optional<QString> MindMapControllerImpl::resolveExtractPicturePath(const DocCardContent& content) const {
  // The folder stays empty until the load has found it, and also if finding it failed; there is
  // then no path to offer.
  if (studySetFolder.isEmpty() || content.extractPicture.isEmpty()) return std::nullopt;
  return StudySetFilePathResolver::resolveInside(content.extractPicture, studySetFolder);
}

// For changes that touch nodes, connecting lines and the list of maps together. Boards and free
// texts have counters of their own, which are not raised here.
void MindMapControllerImpl::_raiseStructure() {
  _raise(_nodeRevision);
  _raise(_mindMapListRevision);
  _raise(_lineRevision);
}
