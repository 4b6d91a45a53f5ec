/*
 * Hosts the study workspace: it checks access, wires the shared controllers into the top bar, the
 * columns and the overlays, and runs the slow work as coroutines. The constructor finds the
 * controllers, builds the widgets and then starts the opening; a page without access does none of
 * this and only navigates away. Subscriptions carry controller changes back to the layer panel,
 * the notices and the timer dialogs. Coroutines that use the page after a wait hold a QPointer to
 * it and test it first, since the page can be destroyed meanwhile. Leaving saves the work before
 * the route is popped.
 */
#include "pages/study/study_detail_page.h"

#include "binding/study_detail_page_binding.h"
#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/document_controller.h"
#include "controllers/mind_map_controller.h"
#include "controllers/pdf_card_controller.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/study_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/study_timer_controller.h"
#include "pages/command/command_manager.h"
#include "base/registered_controller.h"
#include "pages/mind/mind_map_viewer.h"
#include "pages/import/workspace_document_adder.h"
#include "pages/study/document_layer_panel.h"
#include "pages/study/document_view.h"
#include "pages/study/document_viewport.h"
#include "pages/study/cards/cards_view.h"
#include "pages/study/shortcuts/shortcut_input_scope.h"
#include "pages/study/study_detail_columns_area.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_message_dialog.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/study/study_detail_notice.h"
#include "pages/study/study_detail_top_bar.h"
#include "pages/study/study_document_menu.h"
#include "pages/study/realtime_beautify_panel.h"
#include "pages/study/realtime_beautify_toolbar_entry.h"
#include "controllers/realtime_beautify_controller.h"
#include "pages/study/pdf_export_progress_dialog.h"
#include "pages/study/study_document_menu_actions.h"
#include "pages/study/study_timer_overlay.h"
#include "pages/study/study_timer_setup_dialog.h"
#include "middlewares/local_storage.h"
#include "services/pdf_document_export_service.h"
#include "services/pdf_export_cancellation_token.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "utils/study_set_detail_access_args.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Upper limit in milliseconds for the polling at the end of _openAsync; reaching it is no error,
// the opening then simply counts as done.
constexpr int kFirstPageWaitMs = 10000;

}  // namespace

StudyDetailPage::StudyDetailPage(const tk::RouteSettings& route, QWidget* parent)
    : QWidget(parent), _studySet(StudyDetailPageBinding::resolveStudySetRouteArgs(route.arguments)) {
  setObjectName(QStringLiteral("study_detail_page"));
  _accessDenied = !StudyDetailPageBinding::isAccessGranted(_studySet);
  if (_accessDenied) {
    // Navigation waits for the next turn of the event loop because the page is still under
    // construction here. The early return leaves the controllers unset, which is why the
    // destructor also stops early for a denied page.
    QTimer::singleShot(0, this, [this] { _sendAwayUnverified(); });
    return;
  }
  _drawController = registeredController<DrawController>();
  _documentLayerController = tk::Container::instance().find<DocumentLayerController>();
  _visualController = tk::Container::instance().find<StudyDetailVisualController>();
  _studyTimerController = tk::Container::instance().find<StudyTimerController>();
  _commandManager = tk::Container::instance().find<CommandManager>();
  _documents = tk::Container::instance().find<DocumentController>();
  // Made here, the store starts reading the cards while the page builds.
  _cards = tk::Container::instance().find<PdfCardController>();
  _mindMaps = tk::Container::instance().find<MindMapController>();
  _pdfExportService = std::make_shared<PdfDocumentExportService>();
  _build();
  _prewarmRecognitionAfterFirstFrame();
  // A QCoro task starts running at once, up to its first real wait, so the controllers and widgets
  // must exist by now. The task is kept so that openedAsync can wait for it.
  _opening.emplace(_openAsync());
  tk::detach(_recordStudySetOpenedAsync(), QStringLiteral("recording the opening of a study set"));
}

StudyDetailPage::~StudyDetailPage() {
  _isDisposed = true;
  qApp->removeEventFilter(this);
  if (_accessDenied) return;
  // The subscriptions go first, so that closing the timer and hiding the panels below cannot call
  // back into a page that is being destroyed.
  _subscriptions.clear();
  _studyTimerController->closeTimer();
  _hideLayerPanel();
  _hideDocumentDropDownMenu();
  _hideRealtimeBeautifyPanel();
  _cancelPdfExport();
  _closePdfExportProgressDialog();
  // The history goes before the controllers of the route: the clearing
  // task holds the manager until its backups are released.
  tk::detach(_commandManager->clearHistoryAsync(), QStringLiteral("clearing the undo history"));
  if (const auto recognition = registeredController<BeautifiedHandwritingRecognitionService>())
    tk::detach(recognition->closeAsync(), QStringLiteral("closing the handwriting recognition"));
}

void StudyDetailPage::_prewarmRecognitionAfterFirstFrame() {
  // Waits for a frame so that the prewarming does not delay the first display. The service is
  // looked up only then, and nothing happens when none is registered.
  _frames.afterNextFrame([this] {
    if (_isDisposed) return;
    if (const auto recognition = registeredController<BeautifiedHandwritingRecognitionService>())
      tk::detach(recognition->prewarmAsync(), QStringLiteral("prewarming the handwriting recognition"));
  });
}

QColor StudyDetailPage::topBarBackgroundColor(const QWidget& context) {
  return StudyDetailNightPalette::of(context).topBarBackground;
}

void StudyDetailPage::_build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const auto adder =
      WorkspaceDocumentAdder::attach(_studySet, *this, [this](const QString& text) { _showNotice(text); });
  // One callback serves both the top bar and the document view, so both ways of adding a document
  // go through the same adder.
  const auto addDocument = [adder] {
    tk::detach(adder->_showAddDocumentDialog(), QStringLiteral("adding a document"));
  };
  _topBar = new StudyDetailTopBar(
      this, _studySet, _documents, _visualController, _documentLayerController, _drawController,
      {.leave = [this] { tk::detach(_leaveStudyDetailAsync(), QStringLiteral("leaving the workspace")); },
       .search =
           [this] {
             // toggleView would hide a column that is already visible, so it is called only when
             // the cards are hidden. The search tab is then brought up in either case.
             if (!_visualController->isVisible(ViewType::cards)) _visualController->toggleView(ViewType::cards);
             if (const auto tabs = registeredController<CardViewTabController>()) tabs->showSearchTab();
           },
       .addDocument = addDocument,
       .toggleLayerPanel = [this] { _toggleLayerPanel(); },
       .showDocumentList =
           [this] { tk::detach(_showDocumentListAsync(), QStringLiteral("opening the document list")); }});
  layout->addWidget(_topBar);
  _columns = new StudyDetailColumnsArea(this, _visualController);
  layout->addWidget(_columns, 1);

  _documentView = new DocumentView(
      this, {.addDocument = addDocument,
             .timer = [this] { tk::detach(_showTimerSetupDialogAsync(), QStringLiteral("setting the timer up")); },
             .showMessage = [this](const QString& message) { _showNotice(message); },
             .setDarkTheme = [this](bool dark) { _setDarkTheme(dark); },
             .beautifyEntry = [this](QWidget* parent) { return _buildRealtimeBeautifyToolbarEntry(parent); }});
  _columns->setColumnContent(ViewType::document, _documentView);
  _columns->setColumnContent(ViewType::mindMap,
                             new MindMapViewer(nullptr, [this](const QString& text) { _showNotice(text); }));
  _cardsView = new CardsView(nullptr);
  _columns->setColumnContent(ViewType::cards, _cardsView);

  _timerOverlay = new StudyTimerOverlay(*this, *_studyTimerController,
                                        [this] { tk::detach(_requestCloseTimerAsync(), QStringLiteral("closing the timer")); });
  new ShortcutInputScope(this);
  // Stays hidden until _leaveStudyDetailAsync stretches it over the page to catch mouse input
  // while the work is being saved.
  _inputAbsorber = new QWidget(this);
  _inputAbsorber->setObjectName(QStringLiteral("study_detail_input_absorber"));
  _inputAbsorber->hide();

  // Revisions may come for changes that leave the active document as it is; _followActiveDocument
  // compares keys and ignores those. The handles are kept in _subscriptions, which the destructor
  // clears.
  _subscriptions.push_back(_documents->stateRevision.subscribe([this](qint64) { _followActiveDocument(); }));
  // Until the document view shows its own banner, layer refusals come as a notice.
  _subscriptions.push_back(_documentLayerController->interactionHint.subscribe(
      [this](const std::optional<DocumentLayerInteractionHint>& hint) {
        if (hint) _showNotice(hint->message);
      }));
  _subscriptions.push_back(_visualController->warning.connect([this](const QString& message) { _showNotice(message); }));
  _subscriptions.push_back(_studyTimerController->hasPendingCompletion.subscribe([this](bool pending) {
    if (pending) tk::detach(_showTimerCompletionIfNeededAsync(), QStringLiteral("announcing the end of the timer"));
  }));
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Inactive leaves _isAppResumed as it was. The other states set it, and on becoming active the
    // timer is refreshed first, so that a countdown that ran out in the meantime can be announced
    // right after.
    if (state == Qt::ApplicationInactive) return;
    _isAppResumed = state == Qt::ApplicationActive;
    if (!_isAppResumed) return;
    _studyTimerController->refreshTime();
    tk::detach(_showTimerCompletionIfNeededAsync(), QStringLiteral("announcing the end of the timer"));
  });
  // The draw controller is optional, unlike the ones used above without a check. Strokes matter
  // here only while a layer panel is open to show thumbnails.
  if (_drawController) {
    _subscriptions.push_back(_drawController->drawPathChageInfo.connect([this](const DrawPathChageInfo&) {
      if (_layerPanel) _layerPanel->refreshThumbnails();
    }));
  }
}

void StudyDetailPage::_showNotice(const QString& message) { StudyDetailNotice::show(*this, message); }

QCoro::Task<> StudyDetailPage::_openAsync() {
  QPointer<StudyDetailPage> self(this);
  // A local copy, so that the polling below does not have to go through the page to reach the
  // controller.
  const auto documents = _documents;
  co_await documents->initAsync();
  if (!self) co_return;
  try {
    // Only the load is waited for: a page that goes meanwhile leaves the
    // store to its route.
    co_await self->_cards->initAsync();
  } catch (...) {
    // The pages show without extracts; the rest of the workspace works.
    tk::ErrorRouter::logWarning(std::current_exception(), QStringLiteral("loading the study cards"));
  }
  if (!self) co_return;
  co_await self->_loadMindMapsAsync();
  if (!self) co_return;
  // The first page of the active document, as far as it comes in time.
  QElapsedTimer waited;
  waited.start();
  // Checks every 10 ms and stops as soon as the active document is missing or not a PDF, or the
  // ready viewer holds image bytes in its cache. The page is tested at the head of each round
  // because it may go during the sleep.
  while (self && waited.elapsed() < kFirstPageWaitMs) {
    const auto viewer = documents->getActivatePdfViewerController();
    const auto active = documents->activatedDocument();
    if (!active || active->type != DocumentType::pdf) co_return;
    if (viewer && viewer->isReady() && viewer->debugImageCacheBytes() > 0) co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
  }
}

QCoro::Task<> StudyDetailPage::_loadMindMapsAsync() {
  constexpr int attempts = 3;
  QPointer<StudyDetailPage> self(this);
  // A first failure is followed by a wait of 1 second, a second one by 2 seconds; after the third
  // the notice asks the user to open the study set again and the loop ends. Load failures are
  // logged and not passed on, so _openAsync continues without the maps.
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      co_await self->_mindMaps->initAsync();
      co_return;
    } catch (...) {
      tk::ErrorRouter::logWarning(std::current_exception(), QStringLiteral("loading the mind maps"));
    }
    // The notice and the wait stand outside the handler because C++ does not allow co_await inside
    // a catch block.
    if (!self) co_return;
    self->_showNotice(attempt < attempts ? QStringLiteral("脑图加载失败，正在重试") : QStringLiteral("脑图加载失败，请重新打开学习集"));
    if (attempt < attempts) co_await QCoro::sleepFor(std::chrono::seconds(attempt));
    if (!self) co_return;
  }
}

void StudyDetailPage::_followActiveDocument() {
  const auto active = _documents->activatedDocument();
  const QString key = active ? active->filePathName : QString();
  // The file path serves as the document's identity, and no active document counts as an empty
  // key. Without this test each revision would close and rebuild an open layer panel.
  if (key == _activeDocumentKey) return;
  _activeDocumentKey = key;
  if (_layerPanel) {
    // Another document gets a fresh panel, none a closed one.
    _hideLayerPanel();
    if (active) _showLayerPanel();
  }
}

QCoro::Task<> StudyDetailPage::_showDocumentListAsync() {
  QPointer<StudyDetailPage> self(this);
  try {
    co_await _mindMaps->initAsync();
  } catch (...) {
    // The list still shows the documents; the maps' own load tells of the failure.
    tk::ErrorRouter::logWarning(std::current_exception(), QStringLiteral("loading the mind maps for the document list"));
  }
  // The load may have taken a while: the page can be gone or already leaving, and then no menu
  // should open over it.
  if (!self || self->_isLeaving) co_return;
  // The button is looked up by object name, which must match the one the top bar sets. The menu
  // hangs from the middle of its lower edge: for a 32 by 32 button that is the local point (16,
  // 32).
  const QToolButton& anchor = *self->_topBar->findChild<QToolButton*>(QStringLiteral("top_bar_document_list"));
  self->_showDocumentDropDownMenu(anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height())));
}

void StudyDetailPage::_showDocumentDropDownMenu(QPoint globalAnchor) {
  _hideDocumentDropDownMenu();
  // The actions are made on first use and shared by later menus, while the menu widget itself is
  // made anew at each opening.
  if (!_documentMenuActions) {
    _documentMenuActions = std::make_shared<StudyDocumentMenuActions>(
        _documents, _mindMaps, _commandManager, StudyDocumentMenuActions::Dialogs::over(*this),
        [this](const QString& text) { _showNotice(text); });
  }
  _documentMenuEntry = new StudyDocumentMenu(
      *this, {.documents = _documents,
              .mindMaps = _mindMaps,
              .visual = _visualController,
              .actions = _documentMenuActions,
              .exportDocument =
                  [this](const StudyDocument& document) {
                    tk::detach(_showPdfExportMenuAsync(document), QStringLiteral("exporting a PDF document"));
                  },
              .close = [this] { _hideDocumentDropDownMenu(); }});
  _documentMenuEntry->showBelow(globalAnchor);
}

void StudyDetailPage::_hideDocumentDropDownMenu() {
  // The menu's own close callback ends up here, so the widget is hidden now and deleted later,
  // once its call has returned.
  if (_documentMenuEntry) {
    _documentMenuEntry->hide();
    _documentMenuEntry->deleteLater();
  }
  _documentMenuEntry = nullptr;
}

QWidget* StudyDetailPage::_buildRealtimeBeautifyToolbarEntry(QWidget* parent) {
  // The switch joins the tool bar with the beautification that serves it.
  const auto controller = registeredController<RealtimeBeautifyController>();
  // Without a registered controller there is no entry, and the caller gets null instead of a
  // widget.
  if (!controller) return nullptr;
  auto* entry = new RealtimeBeautifyToolbarEntry(parent, controller,
                                                 {.togglePanel = [this] { _toggleRealtimeBeautifyPanel(); },
                                                  .hidePanel = [this] { _hideRealtimeBeautifyPanel(); },
                                                  .showMessage = [this](const QString& text) { _showNotice(text); }});
  _beautifyToolbarEntry = entry;
  return entry;
}

void StudyDetailPage::_toggleRealtimeBeautifyPanel() {
  if (_beautifyPanelEntry) return _hideRealtimeBeautifyPanel();
  _showRealtimeBeautifyPanel();
}

void StudyDetailPage::_showRealtimeBeautifyPanel() {
  const auto controller = registeredController<RealtimeBeautifyController>();
  // The panel is placed under the tool bar entry, so it opens only while that entry exists and is
  // visible.
  if (!controller || !_beautifyToolbarEntry || !_beautifyToolbarEntry->isVisible()) return;
  _hideRealtimeBeautifyPanel();
  _beautifyPanelEntry = new RealtimeBeautifyPanel(*this, controller, [this] { _hideRealtimeBeautifyPanel(); });
  _beautifyPanelEntry->showUnder(*_beautifyToolbarEntry);
}

void StudyDetailPage::_hideRealtimeBeautifyPanel() {
  if (!_beautifyPanelEntry) return;
  _beautifyPanelEntry->hideFontMenu();
  _beautifyPanelEntry->hide();
  _beautifyPanelEntry->deleteLater();
  _beautifyPanelEntry = nullptr;
}

void StudyDetailPage::_setDarkTheme(bool dark) {
  // Saving runs on its own, so the new look appears at once and does not depend on the outcome of
  // the write. The theme is applied from the theme root, not just to this page.
  tk::detach(LocalStorage::saveAppThemeModeAsync(dark ? AppThemeModeSetting::dark : AppThemeModeSetting::light),
             QStringLiteral("saving the theme"));
  AppTheme::apply(AppTheme::themeRoot(*this), dark);
}

QCoro::Task<> StudyDetailPage::openedAsync() {
  // Empty for a page that was denied access, in which case the caller continues at once.
  if (_opening) co_await *_opening;
}

QCoro::Task<> StudyDetailPage::_recordStudySetOpenedAsync() {
  QPointer<StudyDetailPage> self(this);
  const auto library = registeredController<StudyController>();
  if (!library) co_return;
  // The call works on a copy held by this coroutine, so the study set stays valid even if the page
  // is destroyed during the wait.
  StudySet opened = _studySet;
  const bool recorded = co_await library->recordStudySetOpenedAsync(opened);
  if (!recorded && self) self->_showNotice(QStringLiteral("保存最近打开时间失败，请稍后重试"));
}

// Access.

void StudyDetailPage::_sendAwayUnverified() {
  // The notice belongs to the window and not to this page; as a child of the page it would vanish
  // together with it on the next line.
  if (QWidget* window = this->window()) StudyDetailNotice::show(*window, QStringLiteral("请先验证学习集密码"));
  _leaveRoute();
}

void StudyDetailPage::_leaveRoute() {
  // Looks upwards for the nearest navigator. If it has nothing to go back to, the route is
  // replaced by "/", so the user does not stay on this page. The loop returns right after
  // navigating, because this page may be on its way out.
  for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    if (auto* navigator = dynamic_cast<tk::Navigator*>(widget)) {
      if (navigator->canPop()) {
        navigator->pop();
      } else {
        navigator->pushReplacementNamed(QStringLiteral("/"));
      }
      return;
    }
  }
}

// The layer panel.

void StudyDetailPage::_toggleLayerPanel() {
  if (_layerPanel) {
    _hideLayerPanel();
  } else {
    _showLayerPanel();
  }
}

void StudyDetailPage::_showLayerPanel() {
  if (_layerPanel) return;
  const auto active = _documents->activatedDocument();
  // Set before the check for a document. When there is none, the deferred _hideLayerPanel finds no
  // panel and just resets this flag.
  _documentLayerController->setPanelVisible(true);
  if (!active) {
    // Nothing to show the layers of: the panel closes itself after the frame.
    QTimer::singleShot(0, this, [this] { _hideLayerPanel(); });
    return;
  }
  const auto layers = _documentLayerController;
  // The clear and remove actions keep the file path of the document the panel is opened for;
  // _followActiveDocument replaces the panel when another document becomes active. The page in
  // view is empty until the viewer is ready, and 1 if a ready viewer reports no page.
  DocumentLayerPanel::Actions actions{
      .mergeDown = [this](QString layerId) { return _mergeLayerDownAsync(layerId); },
      .clear = [commands = _commandManager, key = active->filePathName](QString layerId) {
        return commands->commandClearLayerAsync(key, layerId);
      },
      .remove = [commands = _commandManager, layers, key = active->filePathName](QString layerId) -> QCoro::Task<bool> {
        const auto layer = layers->getLayerById(key, layerId);
        co_return layer && co_await commands->commandDeleteLayerAsync(key, *layer);
      },
      .close = [this] { _hideLayerPanel(); },
      .pageInView = [documents = _documents]() -> std::optional<qint64> {
        const auto viewer = documents->getActivatePdfViewerController();
        if (!viewer || !viewer->isReady()) return std::nullopt;
        return viewer->pageNumber().value_or(1);
      }};
  _layerPanel = new DocumentLayerPanel(this, layers, active->filePathName, std::move(actions));
  _placeLayerPanel();
  _layerPanel->show();
  _layerPanel->raise();
  // Installed on the application to see presses anywhere, and only while a panel is open;
  // _hideLayerPanel removes it. Resizes of the page reach _placeLayerPanel through the same
  // filter.
  qApp->installEventFilter(this);
}

void StudyDetailPage::_placeLayerPanel() {
  if (!_layerPanel) return;
  const QToolButton& button = _topBar->layerButton();
  // With a hidden button a 32 by 32 place near the right edge stands in. On a page 1000 wide the
  // anchor is then (936, 39), right is 1000 - 936 - 32 = 32, the panel's right edge lies at 1000 -
  // 32 - 10 = 958 and its top at 39 + 32 + 8 = 79.
  const QPoint anchor = button.isVisible() ? button.mapTo(this, QPoint(0, 0)) : QPoint(width() - 64, 39);
  const QSize buttonSize = button.isVisible() ? button.size() : QSize(32, 32);
  const int right = std::clamp(width() - anchor.x() - buttonSize.width(), 0, width());
  const int top = anchor.y() + buttonSize.height() + 8;
  const QSize size = DocumentLayerPanel::sizeFor(window()->size());
  _layerPanel->setGeometry(width() - right - 10 - size.width(), top, size.width(), size.height());
}

void StudyDetailPage::_hideLayerPanel() {
  // Resets the flag even without a panel, since _showLayerPanel sets it before it knows whether
  // there is a document.
  if (!_layerPanel) {
    if (_documentLayerController) _documentLayerController->setPanelVisible(false);
    return;
  }
  qApp->removeEventFilter(this);
  _layerPanel->hide();
  // Deleted later because the panel's own close action calls this method, so its code may still be
  // running.
  _layerPanel->deleteLater();
  _layerPanel = nullptr;
  _documentLayerController->setPanelVisible(false);
}

QCoro::Task<bool> StudyDetailPage::_mergeLayerDownAsync(QString layerId) {
  QPointer<StudyDetailPage> self(this);
  const auto commands = _commandManager;
  const auto active = _documents->activatedDocument();
  const QString key = active ? active->filePathName : QString();
  const bool merged = co_await commands->commandMergeLayerDownAsync(key, layerId);
  // A failed merge is told only if the page is still there; the result goes back to the panel's
  // action in both cases.
  if (!merged && self) self->_showNotice(QStringLiteral("向下合并失败，图层未作改动"));
  co_return merged;
}

bool StudyDetailPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && _layerPanel && _layerPanel->isVisible()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // The filter sees presses on many widgets, each with its own local coordinates, so the tests
    // below compare global positions.
    const QPoint global = press->globalPosition().toPoint();
    const bool inPanel = _layerPanel->rect().contains(_layerPanel->mapFromGlobal(global));
    // The button is left out because its click toggles the panel: closing on the press would let
    // the following click find no panel and open it again.
    const bool onButton = _topBar->layerButton().rect().contains(_topBar->layerButton().mapFromGlobal(global));
    auto* widget = qobject_cast<QWidget*>(watched);
    // A widget in another window, such as a dialog, does not count as outside, so working there
    // keeps the panel open.
    const bool inDialog = widget && widget->window() != window();
    // A press outside closes the panel and still reaches what it hit.
    if (!inPanel && !onButton && !inDialog) QTimer::singleShot(0, this, [this] { _hideLayerPanel(); });
  }
  if (event->type() == QEvent::Resize && watched == this) _placeLayerPanel();
  return QWidget::eventFilter(watched, event);
}

// Leaving.

void StudyDetailPage::onPopRefused() {
  // Takes the same path as the top bar's leave button, so a refused pop saves the work first and
  // then pops again.
  tk::detach(_leaveStudyDetailAsync(), QStringLiteral("leaving the workspace"));
}

QCoro::Task<> StudyDetailPage::_leaveStudyDetailAsync() {
  // A second request during the saving is ignored. The flag is reset only when the leaving fails;
  // after success it stays set, which also keeps the document list from opening.
  if (_isLeaving) co_return;
  QPointer<StudyDetailPage> self(this);
  _isLeaving = true;
  _inputAbsorber->setGeometry(rect());
  _inputAbsorber->show();
  _inputAbsorber->raise();
  const auto commands = _commandManager;
  const auto documents = _documents;
  // Gives the page back to the user after a failure. It captures the QPointer and not the page, so
  // it may be called even when the page is gone.
  const auto resume = [self] {
    if (!self) return;
    self->_isLeaving = false;
    self->_inputAbsorber->hide();
  };
  try {
    const bool saved = co_await commands->flushSelectionsAsync();
    if (!saved) {
      if (self) self->_showNotice(QStringLiteral("选区保存失败，已保留修改，请重试后再退出。"));
      resume();
      co_return;
    }
    // Each step waits for the one before it. The history is cleared last, so a failure while
    // saving leaves the undo steps in place for a user who stays on the page.
    co_await commands->waitForPendingCommandsAsync();
    co_await documents->saveCurrentViewStateAsync();
    // Its backups are released while the controllers they belong to are
    // still there.
    co_await commands->clearHistoryAsync();
  } catch (...) {
    resume();
    throw;
  }
  if (!self) co_return;
  // Has to be set before _leaveRoute runs. The pop itself is queued, so this coroutine has
  // finished before the page can be removed, and the timer drops the call if the page goes first.
  self->_canPop = true;
  QTimer::singleShot(0, self, [self] {
    if (self) self->_leaveRoute();
  });
}

// The study timer.

QCoro::Task<> StudyDetailPage::_showTimerSetupDialogAsync() {
  QPointer<StudyDetailPage> self(this);
  const auto timer = _studyTimerController;
  const auto configuration = co_await StudyTimerSetupDialog::showStudyTimerSetupDialog(this, *timer);
  // Nothing is changed when the dialog gives no configuration or the page was closed while it was
  // open.
  if (configuration && self) timer->configure(*configuration);
}

QCoro::Task<> StudyDetailPage::_requestCloseTimerAsync() {
  QPointer<StudyDetailPage> self(this);
  const auto timer = _studyTimerController;
  // Without a running countdown there is no progress to lose, so the timer closes without a
  // question.
  if (!timer->isRunning()) {
    timer->closeTimer();
    co_return;
  }
  auto* dialog = new StudyDetailMessageDialog(
      this, QStringLiteral("关闭计时器？"), QStringLiteral("计时正在进行，关闭后本次进度不会保留。"),
      {{QStringLiteral("取消"), QStringLiteral("study_timer_close_cancel"), false, false},
       {QStringLiteral("关闭"), QStringLiteral("study_timer_close_confirm"), true, true}});
  dialog->setObjectName(QStringLiteral("study_timer_close_dialog"));
  const auto answer = co_await StudyDetailMessageDialog::askAsync(dialog);
  // Closing the dialog without a button gives no answer, which counts as cancel and keeps the
  // timer.
  if (answer.value_or(false) && self) timer->closeTimer();
}

QCoro::Task<> StudyDetailPage::_showTimerCompletionIfNeededAsync() {
  // Called both when a completion becomes pending and when the application becomes active. One
  // that arrives while the application is away stays pending until the second call; the showing
  // flag keeps a second dialog from opening over the first.
  if (!_isAppResumed || _isDisposed || _isShowingTimerCompletion || !_studyTimerController->hasPendingCompletion.value()) {
    co_return;
  }
  QPointer<StudyDetailPage> self(this);
  _isShowingTimerCompletion = true;
  // Consumed before the wait, so that the same completion is not announced again after the dialog
  // closes.
  _studyTimerController->consumeCompletion();
  auto* dialog = new StudyDetailMessageDialog(this, QStringLiteral("计时已到"), QStringLiteral("本次倒计时已经结束。"),
                                              {{QStringLiteral("知道了"), QStringLiteral("study_timer_completion_confirm"),
                                                true, true}});
  dialog->setObjectName(QStringLiteral("study_timer_completion_dialog"));
  // The answer does not matter, only that the dialog has closed; after that the next completion
  // may be shown.
  co_await StudyDetailMessageDialog::askAsync(dialog);
  if (self) self->_isShowingTimerCompletion = false;
}
