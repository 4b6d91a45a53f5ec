/*
 * Builds the card panel's tab bar and page stack and keeps both in step with the tab index of
 * CardViewTabController. A click on the bar goes through _changeTab to the controller, and the
 * index it publishes comes back to _handleTabChanged, which moves the bar and the stack; changes
 * made elsewhere arrive by the same way. Pages are found by position alone, so the order in which
 * they are added must match the controller's tab numbers.
 */
#include "pages/study/cards/cards_view.h"

#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/document_controller.h"
#include "controllers/global_controller.h"
#include "controllers/infinite_canvas_controller.h"
#include "controllers/pdf_card_controller.h"
#include "controllers/study_detail_visual_controller.h"
#include "controllers/text_search_controller.h"
#include "base/registered_controller.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/cards_view_tab_bar.h"
#include "pages/study/cards/doc_cards_tab.h"
#include "pages/study/cards/pdf_thumbnails_tab.h"
#include "pages/study/cards/review_cards_tab.h"
#include "pages/study/cards/translation_web_view_factory.h"
#include "pages/study/text_search_view.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Text on the panel's background, centred with 24 pixels around, in the
// theme's text colour.
QWidget* noticeView(QWidget* parent, const QString& objectName, const QString& text) {
  auto* view = new QWidget(parent);
  view->setObjectName(objectName);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* label = new QLabel(text, view);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
  return view;
}

void takeKeyboardFocus() {
  // Clears the focus wherever it is in the application, not just inside this panel.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

}  // namespace

CardsView::CardsView(QWidget* parent)
    : QWidget(parent), _tabs(registeredController<CardViewTabController>()), _stack(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("cards_view"));
  // Without a registered controller the panel runs on one of its own, so the tabs still switch.
  if (!_tabs) _tabs = std::make_shared<CardViewTabController>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _bar = new CardsViewTabBar(this, _tabs->tabTitles, [this](int index) { _changeTab(index); });
  layout->addWidget(_bar);
  layout->addWidget(_stack, 1);

  _cardsTab = new DocCardsTab(_stack, registeredController<PdfCardController>());
  _stack->addWidget(_cardsTab);
  _reviewTab = new ReviewCardsTab(_stack);
  _stack->addWidget(_reviewTab);
  if (const auto search = registeredController<TextSearchController>()) {
    _search = new TextSearchView(_stack, search, registeredController<DocumentController>(),
                                 registeredController<InfiniteCanvasController>(),
                                 registeredController<StudyDetailVisualController>(),
                                 registeredController<BeautifiedHandwritingRecognitionService>());
  }
  // An empty page stands in when there is no search controller. Without it the later pages would
  // each move down one index, and searchView() is null in that case.
  _stack->addWidget(_search ? static_cast<QWidget*>(_search) : new QWidget(_stack));
  // Holds the place of the translation page until _activateTranslationTab swaps in the real one.
  _translationSlot = new QWidget(_stack);
  _translationSlot->setObjectName(QStringLiteral("translation_tab_placeholder"));
  _stack->addWidget(_translationSlot);
  _navigator = new PdfThumbnailsTab(_stack);
  _stack->addWidget(_navigator);

  // The controller may already stand on the translation tab, so the page is built before the stack
  // is turned to it.
  if (_tabs->tabIndex.value() == CardViewTabController::translationTab) _activateTranslationTab();
  _bar->setCurrentIndex(_tabs->tabIndex.value());
  _stack->setCurrentIndex(_tabs->tabIndex.value());
  // Subscribed last, when the bar and all the pages that the handler uses exist.
  _tabWorker = _tabs->tabIndex.subscribe([this](int index) { _handleTabChanged(index); });
}

QWidget* CardsView::currentTabContent() const { return _stack->currentWidget(); }

void CardsView::_changeTab(int index) {
  // For the search tab this is the only place where the focus is cleared, since _handleTabChanged
  // leaves it to the panel.
  takeKeyboardFocus();
  if (index == CardViewTabController::translationTab) _activateTranslationTab();
  _tabs->changeTab(index);
}

void CardsView::_handleTabChanged(int index) {
  // Does nothing after a click, as _changeTab has already built the page; it is needed when the
  // index changes from elsewhere.
  if (index == CardViewTabController::translationTab) _activateTranslationTab();
  _bar->setCurrentIndex(index);
  _stack->setCurrentIndex(index);
  // The search panel may take the focus.
  if (index != CardViewTabController::searchTab) takeKeyboardFocus();
}

// Without a web engine, or one that failed to start or load, the slot
// holds the notice for good.
void CardsView::_activateTranslationTab() {
  if (_translationTabActivated) return;
  // Set before the page is made, so a nested call returns at once and the slot is replaced only
  // once.
  _translationTabActivated = true;
  auto& container = tk::Container::instance();
  const auto& makeWebView = translation_web_view_factory::installed();
  const std::optional<WebViewEnvironment> environment =
      container.isRegistered<GlobalController>() ? container.find<GlobalController>()->webViewEnvironment : std::nullopt;
  // Needs both an installed factory and an environment; if either is missing, or the factory
  // returns null, the notice is shown instead.
  QWidget* shown = makeWebView && environment ? makeWebView(_stack, environment->userDataFolder) : nullptr;
  if (!shown)
    shown = noticeView(_stack, QStringLiteral("web_view_unavailable"),
                       QStringLiteral("翻译功能暂时不可用。\n请安装或修复 Microsoft Edge WebView2 Runtime 后重启应用。"));
  // Inserting first and removing after keeps the indexes right. With the pages at 0 to 4 and
  // translation at 3, the insert pushes the placeholder to 4 and the navigator to 5, and the
  // removal brings the navigator back to 4.
  _stack->insertWidget(CardViewTabController::translationTab, shown);
  _stack->removeWidget(_translationSlot);
  // removeWidget only takes the page out of the stack, so the placeholder has to be deleted here.
  delete _translationSlot;
  _translationSlot = shown;
}

// The palette is looked up at each paint, so a theme change shows with the next repaint.
void CardsView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), CardsViewPalette::of(*this).background); }
