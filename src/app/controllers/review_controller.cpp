/*
 * Manages review groups and keeps their list, the review settings and the statistics as observable
 * values. Creating, renaming or deleting a group writes to the database first and then reloads the
 * list, provided it was loaded before; a list reload also asks for new statistics. The transaction
 * runner, list loader and route opener are held as function members, which the constructor sets to
 * the defaults here. onInit starts the load of the sort option and settings and watches the study
 * set lists, and it needs an object already owned by a shared_ptr.
 */
#include "controllers/review_controller.h"

#include <QCoroFuture>
#include <QDebug>
#include <QUuid>
#include <algorithm>

#include "controllers/study_controller.h"
#include "database/repos/record_rows.h"
#include "middlewares/local_storage.h"
#include "base/app_navigator.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "base/state_error.h"

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void logFailure(const QString& prefix, const std::exception_ptr& error) {
  qWarning().noquote() << prefix + tk::ErrorRouter::describe(error);
}

// A group that was never reviewed counts as reviewed in 1970, so it comes last when the newest are
// first and first when the oldest are.
QDateTime effectiveLastReviewTime(const ReviewGroupListItem& item) {
  return item.lastReviewTime.value_or(QDateTime::fromMSecsSinceEpoch(0));
}

// Both names are lowered first, so the case-sensitive compare ignores case; names that differ only
// in case compare as equal.
int compareNames(const ReviewGroupListItem& a, const ReviewGroupListItem& b) {
  return a.name.toLower().compare(b.name.toLower(), Qt::CaseSensitive);
}

}  // namespace

ReviewController::ReviewController()
    : _transactionRunner(_defaultTransactionRunner),
      _reviewGroupListLoader(_defaultReviewGroupListLoader),
      _reviewSessionRouteOpener(_defaultReviewSessionRouteOpener) {}

QCoro::Task<void> ReviewController::_defaultTransactionRunner(TransactionAction action) {
  auto database = co_await DBHelper::instance().database();
  // The lambda adapts the action to the coroutine type the database expects. Capturing by
  // reference works because this frame owns the action and waits until the transaction ends.
  co_await database->transaction([&action](tk::SqlTransaction& txn) -> tk::TransactionBody<void> { co_await action(txn); });
}

QCoro::Task<std::vector<ReviewCardGroup>> ReviewController::_defaultReviewGroupListLoader() {
  auto database = co_await DBHelper::instance().database();
  // Deleted groups are left out by the query itself; equal sort indexes fall back to the older
  // group first.
  const auto rows = co_await database->query(QStringLiteral(
      "SELECT * FROM \"ReviewCardGroups\" WHERE \"isDeleted\" = 0 ORDER BY \"sortIndex\" ASC, \"creationTime\" ASC"));
  co_return RecordRows::read<ReviewCardGroup>(QStringLiteral("ReviewCardGroups"), rows);
}

QCoro::Task<std::any> ReviewController::_defaultReviewSessionRouteOpener(QString route, std::any argument) {
  tk::Navigator* navigator = AppNavigator::_navigatorFor();
  // Without a navigator nothing is opened, and the caller gets an empty value instead of an
  // exception.
  if (!navigator) co_return std::any();
  co_return co_await navigator->pushNamed(route, std::move(argument));
}

// Runs the action and turns an exception into a log line and a false result.
QCoro::Task<bool> ReviewController::_runLoggedAsync(QString failurePrefix, TransactionAction action,
                                                    tk::SqlExecutor* txn) {
  const auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    // With an executor the action joins the caller's transaction; otherwise it gets one of its
    // own. In the first case the exception stops here, so a caller that wants its transaction to
    // fail must act on the false result.
    if (txn) {
      co_await action(*txn);
    } else {
      co_await _transactionRunner(action);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(failurePrefix, failure);
  co_return !failure;
}

void ReviewController::onInit() {
  // Kept as a shared task so that several callers can wait for the same startup load.
  _startupLoad.emplace(_loadStartupStateAsync());
  _watchStudySetLists();
}

QCoro::Task<void> ReviewController::_loadStartupStateAsync() {
  co_await loadSortOptionAsync();
  co_await _loadReviewSettingsAsync();
}

QCoro::Task<void> ReviewController::waitForStartupLoadAsync() {
  // Returns at once when onInit has not run, as there is no load to wait for.
  if (!_startupLoad) co_return;
  const tk::SharedTask<void> load = *_startupLoad;
  co_await load;
}

void ReviewController::_watchStudySetLists() {
  auto& container = tk::Container::instance();
  // Without a StudyController there is nothing to watch, and the group list is shown unfiltered.
  if (!container.isRegistered<StudyController>()) return;
  const auto study = container.find<StudyController>();
  // The callbacks are held by the other controller's observables, so they take a weak pointer; a
  // strong one would keep this object alive through its own subscriptions.
  const std::weak_ptr<ReviewController> weak = weak_from_this();
  const auto refresh = [weak](const std::vector<StudySet>&) {
    if (const auto self = weak.lock()) tk::detach(self->_refreshReviewGroupItemsSafelyAsync());
  };
  _studySetWorkers.push_back(study->studySets.subscribe(refresh));
  _studySetWorkers.push_back(study->trashedStudySets.subscribe(refresh));
}

// Stops further refreshes. One already under way holds its own shared_ptr and runs to its end.
void ReviewController::onClose() { _studySetWorkers.clear(); }

// Settings.

QCoro::Task<void> ReviewController::_loadReviewSettingsAsync() {
  const auto self = shared_from_this();
  std::optional<ModuleSetting> stored;
  std::exception_ptr failure;
  try {
    stored = co_await _moduleSettingRepos.getByModuleNameAsync(ReviewSettings::moduleName);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("加载复习设置失败: "), failure);
    // After a failed read the defaults are published but not saved, so settings that may still be
    // stored are not overwritten.
    settings.set(ReviewSettings{});
    co_return;
  }
  // Nothing stored yet is not a failure: here the defaults are saved as well as published.
  if (!stored || stored->settingsData.isEmpty()) {
    co_await _publishAndSaveSettingsAsync(ReviewSettings{});
    co_return;
  }
  settings.set(ReviewSettings::fromJsonString(stored->settingsData));
}

QCoro::Task<void> ReviewController::_saveReviewSettingsAsync(ReviewSettings value) {
  co_await _moduleSettingRepos.saveByModuleNameAsync(
      ModuleSetting(newUuid(), ReviewSettings::moduleName, tk::json::dump(value.toJson())));
}

QCoro::Task<void> ReviewController::_publishAndSaveSettingsAsync(ReviewSettings value) {
  const auto self = shared_from_this();
  // Published before the save, so observers see the change without waiting for the database. If
  // the save raises, the exception reaches the caller and the new value stays published.
  settings.set(value);
  co_await _saveReviewSettingsAsync(std::move(value));
}

QCoro::Task<void> ReviewController::setQuestionDisplayModeAsync(ReviewQuestionDisplayMode mode) {
  co_await _publishAndSaveSettingsAsync(settings.value().copyWith({.questionDisplayMode = mode}));
}

QCoro::Task<void> ReviewController::setRepeatHardQuestionsAsync(bool value) {
  co_await _publishAndSaveSettingsAsync(settings.value().copyWith({.repeatHardQuestions = value}));
}

QCoro::Task<void> ReviewController::setReviewIntensityAsync(ReviewIntensity intensity) {
  co_await _publishAndSaveSettingsAsync(settings.value().copyWith({.reviewIntensity = intensity}));
}

QCoro::Task<void> ReviewController::setCustomReviewIntervalAsync(ReviewDifficulty difficulty,
                                                                 std::chrono::milliseconds duration) {
  // Whole minutes are kept and the rest is cut off: 90 seconds become 1 minute, while 59 seconds
  // become 0 and are ignored below.
  const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(duration).count();
  if (minutes <= 0) co_return;
  // Just the interval of the given difficulty is filled in; a difficulty outside these three
  // leaves the changes empty.
  CustomReviewIntervals::Changes changes;
  if (difficulty == ReviewDifficulty::hard) changes.hardIntervalMinutes = minutes;
  if (difficulty == ReviewDifficulty::normal) changes.normalIntervalMinutes = minutes;
  if (difficulty == ReviewDifficulty::easy) changes.easyIntervalMinutes = minutes;
  const ReviewSettings current = settings.value();
  // Both copies start from the same snapshot, so the other intervals and settings carry over
  // unchanged.
  co_await _publishAndSaveSettingsAsync(
      current.copyWith({.customReviewIntervals = current.customReviewIntervals.copyWith(changes)}));
}

std::optional<QString> ReviewController::getCurrentReviewGroupIdForStudySet(const QString& studySetId) const {
  return settings.value().getCurrentGroupId(studySetId);
}

// The group list.

QCoro::Task<void> ReviewController::loadReviewGroupItemsAsync() { co_await _loadReviewGroupItemsAsync(StatsLoad::whole); }

QCoro::Task<void> ReviewController::_loadReviewGroupItemsAsync(StatsLoad statsLoad) {
  const auto self = shared_from_this();
  const auto groups = co_await _reviewGroupListLoader();
  // One moment serves every due count and the next due time, so a card falling due during the load
  // is judged the same way throughout.
  const QDateTime moment = QDateTime::currentDateTime();
  // Unset means no filter, whereas an empty set hides every group. The two must stay distinct: the
  // first stands for a missing StudyController, the second for one without study sets.
  std::optional<QSet<QString>> visibleIds;
  QHash<QString, QString> namesById;
  auto& container = tk::Container::instance();
  if (container.isRegistered<StudyController>()) {
    visibleIds.emplace();
    for (const auto& set : container.find<StudyController>()->studySets.value()) {
      visibleIds->insert(set.id);
      namesById.insert(set.id, set.name);
    }
  }
  std::vector<ReviewCardGroup> shown;
  for (const auto& group : groups)
    if (!visibleIds || visibleIds->contains(group.studySetId)) shown.push_back(group);
  // All counts are asked for before the first is awaited: the database
  // answers them one after another without waiting for this loop.
  std::vector<QCoro::Task<qint64>> dueCounts;
  dueCounts.reserve(shown.size());
  for (const auto& group : shown) dueCounts.push_back(_cardRepos.countDueByGroupIdAsync(group.id, moment));
  std::vector<ReviewGroupListItem> items;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const ReviewCardGroup& group = shown[i];
    // Awaited in the order the counts were requested, so index i belongs to the same group in both
    // vectors.
    const qint64 due = co_await std::move(dueCounts[i]);
    // The name can be missing only when no StudyController is registered; otherwise groups of
    // unknown study sets were filtered out above.
    const auto name = namesById.constFind(group.studySetId);
    items.push_back({.groupId = group.id,
                     .studySetId = group.studySetId,
                     .name = group.name,
                     .studySetName = name == namesById.constEnd() ? std::nullopt : std::optional<QString>(*name),
                     .dueCount = due,
                     .cardCount = group.cardCount,
                     .lastReviewTime = group.lastReviewTime});
  }
  // The latest reviewed come first, then by name. displayedReviewGroupItems sorts a copy of this
  // list again with a stable sort, so this order still decides between rows its own comparison
  // finds equal.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    const QDateTime left = effectiveLastReviewTime(a);
    const QDateTime right = effectiveLastReviewTime(b);
    if (left != right) return left > right;
    return a.name < b.name;
  });
  reviewGroupItems.set(items);
  nextDueTime.set(co_await _cardRepos.getNextFutureReviewTimeAsync(moment, visibleIds));
  // Set once a load has got this far, which lets the refresh methods work from then on. An
  // exception earlier in the first load leaves it false.
  _groupItemsLoaded = true;
  // Runs after the list is published, so the rows are visible before the statistics are ready.
  co_await _publishStatsSummaryAsync(statsLoad);
}

QCoro::Task<void> ReviewController::refreshReviewGroupItemsIfLoadedAsync() {
  co_await _refreshReviewGroupItemsSafelyAsync();
}

QCoro::Task<void> ReviewController::_refreshReviewGroupItemsSafelyAsync(StatsLoad statsLoad) {
  const auto self = shared_from_this();
  // Until the list has been loaded once, a refresh does nothing, so a group change or a study set
  // signal does not trigger the first load.
  if (!_groupItemsLoaded) co_return;
  std::exception_ptr failure;
  try {
    co_await _loadReviewGroupItemsAsync(statsLoad);
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure ends here, so a caller whose write succeeded does not report an error because of
  // the refresh.
  if (failure) logFailure(QStringLiteral("刷新复习组列表失败: "), failure);
}

// Tells whether a belongs before b, as a sort comparison must: equal rows give false both ways
// round.
bool ReviewController::_compareReviewGroupItems(const ReviewGroupListItem& a, const ReviewGroupListItem& b,
                                                ReviewGroupSortOption option) {
  int order = 0;
  switch (option) {
    case ReviewGroupSortOption::lastReviewDesc:
    case ReviewGroupSortOption::lastReviewAsc: {
      const qint64 left = effectiveLastReviewTime(a).toMSecsSinceEpoch();
      const qint64 right = effectiveLastReviewTime(b).toMSecsSinceEpoch();
      order = left == right ? 0 : (left < right ? -1 : 1);
      if (option == ReviewGroupSortOption::lastReviewDesc) order = -order;
      break;
    }
    case ReviewGroupSortOption::dueCardCountDesc:
    case ReviewGroupSortOption::dueCardCountAsc:
      order = a.dueCount == b.dueCount ? 0 : (a.dueCount < b.dueCount ? -1 : 1);
      // With due counts 2 and 5, order is -1 and becomes 1 here, so the call returns false and the
      // row with 5 comes first.
      if (option == ReviewGroupSortOption::dueCardCountDesc) order = -order;
      break;
    case ReviewGroupSortOption::nameAsc:
      order = compareNames(a, b);
      break;
    case ReviewGroupSortOption::nameDesc:
      order = compareNames(b, a);
      break;
  }
  // Ties are broken by ascending name for the descending options too, because the sign was flipped
  // before this point.
  if (order == 0) order = compareNames(a, b);
  return order < 0;
}

std::vector<ReviewGroupListItem> ReviewController::displayedReviewGroupItems() const {
  // Trimmed and lowered once, so a query of spaces counts as empty and matches every row.
  const QString query = searchQuery.value().trimmed().toLower();
  std::vector<ReviewGroupListItem> rows;
  for (const auto& item : reviewGroupItems.value()) {
    // A row matches by its own name or by its study set's name; a row without a study set name can
    // match only by its own.
    const bool matches = query.isEmpty() || item.name.toLower().contains(query) ||
                         (item.studySetName && item.studySetName->trimmed().toLower().contains(query));
    if (matches) rows.push_back(item);
  }
  const ReviewGroupSortOption option = sortOption.value();
  // Sorts the local copy, so the published list keeps its order and a new query or option needs no
  // reload.
  std::stable_sort(rows.begin(), rows.end(),
                   [option](const auto& a, const auto& b) { return _compareReviewGroupItems(a, b, option); });
  return rows;
}

QCoro::Task<void> ReviewController::setSortOption(ReviewGroupSortOption option) {
  // Set before the first wait, so a startup load still reading the stored option sees that the
  // user has chosen.
  _sortOptionChosen = true;
  sortOption.set(option);
  co_await LocalStorage::saveReviewGroupSortOptionAsync(toString(option));
}

QCoro::Task<void> ReviewController::loadSortOptionAsync() {
  const auto self = shared_from_this();
  const auto stored = co_await LocalStorage::getReviewGroupSortOptionAsync();
  // Checked after the wait, since the choice may have been made during it; checking earlier would
  // let the stored option replace the newer one.
  if (_sortOptionChosen || !stored) co_return;
  // A stored name that matches no option leaves the current one in place.
  if (const auto option = reviewGroupSortOptionFromName(*stored)) sortOption.set(*option);
}

// Groups.

QCoro::Task<std::optional<ReviewCardGroup>> ReviewController::createReviewGroupAsync(QString name, qint64 sortIndex,
                                                                                     QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(name, studySetId)) co_return std::nullopt;
  const ReviewCardGroup group{.id = newUuid(), .studySetId = studySetId, .name = name, .sortIndex = sortIndex};
  auto database = co_await DBHelper::instance().database();
  // A refused insert ends here, before the current group or the list is touched.
  if (!co_await _groupRepos.insertAsync(group, *database)) co_return std::nullopt;
  // The new group becomes the current one of its study set, replacing an earlier choice.
  co_await setCurrentReviewGroupForStudySetAsync(group.id, studySetId);
  co_await _refreshReviewGroupItemsSafelyAsync();
  co_return group;
}

QCoro::Task<std::optional<ReviewCardGroup>> ReviewController::_findLiveGroupAsync(QString groupId, QString studySetId,
                                                                                  tk::SqlExecutor& txn) {
  // Searches among the groups of the given study set, so an id that belongs to another set is not
  // found. Callers pass either the database or their open transaction.
  for (const auto& group : co_await _groupRepos.getByStudySetIdAsync(studySetId, txn)) {
    if (group.id == groupId) co_return group;
  }
  co_return std::nullopt;
}

QCoro::Task<bool> ReviewController::renameReviewGroupAsync(QString groupId, QString name, QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(groupId, name, studySetId)) co_return false;
  std::exception_ptr failure;
  bool written = false;
  try {
    auto database = co_await DBHelper::instance().database();
    auto group = co_await _findLiveGroupAsync(groupId, studySetId, *database);
    // Raised inside the try block so that a missing group takes the same logged path to false as a
    // database error.
    if (!group) throw StateError(QStringLiteral("Failed to rename review group. Group not found in study set."));
    // An unchanged name counts as success but writes nothing and causes no refresh. The stored
    // name is trimmed for the comparison, so a difference in outer spaces alone is not written.
    if (group->name.trimmed() != name) {
      group->name = name;
      if (!co_await _groupRepos.updateAsync(*group, *database)) {
        throw StateError(QStringLiteral("Failed to rename review group ") + groupId);
      }
      written = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("重命名复习组失败: "), failure);
    co_return false;
  }
  if (written) co_await _refreshReviewGroupItemsSafelyAsync();
  co_return true;
}

QCoro::Task<bool> ReviewController::deleteReviewGroupAsync(QString groupId, QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(groupId, studySetId)) co_return false;
  // The steps share one transaction, and each refused step raises, so the action ends with an
  // error instead of carrying on with a half-deleted group. The captures by reference hold because
  // the call is awaited right here.
  const bool deleted =
      co_await _runLoggedAsync(QStringLiteral("删除复习组失败: "), [&](tk::SqlExecutor& txn) -> QCoro::Task<void> {
        if (!co_await _findLiveGroupAsync(groupId, studySetId, txn)) {
          throw StateError(QStringLiteral("Failed to delete review group. Group not found in study set."));
        }
        // Cards and what depends on them go first, while the group they belong to still exists;
        // then the count is reset and the group deleted.
        for (const auto& card : co_await _cardRepos.getByGroupIdAsync(groupId, txn)) {
          co_await _deleteReviewCardWithDependenciesAsync(card, txn);
        }
        if (!co_await _groupRepos.updateCardCountAsync(groupId, 0, txn)) {
          throw StateError(QStringLiteral("Failed to reset review group card count for ") + groupId);
        }
        if (!co_await _groupRepos.deleteAsync(groupId, txn)) {
          throw StateError(QStringLiteral("Failed to delete review group ") + groupId);
        }
      });
  if (!deleted) co_return false;
  // Runs after the transaction has ended, so the membership status and the list are read from the
  // database without the deleted group.
  co_await refreshStudySetMembershipStatusIfLoadedAsync(studySetId);
  co_await _refreshReviewGroupItemsSafelyAsync();
  co_return true;
}

QCoro::Task<std::vector<ReviewCardGroup>> ReviewController::getReviewGroupsByStudySetAsync(QString studySetId) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await _groupRepos.getByStudySetIdAsync(studySetId, *database);
}

QCoro::Task<void> ReviewController::setCurrentReviewGroupForStudySetAsync(QString groupId, QString studySetId) {
  const auto self = shared_from_this();
  if (!_trimIds(groupId, studySetId)) co_return;
  // Choosing the group that is already current neither saves nor raises the revision, so repeated
  // calls cause no signals.
  if (settings.value().currentGroupIdByStudySetId.value(studySetId) == groupId) co_return;
  // Works on a copy, because the published settings are replaced as a whole and not edited in
  // place.
  auto groups = settings.value().currentGroupIdByStudySetId;
  groups.insert(studySetId, groupId);
  co_await _publishAndSaveSettingsAsync(settings.value().copyWith({.currentGroupIdByStudySetId = groups}));
  // Raised after the settings are published and saved, so an observer that reacts by asking for
  // the current group gets the new one.
  membershipRevision.set(membershipRevision.value() + 1);
}

QCoro::Task<void> ReviewController::_clearCurrentReviewGroupForStudySetAsync(QString studySetId) {
  studySetId = studySetId.trimmed();
  // With no stored choice there is nothing to remove, and the save is skipped.
  if (studySetId.isEmpty() || !settings.value().currentGroupIdByStudySetId.contains(studySetId)) co_return;
  auto groups = settings.value().currentGroupIdByStudySetId;
  groups.remove(studySetId);
  co_await _publishAndSaveSettingsAsync(settings.value().copyWith({.currentGroupIdByStudySetId = groups}));
}

QCoro::Task<std::optional<ReviewCardGroup>> ReviewController::resolveCurrentReviewGroupForStudySetAsync(
    QString studySetId, std::vector<ReviewCardGroup> groups) {
  const auto self = shared_from_this();
  studySetId = studySetId.trimmed();
  if (studySetId.isEmpty()) co_return std::nullopt;
  // A study set without groups cannot have a current one, so a stored choice is removed as well.
  if (groups.empty()) {
    co_await _clearCurrentReviewGroupForStudySetAsync(studySetId);
    co_return std::nullopt;
  }
  const auto stored = getCurrentReviewGroupIdForStudySet(studySetId);
  auto current = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.id == stored; });
  // The stored group wins if it is in the list, otherwise the first one in the caller's order.
  // With groups A and B and a stored C, A is chosen and saved below, so the next call finds it
  // directly.
  const ReviewCardGroup chosen = current == groups.end() ? groups.front() : *current;
  if (chosen.id != stored) co_await setCurrentReviewGroupForStudySetAsync(chosen.id, studySetId);
  co_return chosen;
}

QCoro::Task<void> ReviewController::openReviewSessionForGroupAsync(ReviewGroupListItem item) {
  const auto self = shared_from_this();
  // Rebuilt from the list row without asking the database. Fields the row does not carry, such as
  // sortIndex, keep their defaults, so the session must not rely on them.
  const ReviewCardGroup group{.id = item.groupId,
                              .studySetId = item.studySetId,
                              .name = item.name,
                              .cardCount = item.cardCount,
                              .lastReviewTime = item.lastReviewTime};
  co_await _reviewSessionRouteOpener(QStringLiteral("/review/session"), group);
}

// Statistics.

QCoro::Task<void> ReviewController::loadReviewStatsSummaryAsync() { co_await _publishStatsSummaryAsync(StatsLoad::whole); }

QCoro::Task<void> ReviewController::_publishStatsSummaryAsync(StatsLoad statsLoad) {
  const auto self = shared_from_this();
  // A request made while another is running is dropped, not queued. Nothing suspends between this
  // check and the next line, so a second call cannot slip in between.
  if (isStatsLoading.value()) co_return;
  isStatsLoading.set(true);
  std::exception_ptr failure;
  try {
    // The kind of load comes from the caller: a full summary, or the service's variant for use
    // after an answer.
    statsSummary.set(co_await (statsLoad == StatsLoad::whole ? _statsService.loadSummaryAsync()
                                                              : _statsService.loadSummaryAfterAnswerAsync()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(QStringLiteral("加载复习统计失败: "), failure);
    // An empty summary replaces the old figures, so a failed load does not leave outdated numbers
    // on show.
    statsSummary.set(ReviewStatsSummary::empty(QDateTime::currentDateTime()));
  }
  // Reached after success and failure alike, because the exception was caught above; if the flag
  // stayed set, every later load would return at the first check.
  isStatsLoading.set(false);
}
