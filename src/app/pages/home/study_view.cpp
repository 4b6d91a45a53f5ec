/*
 * Builds the page once and then keeps it in step with the controller through observers. The search
 * field, the sort menu and the view-mode button only tell the controller; the changed value comes
 * back through an observer, which refills the collection or switches its mode. Creating, opening
 * and menu actions run as detached coroutines, so no handler waits for them. The widgets have to
 * exist before the observers are set up, because the callbacks use them without a null check.
 */
#include "pages/home/study_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

#include "controllers/study_controller.h"
#include "pages/home/home_decorated_page.h"
#include "pages/home/home_design.h"
#include "pages/home/home_icon.h"
#include "pages/home/home_search_field.h"
#include "pages/home/home_square_button.h"
#include "pages/home/study_set_action_menu.h"
#include "pages/home/study_set_collection_view.h"
#include "pages/home/study_set_create_menu.h"
#include "pages/home/study_sets_directory.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"
#include "toolkit/ui/overlay_host.h"

StudyView::StudyView(std::shared_ptr<StudyController> controller, StudySetActionCoordinator coordinator,
                     QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)), _coordinator(std::move(coordinator)) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 22, 24, 0);
  column->setSpacing(16);
  // The two builders create _title, _search, _viewMode and _sort, so they have to run before the
  // observers below and before the first resize event reaches the view.
  column->addWidget(_buildHeader());
  column->addWidget(_buildSearchAndSortBar());
  _collection = new StudySetCollectionView({
      .onCreate =
          [this](QRect) {
            tk::detach(StudySetCreateMenu::showAsync(_controller, _coordinator.packagePassphrase()),
                       QStringLiteral("the create menu"));
          },
      .onOpen = [this](const StudySet& set) {
        tk::detach(_coordinator.openStudySetAsync(set), QStringLiteral("opening a study set"));
      },
      .onMenu = [this](const StudySet& set, QRect anchor, bool centred) { _openActionMenu(set, anchor, centred); },
  });
  column->addWidget(_collection, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new HomeDecoratedPage(content, HomeDesign::themeForIndex(0)));

  // The argument is generic and ignored: one lambda can then serve observables of different value
  // types, and _refresh reads the controller again anyway.
  const auto refresh = [this](const auto&) { _refresh(); };
  tk::observe(this, _controller->studySets, refresh);
  tk::observe(this, _controller->searchQuery, refresh);
  tk::observe(this, _controller->sortOption, [this](StudySetSortOption option) {
    _sort->setSelected(option);
    _refresh();
  });
  tk::observe(this, _controller->viewMode, [this](StudySetViewMode) { _showViewMode(); });
  _showViewMode();
  _refresh();
  // The callback captures a bare this; passing the view as context as well is what keeps it from
  // running on a destroyed view.
  whenStudySetsDirectoryKnown(this, [this](const QString& directory) { _collection->setStudySetsDirectory(directory); });
}

QWidget* StudyView::_buildHeader() {
  _title = HomeDesign::pageTitle(QStringLiteral("学习"));
  return _title;
}

QWidget* StudyView::_buildSearchAndSortBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // This callback and the sort menu's hold their own share of the controller instead of this, so
  // they do not depend on the view.
  _search = new HomeSearchField(QStringLiteral("搜索学习集"),
                                [controller = _controller](const QString& text) { controller->setSearchQuery(text); });
  row->addWidget(_search, 1);
  _viewMode = new HomeSquareButton(HomeIcon::gridView, {});
  connect(_viewMode, &QToolButton::clicked, this, [this] { _controller->toggleViewMode(); });
  row->addWidget(_viewMode);
  const HomeTabTheme& theme = HomeDesign::themeForIndex(0);
  _sort = new HomeSortMenuButton<StudySetSortOption>(
      studySetSortOptions(), _controller->sortOption.value(),
      [controller = _controller](StudySetSortOption option) {
        tk::detach(controller->setSortOption(option), QStringLiteral("storing the sort order"));
      },
      QStringLiteral("排序"), {{}, theme.accentColor, theme.resolveSelectedBackgroundColor(*this)});
  row->addWidget(_sort);
  row->addStretch(0);
  return bar;
}

// The controller decides which sets appear and in what order; nothing is filtered or sorted here.
void StudyView::_refresh() { _collection->setStudySets(_controller->displayedStudySets()); }

void StudyView::_showViewMode() {
  const bool cards = _controller->viewMode.value() == StudySetViewMode::card;
  // The glyph stands for the current mode, while the tooltip names the mode that a click leads to.
  _viewMode->setGlyph(cards ? HomeIcon::gridView : HomeIcon::viewList);
  _viewMode->setToolTip(cards ? QStringLiteral("切换到列表") : QStringLiteral("切换到卡片"));
  _collection->setViewMode(_controller->viewMode.value());
}

void StudyView::_openActionMenu(const StudySet& studySet, QRect anchor, bool centred) {
  // The overlay host's window is the themed shell, which the menu follows.
  auto* host = tk::OverlayHost::of(this);
  QWidget& window = host ? host->window() : *this->window();
  // The anchor comes in the collection's coordinates and the menu is placed in the window's. Only
  // the corner is mapped and the size is kept: with the collection at (24, 120) in the window, an
  // anchor at (10, 40) of 30 by 30 becomes (34, 160) of 30 by 30. mapTo needs window to be an
  // ancestor of the collection.
  const QRect inWindow(_collection->mapTo(&window, anchor.topLeft()), anchor.size());
  const auto side = centred ? StudySetActionMenu::Anchor::centerBelow : StudySetActionMenu::Anchor::trailingBelow;
  tk::detach(StudySetActionMenu::openAsync(_coordinator, window, inWindow, side, studySet),
             QStringLiteral("a study-set action"));
}

void StudyView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The limit itself still counts as wide: the title shows at 600 and is hidden at 599.
  _title->setVisible(width() >= compactWidthBelow);
}
