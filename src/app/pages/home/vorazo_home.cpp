/*
 * Builds the home shell: a stack of tabs with a side panel when wide and a bottom bar when
 * compact. A click goes through changeTab, which only sets the index in the shared
 * SidebarController; the observer of that index does the visible switch, so a change made
 * elsewhere takes the same path. Tabs are built when first needed, each in the place of an empty
 * widget. Controller values feed the status texts of both navigations, and route changes decide
 * when memory diagnostics are logged after a return to home.
 */
#include "pages/home/vorazo_home.h"

#include "pages/mine/mine_view.h"

#include "base/registered_controller.h"
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "controllers/auth_controller.h"
#include "controllers/review_controller.h"
#include "controllers/study_controller.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_navigation.h"
#include "pages/home/review_view.h"
#include "pages/home/sidebar_controller.h"
#include "pages/home/study_view.h"
#include "pages/home/sync_backup_view.h"
#include "pages/home/trash_view.h"
#include "base/app_navigator.h"
#include "services/diagnostics/memory_diagnostics.h"
#include "pages/import/external_pdf_open_service.h"
#include "services/import/windows_pdf_drop_listener.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/rx/observe.h"
#include "widgets/stylus/native_stylus_input_activity.h"
#include "widgets/stylus/native_stylus_search_text_field.h"

namespace {

// Serves both as the number of stacked tabs and as the navigation index after the last one, which
// opens a route instead of a tab.
constexpr int kActivityCentre = 5;
// A push over one of these hides home, and a pop back to one shows it again.
const QSet<QString> kHomeRoutes = {QStringLiteral("/"), QStringLiteral("/ziriDuzuVove"), QStringLiteral("/study"),
                                   QStringLiteral("/review")};

// A widget that only paints one colour, for the shell and the side panel.
class ColourPanel : public QWidget {
 public:
  // Takes a function rather than a colour, so the colour is looked up for the widget at each
  // paint.
  explicit ColourPanel(QColor (*colour)(const QWidget&)) : _colour(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _colour(*this)); }

 private:
  QColor (*_colour)(const QWidget&);
};

// The product mark: the school glyph on the selected tab's accent.
class AppMark : public QWidget {
 public:
  // Keeps a reference, so the controller must outlive the mark. The colour is read while painting,
  // which is why a new index needs no more than an update.
  explicit AppMark(SidebarController& sidebar) : _sidebar(sidebar) {
    setFixedSize(40, 40);
    tk::observe(this, _sidebar.selectedIndex, [this](int) { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(HomeDesign::themeForIndex(_sidebar.selectedIndex.value()).accentColor);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    HomeIcon::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), HomeIcon::school, Qt::white);
  }

 private:
  SidebarController& _sidebar;
};

}  // namespace

VorazoHome::VorazoHome(QWidget* parent)
    : QWidget(parent),
      _sidebar(tk::Container::instance().find<SidebarController>()),
      _studyController(tk::Container::instance().find<StudyController>()),
      _tabs(new QStackedWidget) {
  MemoryDiagnostics::log(QStringLiteral("home.initState"));
  // Empty widgets hold the places, so that a tab mounted later gets its own index whatever was
  // mounted before it.
  for (int i = 0; i < kActivityCentre; ++i) _tabs->addWidget(new QWidget);
  _sidebarNavigation = new HomeNavigation(true, [this](int index) { changeTab(index); });
  _bottomNavigation = new HomeNavigation(false, [this](int index) { changeTab(index); });
  _sidebarPanel = _buildSidebar();
  _divider = new ColourPanel(&HomeDesign::border);
  _divider->setFixedWidth(1);
  auto* pages = new QVBoxLayout;
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  pages->addWidget(_tabs, 1);
  auto* bar = new ColourPanel(&HomeDesign::sidebarBackground);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->addWidget(_bottomNavigation);
  // resizeEvent reaches the bar through parentWidget(), so the navigation must remain its direct
  // child.
  _bottomNavigation->setParent(bar);
  pages->addWidget(bar);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(_sidebarPanel);
  row->addWidget(_divider);
  row->addLayout(pages, 1);

  // Files dropped on the window while home is the front screen are imported.
  new WindowsPdfDropListener(
      [](QStringList files) { return ExternalPdfOpenService::instance().importDroppedFilesAsync(files); }, this);
  _mountTab(_sidebar->selectedIndex.value());
  tk::observe(this, _sidebar->selectedIndex, [this](int) { _showSelectedTab(); });
  _showSelectedTab();
  // Generic in its argument because the observed values differ in type; each change recomputes all
  // statuses.
  const auto statuses = [this](const auto&) { _showStatuses(); };
  tk::observe(this, _studyController->studySets, statuses);
  tk::observe(this, _studyController->searchQuery, statuses);
  tk::observe(this, _studyController->trashedStudySets, statuses);
  // This controller and the next may be unregistered; home then works without their statuses.
  if (auto review = registeredController<ReviewController>()) tk::observe(this, review->statsSummary, statuses);
  if (auto auth = registeredController<AuthController>()) tk::observe(this, auth->session, statuses);
  _showStatuses();
  // The navigator is given this object's own pointer, so the destructor has to take it back.
  if (auto* navigator = AppNavigator::_navigatorFor()) navigator->addObserver(this);
  // Runs once control is back in the event loop, so loading the statistics does not hold up the
  // construction. With this as context the timer is dropped if home is destroyed first.
  QTimer::singleShot(0, this, [this] {
    MemoryDiagnostics::log(QStringLiteral("home.firstFrame"));
    _scheduleDiagnostics(QStringLiteral("home.after_"), false);
    if (auto review = registeredController<ReviewController>()) {
      tk::detach(review->loadReviewStatsSummaryAsync(), QStringLiteral("the review statistics"));
    }
  });
}

VorazoHome::~VorazoHome() {
  if (auto* navigator = AppNavigator::_navigatorFor()) navigator->removeObserver(this);
}

QWidget* VorazoHome::_buildSidebar() {
  auto* panel = new ColourPanel(&HomeDesign::sidebarBackground);
  panel->setFixedWidth(sidebarWidth);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 20, 16, 16);
  column->setSpacing(18);
  column->addWidget(_buildSidebarHeader());
  column->addWidget(_sidebarNavigation);
  column->addStretch();
  return panel;
}

QWidget* VorazoHome::_buildSidebarHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new AppMark(*_sidebar));
  auto* name = HomeDesign::pageTitle(QStringLiteral("岚屿学册"));
  QFont font = name->font();
  font.setPixelSize(19);
  name->setFont(font);
  row->addWidget(name, 1);
  auto* settings = new QToolButton;
  settings->setIcon(HomeIcon::icon(HomeIcon::settings, 20, QColor::fromRgba(HomeDesign::homeAccent)));
  settings->setIconSize(QSize(20, 20));
  settings->setAutoRaise(true);
  settings->setToolTip(QStringLiteral("设置"));
  settings->setCursor(Qt::PointingHandCursor);
  connect(settings, &QToolButton::clicked, this, [] {
    if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QStringLiteral("/settings"));
  });
  row->addWidget(settings);
  return header;
}

// Null until the tab is mounted, although a placeholder already sits at that index. Afterwards it
// is the stylus activity wrapper, not the view inside.
QWidget* VorazoHome::tab(int index) const { return _mountedTabs.contains(index) ? _tabs->widget(index) : nullptr; }

QWidget* VorazoHome::_buildTab(int index) {
  switch (index) {
    case 0:
      return new StudyView(_studyController, _coordinator);
    case 1:
      return new ReviewView;
    case 2:
      return new SyncBackupView(_coordinator);
    case 3:
      return new TrashView(_studyController, _coordinator);
    default:
      return new MineView;
  }
}

// Builds a tab once; further calls return at once, so callers need not check first.
void VorazoHome::_mountTab(int index) {
  if (_mountedTabs.contains(index)) return;
  _mountedTabs.insert(index);
  QWidget* placeholder = _tabs->widget(index);
  // Hidden tabs keep no native stylus input alive.
  auto* activity = new NativeStylusInputActivity(index == _sidebar->selectedIndex.value());
  auto* layout = new QVBoxLayout(activity);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_buildTab(index));
  // For tab 2 the new widget takes index 2 and pushes the placeholder to 3; removing the
  // placeholder moves the later tabs back. The stack does not delete what it removes, hence the
  // deleteLater.
  _tabs->insertWidget(index, activity);
  _tabs->removeWidget(placeholder);
  placeholder->deleteLater();
}

void VorazoHome::changeTab(int index) {
  // Ends input in the old tab before anything switches.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  // Returns before the selection is touched, so the same tab is still selected when the user comes
  // back.
  if (index == kActivityCentre) {
    if (auto* navigator = AppNavigator::_navigatorFor()) navigator->pushNamed(QStringLiteral("/activity-center"));
    return;
  }
  // Mounting comes before the selection moves, so the new tab starts with its stylus input
  // inactive until _showSelectedTab activates it.
  if (!_mountedTabs.contains(index)) {
    _mountTab(index);
    MemoryDiagnostics::log(QStringLiteral("home.tab.first_mount"));
  }
  _sidebar->changeTab(index);
}

void VorazoHome::_showSelectedTab() {
  const int index = _sidebar->selectedIndex.value();
  tk::detach(NativeStylusSearchTextField::clearAllNativeFocusAsync(), QStringLiteral("the stylus text fields"));
  // Does nothing after changeTab, but is needed when the index was changed elsewhere and for the
  // first tab.
  _mountTab(index);
  // Only mounted indexes hold a NativeStylusInputActivity; the cast would be invalid for a
  // placeholder, so the loop must not run over the whole stack.
  for (const int mounted : _mountedTabs)
    static_cast<NativeStylusInputActivity*>(_tabs->widget(mounted))->setActive(mounted == index);
  _tabs->setCurrentIndex(index);
  _sidebarNavigation->setSelectedIndex(index);
  _bottomNavigation->setSelectedIndex(index);
  _sidebarPanel->update();
}

// Starts from blank statuses each time, so a text that no longer applies, such as the guest label
// after signing in, disappears. The fixed indexes follow the order of the navigation entries, of
// which there must be at least five.
void VorazoHome::_showStatuses() {
  std::vector<HomeNavigation::Status> statuses(HomeNavigation::entries().size());
  // Counts the displayed sets rather than all of them, so the number can follow the search query.
  statuses[0].text = QString::number(_studyController->displayedStudySets().size());
  statuses[3].text = QString::number(_studyController->trashedStudySets.value().size());
  if (auto review = registeredController<ReviewController>()) {
    // A summary not yet loaded counts as 0. Three overdue show "3" in red, none show "0" without a
    // colour of its own.
    const qint64 overdue = review->statsSummary.value() ? review->statsSummary.value()->overdueCount : 0;
    statuses[1] = {QString::number(overdue), overdue > 0 ? std::optional(QColor::fromRgba(0xFFE5484D)) : std::nullopt};
  }
  // Without a registered controller nothing is claimed about the user; the label needs one that
  // has no session.
  if (auto auth = registeredController<AuthController>(); auth && !auth->session.value()) {
    statuses[4].text = QStringLiteral("游客");
  }
  for (size_t i = 0; i < statuses.size(); ++i) {
    _sidebarNavigation->setStatus(int(i), statuses[i]);
    _bottomNavigation->setStatus(int(i), statuses[i]);
  }
}

void VorazoHome::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = isCompact();
  _sidebarPanel->setVisible(!compact);
  _divider->setVisible(!compact);
  // Hides the whole bar, since hiding the navigation alone could leave its painted background
  // behind.
  _bottomNavigation->parentWidget()->setVisible(compact);
}

// Sets three separate timers; the prefix "home.after_" gives the labels home.after_1s,
// home.after_3s and home.after_10s.
void VorazoHome::_scheduleDiagnostics(const QString& prefix, bool requireRouteVisible) {
  for (int seconds : {1, 3, 10}) {
    QTimer::singleShot(seconds * 1000, this, [this, prefix, seconds, requireRouteVisible] {
      // Checked when the timer fires, not when it is set: a user who returns and leaves again
      // after two seconds gets the 1s entry, while the later ones are skipped unless home is
      // visible again by then.
      if (requireRouteVisible && !_routeVisible) return;
      tk::Json data = tk::Json::object();
      if (requireRouteVisible) {
        data["selectedTabIndex"] = _sidebar->selectedIndex.value();
        data["delaySeconds"] = seconds;
      }
      MemoryDiagnostics::log(prefix + QString::number(seconds) + QLatin1Char('s'), data);
    });
  }
}

// previousRoute is the one being covered. Pushes on top of other pages leave the flag alone, as
// home is hidden already.
void VorazoHome::didPush(const tk::RouteSettings*, const tk::RouteSettings* previousRoute) {
  if (previousRoute && kHomeRoutes.contains(previousRoute->name)) _routeVisible = false;
}

// Here previousRoute is the one uncovered. The flag lets a return count only after a push has
// hidden home, so other pops log nothing.
void VorazoHome::didPop(const tk::RouteSettings*, const tk::RouteSettings* previousRoute) {
  if (!previousRoute || !kHomeRoutes.contains(previousRoute->name) || _routeVisible) return;
  _routeVisible = true;
  tk::Json data = tk::Json::object();
  data["selectedTabIndex"] = _sidebar->selectedIndex.value();
  MemoryDiagnostics::log(QStringLiteral("home.return.from_study_detail"), data);
  _scheduleDiagnostics(QStringLiteral("home.return.after_"), true);
}
