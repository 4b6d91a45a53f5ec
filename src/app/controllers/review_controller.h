#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "database/models/review_card.h"
#include "database/models/review_card_group.h"
#include "database/repos/module_setting_repos.h"
#include "database/repos/review_card_group_repos.h"
#include "database/repos/review_card_repos.h"
#include "database/repos/review_draw_path_repos.h"
#include "database/repos/review_object_repos.h"
#include "database/repos/review_record_repos.h"
#include "models/review_group_list_item.h"
#include "models/review_group_sort_option.h"
#include "models/review_settings.h"
#include "models/review_stats_summary.h"
#include "models/study_card_review_snapshot.h"
#include "services/review_scheduler.h"
#include "services/review_stats_service.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/subscription.h"

// The one controller of review data for the whole run: review groups and
// their list, the cards of one loaded group, the membership of study cards
// in groups, answers, statistics and the review settings. Operations that
// change data catch their failures, log them and answer false or nothing;
// multi-row changes run in one transaction, and the observable state
// changes only after the commit. Always held by a shared_ptr: a running
// operation keeps its controller alive.
class ReviewController : public std::enable_shared_from_this<ReviewController> {
 public:
  using TransactionAction = std::function<QCoro::Task<void>(tk::SqlExecutor&)>;
  using TransactionRunner = std::function<QCoro::Task<void>(TransactionAction)>;
  using GroupListLoader = std::function<QCoro::Task<std::vector<ReviewCardGroup>>()>;
  using RouteOpener = std::function<QCoro::Task<std::any>(QString, std::any)>;

  ReviewController();

  void onInit();
  void onClose();
  // Completes once the sort option and the settings that onInit started
  // loading are in.
  QCoro::Task<void> waitForStartupLoadAsync();

  tk::Rx<std::vector<ReviewGroupListItem>> reviewGroupItems;
  tk::Rx<ReviewGroupSortOption> sortOption{ReviewGroupSortOption::lastReviewDesc};
  tk::Rx<QString> searchQuery;
  tk::Rx<std::optional<QDateTime>> nextDueTime;
  tk::Rx<std::optional<ReviewStatsSummary>> statsSummary;
  tk::Rx<bool> isStatsLoading{false};
  tk::Rx<std::optional<QString>> loadedGroupId;
  tk::Rx<std::vector<ReviewCard>> loadedReviewCards;
  tk::Rx<ReviewSettings> settings;
  tk::Rx<qint64> runtimeRevision{0};
  tk::Rx<qint64> membershipRevision{0};

  // Settings.
  QCoro::Task<void> _loadReviewSettingsAsync();
  QCoro::Task<void> setQuestionDisplayModeAsync(ReviewQuestionDisplayMode mode);
  QCoro::Task<void> setRepeatHardQuestionsAsync(bool value);
  QCoro::Task<void> setReviewIntensityAsync(ReviewIntensity intensity);
  QCoro::Task<void> setCustomReviewIntervalAsync(ReviewDifficulty difficulty, std::chrono::milliseconds duration);
  std::optional<QString> getCurrentReviewGroupIdForStudySet(const QString& studySetId) const;

  // The group list.
  QCoro::Task<void> loadReviewGroupItemsAsync();
  QCoro::Task<void> refreshReviewGroupItemsIfLoadedAsync();
  std::vector<ReviewGroupListItem> displayedReviewGroupItems() const;
  // A failed save raises StateError "保存复习组排序失败" after the option is
  // shown.
  QCoro::Task<void> setSortOption(ReviewGroupSortOption option);
  QCoro::Task<void> loadSortOptionAsync();
  void setSearchQuery(const QString& text) { searchQuery.set(text); }

  // Groups.
  QCoro::Task<std::optional<ReviewCardGroup>> createReviewGroupAsync(QString name, qint64 sortIndex,
                                                                     QString studySetId);
  QCoro::Task<bool> renameReviewGroupAsync(QString groupId, QString name, QString studySetId);
  QCoro::Task<bool> deleteReviewGroupAsync(QString groupId, QString studySetId);
  QCoro::Task<std::vector<ReviewCardGroup>> getReviewGroupsByStudySetAsync(QString studySetId);
  QCoro::Task<void> setCurrentReviewGroupForStudySetAsync(QString groupId, QString studySetId);
  QCoro::Task<std::optional<ReviewCardGroup>> resolveCurrentReviewGroupForStudySetAsync(
      QString studySetId, std::vector<ReviewCardGroup> groups);
  QCoro::Task<void> openReviewSessionForGroupAsync(ReviewGroupListItem item);
  void notifyReviewRuntimeChanged() { runtimeRevision.set(runtimeRevision.value() + 1); }

  // Cards, membership and snapshots.
  QCoro::Task<std::vector<ReviewCard>> loadReviewCardsForGroupAsync(QString groupId);
  QCoro::Task<std::vector<ReviewCard>> getReviewCardsByGroupAsync(QString groupId);
  QCoro::Task<void> reloadLoadedReviewCardsIfNeededAsync();
  QCoro::Task<bool> addStudyCardToReviewGroupAsync(QString groupId, QString studyCardId, QString studySetId);
  QCoro::Task<bool> removeStudyCardFromReviewGroupAsync(QString groupId, QString studyCardId, QString studySetId);
  QCoro::Task<bool> reorderReviewCardsInGroupAsync(QString groupId, QStringList orderedIds);
  QCoro::Task<void> loadStudySetMembershipStatusAsync(QString studySetId, bool forceRefresh = false);
  QCoro::Task<void> refreshStudySetMembershipStatusIfLoadedAsync(QString studySetId);
  void clearStudySetMembershipStatus(const QString& studySetId);
  bool hasStudyCardReviewMembershipInGroup(const QString& groupId, const QString& studyCardId,
                                           const QString& studySetId) const;
  // Null transaction: one of its own. In-memory state is left to the caller.
  QCoro::Task<bool> deleteByStudyCardIdAsync(QString studyCardId, QString studySetId, tk::SqlExecutor* txn);
  void removeLoadedReviewCardsForStudyCard(const QString& studyCardId, const QString& studySetId);
  QCoro::Task<StudyCardReviewSnapshot> captureStudyCardReviewSnapshotAsync(QString studyCardId, QString studySetId);
  QCoro::Task<bool> restoreStudyCardReviewSnapshotAsync(StudyCardReviewSnapshot snapshot,
                                                        tk::SqlExecutor* txn = nullptr,
                                                        bool mutateInMemoryState = true);
  QCoro::Task<bool> hardDeleteStudySetAsync(QString studySetId);
  // The rows of hardDeleteStudySetAsync on the caller's transaction, not
  // reported to the sync journal; raises on failure. Gives the ids of the
  // deleted review cards for _forgetStudySetAsync after the commit.
  QCoro::Task<QStringList> _hardDeleteStudySetRowsAsync(QString studySetId, tk::SqlExecutor& txn);
  QCoro::Task<void> _forgetStudySetAsync(QString studySetId, QStringList deletedCardIds);

  // Answers. A stored scheduler state that cannot be read is logged and the
  // card is answered as a new card.
  QCoro::Task<std::optional<ReviewCard>> saveReviewResultAsync(ReviewDifficulty difficulty, QString reviewCardId,
                                                               QDateTime answerTime);

  // Statistics.
  QCoro::Task<void> loadReviewStatsSummaryAsync();

  // Replaceable for tests.
  TransactionRunner _transactionRunner;
  GroupListLoader _reviewGroupListLoader;
  RouteOpener _reviewSessionRouteOpener;

 private:
  // Trims each id in place; false when one of them is left blank.
  template <typename... Ids>
  static bool _trimIds(Ids&... ids) {
    ((ids = ids.trimmed()), ...);
    return (!ids.isEmpty() && ...);
  }
  static QCoro::Task<void> _defaultTransactionRunner(TransactionAction action);
  static QCoro::Task<std::vector<ReviewCardGroup>> _defaultReviewGroupListLoader();
  static QCoro::Task<std::any> _defaultReviewSessionRouteOpener(QString route, std::any argument);

  // Runs the action in the caller's transaction, or in one of its own when
  // there is none; a failure is logged after the prefix and answers false.
  QCoro::Task<bool> _runLoggedAsync(QString failurePrefix, TransactionAction action, tk::SqlExecutor* txn = nullptr);
  QCoro::Task<void> _saveReviewSettingsAsync(ReviewSettings value);
  QCoro::Task<void> _publishAndSaveSettingsAsync(ReviewSettings value);
  QCoro::Task<void> _clearCurrentReviewGroupForStudySetAsync(QString studySetId);
  // Which statistics a load publishes: a whole count, or the last one
  // with the cards answered since read again.
  enum class StatsLoad { whole, afterAnswer };
  QCoro::Task<void> _loadReviewGroupItemsAsync(StatsLoad statsLoad);
  QCoro::Task<void> _refreshReviewGroupItemsSafelyAsync(StatsLoad statsLoad = StatsLoad::whole);
  QCoro::Task<void> _publishStatsSummaryAsync(StatsLoad statsLoad);
  static bool _compareReviewGroupItems(const ReviewGroupListItem& a, const ReviewGroupListItem& b,
                                       ReviewGroupSortOption option);
  QCoro::Task<std::optional<ReviewCardGroup>> _findLiveGroupAsync(QString groupId, QString studySetId,
                                                                  tk::SqlExecutor& txn);
  QCoro::Task<void> _deleteReviewCardWithDependenciesAsync(ReviewCard card, tk::SqlExecutor& txn);
  QCoro::Task<void> _refreshGroupCardCountAsync(QString groupId, tk::SqlExecutor& txn);
  QCoro::Task<void> _deleteStudyCardRowsAsync(QString studyCardId, QString studySetId, tk::SqlExecutor& txn);
  QCoro::Task<void> _restoreSnapshotRowsAsync(const StudyCardReviewSnapshot& snapshot, tk::SqlExecutor& txn);
  QCoro::Task<void> _refreshAfterMembershipChangeAsync(QString studySetId);
  void _replaceStudySetMembershipCache(const QString& studySetId, const std::vector<ReviewCard>& cards);
  void _replaceLoadedCard(const ReviewCard& card);
  ReviewScheduleResult _scheduleAnswer(ReviewDifficulty difficulty, const QDateTime& answerTime,
                                       const ReviewCard& card) const;
  void _watchStudySetLists();

  ReviewCardGroupRepos _groupRepos;
  ReviewCardRepos _cardRepos;
  ReviewRecordRepos _recordRepos;
  ReviewDrawPathRepos _drawPathRepos;
  ReviewObjectRepos _objectRepos;
  ModuleSettingRepos _moduleSettingRepos;
  ReviewScheduler _scheduler;
  ReviewStatsService _statsService;

  QCoro::Task<void> _loadStartupStateAsync();

  std::optional<tk::SharedTask<void>> _startupLoad;
  bool _groupItemsLoaded = false;
  bool _sortOptionChosen = false;
  std::vector<tk::Subscription> _studySetWorkers;
  QHash<QString, QHash<QString, QSet<QString>>> _membershipGroups;
  QSet<QString> _membershipLoadedStudySets;
};
