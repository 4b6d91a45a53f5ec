/*
 * Keeps the home screen's lists of active and trashed study sets in step with the database. A
 * reload seeds, purges, reads the rows, repairs their stored paths and then publishes both lists.
 * Single changes write a row first and then move or replace one entry through the upsert helpers,
 * which keep a set in one list at a time. Most operations hold a shared pointer to the controller
 * across their waits, and overlapping reloads are told apart by a run number.
 */
#include "controllers/study_controller.h"

#include <QDebug>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>

#include "controllers/auth_controller.h"
#include "controllers/review_controller.h"
#include "database/models/record_values.h"
#include "database/repos/study_document_repos.h"
#include "import_export/study_set_staging_folder.h"
#include "middlewares/local_storage.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "services/factory_study_set_seeder.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"
#include "utils/path_segments.h"
#include "base/state_error.h"
#include "base/study_set_directory.h"
#include "utils/study_set_file_path_resolver.h"
#include "utils/study_set_owners.h"

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Compares instead of subtracting, since the difference of two millisecond times may not fit an
// int. For 5 and 9 it gives -1.
int compareNumbers(qint64 a, qint64 b) { return a == b ? 0 : (a < b ? -1 : 1); }

// Names that differ only in case count as equal: "Algebra" and "algebra" give 0.
int compareLowerNames(const StudySet& a, const StudySet& b) {
  return a.name.toLower().compare(b.name.toLower(), Qt::CaseSensitive);
}

// Brings paths to one spelling, so that a row is not rewritten merely because its path is written
// differently.
QString normalizedPath(const QString& path) {
  return PathSegments::parse(path, PathSegments::platformStyle()).normalized();
}

// Works on its own copy of the list. The published list changes only when the caller sets the
// result.
std::vector<StudySet> without(std::vector<StudySet> sets, const QString& id) {
  std::erase_if(sets, [&id](const StudySet& set) { return set.id == id; });
  return sets;
}

}  // namespace

void StudyController::onInit() {
  MemoryDiagnostics::log(QStringLiteral("home.study_controller.init"));
  tk::detach(loadSortOptionAsync());
  tk::detach(loadTagLibraryAsync(), QStringLiteral("loading the tag library"));
  tk::detach(loadTagColorPaletteAsync(), QStringLiteral("loading the tag palette"));
  // The task is kept so that waitForInitialLoadAsync can join this run instead of starting another
  // one.
  _initialLoad.emplace(reloadForCurrentAccountAsync());
  auto& container = tk::Container::instance();
  // Without an account controller the first load still runs, but nothing triggers a reload on an
  // account change.
  if (!container.isRegistered<AuthController>()) return;
  // The subscription is stored in the controller itself. A shared pointer in its callback would
  // form a cycle and keep the controller alive until onClose.
  const std::weak_ptr<StudyController> weak = weak_from_this();
  _accountWatchers.push_back(container.find<AuthController>()->currentAccountId.subscribe([weak](const QString&) {
    if (const auto self = weak.lock()) tk::detach(self->reloadForCurrentAccountAsync());
  }));
}

// Ends the reloads on account changes. Operations already running go on, since they hold the
// controller themselves.
void StudyController::onClose() { _accountWatchers.clear(); }

// Display.

void StudyController::toggleViewMode() {
  viewMode.set(viewMode.value() == StudySetViewMode::card ? StudySetViewMode::list : StudySetViewMode::card);
}

QCoro::Task<void> StudyController::setSortOption(StudySetSortOption option) {
  // Marked before the save starts, so that a load of the stored option still under way cannot
  // replace the user's choice.
  _sortOptionChosen = true;
  sortOption.set(option);
  co_await LocalStorage::saveStudySetSortOptionAsync(toString(option));
}

QCoro::Task<void> StudyController::loadSortOptionAsync() {
  const auto self = shared_from_this();
  const auto stored = co_await LocalStorage::getStudySetSortOptionAsync();
  // Checked after the wait, because the user may have chosen while the store was being read. An
  // unknown stored name also leaves the current option in place.
  if (_sortOptionChosen || !stored) co_return;
  if (const auto option = studySetSortOptionFromName(*stored)) sortOption.set(*option);
}

// Answers whether a comes before b, as the sort needs. Descending orders swap the arguments: with
// recentOpenDesc, a opened at 2000 and b at 1000 compare as (1000, 2000), which gives -1 and puts
// a first.
bool StudyController::_compareStudySets(const StudySet& a, const StudySet& b, StudySetSortOption option) {
  int order = 0;
  switch (option) {
    case StudySetSortOption::recentOpenDesc:
      order = compareNumbers(b.lastOpenTime.toMSecsSinceEpoch(), a.lastOpenTime.toMSecsSinceEpoch());
      break;
    case StudySetSortOption::recentOpenAsc:
      order = compareNumbers(a.lastOpenTime.toMSecsSinceEpoch(), b.lastOpenTime.toMSecsSinceEpoch());
      break;
    case StudySetSortOption::createdDesc:
      order = compareNumbers(b.creationTime.toMSecsSinceEpoch(), a.creationTime.toMSecsSinceEpoch());
      break;
    case StudySetSortOption::createdAsc:
      order = compareNumbers(a.creationTime.toMSecsSinceEpoch(), b.creationTime.toMSecsSinceEpoch());
      break;
    case StudySetSortOption::nameAsc:
      order = compareLowerNames(a, b);
      break;
    case StudySetSortOption::nameDesc:
      order = compareLowerNames(b, a);
      break;
  }
  // Sets with equal times fall back to the name, ascending in either direction.
  if (order == 0) order = compareLowerNames(a, b);
  return order < 0;
}

std::vector<StudySet> StudyController::displayedStudySets() const {
  // A query of blanks only becomes empty and matches every set. Otherwise the lowercased text may
  // occur anywhere in the name or in one of the tags.
  const QString key = searchQuery.value().trimmed().toLower();
  std::vector<StudySet> shown;
  for (const auto& set : studySets.value()) {
    const bool matches = key.isEmpty() || set.name.toLower().contains(key) ||
                         std::any_of(set.tags.cbegin(), set.tags.cend(),
                                     [&key](const QString& tag) { return tag.toLower().contains(key); });
    if (matches) shown.push_back(set);
  }
  const StudySetSortOption option = sortOption.value();
  // Stable, so sets equal in both the chosen order and the name keep their order from studySets
  // and do not jump between calls.
  std::stable_sort(shown.begin(), shown.end(),
                   [option](const auto& a, const auto& b) { return _compareStudySets(a, b, option); });
  return shown;
}

// Loading.

QCoro::Task<void> StudyController::reloadForCurrentAccountAsync() {
  const auto self = shared_from_this();
  MemoryDiagnostics::log(QStringLiteral("home.study_controller.reload.start"));
  // The order matters: seeded sets must have rows before the lists are read, and expired ones must
  // be gone by then. An exception in an earlier step ends the reload before the lists are touched.
  co_await FactoryStudySetSeeder::seedIfPendingAsync();
  co_await purgeExpiredTrashedStudySetsAsync();
  co_await _loadStudySetsAsync();
  MemoryDiagnostics::log(QStringLiteral("home.study_controller.study_sets.loaded"));
  MemoryDiagnostics::log(QStringLiteral("home.study_controller.reload.complete"));
}

QCoro::Task<void> StudyController::waitForInitialLoadAsync() {
  // Covers a call made before onInit, which then starts the load itself. Later callers share that
  // one task.
  if (!_initialLoad) _initialLoad.emplace(reloadForCurrentAccountAsync());
  const tk::SharedTask<void> load = *_initialLoad;
  co_await load;
}

QCoro::Task<void> StudyController::purgeExpiredTrashedStudySetsAsync() {
  const auto self = shared_from_this();
  // Retention is 30 days, or 2,592,000,000 ms. A set trashed 31 days ago lies before the cutoff,
  // one trashed yesterday does not.
  const QDateTime cutoff = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - trashRetentionMillis);
  for (const auto& set : co_await _studySetRepos.getExpiredTrashedAsync(cutoff)) {
    co_await _deleteStudySetInternalAsync(set);
  }
}

QCoro::Task<void> StudyController::_loadStudySetsAsync() {
  // Reloads can overlap, for instance when the account changes during the first one. If run 1 is
  // still waiting when run 2 starts, it finds _reloadRun at 2 and leaves without publishing.
  const quint64 run = ++_reloadRun;
  // Read once for both queries, so the active and the trashed list cover the same owners even if
  // the account changes in between.
  const QStringList owners = StudySetOwners::visibleOwnerAccountIds();
  auto active = co_await _studySetRepos.getListAsync(StudySetQueryScope::active, owners);
  auto trashed = co_await _studySetRepos.getListAsync(StudySetQueryScope::trashed, owners);
  active = co_await _repairStudySetStoragePathsAsync(std::move(active));
  trashed = co_await _repairStudySetStoragePathsAsync(std::move(trashed));
  // A reload that started later has the newer lists.
  if (run != _reloadRun) co_return;
  studySets.set(active);
  trashedStudySets.set(trashed);
  _sortTrashedStudySets();
}

// Brings each row's folder and cover path in line with the folder derived from the set's id under
// the present data directory. Rows that already agree pass through without a write. The result has
// as many sets as the input, in the same order.
QCoro::Task<std::vector<StudySet>> StudyController::_repairStudySetStoragePathsAsync(std::vector<StudySet> sets) {
  std::vector<StudySet> repaired;
  repaired.reserve(sets.size());
  if (sets.empty()) co_return repaired;
  // Resolved once for the whole list: each resolution reads the DataDir
  // setting from its file again.
  const QString studySetsDirectory = co_await AppPaths::studySetsDirectoryAsync();
  for (auto& set : sets) {
    // An import is still moving this set's files out of its staging folder:
    // the row naming that folder is what tells the move is unfinished.
    if (StudySetStagingFolder::isStagingOf(set.dir, set.id) && QFileInfo(set.dir).isDir()) {
      repaired.push_back(std::move(set));
      continue;
    }
    // Stays empty when the id names no folder, which is how the code after the handler learns that
    // there is nothing to repair against.
    std::optional<QString> expected;
    try {
      expected = AppPaths::ensureDirectory(StudySetDirectory(set.id).pathIn(studySetsDirectory));
    } catch (const std::invalid_argument&) {
      // An id that is no UUID names no folder; the row is shown as stored.
    }
    if (!expected) {
      repaired.push_back(std::move(set));
      continue;
    }
    // A missing cover is read as an empty text here, so for such a set only the folder decides
    // whether a write is needed.
    const QString storedCover = set.coverPath.value_or(QString());
    QString cover = storedCover;
    if (!set.coverPath) {
      cover.clear();
    } else if (!storedCover.trimmed().isEmpty() && !storedCover.startsWith(QStringLiteral("assets/"))) {
      // Blank covers and those under assets/ keep their stored value. Other paths are resolved
      // against the expected folder.
      cover = StudySetFilePathResolver::resolve(storedCover, *expected);
    }
    if (normalizedPath(set.dir) == normalizedPath(*expected) && cover == storedCover) {
      repaired.push_back(std::move(set));
      continue;
    }
    // An empty cover clears the column, so the repaired row holds no cover rather than an empty
    // path.
    StudySet copy = cover.isEmpty() ? set.copyWith({.dir = *expected, .clearCoverPath = true})
                                    : set.copyWith({.dir = *expected, .coverPath = cover});
    co_await _studySetRepos.updateAsync(copy);
    repaired.push_back(std::move(copy));
  }
  co_return repaired;
}

QCoro::Task<std::optional<StudySet>> StudyController::findStudySetByIdAsync(QString id) {
  co_return co_await _studySetRepos.getAsync(id);
}

// List maintenance.

void StudyController::_sortTrashedStudySets() {
  auto sorted = trashedStudySets.value();
  // A set without a trash time counts as trashed at the epoch and so goes to the end of the list.
  const auto trashedAt = [](const StudySet& set) { return set.trashedAt.value_or(QDateTime::fromMSecsSinceEpoch(0)); };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&trashedAt](const auto& a, const auto& b) { return trashedAt(a) > trashedAt(b); });
  trashedStudySets.set(sorted);
}

// Takes the set out of the trash before adding it here, so no set stands in both lists. A known id
// is replaced in place and keeps its position; a new one goes to the end, as displayedStudySets
// does the sorting.
void StudyController::_upsertActiveStudySet(const StudySet& studySet) {
  trashedStudySets.set(without(trashedStudySets.value(), studySet.id));
  auto active = studySets.value();
  const auto found = std::find_if(active.begin(), active.end(), [&](const auto& set) { return set.id == studySet.id; });
  if (found == active.end()) {
    active.push_back(studySet);
  } else {
    *found = studySet;
  }
  studySets.set(active);
}

void StudyController::_upsertTrashedStudySet(const StudySet& studySet) {
  studySets.set(without(studySets.value(), studySet.id));
  auto trashed = trashedStudySets.value();
  const auto found =
      std::find_if(trashed.begin(), trashed.end(), [&](const auto& set) { return set.id == studySet.id; });
  if (found == trashed.end()) {
    trashed.push_back(studySet);
  } else {
    *found = studySet;
  }
  trashedStudySets.set(trashed);
  // Unlike the active list, this one is kept sorted in its stored form, so every insertion has to
  // sort it again.
  _sortTrashedStudySets();
}

// The trash time alone decides the list, so a trashed set that is renamed or retagged stays in the
// trash.
void StudyController::_upsertVisibleStudySet(const StudySet& studySet) {
  if (studySet.trashedAt) {
    _upsertTrashedStudySet(studySet);
  } else {
    _upsertActiveStudySet(studySet);
  }
}

void StudyController::_removeFromLists(const QString& id) {
  studySets.set(without(studySets.value(), id));
  trashedStudySets.set(without(trashedStudySets.value(), id));
}

// Not awaited: moving a set in or out of the trash answers without waiting for the review groups.
void StudyController::_refreshReviewGroupsInBackground() {
  auto& container = tk::Container::instance();
  if (!container.isRegistered<ReviewController>()) return;
  tk::detach(container.find<ReviewController>()->refreshReviewGroupItemsIfLoadedAsync());
}

// Changes.

MindMap StudyController::_buildDefaultMasterMindMap(const StudySet& studySet) {
  return {.id = newUuid(), .studySetId = studySet.id, .name = QStringLiteral("主脑图"), .isMaster = true};
}

// Inserts the set and, if asked, its master mind map through the same executor. On false the set's
// row may already have been written, so undoing it is up to whoever owns the transaction.
QCoro::Task<bool> StudyController::_insertWithMasterMindMapAsync(const StudySet& studySet, bool createMasterMindMap,
                                                                 tk::SqlExecutor& txn) {
  if (!co_await _studySetRepos.insertAsync(studySet, txn)) co_return false;
  if (!createMasterMindMap) co_return true;
  co_return co_await _mindMapRepos.insertAsync(_buildDefaultMasterMindMap(studySet), txn);
}

QCoro::Task<bool> StudyController::addStudySetAsync(StudySet studySet, bool createMasterMindMap, tk::SqlExecutor* txn,
                                                    bool updateVisibleList) {
  const auto self = shared_from_this();
  bool added = false;
  if (txn) {
    // Within a caller's transaction, commit and rollback remain the caller's, and an exception
    // passes through to it.
    added = co_await _insertWithMasterMindMapAsync(studySet, createMasterMindMap, *txn);
  } else {
    std::exception_ptr failure;
    try {
      auto database = co_await DBHelper::instance().database();
      co_await database->transaction([&](tk::SqlTransaction& own) -> tk::TransactionBody<void> {
        if (!co_await _insertWithMasterMindMapAsync(studySet, createMasterMindMap, own)) {
          // A false answer is turned into an exception so that the transaction fails as a whole
          // and no set remains without its mind map. The handler below turns it into a logged
          // false.
          throw StateError(QStringLiteral("创建学习集默认内容失败"));
        }
      });
      added = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) qWarning().noquote() << QStringLiteral("添加学习集失败: ") + tk::ErrorRouter::describe(failure);
  }
  if (!added) co_return false;
  // A set of an owner the current user does not see is stored but not listed. The answer is still
  // true.
  if (updateVisibleList && StudySetOwners::visibleOwnerAccountIds().contains(studySet.ownerAccountId)) {
    _upsertVisibleStudySet(studySet);
  }
  co_return true;
}

QCoro::Task<bool> StudyController::renameStudySetAsync(QString id, QString name) {
  const auto self = shared_from_this();
  name = name.trimmed();
  if (name.isEmpty()) co_return false;
  const auto stored = co_await _studySetRepos.getAsync(id);
  // An unchanged name also answers false: "Algebra" entered as " Algebra " is trimmed, found equal
  // and not written.
  if (!stored || stored->name == name) co_return false;
  if (!co_await _studySetRepos.renameAsync(id, name)) co_return false;
  _upsertVisibleStudySet(stored->copyWith({.name = name}));
  co_return true;
}

// Takes the caller's object by reference and writes to it after the wait, so that object must
// outlive the operation.
QCoro::Task<bool> StudyController::recordStudySetOpenedAsync(StudySet& studySet) {
  const auto self = shared_from_this();
  const QDateTime now = QDateTime::currentDateTime();
  tk::Json columns = tk::Json::object();
  columns["lastOpenTime"] = RecordValues::millis(now);
  if (!co_await _studySetRepos.updateMapAsync(studySet, columns)) co_return false;
  studySet.lastOpenTime = now;
  // The list is read after the write, so changes made to it meanwhile are kept. A set not in the
  // active list is not added.
  auto active = studySets.value();
  for (auto& set : active) {
    if (set.id == studySet.id) set = set.copyWith({.lastOpenTime = now});
  }
  studySets.set(active);
  co_return true;
}

QCoro::Task<bool> StudyController::updateStudySetTagsAsync(QString id, QStringList tagNames) {
  const auto self = shared_from_this();
  const auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored) co_return false;
  // Names are trimmed, and blanks and repeats dropped, with the first occurrence setting the
  // order: " a", "b", "a", "" become "a", "b".
  QStringList tags;
  for (const auto& name : tagNames) {
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && !tags.contains(trimmed)) tags << trimmed;
  }
  if (!co_await _studySetRepos.updateTagsAsync(id, tk::json::toText(RecordValues::textListJsonText(tags)))) {
    co_return false;
  }
  _upsertVisibleStudySet(stored->copyWith({.tags = tags}));
  co_return true;
}

// Writes the names exactly as given, without trimming or removing repeats, and leaves the
// published lists as they are.
QCoro::Task<bool> StudyController::persistStudySetTagsAsync(StudySet studySet, QStringList tagNames) {
  co_return co_await _studySetRepos.updateTagsAsync(studySet.id,
                                                    tk::json::toText(RecordValues::textListJsonText(tagNames)));
}

QCoro::Task<bool> StudyController::moveStudySetToTrashAsync(QString id) {
  const auto self = shared_from_this();
  auto stored = co_await _studySetRepos.getAsync(id);
  if (!stored) co_return false;
  StudySet trashed = *stored;
  // A set already in the trash keeps its first trash time, so moving it again does not extend its
  // retention.
  if (!stored->trashedAt) {
    const QDateTime now = QDateTime::currentDateTime();
    if (co_await _studySetRepos.moveToTrashAsync(id, now)) {
      trashed = stored->copyWith({.trashedAt = now});
    } else {
      // The write may have failed because the set was trashed in the meantime. The row is read
      // again, and if it has a trash time the move counts as done, with that time.
      const auto reread = co_await _studySetRepos.getAsync(id);
      if (!reread || !reread->trashedAt) co_return false;
      trashed = *reread;
    }
  }
  _upsertTrashedStudySet(trashed);
  _refreshReviewGroupsInBackground();
  co_return true;
}

QCoro::Task<bool> StudyController::restoreStudySetAsync(QString id) {
  const auto self = shared_from_this();
  const auto stored = co_await _studySetRepos.getAsync(id);
  // A set that is not in the trash answers false and is not written.
  if (!stored || !stored->trashedAt) co_return false;
  if (!co_await _studySetRepos.restoreFromTrashAsync(id)) co_return false;
  _upsertActiveStudySet(stored->copyWith({.clearTrashedAt = true}));
  _refreshReviewGroupsInBackground();
  co_return true;
}

// Duplication.

QCoro::Task<std::optional<StudySet>> StudyController::duplicateStudySetAsync(
    QString sourceId, StudySetDuplicationService::CancelTest isCancelled, QString name,
    StudySetDuplicationService::Progress onProgress) {
  const auto self = shared_from_this();
  const auto source = co_await _studySetRepos.getAsync(sourceId);
  if (!source) co_return std::nullopt;
  const QString id = newUuid();
  // Both folders are derived from the ids, not taken from the stored dir of the source.
  const QString sourceDirectory = co_await AppPaths::studySetDirectoryPathAsync(source->id);
  const QString directory = co_await AppPaths::studySetDirectoryPathAsync(id);
  StudySet copy{.id = id,
                .name = name.trimmed().isEmpty() ? source->name + QStringLiteral(" 副本") : name.trimmed(),
                .dir = directory,
                .ownerAccountId = StudySetOwners::currentOwnerAccountId(),
                .description = source->description,
                .tags = source->tags};
  const QString cover = source->coverPath.value_or(QString());
  const PathSegments coverPath = PathSegments::parse(cover, PathSegments::platformStyle());
  const PathSegments sourceFolder = PathSegments::parse(sourceDirectory, PathSegments::platformStyle());
  // A relative cover is copied unchanged. An absolute one inside the source folder moves to the
  // same place in the copy's folder: /s/A/img/c.png becomes /s/B/img/c.png. With an absolute path
  // elsewhere, the copy gets no cover.
  if (!cover.isEmpty() && !coverPath.isAbsolute()) {
    copy.coverPath = cover;
  } else if (coverPath.isInside(sourceFolder)) {
    copy.coverPath = PathSegments::parse(directory, PathSegments::platformStyle())
                         .joined(coverPath.relativeTo(sourceFolder))
                         .normalized();
  }
  StudySetDuplicationService service;
  co_await service.duplicateAsync(std::move(isCancelled), std::move(onProgress), *source, copy);
  // Reached only if the duplication did not throw, so a cancelled or failed copy does not appear
  // in the list.
  _upsertActiveStudySet(copy);
  co_return copy;
}

// Guest data.

QCoro::Task<GuestStudyMigrationPreview> StudyController::buildGuestMigrationPreviewAsync() {
  const auto sets = co_await _studySetRepos.getByOwnerAccountIdAsync(StudySet::guestOwnerId);
  // Without guest sets the default preview is returned and the documents are not counted.
  if (sets.empty()) co_return GuestStudyMigrationPreview{};
  QStringList ids;
  for (const auto& set : sets) ids << set.id;
  StudyDocumentRepos documents;
  co_return GuestStudyMigrationPreview{.studySetCount = static_cast<qint64>(sets.size()),
                                       .documentCount = co_await documents.countByStudySetIdsAsync(ids)};
}

QCoro::Task<void> StudyController::migrateGuestStudySetsToAccountAsync(QString accountId) {
  const auto self = shared_from_this();
  for (const auto& set : co_await _studySetRepos.getByOwnerAccountIdAsync(StudySet::guestOwnerId)) {
    tk::Json columns = tk::Json::object();
    columns["ownerAccountId"] = accountId.toStdString();
    co_await _studySetRepos.updateMapAsync(set, columns);
  }
  // The lists are read anew rather than patched, since the change of owner affects which sets are
  // visible.
  co_await reloadForCurrentAccountAsync();
}
