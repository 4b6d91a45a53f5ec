/*
 * Loads, edits and flattens the outline tree of one PDF document, held as a flat list whose
 * entries name their parent and their index among siblings. A load reads the stored entries,
 * imports the PDF's own outline first if there are none, and renumbers the groups. Edits work on a
 * copy of the list, write to the repository and then publish through _setHeld, which raises the
 * revision. Moves share one path: change the parent, renumber the groups concerned, and let
 * _persistOutlineListChange store the difference. Coroutines check a witness after an await before
 * they touch members.
 */
#include "controllers/study_document_outline_controller_impl.h"

#include "folira/pdfium/pdf_document.h"

#include <QDebug>
#include <QHash>
#include <QUuid>

#include <QCoroTimer>

#include <algorithm>

namespace {

// Title given to an imported node whose own title is blank.
const QString kUntitled = QStringLiteral("未命名目录");
// Waits before the second, third and fourth read of an empty PDF outline:
// a freshly opened document may not have its outline ready yet.
constexpr int kOutlineRetryWaits[] = {120, 360, 720};

// Equal indexes do occur, for instance after a restore; creation time and id then decide, so
// renumbering has one definite result.
bool compareSiblings(const StudyDocumentOutline& a, const StudyDocumentOutline& b) {
  if (a.sortIndex != b.sortIndex) return a.sortIndex < b.sortIndex;
  if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
  return a.id < b.id;
}

// Leaves sortIndex out on purpose: it is used to work out a new order, which _writeSiblingOrder
// then turns into indexes.
bool compareSiblingsByPage(const StudyDocumentOutline& a, const StudyDocumentOutline& b) {
  if (a.pageNumber != b.pageNumber) return a.pageNumber < b.pageNumber;
  if (a.creationTime != b.creationTime) return a.creationTime < b.creationTime;
  return a.id < b.id;
}

// Decides whether an entry needs writing. The update time is not compared, so a newer time alone
// causes no write.
bool samePlace(const StudyDocumentOutline& a, const StudyDocumentOutline& b) {
  return a.parentId == b.parentId && a.sortIndex == b.sortIndex && a.title == b.title &&
         a.pageNumber == b.pageNumber && a.sourceType == b.sourceType;
}

// Entries without a parent are filed under the empty string, since the hash needs a key for them
// too. Each group comes back in sibling order.
QHash<QString, std::vector<StudyDocumentOutline>> groupByParent(const std::vector<StudyDocumentOutline>& list) {
  QHash<QString, std::vector<StudyDocumentOutline>> groups;
  for (const auto& entry : list) groups[entry.parentId.value_or(QString())].push_back(entry);
  for (auto& group : groups) std::sort(group.begin(), group.end(), compareSiblings);
  return groups;
}

QCoro::Task<void> waitOnTimer(int milliseconds) { co_await QCoro::sleepFor(std::chrono::milliseconds(milliseconds)); }

// Builds the imported entries in one depth-first pass. It keeps a reference to the document, which
// must outlive the walk, and gives all entries the same time.
struct ImportWalk {
  const StudyDocument& document;
  QDateTime now = QDateTime::currentDateTime();
  std::vector<StudyDocumentOutline> entries;

  void walk(const std::vector<PdfOutlineNode>& nodes, const std::optional<QString>& parentId) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      const PdfOutlineNode& node = nodes[i];
      const std::optional<qint64> page = pageOf(node);
      if (!page) {
        // The node is dropped but its children are not: they are walked under the node's own
        // parent.
        walk(node.children, parentId);
        continue;
      }
      const QString title = node.title.trimmed();
      // The index is the node's position in the PDF's list, so a dropped node leaves a gap: of
      // three nodes with the second dropped and childless, 0 and 2 remain, which loading renumbers
      // to 0 and 1. A page below 1 is raised to 1.
      StudyDocumentOutline entry{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 .studySetId = document.studysetId,
                                 .filePathName = document.filePathName,
                                 .parentId = parentId,
                                 .sortIndex = static_cast<qint64>(i),
                                 .title = title.isEmpty() ? kUntitled : title,
                                 .pageNumber = std::max<qint64>(*page, 1),
                                 .sourceType = StudyDocumentOutlineSourceType::pdfEmbedded,
                                 .creationTime = now,
                                 .lastUpdateTime = now};
      // Copied before the entry is moved away, because the children need it as their parent id.
      const QString id = entry.id;
      entries.push_back(std::move(entry));
      walk(node.children, id);
    }
  }

  // None when the page order leaves the node's page out.
  std::optional<qint64> pageOf(const PdfOutlineNode& node) const {
    // A node without a destination counts as pointing to page 1.
    const int pdfPage = node.dest ? node.dest->pageNumber : 1;
    if (!document.pageOrder) return pdfPage;
    // Turns a PDF page into its 1-based position in the document's own order. With the order
    // pdf:3, pdf:1, PDF page 1 becomes page 2, while PDF page 2 isn't found and its node is left
    // out.
    const qsizetype position = document.pageOrder->indexOf(QStringLiteral("pdf:%1").arg(pdfPage));
    if (position < 0) return std::nullopt;
    return position + 1;
  }
};

}  // namespace

StudyDocumentOutlineControllerImpl::StudyDocumentOutlineControllerImpl(Wait wait) : _wait(std::move(wait)) {
  // An empty function can't be called, so the default argument is replaced by the real timer here.
  if (!_wait) _wait = waitOnTimer;
}

bool StudyDocumentOutlineControllerImpl::_isLatestLoad(int generation, const StudyDocument& document) const {
  return generation == _loadGeneration && currentStudySetId.value() == document.studysetId &&
         currentFilePathName.value() == document.filePathName;
}

QCoro::Task<void> StudyDocumentOutlineControllerImpl::loadForDocumentAsync(StudyDocument document,
                                                                          std::shared_ptr<PdfDocument> pdfDocument) {
  // The new number outdates loads still running, also when the document is no PDF and nothing is
  // read.
  const int generation = ++_loadGeneration;
  if (document.type != DocumentType::pdf) {
    currentStudySetId.set(document.studysetId);
    currentFilePathName.set(document.filePathName);
    _setHeld({}, {});
    co_return;
  }
  co_await _loadForDocumentInternalAsync(generation, std::move(document), std::move(pdfDocument));
}

QCoro::Task<void> StudyDocumentOutlineControllerImpl::_loadForDocumentInternalAsync(
    int generation, StudyDocument document, std::shared_ptr<PdfDocument> pdfDocument) {
  const tk::LifeGuard::Witness alive = _life.witness();
  isLoading.set(true);
  currentStudySetId.set(document.studysetId);
  currentFilePathName.set(document.filePathName);
  try {
    List entries = co_await _repos.getListAsync(document.studysetId, document.filePathName);
    if (!alive) co_return;
    // Stored entries always take precedence; the PDF is consulted only when there are none and an
    // open PDF was passed.
    if (entries.empty() && pdfDocument) {
      const std::optional<qint64> imported =
          co_await _repos.getImportedCountAsync(document.studysetId, document.filePathName);
      if (!alive) co_return;
      // A count of 1 or more blocks a second import. With a count of 12 and no entries left, as
      // after the user deleted them all, the outline stays empty; a missing count or 0 lets the
      // import run.
      if (!imported || *imported < 1) {
        const std::vector<PdfOutlineNode> nodes = co_await _loadPdfOutlineNodesAsync(pdfDocument);
        if (!alive) co_return;
        // Written even when a newer load has started, because the entries belong to this document
        // whichever one is held; only the held list is guarded by the generation.
        co_await _repos.insertImportedListAsync(importedEntries(nodes, document), document.studysetId,
                                                document.filePathName);
        if (!alive) co_return;
      }
      // Read back from the repository, so the held list shows what is stored and not what was
      // built in memory.
      entries = co_await _repos.getListAsync(document.studysetId, document.filePathName);
      if (!alive) co_return;
    }
    const QSet<QString> collapsed = co_await _repos.getCollapsedIdsAsync(document.studysetId, document.filePathName);
    if (!alive) co_return;
    if (_isLatestLoad(generation, document)) {
      // Keeps only the collapsed ids that belong to a loaded entry.
      QSet<QString> loadedCollapsed;
      for (const auto& entry : entries) {
        if (collapsed.contains(entry.id)) loadedCollapsed.insert(entry.id);
      }
      // The renumbering on load happens in memory only; nothing is written for it.
      _setHeld(_normalizeSiblingOrders(std::move(entries)), std::move(loadedCollapsed));
    }
  } catch (const std::exception& error) {
    if (!alive) co_return;
    if (_isLatestLoad(generation, document)) {
      qWarning().noquote() << QStringLiteral("加载 PDF 大纲失败: ") + QString::fromUtf8(error.what());
      _setHeld({}, {});
    }
  }
  if (_isLatestLoad(generation, document)) isLoading.set(false);
}

// Reads at most four times, with 120, 360 and 720 ms between the reads, so 1200 ms of waiting in
// all for a PDF without an outline. The first non-empty result ends it. The shared pointer is held
// by value and keeps the PDF alive through the waits.
QCoro::Task<std::vector<PdfOutlineNode>> StudyDocumentOutlineControllerImpl::_loadPdfOutlineNodesAsync(
    std::shared_ptr<PdfDocument> pdfDocument) {
  const tk::LifeGuard::Witness alive = _life.witness();
  std::vector<PdfOutlineNode> nodes = co_await pdfDocument->loadOutline();
  for (const int wait : kOutlineRetryWaits) {
    // Once the controller is closed there is no point in waiting on; the caller checks its own
    // witness before using the result.
    if (!nodes.empty() || !alive) break;
    co_await _wait(wait);
    if (!alive) break;
    nodes = co_await pdfDocument->loadOutline();
  }
  co_return nodes;
}

std::vector<StudyDocumentOutline> StudyDocumentOutlineControllerImpl::importedEntries(
    const std::vector<PdfOutlineNode>& nodes, const StudyDocument& document) {
  ImportWalk walk{.document = document};
  walk.walk(nodes, std::nullopt);
  return std::move(walk.entries);
}

void StudyDocumentOutlineControllerImpl::_setHeld(List outlines, QSet<QString> collapsedIds) {
  _outlines = std::move(outlines);
  _collapsedIds = std::move(collapsedIds);
  // Raised after both members are set, so a listener never sees new entries with old collapsed
  // ids.
  outlineRevision.set(outlineRevision.value() + 1);
}

// Hands out a copy, which stays valid when the list is replaced during an await.
std::optional<StudyDocumentOutline> StudyDocumentOutlineControllerImpl::_held(const QString& id) const {
  const auto found =
      std::find_if(_outlines.begin(), _outlines.end(), [&](const StudyDocumentOutline& entry) { return entry.id == id; });
  if (found == _outlines.end()) return std::nullopt;
  return *found;
}

// No parent selects the top level. An empty string is a different value here and doesn't match it.
StudyDocumentOutlineControllerImpl::List StudyDocumentOutlineControllerImpl::_childrenOf(
    const std::optional<QString>& parentId, const List& list) {
  List children;
  for (const auto& entry : list) {
    if (entry.parentId == parentId) children.push_back(entry);
  }
  std::sort(children.begin(), children.end(), compareSiblings);
  return children;
}

// Takes only the order from siblings: each one's position becomes the sortIndex of the entry with
// the same id in working. Other fields and entries outside the group stay as they are.
void StudyDocumentOutlineControllerImpl::_writeSiblingOrder(const List& siblings, List& working) {
  for (size_t i = 0; i < siblings.size(); ++i) {
    for (auto& entry : working) {
      if (entry.id == siblings[i].id) entry.sortIndex = static_cast<qint64>(i);
    }
  }
}

StudyDocumentOutlineControllerImpl::List StudyDocumentOutlineControllerImpl::_normalizeSiblingOrders(List list) {
  // The groups hold copies, so the list can be rewritten during the loop. Indexes 0, 2, 2 become
  // 0, 1, 2.
  for (const auto& group : groupByParent(list)) _writeSiblingOrder(group, list);
  return list;
}

// Marks the entry as the user's own and gives it a new update time. The old sortIndex stays, so
// after a change of parent the caller must renumber.
StudyDocumentOutline StudyDocumentOutlineControllerImpl::_moved(const StudyDocumentOutline& entry,
                                                                std::optional<QString> parentId) {
  StudyDocumentOutline moved = entry;
  moved.parentId = std::move(parentId);
  moved.sourceType = StudyDocumentOutlineSourceType::userCreated;
  moved.lastUpdateTime = QDateTime::currentDateTime();
  return moved;
}

// Stores only what differs from the held list and publishes the new list once that succeeds; on
// failure the held list stays. If the held list is A 0, C 2 and the new one A 0, C 1, only C is
// written. An entry not held yet counts as changed.
QCoro::Task<bool> StudyDocumentOutlineControllerImpl::_persistOutlineListChange(List list) {
  const tk::LifeGuard::Witness alive = _life.witness();
  List changed;
  for (const auto& entry : list) {
    const std::optional<StudyDocumentOutline> held = _held(entry.id);
    if (!held || !samePlace(*held, entry)) changed.push_back(entry);
  }
  const bool stored = co_await _repos.updateListAsync(std::move(changed));
  if (!alive) co_return stored;
  if (stored) _setHeld(std::move(list), _collapsedIds);
  co_return stored;
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::insertUserOutlineAsync(StudyDocumentOutline entry) {
  const tk::LifeGuard::Witness alive = _life.witness();
  List working = _outlines;
  List siblings = _childrenOf(entry.parentId, working);
  std::erase_if(siblings, [&](const StudyDocumentOutline& sibling) { return sibling.id == entry.id; });
  working.push_back(entry);
  siblings.push_back(entry);
  // Orders the whole group by page, not just the new entry: with siblings on pages 3 and 8, an
  // entry for page 5 gets index 1 and page 8 moves to 2.
  std::sort(siblings.begin(), siblings.end(), compareSiblingsByPage);
  _writeSiblingOrder(siblings, working);
  working = _normalizeSiblingOrders(std::move(working));
  // Renumbering changes indexes but not the order of the list, so the new entry is still the last
  // one.
  const StudyDocumentOutline stored = working.back();
  // The entry goes in first; if that fails, neither its siblings nor the held list have changed.
  if (!co_await _repos.insertAsync(stored)) co_return false;
  if (!alive) co_return true;
  List others;
  // Stops before the last element, which is the entry just inserted.
  for (size_t i = 0; i + 1 < working.size(); ++i) {
    const std::optional<StudyDocumentOutline> held = _held(working[i].id);
    if (!held || held->sortIndex != working[i].sortIndex) others.push_back(working[i]);
  }
  if (!others.empty()) co_await _repos.updateListAsync(std::move(others));
  if (!alive) co_return true;
  _setHeld(std::move(working), _collapsedIds);
  co_return true;
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::renameAsync(QString entryId, QString title) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const QString trimmed = title.trimmed();
  const std::optional<StudyDocumentOutline> held = _held(entryId);
  if (trimmed.isEmpty() || !held || held->title == trimmed) co_return false;
  // Keeps the parent; the helper is used here for the source type and the update time.
  StudyDocumentOutline renamed = _moved(*held, held->parentId);
  renamed.title = trimmed;
  const bool stored = co_await _repos.updateAsync(renamed);
  if (!alive || !stored) co_return stored;
  // Taken after the await, and only the renamed entry is replaced in it.
  List list = _outlines;
  for (auto& entry : list) {
    if (entry.id == entryId) entry = renamed;
  }
  _setHeld(std::move(list), _collapsedIds);
  co_return true;
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::indentAsync(QString entryId) {
  const std::optional<StudyDocumentOutline> held = _held(entryId);
  if (!held) co_return false;
  const List siblings = _childrenOf(held->parentId, _outlines);
  const auto position = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const StudyDocumentOutline& sibling) { return sibling.id == entryId; });
  // The first of its siblings has nothing above it to move under.
  if (position == siblings.begin() || position == siblings.end()) co_return false;
  const StudyDocumentOutline& previous = *std::prev(position);
  const StudyDocumentOutline moved = _moved(*held, previous.id);
  List working = _outlines;
  for (auto& entry : working) {
    if (entry.id == entryId) entry = moved;
  }
  List newSiblings = _childrenOf(previous.id, working);
  // The moved entry already counts as a child here, but with the index of its old group, so it is
  // taken out and placed anew.
  std::erase_if(newSiblings, [&](const StudyDocumentOutline& sibling) { return sibling.id == entryId; });
  // Goes before the first child that sorts after it by page, or at the end. The other children
  // keep their order: with children on pages 2 and 9, an entry for page 5 gets index 1.
  const auto insertAt = std::find_if(newSiblings.begin(), newSiblings.end(), [&](const StudyDocumentOutline& sibling) {
    return compareSiblingsByPage(moved, sibling);
  });
  newSiblings.insert(insertAt, moved);
  _writeSiblingOrder(newSiblings, working);
  // Closes the gap on the old level: after the middle one of 0, 1, 2 has moved, the last becomes
  // 1.
  _writeSiblingOrder(_childrenOf(held->parentId, working), working);
  co_return co_await _persistOutlineListChange(_normalizeSiblingOrders(std::move(working)));
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::outdentAsync(QString entryId) {
  const std::optional<StudyDocumentOutline> held = _held(entryId);
  // A top-level entry has no level to move up to.
  if (!held || !held->parentId) co_return false;
  const std::optional<StudyDocumentOutline> parent = _held(*held->parentId);
  if (!parent) co_return false;
  const StudyDocumentOutline moved = _moved(*held, parent->parentId);
  List working = _outlines;
  for (auto& entry : working) {
    if (entry.id == entryId) entry = moved;
  }
  // Renumbers the children that stay behind under the old parent.
  _writeSiblingOrder(_childrenOf(parent->id, working), working);
  List level = _childrenOf(parent->parentId, working);
  // The place on the new level follows the page and not the old parent: an entry for page 4 lands
  // before its former parent on page 10.
  std::sort(level.begin(), level.end(), compareSiblingsByPage);
  _writeSiblingOrder(level, working);
  co_return co_await _persistOutlineListChange(_normalizeSiblingOrders(std::move(working)));
}

// Walks down from the id with an explicit stack. The id itself is in the result even when no entry
// has it.
QSet<QString> StudyDocumentOutlineControllerImpl::_subtreeIds(const QString& id, const List& list) {
  QHash<QString, QStringList> children;
  for (const auto& entry : list) {
    if (entry.parentId) children[*entry.parentId] << entry.id;
  }
  // The visited set also ends the walk when synced rows form a cycle.
  QSet<QString> subtree;
  QStringList pending{id};
  while (!pending.isEmpty()) {
    const QString next = pending.takeLast();
    if (subtree.contains(next)) continue;
    subtree.insert(next);
    pending << children.value(next);
  }
  return subtree;
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::deleteAsync(QString entryId) {
  const tk::LifeGuard::Witness alive = _life.witness();
  // Worked out before the await, from the entries held at the time of the call.
  const QSet<QString> subtree = _subtreeIds(entryId, _outlines);
  const bool deleted = co_await _repos.deleteSubtreeAsync(entryId);
  if (!alive || !deleted) co_return deleted;
  List remaining = _outlines;
  std::erase_if(remaining, [&](const StudyDocumentOutline& entry) { return subtree.contains(entry.id); });
  QSet<QString> collapsed = _collapsedIds;
  // Deleted entries must not linger as collapsed ids.
  for (const QString& id : subtree) collapsed.remove(id);
  // Removed before the renumbering is written: a failed write still leaves
  // the subtree out of the held list.
  _setHeld(remaining, std::move(collapsed));
  // The result is ignored: true reports the deletion, which is already stored.
  co_await _persistOutlineListChange(_normalizeSiblingOrders(std::move(remaining)));
  co_return true;
}

std::vector<StudyDocumentOutline> StudyDocumentOutlineControllerImpl::subtreeSnapshot(const QString& entryId) const {
  // For an id that isn't loaded the set holds just that id, no entry matches, and the snapshot is
  // empty.
  const QSet<QString> subtree = _subtreeIds(entryId, _outlines);
  List snapshot;
  for (const auto& entry : _outlines) {
    if (subtree.contains(entry.id)) snapshot.push_back(StudyDocumentOutline::fromMap(entry.toMap()));
  }
  return snapshot;
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::restoreOutlinesAsync(std::vector<StudyDocumentOutline> entries) {
  const tk::LifeGuard::Witness alive = _life.witness();
  if (entries.empty()) co_return true;
  for (const auto& entry : entries) {
    // Inserts run one by one. If a later one fails, the earlier ones stay stored and the held list
    // is not changed.
    if (!co_await _repos.insertAsync(entry)) co_return false;
    if (!alive) co_return false;
  }
  List working = _outlines;
  working.insert(working.end(), entries.begin(), entries.end());
  // A restored entry brings its old index, which a sibling may have taken: if B at 1 was deleted
  // and C moved up to 1, both have 1 and the earlier created comes first. Restored entries are not
  // held yet, so they are written again with their new numbers.
  co_return co_await _persistOutlineListChange(_normalizeSiblingOrders(std::move(working)));
}

QCoro::Task<bool> StudyDocumentOutlineControllerImpl::setExpandedAsync(QString entryId, bool expanded) {
  const tk::LifeGuard::Witness alive = _life.witness();
  if (currentStudySetId.value().isEmpty() || currentFilePathName.value().isEmpty()) co_return false;
  // The repository keeps the collapsed state, the opposite of the argument, under the document's
  // keys.
  const bool stored =
      co_await _repos.setCollapsedAsync(currentStudySetId.value(), currentFilePathName.value(), entryId, !expanded);
  if (!alive || !stored) co_return stored;
  QSet<QString> collapsed = _collapsedIds;
  if (expanded) {
    collapsed.remove(entryId);
  } else {
    collapsed.insert(entryId);
  }
  _setHeld(_outlines, std::move(collapsed));
  co_return true;
}

std::vector<StudyDocumentOutlineTreeItem> StudyDocumentOutlineControllerImpl::visibleTreeItems(
    const QString& query) const {
  const QString needle = query.trimmed().toLower();
  const auto groups = groupByParent(_outlines);
  std::vector<StudyDocumentOutlineTreeItem> rows;
  QSet<QString> visited;
  std::vector<StudyDocumentOutlineTreeItem> pending;
  const auto pushChildren = [&](const QString& parentKey, int depth) {
    const auto& children = groups.value(parentKey);
    // Pushed in reverse because the stack gives back the last one first; the rows then follow
    // sibling order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, depth});
  };
  // Top-level entries sit under the empty key.
  for (const auto& root : groups.value(QString())) {
    // An entry whose parent id is set but empty shares this group and is not a root.
    if (root.parentId) continue;
    pending.push_back({root, 0});
    while (!pending.empty()) {
      StudyDocumentOutlineTreeItem item = std::move(pending.back());
      pending.pop_back();
      // Each entry gets at most one row, which also ends the walk if ids repeat. Entries whose
      // parent isn't loaded are never reached and get none.
      if (visited.contains(item.outline.id)) continue;
      visited.insert(item.outline.id);
      pushChildren(item.outline.id, item.depth + 1);
      rows.push_back(std::move(item));
    }
  }
  if (needle.isEmpty()) return rows;
  // Filtering comes after the walk, so a kept row still has its depth in the full tree. Pages
  // match as text: "1" keeps pages 1, 10 and 21.
  std::erase_if(rows, [&](const StudyDocumentOutlineTreeItem& row) {
    return !row.outline.title.toLower().contains(needle) && !QString::number(row.outline.pageNumber).contains(needle);
  });
  return rows;
}
