/*
 * Keeps the cards and contents of one study set in memory and in step with their database rows. A
 * load reads the rows, pairs them off the event loop and puts the records into two maps and a list
 * that share the same objects. Structural changes write in one transaction; memory either follows
 * the commit or is changed first and put back on failure. The page index depends on the same
 * records and must be invalidated whenever they change. A selection change bumps a revision,
 * invalidates the documents concerned and is passed to the mind map. The coroutines take shared or
 * weak pointers to the store, so a shared_ptr must own it before onInit is called.
 */
#include "controllers/pdf_card_controller_impl.h"

#include "controllers/card_snapshot.h"
#include "controllers/document_controller.h"
#include "controllers/loaded_cards.h"
#include "controllers/mind_map_controller.h"
#include "controllers/review_controller.h"
#include "database/db_helper.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/loop_slice.h"
#include "toolkit/async/next_loop_turn.h"
#include "toolkit/async/off_loop.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/app_paths.h"
#include "utils/largest_count.h"
#include "utils/study_set_file_path_resolver.h"
#include "base/stack_trace.h"
#include "base/state_error.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>
#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <array>

// The load cannot start in here: weak_from_this() is still empty during construction, and
// _inialFromDB would return at its first lock.
PdfCardControllerImpl::PdfCardControllerImpl(StudySet studySet)
    : transactionRunner(&PdfCardControllerImpl::_buildDefaultTransactionRunner),
      activeViewerWaiter(&PdfCardControllerImpl::_currentReadyViewerAsync),
      memoryDiagnostics(&MemoryDiagnostics::log),
      _currentSet(std::move(studySet)) {}

// The inner lambda may take action by reference because action is a coroutine parameter and lives
// in this frame until the awaited transaction has ended.
QCoro::Task<void> PdfCardControllerImpl::_buildDefaultTransactionRunner(TransactionAction action) {
  auto database = co_await DBHelper::instance().database();
  co_await database->transaction(
      [&action](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await action(txn); });
}

QCoro::Task<std::shared_ptr<PdfViewerController>> PdfCardControllerImpl::_currentReadyViewerAsync(
    std::shared_ptr<DocumentController> documents) {
  auto viewer = documents->getActivatePdfViewerController();
  // Null stands both for no active viewer and for one that is not ready yet; this does not wait
  // for either to change.
  co_return viewer && viewer->isReady() ? viewer : nullptr;
}

void PdfCardControllerImpl::onInit() { _startFirstLoad(); }

// The first caller starts the load and later ones share its task, so onInit followed by initAsync
// reads the rows once. The task stays stored after it completes; reading again takes reloadAsync,
// which calls _inialFromDB directly.
tk::SharedTask<void> PdfCardControllerImpl::_startFirstLoad() {
  if (!_firstLoad) _firstLoad.emplace(_inialFromDB(weak_from_this()));
  return *_firstLoad;
}

// Waiting holds only the load, not the store.
QCoro::Task<> PdfCardControllerImpl::initAsync() {
  // The copy lives in the coroutine frame, so the wait does not depend on _firstLoad, which goes
  // away with the store. Nothing after the wait may touch a member.
  const tk::SharedTask<void> load = _startFirstLoad();
  co_await load;
}

QCoro::Task<> PdfCardControllerImpl::reloadAsync() {
  // Unlike the first load, a reload holds the store throughout, so the weak pointer passed on
  // below can be locked after each wait.
  const auto self = shared_from_this();
  co_await _documentController().initAsync();
  _clearStore();
  // _clearStore leaves the list alone; without this line _putLoadedCard would append the reloaded
  // cards behind the old ones.
  _cardList.clear();
  // The selected records are about to be replaced by new objects with the same ids, and
  // setSelection would no longer recognise the old ones.
  clearSelected();
  co_await _inialFromDB(self);
}

void PdfCardControllerImpl::_clearStore() {
  _cardMap.clear();
  _contentMap.clear();
  _pageIndex.invalidate();
}

// A store released while it loads reads no further: the load holds it only
// between its waits.
QCoro::Task<> PdfCardControllerImpl::_inialFromDB(std::weak_ptr<PdfCardControllerImpl> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  // Called for its side effect: it fills _documents, which is copied next.
  self->_documentController();
  // The documents and the id are kept in the frame because the store is released before the waits
  // that use them.
  const std::shared_ptr<DocumentController> documents = self->_documents;
  const QString studySetId = self->_currentSet.id;
  self.reset();
  co_await documents->initAsync();
  if (!(self = weak.lock())) co_return;
  self->_clearStore();
  const auto documentCount = qint64(documents->documents().size());
  self->memoryDiagnostics(QStringLiteral("pdf_card.load.cards.start"), {{"documentCount", documentCount}});
  self.reset();
  // Uses a repository of its own, since _cardRepos belongs to the store and the store may be
  // destroyed during this wait.
  std::vector<DocCard> cards = co_await DocCardRepos().getAllByStudySet(studySetId);
  if (!(self = weak.lock())) co_return;
  self->memoryDiagnostics(QStringLiteral("pdf_card.load.cards.complete"),
                          {{"cardCount", cards.size()}, {"documentCount", documentCount}});
  self.reset();
  // One read for the contents of all cards, not one per card.
  std::vector<DocCardContent> contents = co_await DocCardContentRepos().getListOfStudySetCardsAsync(studySetId);
  // The rows are moved into the worker, so it shares nothing with the store while it assembles the
  // records.
  LoadedCards loaded = co_await tk::offLoop([cards = std::move(cards), contents = std::move(contents)]() mutable {
    return LoadedCards::assemble(std::move(cards), std::move(contents));
  });
  if (!(self = weak.lock())) co_return;
  // The cursor advances on an exact match with the next entry, so the entries must be in rising
  // order of loadedCardCount. With entries for 100 and 200 cards, the first is logged at i = 99
  // and the second at i = 199.
  auto progress = loaded.progress.cbegin();
  tk::LoopSlice slice;
  for (std::size_t i = 0; i < loaded.cards.size(); ++i) {
    self->_putLoadedCard(std::move(loaded.cards[i]));
    if (progress != loaded.progress.cend() && progress->loadedCardCount == i + 1) {
      self->memoryDiagnostics(QStringLiteral("pdf_card.load.contents.progress"), progress->figures);
      ++progress;
    }
    // Gives the event loop a turn between slices. Other code can see a partly filled store then,
    // and may release it, hence the new lock before the next card.
    if (slice.isUsedUp()) {
      self.reset();
      co_await slice.turn();
      if (!(self = weak.lock())) co_return;
    }
  }
  // The load completes without waiting for the figures; the detached coroutine takes its own hold
  // on the store.
  tk::detach(self->_logExtractPictureFileStatsAsync(), QStringLiteral("counting the pictures of the study cards"));
}

// The maps, the list and the card's own contents refer to the same objects. _holds and
// setSelection compare pointers and rely on that, so a copy must not be stored in one of these
// places.
void PdfCardControllerImpl::_putLoadedCard(std::shared_ptr<DocCardWithDetail> loaded) {
  for (const auto& content : loaded->contents) _contentMap[content->content.id] = content;
  _cardMap[loaded->card.id] = loaded;
  _cardList.append(loaded);
  // Invalidated per card rather than once at the end, because a query between two slices may
  // rebuild the index from the cards loaded so far.
  _pageIndex.invalidate();
}

namespace {

// The figures of debugContentComplexity in the order of their keys. They
// are counted over every content after each load, on the UI thread: in
// place, not through a map looked up by text for every count.
enum Complexity {
  canvasContents,
  characterBounds,
  contents,
  extractTextCharacters,
  payloadCharacters,
  pictureReferences,
  rectangleExtractContents,
  rectangleExtracts,
  rectanglePositions,
  textBounds,
  textExtractContents,
  textExtracts,
  textInputContents,
  // Must stay last: its value, 13, is the number of figures and sizes the array in
  // debugContentComplexity.
  complexityFigures
};

// Indexed by the values of Complexity. A new figure needs its key at the same position here, or
// the figures after it are listed under the wrong keys.
const char* const complexityKeys[] = {"canvasContents",
                                      "characterBounds",
                                      "contents",
                                      "extractTextCharacters",
                                      "payloadCharacters",
                                      "pictureReferences",
                                      "rectangleExtractContents",
                                      "rectangleExtracts",
                                      "rectanglePositions",
                                      "textBounds",
                                      "textExtractContents",
                                      "textExtracts",
                                      "textInputContents"};

Complexity contentsOfType(EPickType type) {
  switch (type) {
    case EPickType::textExtract: return textExtractContents;
    case EPickType::rectangleExtract: return rectangleExtractContents;
    case EPickType::textInput: return textInputContents;
    case EPickType::canvas: return canvasContents;
  }
  // A type without a case above is counted with the canvases.
  return canvasContents;
}

}  // namespace

// A figure is listed once something was counted for it, zero or more.
tk::Json PdfCardControllerImpl::debugContentComplexity() const {
  // An empty optional means that nothing was counted, which differs from a count of zero. A single
  // text extract without bounds lists textBounds as 0 but leaves rectangleExtracts out; a store
  // without contents gives an empty object.
  std::array<std::optional<qint64>, complexityFigures> counts;
  const auto add = [&counts](Complexity figure, qint64 amount) {
    counts[figure] = counts[figure].value_or(0) + amount;
  };
  for (const auto& [id, entry] : _contentMap) {
    const DocCardContent& content = entry->content;
    add(contents, 1);
    add(contentsOfType(content.type), 1);
    for (const TextExtractData& text : content.textExtractData) {
      add(textExtracts, 1);
      add(textBounds, qint64(text.bounds.size()));
      add(characterBounds, qint64(text.charBounds.size()));
      add(extractTextCharacters, text.text.size());
    }
    for (const RectExtractData& rect : content.rectExtractData) {
      add(rectangleExtracts, 1);
      add(rectanglePositions, qint64(rect.rect.size()));
    }
    add(payloadCharacters, content.pickText.size() + content.styledTextJson.size() + content.position.size());
    if (!content.extractPicture.isEmpty()) add(pictureReferences, 1);
  }
  tk::Json result = tk::Json::object();
  for (int figure = 0; figure < complexityFigures; ++figure)
    if (counts[std::size_t(figure)]) result[complexityKeys[figure]] = *counts[std::size_t(figure)];
  return result;
}

// Collaborators.

DocumentController& PdfCardControllerImpl::_documentController() const {
  // Looked up on first use and then kept, so the returned reference stays valid as long as the
  // store holds _documents.
  if (!_documents) _documents = tk::Container::instance().find<DocumentController>();
  return *_documents;
}

std::shared_ptr<ReviewController> PdfCardControllerImpl::_reviewController() {
  if (!_reviews) {
    tk::Container& container = tk::Container::instance();
    // Without a registered controller the store makes one of its own, so deleteCardAsync can still
    // delete the review rows. The choice is kept: a controller registered later is not picked up.
    _reviews = container.isRegistered<ReviewController>() ? container.find<ReviewController>()
                                                          : std::make_shared<ReviewController>();
  }
  return _reviews;
}

std::shared_ptr<MindMapController> PdfCardControllerImpl::_mindMapControllerOrNull() {
  // Looked up afresh on each call, so a mind map registered after the store was created is found.
  tk::Container& container = tk::Container::instance();
  return container.isRegistered<MindMapController>() ? container.find<MindMapController>() : nullptr;
}

// Selection.

void PdfCardControllerImpl::setSelection(std::shared_ptr<DocCardWithDetail> card,
                                         std::shared_ptr<DocCardContentEx> content, bool syncMindMap) {
  // A selection is a card together with a content; half of one leaves the current selection as it
  // is.
  if (!card || !content) return;
  // Matching ids are not enough: both must be the very objects the store holds. A card kept from
  // before a reload is therefore ignored.
  const auto storedCard = _cardMap.find(card->card.id);
  const auto storedContent = _contentMap.find(content->content.id);
  if (storedCard == _cardMap.end() || storedCard->second != card || storedContent == _contentMap.end() ||
      storedContent->second != content) {
    return;
  }
  // Read before the selection is overwritten, since the document that loses the highlight has to
  // be redrawn too.
  const std::optional<QString> previous =
      _selectedContent ? std::optional(_selectedContent->content.filePathName) : std::nullopt;
  const bool changed = card != _selectedCard || content != _selectedContent;
  _selectedCard = card;
  _selectedContent = content;
  // Selecting the same pair again leaves the revision alone, but still refreshes the highlights
  // and tells the mind map.
  if (changed) selectionRevision.set(selectionRevision.value() + 1);
  _refreshSelectionHighlights(previous, content->content.filePathName);
  if (syncMindMap) _syncMindMapSelectionByCardId(card->card.id);
}

void PdfCardControllerImpl::clearSelected(bool syncMindMap) {
  const std::optional<QString> previous =
      _selectedContent ? std::optional(_selectedContent->content.filePathName) : std::nullopt;
  const bool changed = _selectedCard || _selectedContent;
  _selectedCard.reset();
  _selectedContent.reset();
  if (changed) selectionRevision.set(selectionRevision.value() + 1);
  _refreshSelectionHighlights(previous);
  // Also runs when nothing was selected here, as the mind map may have a selected node of its own.
  if (syncMindMap) _clearMindMapSelection();
}

void PdfCardControllerImpl::_refreshSelectionHighlights(const std::optional<QString>& previous,
                                                        const std::optional<QString>& newFilePathName) {
  QStringList documents;
  // Moving the selection from document A to document B invalidates both; moving it within A
  // invalidates A once. Clearing passes no new name, so just the previous document is left.
  for (const auto& key : {previous, newFilePathName})
    if (key && !key->isEmpty() && !documents.contains(*key)) documents << *key;
  if (documents.isEmpty()) return;
  DocumentController& controller = _documentController();
  for (const QString& key : documents) controller.invalidateDocument(key);
}

namespace {

// Set while the store tells the mind map of a selection, so that the
// selection the mind map hands back is not passed on again.
class SyncGuard {
 public:
  explicit SyncGuard(bool& flag) : _flag(flag) { _flag = true; }
  // Lowers the flag even when the mind map throws; otherwise later selections would no longer
  // reach it. It sets false rather than the former value, so guards must not be nested: callers
  // test the flag first.
  ~SyncGuard() { _flag = false; }
  SyncGuard(const SyncGuard&) = delete;
  SyncGuard& operator=(const SyncGuard&) = delete;

 private:
  bool& _flag;
};

}  // namespace

void PdfCardControllerImpl::_syncMindMapSelectionByCardId(const QString& cardId) {
  // Reached with the flag up when the mind map calls setSelection or clearSelected from within the
  // call below; stopping here ends the loop. The guard covers what happens during that call, not
  // what the mind map does later.
  if (_syncingMindMap) return;
  const auto mindMap = _mindMapControllerOrNull();
  if (!mindMap) return;
  const SyncGuard guard(_syncingMindMap);
  mindMap->selectNodeByCardId(cardId);
}

void PdfCardControllerImpl::_clearMindMapSelection() {
  if (_syncingMindMap) return;
  const auto mindMap = _mindMapControllerOrNull();
  if (!mindMap) return;
  const SyncGuard guard(_syncingMindMap);
  mindMap->clearSelectedNode(false);
}

// New contents.

qint64 PdfCardControllerImpl::nextContentSortIndex(const DocCardWithDetail& card) const {
  if (card.contents.empty()) return 0;
  // Starts from a real index instead of 0 so that negative ones work: a lone -3 gives -2. It takes
  // the largest and not the number of contents, so 0, 1 and 5 give 6, behind the last even where
  // there are gaps.
  qint64 largest = card.contents.front()->content.sortIndex;
  for (const auto& content : card.contents) largest = std::max(largest, content->content.sortIndex);
  return largest + 1;
}

// Gives a draft: it names the card but is in neither its contents nor the store until
// insertCardContentAsync takes it. Two drafts built before either is inserted get the same sort
// index; the one inserted later then goes behind.
std::shared_ptr<DocCardContentEx> PdfCardControllerImpl::_buildEditableContentForCard(const DocCardWithDetail& card,
                                                                                     EPickType type) const {
  DocCardContent content;
  content.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  content.cardId = card.card.id;
  content.studysetId = card.card.studysetId;
  content.type = type;
  content.color = card.card.color;
  content.sortIndex = nextContentSortIndex(card);
  content.creationTime = QDateTime::currentDateTime();
  return std::make_shared<DocCardContentEx>(std::move(content));
}

std::shared_ptr<DocCardContentEx> PdfCardControllerImpl::buildTextInputContentForCard(
    const DocCardWithDetail& card) const {
  return _buildEditableContentForCard(card, EPickType::textInput);
}

std::shared_ptr<DocCardContentEx> PdfCardControllerImpl::buildCanvasContentForCard(const DocCardWithDetail& card) const {
  return _buildEditableContentForCard(card, EPickType::canvas);
}

// Structural changes.

void PdfCardControllerImpl::_require(bool stored, const char* step) {
  if (!stored) throw StateError(QString::fromUtf8(step));
}

QCoro::Task<std::optional<QString>> PdfCardControllerImpl::_transactAsync(TransactionAction action) {
  return StoreTransaction::failureOf(transactionRunner, std::move(action));
}

// True for the stored object itself; a different record with the same id gives false, since
// changes to it would not show in the store.
bool PdfCardControllerImpl::_holds(const std::shared_ptr<DocCardWithDetail>& card) const {
  const auto found = _cardMap.find(card->card.id);
  return found != _cardMap.end() && found->second == card;
}

QCoro::Task<bool> PdfCardControllerImpl::addNewDocCardAsync(std::shared_ptr<DocCardWithDetail> card) {
  const auto self = shared_from_this();
  DocCard& row = card->card;
  // A known id counts as success: nothing is written, and the record passed in does not replace
  // the stored one.
  if (_cardMap.contains(row.id)) co_return true;
  // Lets a card with one content and no titles through the count check. A card without contents is
  // refused by the same check, with 1 title against 0 contents.
  if (row.title.isEmpty()) row.title << QString();
  const auto contentCount = qsizetype(card->contents.size());
  if (row.title.size() != contentCount) {
    qWarning().noquote() << QStringLiteral("添加卡片失败：标题和内容数量不一致 cardId=%1 titleCount=%2 contentCount=%3")
                                .arg(row.id)
                                .arg(row.title.size())
                                .arg(contentCount);
    co_return false;
  }
  if (row.contentIds.size() != contentCount) {
    qWarning().noquote()
        << QStringLiteral("添加卡片失败：contentIds和内容数量不一致 cardId=%1 contentIdCount=%2 contentCount=%3")
               .arg(row.id)
               .arg(row.contentIds.size())
               .arg(contentCount);
    co_return false;
  }
  // deleteCardContentAsync finds the card through the cardId of the content, so a content that
  // names another card would lead it to the wrong one.
  for (const auto& content : card->contents) {
    if (content->content.cardId == row.id) continue;
    qWarning().noquote() << QStringLiteral("添加卡片失败：内容所属卡片不一致 cardId=%1 contentId=%2 contentCardId=%3")
                                .arg(row.id, content->content.id, content->content.cardId);
    co_return false;
  }
  const auto failure = co_await _transactAsync([this, card](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    // A false from either repository throws through _require, which rolls back the contents
    // already inserted along with the card row.
    for (const auto& content : card->contents)
      _require(co_await _contentRepos.insertAsync(content->content, txn), "插入卡片内容失败");
    _require(co_await _cardRepos.insertAsync(card->card, txn), "插入卡片失败");
  });
  if (failure) {
    qWarning().noquote() << QStringLiteral("添加卡片失败：数据库事务异常 cardId=%1 error=%2")
                                .arg(card->card.id, *failure);
    qWarning().noquote() << StackTrace::current();
    co_return false;
  }
  // The maps and the list change after the commit, so a failed transaction leaves nothing in them
  // to undo.
  _cardMap[card->card.id] = card;
  for (const auto& content : card->contents) _contentMap[content->content.id] = content;
  _cardList.append(card);
  _pageIndex.invalidate();
  co_return true;
}

void PdfCardControllerImpl::_syncCardContentOrderFromContents(DocCardWithDetail& card) {
  // Titles belong to contents by position. Both are noted by id before the sort, because the
  // positions mean nothing afterwards.
  QHash<QString, qsizetype> positions;
  QHash<QString, QString> titles;
  for (qsizetype i = 0; i < card.card.contentIds.size(); ++i) {
    positions.insert(card.card.contentIds[i], i);
    // A title list shorter than the ids is accepted; the contents beyond its end get an empty
    // title below.
    if (i < card.card.title.size()) titles.insert(card.card.contentIds[i], card.card.title[i]);
  }
  const auto positionOf = [&](const std::shared_ptr<DocCardContentEx>& content) {
    // A content not listed yet, such as one just pushed, ranks behind those with the same sort
    // index. With x at 0 and y at 1, a new z at 0 has the key (0, 2) and lands between x (0, 0)
    // and y (1, 1).
    return positions.value(content->content.id, positions.size());
  };
  // Stable: contents equal in both keep the order they have.
  std::stable_sort(card.contents.begin(), card.contents.end(), [&](const auto& a, const auto& b) {
    return std::pair(a->content.sortIndex, positionOf(a)) < std::pair(b->content.sortIndex, positionOf(b));
  });
  card.card.contentIds.clear();
  card.card.title.clear();
  for (const auto& content : card.contents) {
    card.card.contentIds << content->content.id;
    card.card.title << titles.value(content->content.id);
  }
}

QCoro::Task<bool> PdfCardControllerImpl::insertCardContentAsync(std::shared_ptr<DocCardContentEx> content,
                                                                std::shared_ptr<DocCardWithDetail> card) {
  const auto self = shared_from_this();
  // Refused before anything changes: a content of another card, or an id the store already has.
  if (content->content.cardId != card->card.id || _contentMap.contains(content->content.id)) co_return false;
  if (!_cardMap.contains(card->card.id)) {
    // For a card not stored yet the content joins the record and the whole card is inserted. The
    // ids and titles are not extended here, so the caller must have listed the content in them, or
    // the count checks of addNewDocCardAsync refuse the card.
    if (std::find(card->contents.begin(), card->contents.end(), content) == card->contents.end())
      card->contents.push_back(content);
    co_return co_await addNewDocCardAsync(card);
  }
  if (!_holds(card)) co_return false;
  // Copies to undo with. The pointers suffice for the contents, since the reordering moves them
  // without changing the records.
  const QStringList contentIds = card->card.contentIds;
  const QStringList titles = card->card.title;
  const auto contents = card->contents;
  // Changed before the transaction because the card row written there must already carry the new
  // ids and titles.
  card->contents.push_back(content);
  _syncCardContentOrderFromContents(*card);
  _pageIndex.invalidate();
  const auto failure = co_await _transactAsync([this, card, content](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    _require(co_await _contentRepos.insertAsync(content->content, txn), "失败");
    _require(co_await _cardRepos.updateAsync(card->card, txn), "失败");
  });
  if (failure) {
    qWarning().noquote() << QStringLiteral("数据库操作异常") + *failure;
    card->card.contentIds = contentIds;
    card->card.title = titles;
    card->contents = contents;
    _pageIndex.invalidate();
    co_return false;
  }
  // Entered after the commit, so setSelection does not accept the content while its row may still
  // be rolled back.
  _contentMap[content->content.id] = content;
  // Invalidated a second time: a query during the transaction may have rebuilt the index from the
  // state in between.
  _pageIndex.invalidate();
  co_return true;
}

QCoro::Task<bool> PdfCardControllerImpl::deleteCardContentAsync(QString contentId) {
  const auto self = shared_from_this();
  const auto content = _contentMap.find(contentId);
  if (content == _contentMap.end()) co_return false;
  const auto found = _cardMap.find(content->second->content.cardId);
  if (found == _cardMap.end()) co_return false;
  // The records are held by pointer from here on, because the maps may change during the waits and
  // the iterators must not be used after them.
  const auto held = content->second;
  const auto card = found->second;
  // The last content takes its card with it, review data included, in keeping with
  // addNewDocCardAsync, which refuses a card without contents.
  if (card->contents.size() == 1) co_return co_await deleteCardAsync(card->card.id);
  DocCard& row = card->card;
  const qsizetype index = row.contentIds.indexOf(contentId);
  // The id and its title are removed at one shared index, which needs lists of equal length;
  // otherwise it stops before changing anything.
  if (row.title.size() != row.contentIds.size() || index < 0) co_return false;
  const QString title = row.title[index];
  row.contentIds.removeAt(index);
  row.title.removeAt(index);
  const auto failure = co_await _transactAsync([this, card, contentId](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    _require(co_await _contentRepos.deleteAsync(contentId, txn), "删除卡片内容失败");
    _require(co_await _cardRepos.updateAsync(card->card, txn), "更新卡片失败");
  });
  if (failure) {
    qWarning().noquote() << QStringLiteral("删除失败！") + *failure;
    // Put back at the old index so that the title lines up with its id again. card->contents needs
    // no undo, as it is changed after the commit.
    row.contentIds.insert(index, contentId);
    row.title.insert(index, title);
    co_return false;
  }
  std::erase(card->contents, held);
  _contentMap.erase(contentId);
  _pageIndex.invalidate();
  // Drops the selection even when a different content was selected.
  clearSelected();
  co_return true;
}

QCoro::Task<bool> PdfCardControllerImpl::deleteCardAsync(QString cardId) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) co_return false;
  const auto card = found->second;
  const auto reviews = _reviewController();
  const QString studySetId = _currentSet.id;
  const auto failure =
      co_await _transactAsync([this, card, reviews, studySetId](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        // The review rows, the contents and the card go in one transaction, so a failure at any
        // step leaves the card whole.
        _require(co_await reviews->deleteByStudyCardIdAsync(card->card.id, studySetId, &txn), "删除关联复习数据失败");
        for (const auto& content : card->contents)
          _require(co_await _contentRepos.deleteAsync(content->content.id, txn), "删除内容失败");
        _require(co_await _cardRepos.deleteAsync(card->card.id, txn), "删除卡片失败");
      });
  if (failure) {
    qWarning().noquote() << QStringLiteral("Transaction failed: ") + *failure;
    co_return false;
  }
  // The rows are gone: memory follows them even when a review view cannot
  // be brought up to date.
  _cardMap.erase(cardId);
  // The local pointer keeps the card alive after its removal from the map, so its contents can
  // still be walked.
  for (const auto& content : card->contents) _contentMap.erase(content->content.id);
  _cardList.remove(card);
  _pageIndex.invalidate();
  clearSelected();
  // The deletion is already committed, so an error here is logged and the result stays true. A
  // throw skips the remaining steps, the notification included.
  try {
    reviews->removeLoadedReviewCardsForStudyCard(cardId, studySetId);
    co_await reviews->refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
    co_await reviews->refreshReviewGroupItemsIfLoadedAsync();
    reviews->notifyReviewRuntimeChanged();
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Transaction failed: ") + tk::ErrorRouter::describe(std::current_exception());
  }
  co_return true;
}

bool PdfCardControllerImpl::_hasSameContentIds(const QStringList& current, const QStringList& next) {
  if (current.size() != next.size()) return false;
  const QSet<QString> currentSet(current.begin(), current.end());
  const QSet<QString> nextSet(next.begin(), next.end());
  // Comparing sets alone would miss duplicates: x, x, y and x, y, y have equal lengths and equal
  // sets, but 2 distinct ids against 3 entries refuses them.
  return currentSet.size() == current.size() && nextSet.size() == next.size() && currentSet == nextSet;
}

QCoro::Task<bool> PdfCardControllerImpl::reorderCardContentsAsync(QString cardId, QStringList contentIds) {
  const auto self = shared_from_this();
  const auto found = _cardMap.find(cardId);
  if (found == _cardMap.end()) co_return false;
  const auto card = found->second;
  DocCard& row = card->card;
  if (!_hasSameContentIds(row.contentIds, contentIds) || row.title.size() != row.contentIds.size()) co_return false;
  QHash<QString, QString> titles;
  for (qsizetype i = 0; i < row.contentIds.size(); ++i) titles.insert(row.contentIds[i], row.title[i]);
  QHash<QString, std::shared_ptr<DocCardContentEx>> byId;
  for (const auto& content : card->contents) byId.insert(content->content.id, content);
  std::vector<std::shared_ptr<DocCardContentEx>> reordered;
  for (const QString& id : contentIds) {
    const auto content = byId.value(id);
    // A listed id without a record ends the call here, while the card is still unchanged.
    if (!content) co_return false;
    reordered.push_back(content);
  }
  // Taken before the first change, so that a failed transaction can put the card back.
  const CardSnapshot before = CardSnapshot::of(*card);
  row.contentIds = contentIds;
  row.title.clear();
  for (const QString& id : contentIds) row.title << titles.value(id);
  card->contents = std::move(reordered);
  // Renumbered from 0 because _syncCardContentOrderFromContents sorts by this value and would
  // otherwise undo the new order at the next insert. Turning x, y into y, x gives y 0 and x 1, and
  // the next new content gets 2.
  for (std::size_t i = 0; i < card->contents.size(); ++i) card->contents[i]->content.sortIndex = qint64(i);
  _pageIndex.invalidate();
  const auto failure = co_await _transactAsync([this, card](tk::SqlExecutor& txn) -> QCoro::Task<void> {
    _require(co_await _cardRepos.updateAsync(card->card, txn), "更新卡片内容顺序失败");
    for (const auto& content : card->contents)
      _require(co_await _contentRepos.updateAsync(content->content, txn), "更新卡片内容排序值失败");
  });
  if (failure) {
    qWarning().noquote() << QStringLiteral("调整卡片内容顺序失败: ") + *failure;
    before.restore(*card);
    _pageIndex.invalidate();
    co_return false;
  }
  // Announced after the commit, so a failed reorder sends no refresh for an order that was taken
  // back.
  for (const auto& content : card->contents) content->refresh();
  co_return true;
}

// Picture statistics.

namespace {

// One picture of a content as the statistics see it.
struct PictureReference {
  QString document;
  QString path;
};

// The first five count a path once however often it is referred to; bytesPerDocument adds the size
// for each reference.
struct PictureFileFigures {
  qint64 unique = 0;
  qint64 existing = 0;
  qint64 missing = 0;
  qint64 bytes = 0;
  qint64 largest = 0;
  QHash<QString, qint64> bytesPerDocument;
};

// Only plain data: it runs off the event loop. Each file is examined once.
PictureFileFigures examinePictureFiles(const std::vector<PictureReference>& references) {
  PictureFileFigures figures;
  // An entry holding nullopt means examined and not found; a path without an entry has not been
  // examined yet.
  QHash<QString, std::optional<qint64>> sizes;
  for (const PictureReference& reference : references) {
    auto known = sizes.constFind(reference.path);
    if (known == sizes.cend()) {
      const QFileInfo file(reference.path);
      // A directory at the path counts as missing, as does a path where nothing exists.
      known = sizes.insert(reference.path, file.isFile() ? std::optional(file.size()) : std::nullopt);
      ++figures.unique;
      if (*known) {
        ++figures.existing;
        figures.bytes += **known;
        figures.largest = std::max(figures.largest, **known);
      } else {
        ++figures.missing;
      }
    }
    // Outside the block for new paths, so repeated references count here too. A 100-byte picture
    // used twice in document A and once in B gives 100 bytes in total, but 200 for A and 100 for
    // B.
    if (*known) figures.bytesPerDocument[reference.document] += **known;
  }
  return figures;
}

}  // namespace

QCoro::Task<tk::Json> PdfCardControllerImpl::_logExtractPictureFileStatsAsync() {
  const auto self = shared_from_this();
  // Started by a load: its walk over every content gets a turn of its own
  // rather than lengthening the load's last slice.
  co_await tk::nextLoopTurn();
  // Copies the strings out, so that no iteration over _contentMap spans the waits below, during
  // which the map may change.
  std::vector<std::pair<QString, QString>> stored;
  QSet<QString> pictureDocuments;
  for (const auto& [id, entry] : _contentMap) {
    const DocCardContent& content = entry->content;
    if (content.extractPicture.isEmpty()) continue;
    pictureDocuments.insert(content.filePathName);
    stored.emplace_back(content.filePathName, content.extractPicture);
  }
  std::vector<PictureReference> references;
  if (!stored.empty()) {
    const QString folder = co_await AppPaths::studySetDirectoryPathAsync(_currentSet.id);
    // A picture that does not resolve inside the study set's folder is left out of the file
    // figures, though pictureReferenceCount still includes it.
    for (const auto& [document, picture] : stored)
      if (const auto path = StudySetFilePathResolver::resolveInside(picture, folder))
        references.push_back({document, *path});
  }
  // The references move into the worker thread, which therefore reads nothing from the store.
  const PictureFileFigures figures =
      co_await QtConcurrent::run([references = std::move(references)] { return examinePictureFiles(references); });
  const tk::Json complexity = debugContentComplexity();
  // The default of 0 is needed because debugContentComplexity leaves the key out when no content
  // has a picture.
  const tk::Json stats{{"pictureReferenceCount", complexity.value("pictureReferences", qint64(0))},
                       {"uniquePictureFileCount", figures.unique},
                       {"existingPictureFileCount", figures.existing},
                       {"missingPictureFileCount", figures.missing},
                       {"pictureCompressedBytes", figures.bytes},
                       {"maximumPictureFileBytes", figures.largest},
                       {"pictureDocumentCount", pictureDocuments.size()},
                       {"maximumPictureBytesPerDocument", largestCount(figures.bytesPerDocument)}};
  memoryDiagnostics(QStringLiteral("pdf_card.extract_picture_files.complete"), stats);
  co_return stats;
}
