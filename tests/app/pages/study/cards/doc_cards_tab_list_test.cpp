/*
 * Exercises the card list of the tab without a workspace or a database: cards go straight into a
 * fake controller's list model and the tab follows it. The tests cover which tiles exist for a
 * scroll position, how they are laid out, how selection spans cards without a tile, how text and
 * pictures are painted in both themes, and how scrolling passes from a long tile to the list.
 * Layout and picture loading finish in later event loop turns, so results that depend on them are
 * polled with eventually, while changes made at once are checked directly.
 */
#include "pages/study/cards/doc_cards_tab.h"

#include "../../command/fake_card_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "models/card_list_model.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/doc_card_tile.h"
#include "pages/study/cards/linked_card_content_scroll_view.h"
#include "pages/study/cards/readonly_card_canvas.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "utils/canvas_night_mode.h"
#include "utils/card_rich_text_helper.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;

// Builds a card with a single content whose id is the card's id plus "-c", so card "drawn" holds
// "drawn-c". Widget names that carry a content id rely on this.
std::shared_ptr<DocCardWithDetail> cardOf(const QString& id, EPickType type, const QString& text,
                                          const QString& picture = {}) {
  DocCardContent content{.id = id + "-c", .cardId = id, .type = type, .color = 0xFF2E7D32, .pickText = text,
                         .extractPicture = picture};
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = id;
  card->card.contentIds = {content.id};
  card->contents = {std::make_shared<DocCardContentEx>(content)};
  return card;
}

// Gives a text of exactly count lines without a trailing line break, so a tile's height can be
// steered by the number of lines.
QString lines(int count) {
  QStringList all;
  for (int line = 1; line <= count; ++line) all << QStringLiteral("第 %1 行").arg(line);
  return all.join(u'\n');
}

class DocCardsTabListTest : public ::testing::Test {
 protected:
  // The layout controller is registered before any tab is made. Its page reader returns no pages,
  // and its folder is the temporary one in which the picture test saves its file.
  void SetUp() override {
    const PdfLayoutController::PageReader none = [](QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; };
    tk::Container::instance().put<PdfLayoutController>(
        std::make_shared<PdfLayoutController>(StudySet{.id = "set"}, none, folder.path()));
  }
  // The container is a single shared instance, so a registration left in it would outlive the
  // fixture and its temporary folder.
  void TearDown() override { tk::Container::instance().remove<PdfLayoutController>(true); }

  // Appends card-0 to card-(count - 1) with texts of one to four lines in turn: card-0 has one
  // line, card-3 four and card-4 one again. Tiles therefore differ in height, and a list assuming
  // one height for all would misplace them.
  void fill(int count) {
    for (int index = 0; index < count; ++index)
      cards->list.append(cardOf(QStringLiteral("card-%1").arg(index), EPickType::textExtract,
                                lines(1 + index % 4)));
  }
  // Needs a tab whose list has been created, since the search result is dereferenced unchecked.
  QScrollBar& scrollBar(DocCardsTab& tab) {
    return *tab.findChild<QScrollArea*>("doc_cards_list")->verticalScrollBar();
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeCardController> cards = std::make_shared<FakeCardController>();
};

TEST_F(DocCardsTabListTest, OnlyTheTilesInViewAreBuiltAndTheyStayWithTheirCards) {
  fill(300);
  DocCardsTab tab(nullptr, cards);
  tab.resize(320, 600);
  tab.show();
  // Lets the pending show and layout events run, because which tiles are in view depends on the
  // final size.
  QApplication::processEvents();
  ASSERT_NE(tab.tileOf("card-0"), nullptr);
  EXPECT_LT(tab.tileCount(), 30) << "not three hundred tiles for one screen";
  EXPECT_EQ(tab.tileOf("card-299"), nullptr);
  // Kept to compare by address later: the same pointer means that the tile was left alone and not
  // rebuilt.
  DocCardTile* first = tab.tileOf("card-0");
  const int built = tab.tileCount();
  cards->list.append(cardOf("added", EPickType::textExtract, "新的"));
  EXPECT_EQ(tab.tileOf("card-0"), first) << "a card added out of view builds nothing";
  EXPECT_EQ(tab.tileCount(), built);
  EXPECT_EQ(tab.countText(), QStringLiteral("301 张摘录卡片"));

  QScrollBar& bar = scrollBar(tab);
  bar.setValue(bar.maximum());
  // The maximum is read afresh at each check, so the condition holds even if the range changes
  // while the tiles at the end are built and measured.
  EXPECT_TRUE(eventually([&] { return bar.value() == bar.maximum() && tab.tileOf("added") != nullptr; },
                         "the end of the list in view"));
  EXPECT_EQ(tab.tileOf("card-0"), nullptr) << "tiles far out of view go";
  EXPECT_LT(tab.tileCount(), 30);
  DocCardTile* last = tab.tileOf("added");
  // Tile geometry is relative to the scrolled content, so subtracting the scroll value gives its
  // place in the viewport. QRect::bottom() is the last row inside, which is why 1 is added before
  // the margin of 24.
  const QRect inView = last->geometry().translated(0, -bar.value());
  EXPECT_EQ(inView.bottom() + 1 + 24, tab.findChild<QScrollArea*>("doc_cards_list")->viewport()->height())
      << "the last tile over the list's bottom margin";
  // The first card has no tile at this point, yet its removal shifts the index of every card after
  // it. Tiles must therefore be tied to their cards and not to positions.
  cards->list.remove(cards->list.cards().front());
  EXPECT_EQ(tab.tileOf("added"), last) << "a card taken away elsewhere leaves the others as they are";
}

TEST_F(DocCardsTabListTest, TilesStandTenPixelsApartAndATallerTilePushesTheOnesBelow) {
  fill(3);
  DocCardsTab tab(nullptr, cards);
  tab.resize(320, 600);
  tab.show();
  QApplication::processEvents();
  DocCardTile* top = tab.tileOf("card-0");
  DocCardTile* middle = tab.tileOf("card-1");
  ASSERT_TRUE(top && middle);
  EXPECT_EQ(top->geometry().topLeft(), QPoint(10, 10));
  // Ten pixels of margin on each side are taken from the viewport, not from the tab, so a visible
  // scroll bar is already accounted for.
  EXPECT_EQ(top->width(), tab.findChild<QScrollArea*>("doc_cards_list")->viewport()->width() - 20);
  EXPECT_EQ(middle->y(), top->geometry().bottom() + 1 + 10);
  const int before = top->height();
  const auto content = cards->list.cards().front()->contents.front();
  // The first card starts with one line and gets eight. The text is changed in place, so refresh()
  // is what tells the tile about it.
  content->content.pickText = lines(8);
  content->refresh();
  EXPECT_TRUE(eventually([&] { return top->height() > before; }, "the tile grown with its text"));
  // Repeats the gap check after the growth: the middle tile has to move down by as much as the top
  // one grew.
  EXPECT_EQ(middle->y(), top->geometry().bottom() + 1 + 10);
}

// Selection is kept by card id and not by tile, because most of the 200 cards have no tile when
// everything is selected.
TEST_F(DocCardsTabListTest, SelectAllTakesEveryCardNotOnlyThoseInView) {
  fill(200);
  DocCardsTab tab(nullptr, cards);
  tab.resize(320, 600);
  tab.show();
  tab.setManaging(true);
  QWidget& selectAll = *tab.findChild<QWidget*>("study_cards_select_all");
  const QPointF at = QRectF(selectAll.rect()).center();
  QMouseEvent release(QEvent::MouseButtonRelease, at, selectAll.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // The event is delivered within this call, so the selection can be read on the next line without
  // waiting.
  QApplication::sendEvent(&selectAll, &release);
  EXPECT_EQ(tab.selectedCardIds().size(), 200);
  cards->list.remove(cards->list.cards().back());
  EXPECT_EQ(tab.selectedCardIds().size(), 199) << "a card that left leaves the selection";
  EXPECT_FALSE(tab.selectedCardIds().contains("card-199"));
  QScrollBar& bar = scrollBar(tab);
  // With card-199 gone, card-198 is last. Its tile is first built by this scroll, after the
  // selection was made, and so has to take its state from the tab.
  bar.setValue(bar.maximum());
  ASSERT_TRUE(eventually([&] { return tab.tileOf("card-198") != nullptr; }, "a tile built in management mode"));
  EXPECT_EQ(tab.tileOf("card-198")->selection(), std::optional<bool>(true));
}

// Samples one pixel on a tile and one between two tiles in each theme, and saves screenshots of
// the list.
TEST_F(DocCardsTabListTest, TheListIsPaintedInEachTheme) {
  QImage picture(600, 200, QImage::Format_RGB32);
  picture.fill(QColor(0x1565C0));
  // The file goes into the folder given to the layout controller, and the card refers to it by its
  // bare name.
  ASSERT_TRUE(picture.save(QDir(folder.path()).filePath("extract.png")));
  cards->list.append(cardOf("text", EPickType::textExtract, QStringLiteral("行列式不为零的方阵可逆。\n第二行")));
  cards->list.append(cardOf("picture", EPickType::rectangleExtract, QString(), "extract.png"));
  cards->list.append(cardOf("typed", EPickType::textInput, QStringLiteral("手写的笔记")));
  // Each theme gets a new window that owns its tab, while the cards are shared by both rounds.
  for (const bool dark : {false, true}) {
    QWidget window;
    auto* tab = new DocCardsTab(&window, cards);
    (new QVBoxLayout(&window))->addWidget(tab);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    AppTheme::apply(window, dark);
    window.resize(340, 520);
    window.show();
    // A height over 100 stands for the loaded picture, as the tile exists before its picture has
    // been laid out.
    ASSERT_TRUE(eventually([&] { return tab->tileOf("picture") && tab->tileOf("picture")->height() > 100; },
                           "the picture laid out"));
    tk::test::saveShotsAtEachRatio(window, dark ? "doc_cards_tab_dark" : "doc_cards_tab_light");
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const CardsViewPalette& palette = CardsViewPalette::of(*tab);
    const DocCardTile& text = *tab->tileOf("text");
    // Four pixels in from the right edge, at half height, is meant to hit the tile's plain surface
    // and not its text.
    const QPoint inside = text.mapTo(&window, QPoint(text.width() - 4, text.height() / 2));
    EXPECT_TRUE(tk::test::near(shot.pixel(inside), palette.surface)) << (dark ? "dark" : "light");
    // Tiles stand ten pixels apart, so five below the bottom edge is the middle of the gap, where
    // the list's own background shows.
    const QPoint between = text.mapTo(&window, QPoint(text.width() / 2, text.height() + 5));
    EXPECT_TRUE(tk::test::near(shot.pixel(between), palette.background)) << (dark ? "dark" : "light");
  }
}

// Stored run colours are inverted in the dark theme, whereas text without a colour of its own
// takes the panel's primary colour, which already belongs to the theme.
TEST_F(DocCardsTabListTest, TypedTextKeepsItsStylesAndIsInvertedAtNight) {
  const TextStyle red{.fontWeight = 700, .color = 0xFFD50000};
  auto typed = cardOf("typed", EPickType::textInput, QStringLiteral("重点内容"));
  // One run for each character: the first two are bold and red, the last two have the default
  // style. Together the runs spell the card's plain text.
  typed->contents.front()->content.styledTextJson =
      CardRichTextHelper::serialize({{"重", red}, {"点", red}, {"内", TextStyle{}}, {"容", TextStyle{}}});
  cards->list.append(typed);
  cards->list.append(cardOf("plain", EPickType::textInput, QStringLiteral("没有样式")));
  struct Case {
    bool dark;
    QString setColour;
  };
  // The light case expects the stored colour unchanged, written as #aarrggbb in lower case. The
  // dark case is computed with the inversion function itself, so it follows any change made there.
  for (const Case& expected : {Case{false, "#ffd50000"}, Case{true, CanvasNightMode::invertCanvasColor(QColor(0xFFD50000), true).name(QColor::HexArgb)}}) {
    QWidget window;
    AppTheme::apply(window, expected.dark);
    auto* tab = new DocCardsTab(&window, cards);
    (new QVBoxLayout(&window))->addWidget(tab);
    window.resize(340, 520);
    window.show();
    ASSERT_TRUE(eventually([&] { return tab->tileOf("plain") != nullptr; }, "the tiles built"));
    const QString styled = tab->tileOf("typed")->findChild<QLabel*>()->text();
    EXPECT_TRUE(styled.contains("color:" + expected.setColour)) << styled.toStdString();
    EXPECT_TRUE(styled.contains("font-weight:700"));
    const QString base = CardsViewPalette::of(*tab).textPrimary.name(QColor::HexArgb);
    EXPECT_TRUE(styled.contains("color:" + base)) << "the base colour is the panel's, never inverted";
    // Counted and not just searched for, so text that was put out twice would fail.
    EXPECT_EQ(tab->tileOf("plain")->findChild<QLabel*>()->text().count(QStringLiteral("没有样式")), 1);
    EXPECT_FALSE(tab->tileOf("plain")->findChild<QLabel*>()->text().contains("<span"))
        << "text without stored styles shows plain";
  }
}

TEST_F(DocCardsTabListTest, ALongContentScrollsInsideItsTileAndHandsTheRestToTheList) {
  // The long card is appended first and stands at the top. The six after it make the list tall
  // enough to scroll, which the hand-over needs.
  cards->list.append(cardOf("long", EPickType::textExtract, lines(90)));
  fill(6);
  DocCardsTab tab(nullptr, cards);
  tab.resize(320, 600);
  tab.show();
  ASSERT_TRUE(eventually([&] { return tab.tileOf("long") != nullptr; }, "the long tile"));
  DocCardTile& tile = *tab.tileOf("long");
  LinkedCardContentScrollView& area = tile.contentArea();
  ASSERT_TRUE(eventually([&] { return area.height() == DocCardTile::maxContentHeight; }, "the area capped"));
  EXPECT_EQ(tile.height(), DocCardTile::maxContentHeight + 4) << "the content area over the strip";
  QScrollBar& inner = *area.verticalScrollBar();
  ASSERT_GT(inner.maximum(), 1000) << "a text of about 2,000 pixels";
  QScrollBar& outer = scrollBar(tab);
  area.scrollByLinked(300);
  EXPECT_EQ(inner.value(), 300);
  EXPECT_EQ(outer.value(), 0) << "the inner view takes what it can";
  // From 300, the inner view can still take maximum - 300, so 40 is left over. With a maximum of
  // 1500, for example, 1240 is asked for, 1200 is used inside and 40 reaches the list.
  area.scrollByLinked(inner.maximum() - 300 + 40);
  EXPECT_EQ(inner.value(), inner.maximum());
  EXPECT_EQ(outer.value(), 40) << "the rest scrolls the list";
  // Upwards the inner view uses up its whole maximum and passes on 100. The list stands at only
  // 40, so it stops at 0 and the other 60 are dropped.
  area.scrollByLinked(-inner.maximum() - 100);
  EXPECT_EQ(inner.value(), 0);
  EXPECT_EQ(outer.value(), 0) << "clamped to the list's range";
}

TEST_F(DocCardsTabListTest, ACanvasOutsideAWorkspaceIsAnEmptyBoxOfItsSize) {
  // A precondition of the test: with those controllers registered the box would hold a live view
  // instead of none.
  ASSERT_FALSE(InfiniteCanvasView::areRequiredControllersRegistered());
  auto drawn = cardOf("drawn", EPickType::canvas, QString());
  drawn->contents.front()->content.position = encodeCardCanvasContentSize({127, 105.83333333333333});
  cards->list.append(drawn);
  DocCardsTab tab(nullptr, cards);
  tab.resize(420, 600);
  tab.show();
  ASSERT_TRUE(eventually([&] { return tab.tileOf("drawn") != nullptr; }, "the tile"));
  auto* box = tab.tileOf("drawn")->findChild<ReadonlyCardCanvas*>("study_card_canvas_drawn-c");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->view(), nullptr);
  // The size comes from the stored measures alone: 127 × 105.83 becomes 360 × 300, and the tab's
  // width of 420 leaves room for it unshrunk.
  EXPECT_EQ(box->resolvedSize().toSize(), QSize(360, 300));
  EXPECT_EQ(box->options().backgroundColor, CardsViewPalette::of(tab).canvasBackground);
}

}  // namespace
