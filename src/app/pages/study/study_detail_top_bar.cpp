/*
 * Builds the workspace's top bar and keeps it in step with the controllers. User actions go out
 * through the supplied callbacks or straight to a controller, and the answer comes back through Rx
 * values: a switch of input mode, for example, shows its new icon once drawMode changes. A
 * document state revision rebuilds the tabs, while the layer panel's visibility and the draw mode
 * refresh the icons. A palette change does both.
 */
#include "pages/study/study_detail_top_bar.h"

#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "pages/study/document_tab.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/widgets/sync_status_badge.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

struct ViewEntry {
  ViewType view;
  const char* label;
  const char* name;
};

// The menu builds its actions in this order and later matches them to the entries by index, so an
// extra action placed before them would shift the check marks.
constexpr ViewEntry kViewEntries[] = {{ViewType::document, "文档", "view_menu_document"},
                                      {ViewType::mindMap, "脑图", "view_menu_mind_map"},
                                      {ViewType::cards, "卡片", "view_menu_cards"}};

}  // namespace

StudyDetailTopBar::StudyDetailTopBar(QWidget* parent, const StudySet& studySet,
                                     std::shared_ptr<DocumentController> documents,
                                     std::shared_ptr<StudyDetailVisualController> visual,
                                     std::shared_ptr<DocumentLayerController> layers,
                                     std::shared_ptr<DrawController> strokes, Actions actions)
    : QWidget(parent),
      _documents(std::move(documents)),
      _visual(std::move(visual)),
      _layers(std::move(layers)),
      _strokes(std::move(strokes)),
      _actions(std::move(actions)) {
  setObjectName(QStringLiteral("study_detail_top_bar"));
  setFixedHeight(barHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 10, 0);
  row->setSpacing(0);
  _home = _actionButton(QStringLiteral("top_bar_home"), QStringLiteral("返回主页"), _actions.leave);
  row->addWidget(_home);
  row->addSpacing(16);
  auto* name = new QLabel(this);
  name->setObjectName(QStringLiteral("top_bar_study_set_name"));
  name->setText(name->fontMetrics().elidedText(studySet.name, Qt::ElideRight, 180));
  name->setMaximumWidth(180);
  row->addWidget(name);
  auto* badge = new SyncStatusBadge(studySet, this);
  if (badge->isAvailable()) {
    row->addSpacing(8);
    row->addWidget(badge);
  }
  row->addSpacing(12);
  auto* separator = new QFrame(this);
  separator->setObjectName(QStringLiteral("top_bar_separator"));
  separator->setFixedSize(1, 20);
  row->addWidget(separator);
  auto* tabsScroll = new QScrollArea(this);
  tabsScroll->setFrameShape(QFrame::NoFrame);
  tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabsScroll->setWidgetResizable(true);
  tabsScroll->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* tabsHost = new QWidget(tabsScroll);
  _tabs = new QHBoxLayout(tabsHost);
  _tabs->setContentsMargins(4, 0, 4, 0);
  _tabs->setSpacing(0);
  tabsScroll->setWidget(tabsHost);
  // The stretch factor of 1 gives the tabs the width that the other items leave, which keeps the
  // action buttons at the far end of the bar.
  row->addWidget(tabsScroll, 1);

  // The empty action means no click handler is connected: the popup mode set below opens the menu
  // on a press instead.
  _viewMenu = _actionButton(QStringLiteral("top_bar_view_menu"), QStringLiteral("视图选择"), {});
  auto* menu = new QMenu(_viewMenu);
  AppTheme::followTheme(*menu);
  for (const ViewEntry& entry : kViewEntries) {
    QAction* action = menu->addAction(QString::fromUtf8(entry.label));
    action->setObjectName(QString::fromLatin1(entry.name));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, view = entry.view] { _visual->toggleView(view); });
  }
  // A checkable action flips its own mark when triggered, whatever the controller then does, so
  // the marks are set from the controller again each time the menu is about to show.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    const auto actions = menu->actions();
    for (std::size_t i = 0; i < std::size(kViewEntries); ++i) actions[qsizetype(i)]->setChecked(_visual->isVisible(kViewEntries[i].view));
  });
  _viewMenu->setMenu(menu);
  _viewMenu->setPopupMode(QToolButton::InstantPopup);
  _search = _actionButton(QStringLiteral("top_bar_search"), QStringLiteral("搜索"), _actions.search);
  // The tooltip is left empty here because it depends on the mode, and _refreshIcons fills it in.
  _inputMode = _actionButton(QStringLiteral("top_bar_input_mode"), QString(), [this] {
    if (!_strokes) return;
    const DrawMode next = _strokes->drawMode.value() == DrawMode::stylus ? DrawMode::finger : DrawMode::stylus;
    tk::detach(_strokes->setDrawModeAsync(next), QStringLiteral("switching the input mode"));
  });
  _addDocument = _actionButton(QStringLiteral("top_bar_add_document"), QStringLiteral("添加文档"), _actions.addDocument);
  _layerButton = _actionButton(QStringLiteral("top_bar_layers"), QStringLiteral("图层"), _actions.toggleLayerPanel);
  _documentList = _actionButton(QStringLiteral("top_bar_document_list"), QStringLiteral("文档列表"), _actions.showDocumentList);
  for (QToolButton* button : {_viewMenu, _search, _inputMode, _addDocument, _layerButton, _documentList}) {
    row->addSpacing(10);
    row->addWidget(button);
  }
  _subscriptions.push_back(_documents->stateRevision.subscribe([this](qint64) { _rebuildTabs(); }));
  _subscriptions.push_back(_layers->panelVisible.subscribe([this](bool) { _refreshIcons(); }));
  if (_strokes) _subscriptions.push_back(_strokes->drawMode.subscribe([this](DrawMode) { _refreshIcons(); }));
  // Fills the tabs and icons for the first time from the controllers' present state; the
  // subscriptions above serve later changes.
  _rebuildTabs();
  _refreshIcons();
}

// The caller adds the button to the row. An empty action leaves its click unconnected, and the
// style sheet hides the arrow that Qt draws on a button with a menu.
QToolButton* StudyDetailTopBar::_actionButton(const QString& name, const QString& tooltip, std::function<void()> action) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setToolTip(tooltip);
  button->setFixedSize(32, 32);
  button->setIconSize(QSize(24, 24));
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                       "QToolButton::menu-indicator { image: none; }"));
  if (action) connect(button, &QToolButton::clicked, this, [action] { action(); });
  return button;
}

// Needs the buttons, the name label and the separator to exist, so the constructor calls it last.
// The label and separator are found by object name, so the names here must match those set in the
// constructor.
void StudyDetailTopBar::_refreshIcons() {
  const StudyDetailNightPalette& colours = StudyDetailNightPalette::of(*this);
  _home->setIcon(studyDetailIcon(StudyDetailIcon::home, colours.icon, 20));
  _viewMenu->setIcon(studyDetailIcon(StudyDetailIcon::eye, colours.icon));
  _search->setIcon(studyDetailIcon(StudyDetailIcon::search, colours.icon));
  // Without a draw controller the button shows the pen, as in stylus mode; the tooltip names the
  // mode a click would lead to.
  const bool stylus = !_strokes || _strokes->drawMode.value() == DrawMode::stylus;
  _inputMode->setIcon(studyDetailIcon(stylus ? StudyDetailIcon::pen : StudyDetailIcon::hand, colours.icon));
  _inputMode->setToolTip(stylus ? QStringLiteral("切换为手指模式") : QStringLiteral("切换为手写笔模式"));
  _addDocument->setIcon(studyDetailIcon(StudyDetailIcon::addDocument, colours.icon));
  _layerButton->setIcon(
      studyDetailIcon(StudyDetailIcon::layers, _layers->panelVisible.value() ? colours.accent : colours.icon));
  _documentList->setIcon(studyDetailIcon(StudyDetailIcon::arrowDown, colours.icon, 20));
  findChild<QLabel*>(QStringLiteral("top_bar_study_set_name"))
      ->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: bold; color: %1;").arg(colours.titleText.name()));
  findChild<QFrame*>(QStringLiteral("top_bar_separator"))
      ->setStyleSheet(QStringLiteral("background: %1;").arg(colours.divider.name()));
}

void StudyDetailTopBar::_rebuildTabs() {
  while (QLayoutItem* item = _tabs->takeAt(0)) {
    // takeAt hands over the layout item but not its widget, so both are freed here; the trailing
    // stretch has no widget. The tab goes through deleteLater because the rebuild may have been
    // set off by that tab's own click handler, which is then still running.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const auto shown = _documents->activatedDocument();
  const QString active = shown ? shown->filePathName : QString();
  _tabs->parentWidget()->setVisible(_documents->tabListVisable());
  for (const StudyDocument& document : _documents->openedDocuments()) {
    auto* tab = new DocumentTab(
        document, document.filePathName == active,
        {.activate =
             [documents = _documents, document] {
               // The handlers hold the shared controller and a copy of the document, so they need
               // neither the bar nor the list of opened documents that the loop runs over.
               tk::detach(documents->activateDocumentFromTabAsync(document), QStringLiteral("showing a tab"));
             },
         .close =
             [documents = _documents, document] {
               tk::detach(documents->closeDocumentAsync(document), QStringLiteral("closing a tab"));
             }},
        _tabs->parentWidget());
    _tabs->addWidget(tab);
  }
  // The stretch comes last on every rebuild and takes the spare width, so that a few tabs are not
  // spread across the bar.
  _tabs->addStretch();
}

void StudyDetailTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), StudyDetailNightPalette::of(*this).topBarBackground);
  painter.fillRect(QRect(0, height() - 1, width(), 1), StudyDetailNightPalette::of(*this).divider);
}

void StudyDetailTopBar::changeEvent(QEvent* event) {
  // Icons carry their colour in the image, so a new palette needs them drawn again.
  if (event->type() == QEvent::PaletteChange) {
    _refreshIcons();
    _rebuildTabs();
  }
  QWidget::changeEvent(event);
}
