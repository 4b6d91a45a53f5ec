/*
 * Builds the review page and keeps it in step with ReviewController. The constructor lays out the
 * widgets, then observes the controller's values: statistics go to the card section, while a new
 * list, query or sort order rebuilds the group rows from scratch. Row actions are coroutines that
 * first check access to the group's study set, then ask the user where needed and hand the work to
 * the controller. A one-shot timer waits for the next due time, after which the groups are loaded
 * again. Code after a co_await must not assume that the view still exists.
 */
#include "pages/home/review_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "base/registered_controller.h"
#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_search_field.h"
#include "pages/home/review_stats_overview.h"
#include "pages/home/sidebar_controller.h"
#include "pages/home/study_set_action_coordinator.h"
#include "pages/home/study_set_dialogs.h"
#include "pages/review/review_group_card.h"
#include "pages/review/review_group_name_dialog.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"
#include "widgets/messager.h"

namespace {

constexpr char32_t kAddBox = 0xe146, kDown = HomeIcon::arrowDownward, kUp = HomeIcon::arrowUpward;

// The group rows' ground: one rounded surface with the theme's border.
class GroupPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(HomeDesign::border(*this), 1));
    painter.setBrush(HomeDesign::surface(*this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect().adjusted(16, 0, -16, 0), HomeDesign::border(*this)); }
};

// Secondary text that follows the theme on every palette change.
class SecondaryLabel : public QLabel {
 public:
  SecondaryLabel() { restyle(); }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) restyle();
  }
  // The constructor picks the colour while the label has no parent yet, so it is read again once
  // the label is shown in its page.
  void showEvent(QShowEvent* event) override {
    QLabel::showEvent(event);
    restyle();
  }

 private:
  void restyle() {
    const QColor text = HomeDesign::secondaryText(*this);
    // setPalette() sends another PaletteChange, which leads back here through changeEvent().
    // Stopping when the colour already matches ends that loop.
    if (palette().color(QPalette::WindowText) == text) return;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
  }
};

}  // namespace

const std::vector<HomeSortMenuOption<ReviewGroupSortOption>>& ReviewView::sortOptions() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<HomeSortMenuOption<ReviewGroupSortOption>> options = {
      {ReviewGroupSortOption::lastReviewDesc, QStringLiteral("最近复习（从近到远）"), HomeIcon::schedule, kDown},
      {ReviewGroupSortOption::lastReviewAsc, QStringLiteral("最近复习（从远到近）"), HomeIcon::schedule, kUp},
      {ReviewGroupSortOption::dueCardCountDesc, QStringLiteral("到期数量（从多到少）"), kAddBox, kDown},
      {ReviewGroupSortOption::dueCardCountAsc, QStringLiteral("到期数量（从少到多）"), kAddBox, kUp},
      {ReviewGroupSortOption::nameAsc, QStringLiteral("名称（A-Z）"), HomeIcon::textFormat, kUp},
      {ReviewGroupSortOption::nameDesc, QStringLiteral("名称（Z-A）"), HomeIcon::textFormat, kDown},
  };
  return options;
}

ReviewView::ReviewView(QWidget* parent)
    : QWidget(parent), _controller(tk::Container::instance().find<ReviewController>()) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 22, 24, 24);
  column->setSpacing(16);
  _title = HomeDesign::pageTitle(QStringLiteral("复习"));
  column->addWidget(_title);
  _stats = new ReviewStatsOverview;
  column->addWidget(_stats);
  column->addWidget(_buildSearchAndSortBar());
  _groupPanel = new GroupPanel;
  _groupRows = new QVBoxLayout(_groupPanel);
  _groupRows->setContentsMargins(0, 4, 0, 4);
  _groupRows->setSpacing(0);
  column->addWidget(_groupPanel);
  _empty = new SecondaryLabel;
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setMinimumHeight(160);
  column->addWidget(_empty);
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  // Must follow setWidget(), which turns the content's background filling on. With it and the
  // viewport's filling off, the decorated page shows through.
  content->setAutoFillBackground(false);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(scroll, HomeDesign::themeForIndex(reviewTabIndex)));

  // The observers come after the widgets because their callbacks use _stats, _sort, _groupRows and
  // _empty without a null check.
  const auto statistics = [this](const auto&) { _showStatistics(); };
  tk::observe(this, _controller->statsSummary, statistics);
  tk::observe(this, _controller->isStatsLoading, statistics);
  const auto rows = [this](const auto&) { _rebuildGroupList(); };
  tk::observe(this, _controller->reviewGroupItems, rows);
  tk::observe(this, _controller->searchQuery, rows);
  tk::observe(this, _controller->sortOption, [this](ReviewGroupSortOption option) {
    _sort->setSelected(option);
    _rebuildGroupList();
  });
  _dueTimer.setSingleShot(true);
  connect(&_dueTimer, &QTimer::timeout, this, [this] { _onDueTimer(); });
  // Coming back to the tab reloads the groups, and leaving it drops the pending wait. Without a
  // registered sidebar the page counts as visible throughout.
  if (auto sidebar = registeredController<SidebarController>()) {
    tk::observe(this, sidebar->selectedIndex, [this](int index) {
      if (index == reviewTabIndex) {
        tk::detach(_refreshReviewGroupsAndRescheduleAsync(), QStringLiteral("refreshing the review groups"));
      } else {
        _scheduleNextDueRefresh(std::nullopt);
      }
    });
  }
  tk::observe(this, _controller->nextDueTime, [this](const std::optional<QDateTime>& due) {
    _scheduleNextDueRefresh(due);
  });
  // Fills the page from what the controller already holds, before the load is started.
  _showStatistics();
  _rebuildGroupList();
  tk::detach(_refreshReviewGroupsAndRescheduleAsync(), QStringLiteral("refreshing the review groups"));
}

QWidget* ReviewView::_buildSearchAndSortBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // The callback holds the controller's shared pointer and not this view, so it does not depend on
  // the view's lifetime.
  _search = new HomeSearchField(QStringLiteral("搜索复习组..."),
                                [controller = _controller](const QString& text) { controller->setSearchQuery(text); });
  row->addWidget(_search, 1);
  const HomeTabTheme& theme = HomeDesign::themeForIndex(reviewTabIndex);
  _sort = new HomeSortMenuButton<ReviewGroupSortOption>(
      sortOptions(), _controller->sortOption.value(),
      [controller = _controller](ReviewGroupSortOption option) {
        tk::detach(controller->setSortOption(option), QStringLiteral("storing the review group order"));
      },
      QStringLiteral("排序"), {{}, theme.accentColor, theme.resolveSelectedBackgroundColor(*this)});
  row->addWidget(_sort);
  // The field stops at its widest; the rest of the row stays empty.
  row->addStretch(0);
  return bar;
}

std::vector<ReviewGroupCard*> ReviewView::groupCards() const {
  std::vector<ReviewGroupCard*> cards;
  for (int i = 0; i < _groupRows->count(); ++i) {
    // The cast skips the dividers between the rows, so the cards come back in the order shown.
    if (auto* card = dynamic_cast<ReviewGroupCard*>(_groupRows->itemAt(i)->widget())) cards.push_back(card);
  }
  return cards;
}

// isHidden() tells whether the label itself was hidden. Unlike isVisible(), it gives the same
// answer while the whole page is off screen.
QString ReviewView::emptyText() const { return _empty->isHidden() ? QString() : _empty->text(); }

void ReviewView::_showStatistics() {
  _stats->showSummary(_controller->statsSummary.value(), _controller->isStatsLoading.value());
}

void ReviewView::_rebuildGroupList() {
  // Out of the layout at once; deleted later, since a row's own menu or
  // button may have led here.
  while (QLayoutItem* item = _groupRows->takeAt(0)) {
    // takeAt() hands over the layout item but leaves the widget a child of the panel, so the
    // widget is hidden until its deletion and the item is deleted separately. The widget is not
    // checked for null: this layout is given widgets only, no spacers.
    item->widget()->hide();
    item->widget()->deleteLater();
    delete item;
  }
  const auto items = _controller->displayedReviewGroupItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const ReviewGroupListItem& item = items[i];
    // The callbacks keep their own copy of the item, so an action goes on with the group its row
    // showed even after a rebuild has removed that row.
    _groupRows->addWidget(new ReviewGroupCard(
        item, {.start = [this, item] { tk::detach(startReviewAsync(item), QStringLiteral("starting a review")); },
               .rename = [this, item] { tk::detach(renameGroupAsync(item), QStringLiteral("renaming a review group")); },
               .remove = [this, item] { tk::detach(deleteGroupAsync(item), QStringLiteral("deleting a review group")); }}));
    // Dividers go between cards only: three groups give three cards and two dividers.
    if (i + 1 < items.size()) _groupRows->addWidget(new Divider);
  }
  _groupPanel->setVisible(!items.empty());
  _empty->setVisible(items.empty());
  // A query of nothing but spaces counts as no query, so the text then says that there are no
  // groups, not that none match.
  _empty->setText(_controller->searchQuery.value().trimmed().isEmpty() ? QStringLiteral("暂无复习组")
                                                                        : QStringLiteral("未找到匹配的复习组"));
}

// Static, with its arguments taken by value: it can suspend for as long as the user is being
// asked, and needs neither the view nor the caller's strings. Without a StudyController there is
// no set to check, and access is granted.
QCoro::Task<bool> ReviewView::_verifyStudySetAccessAsync(QString studySetId, QString actionLabel) {
  const auto library = registeredController<StudyController>();
  if (!library) co_return true;
  const auto studySet = co_await library->findStudySetByIdAsync(studySetId);
  // Without its set a group guards nothing but its own rows.
  if (!studySet) co_return true;
  co_return co_await StudySetActionCoordinator::verifyPasswordIfNeededAsync(*studySet, actionLabel);
}

QCoro::Task<void> ReviewView::startReviewAsync(ReviewGroupListItem item) {
  // Copied before the first co_await, so that nothing after it reads a member of a view that may
  // be gone.
  const auto controller = _controller;
  if (!co_await _verifyStudySetAccessAsync(item.studySetId, QStringLiteral("开始复习"))) co_return;
  co_await controller->openReviewSessionForGroupAsync(std::move(item));
}

QCoro::Task<void> ReviewView::renameGroupAsync(ReviewGroupListItem item) {
  const QPointer<ReviewView> self = this;
  const auto controller = _controller;
  if (!co_await _verifyStudySetAccessAsync(item.studySetId, QStringLiteral("重命名复习组"))) co_return;
  // A dialog that returns no name ends up as an empty string and leaves by the same exit as blank
  // input. Both names are compared trimmed, so adding a space at the end is no change.
  const QString name = (co_await ReviewGroupNameDialog::askRenameAsync(item.name)).value_or(QString()).trimmed();
  if (name.isEmpty() || name == item.name.trimmed()) co_return;
  const bool renamed = co_await controller->renameReviewGroupAsync(item.groupId, name, item.studySetId);
  // The rename goes through even if the view has gone meanwhile; only the error message depends on
  // it.
  if (!renamed && self) Messager::error(QStringLiteral("重命名复习组失败"));
}

QCoro::Task<void> ReviewView::deleteGroupAsync(ReviewGroupListItem item) {
  const QPointer<ReviewView> self = this;
  const auto controller = _controller;
  if (!co_await _verifyStudySetAccessAsync(item.studySetId, QStringLiteral("删除复习组"))) co_return;
  const bool confirmed = co_await StudySetDialogs::confirmAsync(
      QStringLiteral("删除复习组"), QStringLiteral("确定删除“%1”吗？删除后无法恢复。").arg(item.name),
      QStringLiteral("取消"), QStringLiteral("删除"), true);
  // Stricter than renaming: if the view went away while the question was open, nothing is deleted
  // even after a yes.
  if (!confirmed || !self) co_return;
  const bool deleted = co_await controller->deleteReviewGroupAsync(item.groupId, item.studySetId);
  if (!deleted && self) Messager::error(QStringLiteral("删除复习组失败"));
}

bool ReviewView::_isReviewTabVisible() const {
  const auto sidebar = registeredController<SidebarController>();
  return !sidebar || sidebar->selectedIndex.value() == reviewTabIndex;
}

QCoro::Task<void> ReviewView::_refreshReviewGroupsAndRescheduleAsync() {
  const QPointer<ReviewView> self = this;
  const auto controller = _controller;
  co_await controller->loadReviewGroupItemsAsync();
  // _onDueTimer() clears _dueAt before the load, so the wait is set up again here without relying
  // on nextDueTime to change.
  if (self) _scheduleNextDueRefresh(controller->nextDueTime.value());
}

void ReviewView::_scheduleNextDueRefresh(std::optional<QDateTime> due) {
  // Stopping first makes a call replace the earlier wait. With no due time, or while the tab is
  // hidden, it just cancels.
  _dueTimer.stop();
  _dueAt.reset();
  if (!_isReviewTabVisible() || !due) return;
  _dueAt = due;
  _armDueTimer();
}

void ReviewView::_armDueTimer() {
  // Needs _dueAt to be set. A due time already past gives 0, so the timer fires as soon as the
  // event loop runs.
  const qint64 remaining = std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(*_dueAt));
  // The cap keeps the cast in range: 30 days are 2,592,000,000 ms, more than an int holds. A due
  // time three days away is reached in three waits of 24 hours.
  _dueTimer.start(int(std::min(remaining, maxDueWaitMillis)));
}

void ReviewView::_onDueTimer() {
  if (!_dueAt || !_isReviewTabVisible()) return;
  // A wait cut short by the cap goes on until the due time itself.
  if (QDateTime::currentDateTime() < *_dueAt) {
    _armDueTimer();
    return;
  }
  // This wait is over; the reload sets the next one from the new due time.
  _dueAt.reset();
  tk::detach(_refreshReviewGroupsAndRescheduleAsync(), QStringLiteral("refreshing the review groups"));
}

void ReviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width of 599 is compact and 600 is not. Compact hides the title and puts two cards above the
  // third.
  const bool compact = width() < compactWidthBelow;
  _title->setVisible(!compact);
  _stats->setCompactPage(compact);
}
