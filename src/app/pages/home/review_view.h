#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

#include "models/review_group_list_item.h"
#include "models/review_group_sort_option.h"
#include "pages/home/home_sort_menu_button.h"

class HomeSearchField;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ReviewController;
class ReviewGroupCard;
class ReviewStatsOverview;

// Home tab 1 and the page of "/review": the review statistics, the search
// and sort bar and the review groups, from which a review starts and a
// group is renamed or deleted. While it is the visible tab it reloads at the
// moment the next card falls due; hidden, it keeps no timer.
class ReviewView : public QWidget {
 public:
  static constexpr int compactWidthBelow = 600;
  static constexpr int reviewTabIndex = 1;
  // QTimer counts in int milliseconds; a due time weeks away is reached by
  // re-arming at most this far ahead.
  static constexpr qint64 maxDueWaitMillis = 24LL * 60 * 60 * 1000;

  explicit ReviewView(QWidget* parent = nullptr);

  static const std::vector<HomeSortMenuOption<ReviewGroupSortOption>>& sortOptions();

  ReviewStatsOverview* statistics() const { return _stats; }
  HomeSearchField* searchField() const { return _search; }
  HomeSortMenuButton<ReviewGroupSortOption>* sortButton() const { return _sort; }
  QLabel* title() const { return _title; }
  std::vector<ReviewGroupCard*> groupCards() const;
  // The centred text while there are no rows, empty otherwise.
  QString emptyText() const;
  const QTimer& dueTimer() const { return _dueTimer; }

  QCoro::Task<void> startReviewAsync(ReviewGroupListItem item);
  QCoro::Task<void> renameGroupAsync(ReviewGroupListItem item);
  QCoro::Task<void> deleteGroupAsync(ReviewGroupListItem item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildSearchAndSortBar();
  bool _isReviewTabVisible() const;
  QCoro::Task<void> _refreshReviewGroupsAndRescheduleAsync();
  void _scheduleNextDueRefresh(std::optional<QDateTime> due);
  void _armDueTimer();
  void _onDueTimer();
  void _showStatistics();
  void _rebuildGroupList();
  // True when the group's study set is not locked or its password was given.
  static QCoro::Task<bool> _verifyStudySetAccessAsync(QString studySetId, QString actionLabel);

  std::shared_ptr<ReviewController> _controller;
  QLabel* _title = nullptr;
  ReviewStatsOverview* _stats = nullptr;
  HomeSearchField* _search = nullptr;
  HomeSortMenuButton<ReviewGroupSortOption>* _sort = nullptr;
  QWidget* _groupPanel = nullptr;
  QVBoxLayout* _groupRows = nullptr;
  QLabel* _empty = nullptr;
  QTimer _dueTimer;
  std::optional<QDateTime> _dueAt;
};
