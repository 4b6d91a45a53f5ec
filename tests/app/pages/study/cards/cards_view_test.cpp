/*
 * Exercises the study side panel: its tab bar, card list, card menu and page navigator. The
 * fixture puts the controllers into the global container before a test builds a view and takes
 * them out after the view is gone. Tests then act from either end, by sending mouse events to
 * widgets or by changing the controllers and the card list, and check that the other end follows.
 * Results that arrive later, such as a closing menu or a stored preference, are polled for.
 */
#include "pages/study/cards/cards_view.h"

#include "../../command/fake_card_controller.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/global_controller.h"
#include "middlewares/local_storage.h"
#include "models/card_list_model.h"
#include "pages/study/cards/cards_view_tab_bar.h"
#include "pages/study/cards/doc_card_menu.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/cards/doc_cards_tab.h"
#include "pages/study/cards/pdf_thumbnails_tab.h"
#include "pages/study/cards/translation_web_view_factory.h"
#include "support/eventually.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds a card with one content and ties the two together by id in both directions. The content
// is taken by value, so setting cardId leaves the caller's copy as it was.
std::shared_ptr<DocCardWithDetail> cardWith(const QString& id, DocCardContent content) {
  content.cardId = id;
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = id;
  card->card.contentIds = {content.id};
  card->contents = {std::make_shared<DocCardContentEx>(content)};
  return card;
}

DocCardContent textContent(const QString& id, const QString& text) {
  return {.id = id, .type = EPickType::textExtract, .color = 0xFF2E7D32, .pickText = text};
}

// Looks through labels at any depth and accepts a partial match. Hidden labels count too, so a hit
// proves that the text exists, not that it can be seen.
bool showsText(const QWidget& widget, const QString& text) {
  for (const QLabel* label : widget.findChildren<QLabel*>())
    if (label->text().contains(text)) return true;
  return false;
}

class CardsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::Container::instance().put<CardViewTabController>(tabs);
    // The fake is registered under its base type, the type by which it is also removed. The
    // fixture keeps its own pointer, so tests can edit the list behind the view.
    tk::Container::instance().put<PdfCardController>(cards);
    tk::Container::instance().put<ReviewController>(std::make_shared<ReviewController>());
  }
  void TearDown() override {
    tk::Container::instance().remove<ReviewController>(true);
    tk::Container::instance().remove<PdfCardController>(true);
    tk::Container::instance().remove<CardViewTabController>(true);
  }
  // Sends only the release, at the centre of the cell, which is enough for the bar to switch.
  // sendEvent delivers at once, so callers can check the result on the next line.
  void tapTab(CardsView& view, int index) {
    CardsViewTabBar& bar = *view.tabBar();
    const QPointF at = bar.cellRect(index).center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);
  }

  tk::test::ScopedPreferences preferences;
  // The review tab reads its groups from a note.db of its own.
  tk::test::TemporaryDataDirectory dataDir;
  std::shared_ptr<CardViewTabController> tabs = std::make_shared<CardViewTabController>();
  std::shared_ptr<FakeCardController> cards = std::make_shared<FakeCardController>();
};

TEST_F(CardsViewTest, TheTabsFollowTheControllerAndTheTranslationSlotWaitsForItsFirstShowing) {
  CardsView view(nullptr);
  view.resize(400, 700);
  EXPECT_EQ(view.currentTabContent(), view.cardsTab());
  EXPECT_EQ(view.currentTabContent()->objectName(), QStringLiteral("doc_cards_tab"));
  tapTab(view, 4);
  EXPECT_EQ(tabs->tabIndex.value(), 4);
  EXPECT_EQ(view.currentTabContent(), view.navigatorTab());
  // Visiting another tab must not build the translation slot; only selecting it does. No
  // GlobalController is registered in this test, and the slot then holds the notice that
  // translation is unavailable.
  EXPECT_FALSE(view.isTranslationTabActivated());
  tabs->changeTab(CardViewTabController::translationTab);
  EXPECT_TRUE(view.isTranslationTabActivated());
  EXPECT_EQ(view.currentTabContent()->objectName(), QStringLiteral("web_view_unavailable"));
  EXPECT_TRUE(showsText(*view.currentTabContent(), QStringLiteral("翻译功能暂时不可用。")));
  // Keeps the widget's address, so that coming back by way of tab 0 can be told apart from
  // building a second, identical notice.
  QWidget* translation = view.currentTabContent();
  tapTab(view, 0);
  tapTab(view, 3);
  EXPECT_EQ(view.currentTabContent(), translation) << "the slot stays once built";
  tabs->showSearchTab();
  EXPECT_EQ(view.tabBar()->currentIndex(), 2);
}

TEST_F(CardsViewTest, APanelBuiltOnTheTranslationTabShowsItAtOnce) {
  // The tab is chosen before the view exists, so the view has to read the current index while it
  // is being built and cannot wait for a change.
  tabs->changeTab(CardViewTabController::translationTab);
  CardsView view(nullptr);
  EXPECT_TRUE(view.isTranslationTabActivated());
  EXPECT_EQ(view.currentTabContent()->objectName(), QStringLiteral("web_view_unavailable"));
}

TEST_F(CardsViewTest, AWebEngineThatFailsToLoadLeavesTheNoticeOnTheTranslationTab) {
  auto global = std::make_shared<GlobalController>();
  // Here an environment is present, unlike in the tests above, and it is the factory that yields
  // no widget. The null has to end in the same notice instead of an empty tab.
  global->webViewEnvironment = WebViewEnvironment{.runtimeVersion = QStringLiteral("6"), .userDataFolder = dataDir.path()};
  tk::Container::instance().put<GlobalController>(global);
  translation_web_view_factory::install([](QWidget*, const QString&) -> QWidget* { return nullptr; });
  CardsView view(nullptr);
  tabs->changeTab(CardViewTabController::translationTab);
  EXPECT_EQ(view.currentTabContent()->objectName(), QStringLiteral("web_view_unavailable"));
  // The installed factory is not tied to this view and would carry over into later tests, so it is
  // replaced by an empty one. The checks above are EXPECTs, which let this cleanup run even when
  // they fail.
  translation_web_view_factory::install({});
  tk::Container::instance().remove<GlobalController>(true);
}

TEST_F(CardsViewTest, TapsOnTheCurrentTabChangeNothingButTheFocus) {
  CardsView view(nullptr);
  qint64 changes = 0;
  // Counts changes of the index rather than taps. The first tap hits tab 0, which is already
  // current, and adds nothing; two taps on tab 1 add one.
  auto counting = tabs->tabIndex.subscribe([&](int) { ++changes; });
  tapTab(view, 0);
  EXPECT_EQ(changes, 0);
  tapTab(view, 1);
  tapTab(view, 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(CardsViewTest, TheCardListHasATilePerCardAndAnAddedCardBuildsOnlyItsOwn) {
  CardsView view(nullptr);
  DocCardsTab& list = *view.cardsTab();
  EXPECT_EQ(list.countText(), QStringLiteral("0 张摘录卡片"));
  EXPECT_TRUE(showsText(list, QStringLiteral("还没有学习卡片")));
  const auto first = cardWith("first", textContent("c1", "第一张"));
  // The picture content is given no picture name, which makes its tile show the missing-picture
  // text.
  DocCardContent picture{.id = "c2", .type = EPickType::rectangleExtract, .color = 0xFF1565C0};
  const auto second = cardWith("second", picture);
  cards->list.append(first);
  cards->list.append(second);
  EXPECT_EQ(list.tileCount(), 2);
  EXPECT_EQ(list.countText(), QStringLiteral("2 张摘录卡片"));
  EXPECT_TRUE(showsText(*list.tileOf("first"), QStringLiteral("第一张")));
  EXPECT_TRUE(showsText(*list.tileOf("second"), QStringLiteral("图片丢失！"))) << "a picture without a name";
  // Comparing addresses shows that appending a third card leaves the first tile in place; a full
  // rebuild of the list would be expected to give another object. Removing the first card then
  // brings the count from three back to two, and looking up its id gives null.
  DocCardTile* kept = list.tileOf("first");
  cards->list.append(cardWith("third", textContent("c3", "第三张")));
  EXPECT_EQ(list.tileOf("first"), kept);
  cards->list.remove(first);
  EXPECT_EQ(list.tileCount(), 2);
  EXPECT_EQ(list.tileOf("first"), nullptr);
}

TEST_F(CardsViewTest, ATapOnATileOpensItsMenuAndAPressOutsideClosesIt) {
  QWidget window;
  window.resize(1000, 700);
  auto* view = new CardsView(&window);
  // The panel covers the right 300 of 1000 pixels, leaving 700 to its left for the menu to open
  // into.
  view->setGeometry(700, 0, 300, 700);
  window.show();
  cards->list.append(cardWith("card", textContent("c1", "文字")));
  DocCardTile& tile = *view->cardsTab()->tileOf("card");
  // Lets pending show and layout work finish first, since the click point is derived from the
  // tile's size.
  QApplication::processEvents();
  const QPointF inside = QRectF(tile.rect()).center();
  QMouseEvent release(QEvent::MouseButtonRelease, inside, tile.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&tile, &release);
  DocCardMenu* menu = view->cardsTab()->openMenu();
  // The menu is dereferenced right below, so a missing one has to end the test here.
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(tile.isHighlighted());
  EXPECT_TRUE(menu->opensOnTheLeft());
  QStringList labels;
  // The names are collected in child order, so the comparison checks the order of the rows as well
  // as which ones are there.
  for (const QPushButton* row : menu->findChildren<QPushButton*>()) labels << row->objectName();
  EXPECT_EQ(labels, QStringList({"study_card_menu_locate", "study_card_menu_review", "study_card_menu_delete"}))
      << "a set without a current review group can take the card";
  // This point lies far to the left of the panel. The highlight has to drop at once, while the
  // menu may take some turns of the event loop to disappear.
  const QPointF outside(20, 20);
  QMouseEvent press(QEvent::MouseButtonPress, outside, window.mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&window, &press);
  EXPECT_FALSE(tile.isHighlighted());
  EXPECT_TRUE(tk::test::eventually([&] { return view->cardsTab()->openMenu() == nullptr; }, "the menu to go"));
}

TEST_F(CardsViewTest, AContentChangeRebuildsItsTile) {
  CardsView view(nullptr);
  const auto card = cardWith("card", textContent("c1", "旧的"));
  cards->list.append(card);
  // The content is edited in place and then announced with refresh(). The tile is looked up again
  // afterwards, because a rebuild may have replaced the earlier object.
  card->contents.front()->content.pickText = QStringLiteral("新的");
  card->contents.front()->refresh();
  EXPECT_TRUE(showsText(*view.cardsTab()->tileOf("card"), QStringLiteral("新的")));
}

TEST_F(CardsViewTest, TheNavigatorRestoresAShownSubTabAndStoresOnlyChanges) {
  // Pairs a stored index with the sub-tab expected from it. The entry without a stored value has
  // to stay first, because the later ones write to the same store and nothing clears it between
  // passes. Values that match no sub-tab, such as 5 and -1, fall back to the bookmarks.
  const std::vector<std::pair<std::optional<qint64>, int>> restored = {
      {std::nullopt, PdfThumbnailsTab::bookmarksIndex},
      {1, PdfThumbnailsTab::outlineIndex},
      {0, PdfThumbnailsTab::thumbnailsIndex},
      {5, PdfThumbnailsTab::bookmarksIndex},
      {-1, PdfThumbnailsTab::bookmarksIndex}};
  for (const auto& entry : restored) {
    const std::optional<qint64> stored = entry.first;
    const int shown = entry.second;
    if (stored) tk::test::run(LocalStorage::saveCardBookmarkTabIndexAsync(*stored));
    PdfThumbnailsTab tab(nullptr);
    EXPECT_TRUE(tk::test::eventually([&] { return tab.selectedIndex() == shown; }, "the stored sub-tab"))
        << (stored ? *stored : -99);
  }
  // 7 matches no sub-tab either, so the bookmarks are showing and selecting them is no change. Had
  // that selection been written, the 7 would be gone. Choosing the outline is a real change and
  // replaces it with 1.
  tk::test::run(LocalStorage::saveCardBookmarkTabIndexAsync(7));
  PdfThumbnailsTab tab(nullptr);
  tab.selectTab(PdfThumbnailsTab::bookmarksIndex);
  EXPECT_EQ(tk::test::run(LocalStorage::getCardBookmarkTabIndexAsync()), 7) << "the selected one again";
  tab.selectTab(PdfThumbnailsTab::outlineIndex);
  EXPECT_EQ(tab.currentTabTitle(), QStringLiteral("大纲"));
  EXPECT_TRUE(tk::test::eventually([] { return tk::test::run(LocalStorage::getCardBookmarkTabIndexAsync()) == 1; },
                         "the new choice stored"));
}

TEST_F(CardsViewTest, TheNavigatorsOneSearchFieldKeepsItsTextAcrossSubTabs) {
  for (const bool dark : {false, true}) {
    // The light pass stores its last choice; each pass starts on the bookmarks.
    tk::test::run(LocalStorage::saveCardBookmarkTabIndexAsync(PdfThumbnailsTab::bookmarksIndex));
    QWidget window;
    AppTheme::apply(window, dark);
    auto* tab = new PdfThumbnailsTab(&window);
    (new QVBoxLayout(&window))->addWidget(tab);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(300, 420);
    window.show();
    // The same field is used throughout: text typed on the outline is still there on the
    // thumbnails, while the placeholder changes with the sub-tab.
    QLineEdit& search = *tab->searchField();
    EXPECT_EQ(search.placeholderText(), QStringLiteral("搜索书签"));
    tab->selectTab(PdfThumbnailsTab::outlineIndex);
    search.setText(QStringLiteral("12"));
    tab->selectTab(PdfThumbnailsTab::thumbnailsIndex);
    EXPECT_EQ(search.text(), QStringLiteral("12"));
    EXPECT_EQ(search.placeholderText(), QStringLiteral("搜索缩略图"));
    // This is the object name Qt itself gives the action behind a line edit's clear button. The
    // action exists only while that button is enabled.
    EXPECT_EQ(search.findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))->toolTip(),
              QStringLiteral("清除搜索"));
    tk::test::saveShotsAtEachRatio(window, dark ? "pdf_navigator_search_dark" : "pdf_navigator_search_light");
  }
}

}  // namespace
