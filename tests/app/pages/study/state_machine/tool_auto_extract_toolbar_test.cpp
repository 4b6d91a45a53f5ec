/*
 * Runs the extraction tool with its own toolbar over a mind map and checks which commands a bar
 * offers and what they do to the database, the picture folder and the selection. A drag or a tap
 * brings a bar up; tapNamed and tapColor then press one of its buttons directly. Saves and the
 * bars that follow them come later, so settle must run before rows, files or the next bar are
 * looked at. Undo is checked by counting rows and files again.
 */
#include "pages/study/state_machine/tool_auto_extract_toolbar.h"

#include "tool_auto_extract_fixture.h"

#include "controllers/auto_extract_style_controller.h"
#include "controllers/card_view_tab_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/web_view_search_controller.h"
#include "database/models/hyper_link.h"
#include "pages/study/extract_palette_color_button.h"
#include "pages/study/extract_style_choice_button.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/extract_style_panel.h"
#include "pages/study/state_machine/tool_auto_extract_select_card_view.h"
#include "support/empty_system_clipboard.h"
#include "support/stub_document_layer_controller.h"
#include "utils/clipboard/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tool_auto_extract_fixture;

// The view elements of one class: they have no meta-object of their own.
template <typename T>
std::vector<T*> childrenOf(QWidget& parent) {
  std::vector<T*> found;
  // The search covers every QObject below the parent and sorts out the type by dynamic_cast,
  // because findChildren needs a meta-object to tell classes apart. The tests use positions in the
  // result as palette and style indexes.
  for (QObject* child : parent.findChildren<QObject*>())
    if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
  return found;
}

// Gives a writable layer whatever it is asked for, so that pasting has somewhere to store the new
// object.
class PasteLayers : public StubDocumentLayerController {
 public:
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
};

// The extraction tool with its own bars, over a mind map.
class ToolAutoExtractToolbarTest : public ToolAutoExtractTest {
 protected:
  // The controllers have to be in the container before a tool looks for them. Clearing makeBars at
  // the end leaves the tool to build its real toolbar instead of the bars that the fixture
  // records.
  ToolAutoExtractToolbarTest() {
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    tk::Container::instance().put<MindMapController>(maps);
    tk::Container::instance().put<DocumentLayerController>(std::make_shared<PasteLayers>());
    wait(maps->initAsync());
    makeBars = {};
  }
  // The view goes first, then the tool is left and destroyed, and the controllers are taken out
  // last, so that neither outlives the controllers it works with.
  ~ToolAutoExtractToolbarTest() override {
    view.reset();
    if (tool) tool->leave();
    tool.reset();
    tk::Container::instance().remove<DocumentLayerController>(true);
    tk::Container::instance().remove<MindMapController>(true);
  }
  // A rubber band in the margin above page 1's text.
  void band() { drag({onPage(QPointF(350, 40)), onPage(QPointF(430, 60)), onPage(QPointF(520, 90))}); }

  ToolAutoExtractToolbar& toolbar() const { return tool->toolbar(); }
  CommandToolbarOverlay* bar() const { return toolbar().currentBar(); }
  // Gives an empty list when there is no bar, so a comparison with expected names fails cleanly
  // instead of crashing.
  QStringList barNames() const {
    QStringList names;
    if (bar())
      for (const auto& command : bar()->commands()) names << command.name;
    return names;
  }
  static qint64 count(const QString& table) {
    // Counts in the database itself, so a change that only reached the objects in memory does not
    // pass.
    return wait(wait(DBHelper::instance().database())->query("SELECT COUNT(*) AS n FROM " + table))
        .front()
        .at("n")
        .get<qint64>();
  }
  // The index counts from the bar's first command with a colour, so tapColor(1) takes the second
  // quick colour. This relies on the colours standing next to each other and on the index staying
  // below their number.
  void tapColor(int index = 0) {
    ASSERT_TRUE(bar());
    const auto commands = bar()->commands();
    const auto colour = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.color; });
    ASSERT_NE(colour, commands.end());
    bar()->tap(*(colour + index));
  }
  static inline const QString file = pdf_view_scene::Scene::filePathName;
  // Takes a page point and turns it into a screen point itself.
  void tap(QPointF pagePoint) {
    const QPointF at = onPage(pagePoint);
    send(Phase::down, at);
    send(Phase::up, at);
    QCoreApplication::processEvents();
  }
  void tapNamed(const QString& name) {
    ASSERT_TRUE(bar()) << name.toStdString();
    // Hands the command to the bar without a mouse event, so the button's place on screen does not
    // matter.
    bar()->tap({name, std::nullopt});
  }
  // Until the queued saves, their follow-ups and the frame after them are done.
  void settle() {
    settleSaves();
    // Several rounds, because a finished save can queue a follow-up, which in turn asks for
    // another frame.
    for (int i = 0; i < 5; ++i) {
      scene.settle();
      QCoreApplication::processEvents();
    }
  }
  void selectAcrossThreePages() {
    show(0.3, 2, 420, QSize(700, 1000));
    drag({onPage(onLine(40), 1), onPage(onLine(20), 2), onPage(onLine(10), 3)});
  }
  QStringList jpegsInFolder() const { return QDir(scene.folder).entryList({"*.jpg"}, QDir::Files); }

  std::shared_ptr<MindMapControllerImpl> maps = std::make_shared<MindMapControllerImpl>(scene.studySet);
};

TEST_F(ToolAutoExtractToolbarTest, TheBarsAreAsWideAsTheirButtons) {
  show();
  const std::set<QString> none;
  const auto width = [](const std::vector<ToolbarCommand>& commands, const std::set<QString>& icons) {
    return CommandToolbarOverlay::estimateCommandToolbarWidth(commands, icons, ToolAutoExtractToolbar::barHeight);
  };
  const auto& icons = ToolAutoExtractToolbar::selectedCardIconNames();
  const struct {
    const char* bar;
    double width;
    // The widths follow from the buttons: with 48 for a two-character button and 1 between
    // neighbours, the text box's two buttons take 97 and the picture's three take 146.
    double expected;
  } cases[] = {
      {"text", width(toolbar().textBarCommands(), none), 437.5},
      {"rectangle", width(toolbar().rectBarCommands(), none), 319},
      {"selected card", width(toolbar().selectedCardBarCommands(true), icons), 378},
      {"selected card on the map", width(toolbar().selectedCardBarCommands(false), icons), 329},
      {"hyperlink", width({{"删除超链接", std::nullopt}}, none), 92},
      {"paste", width({{"粘贴", std::nullopt}}, none), 48},
      {"text box", width(toolbar().drawObjectBarCommands(*scene.objects->getDrawInfo(file, "text-0")), none), 97},
      {"picture", width(toolbar().drawObjectBarCommands(*scene.objects->getDrawInfo(file, "picture-0")), none), 146},
  };
  for (const auto& [name, actual, expected] : cases) EXPECT_DOUBLE_EQ(actual, expected) << name;
  // Continuous extraction changes the command list of the same bar, so this comes after the
  // table's widths have been worked out.
  continuous->start(addCard("target", {.id = "c", .type = EPickType::textExtract, .pickText = "t"}));
  EXPECT_DOUBLE_EQ(width(toolbar().selectedCardBarCommands(true), icons), 48) << "only 删除 while continuing";
}

// Checks the joining of a line's rectangles first, which needs no view, and then the length limit
// of a title made from a real selection.
TEST_F(ToolAutoExtractToolbarTest, LineRectanglesMergeOnlyIntoTheLastOneOfTheirLineAndTitlesStopAtForty) {
  std::vector<ToolAutoExtractToolbar::PageRect> rects;
  ToolAutoExtractToolbar::mergeLineRect(rects, {1, QRectF(10, 100, 50, 12)});
  // Counts as the same line although its top is 0.6 lower. The union runs from (10, 100) to x 70 +
  // 40 = 110 and y 100.6 + 11.7 = 112.3.
  ToolAutoExtractToolbar::mergeLineRect(rects, {1, QRectF(70, 100.6, 40, 11.7)});
  ToolAutoExtractToolbar::mergeLineRect(rects, {1, QRectF(10, 115, 80, 12)});
  // Lies on the first line again, but the last rectangle in the list is now the second line's, so
  // it starts an entry of its own.
  ToolAutoExtractToolbar::mergeLineRect(rects, {1, QRectF(200, 100, 30, 12)});
  // The same rectangle on another page must stay apart, so the page number is compared as well.
  ToolAutoExtractToolbar::mergeLineRect(rects, {2, QRectF(200, 100, 30, 12)});
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].rect, QRectF(QPointF(10, 100), QPointF(110, 112.3)));
  EXPECT_EQ(rects[1].rect, QRectF(10, 115, 80, 12));
  EXPECT_EQ(rects[2].rect, QRectF(200, 100, 30, 12)) << "an earlier line after a later one is not merged back";
  EXPECT_EQ(rects[3].pageNumber, 2);

  show(1.5, 1, 150);
  // Spans several lines, so the selected text is longer than the limit and the title has to be
  // cut.
  drag({onPage(onLine(3, 60)), onPage(onLine(5, 120)), onPage(onLine(8, 200))});
  const QString title = ToolAutoExtractToolbar::_buildOutlineTitleFromSelection(*scene.controller);
  EXPECT_EQ(title.size(), ToolAutoExtractToolbar::outlineTitleLength) << title.toStdString();
}

TEST_F(ToolAutoExtractToolbarTest, AQuickColourMakesOneCardContentAndNodeThatOneUndoTakesAway) {
  selectAcrossThreePages();
  EXPECT_EQ(barNames(), QStringList({"复制", "超链接", "胶带", "翻译", "大纲", "书签", "颜色", "颜色", "颜色", "颜色"}));
  // The map can have nodes of its own already, so the later counts are compared with this one and
  // not with zero.
  const qint64 nodesBefore = count("MindMapNodes");
  tapColor(1);
  // Checked before settle: the bar and the selection go without waiting for the save.
  EXPECT_FALSE(bar()) << "the text bar goes at once";
  EXPECT_TRUE(boxOf(1)->selectionInfo().text.value_or("").isEmpty()) << "and the selection with it";
  settle();

  EXPECT_EQ(count("DocCards"), 1);
  EXPECT_EQ(count("DocCardContents"), 1);
  EXPECT_EQ(count("MindMapNodes"), nodesBefore + 1);
  const auto rows = wait(wait(DBHelper::instance().database())->query("SELECT id, color FROM DocCards"));
  EXPECT_EQ(rows.front().at("color").get<qint64>(), qint64(kExtractPaletteColors[1]));
  const auto content = store->selectedContent();
  ASSERT_TRUE(content) << "the new content is selected";
  // A selection over three pages gives one content with a piece for each page, in reading order.
  ASSERT_EQ(content->content.textExtractData.size(), 3u);
  EXPECT_EQ(content->content.textExtractData[0].pageNumber, 1);
  EXPECT_EQ(content->content.textExtractData[2].pageNumber, 3);
  // The pieces' texts are joined without anything in between.
  EXPECT_EQ(content->content.pickText, content->content.textExtractData[0].text +
                                           content->content.textExtractData[1].text +
                                           content->content.textExtractData[2].text);
  EXPECT_TRUE(maps->containsCardNode(content->content.cardId));
  EXPECT_EQ(barNames().value(0), "连续摘录") << "the selected card's bar follows";
  EXPECT_FALSE(barNames().contains("脑图")) << "the card is on the map already";

  // Card, content and node were stored by one command, so a single undo has to remove all three.
  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  settle();
  EXPECT_EQ(count("DocCards"), 0);
  EXPECT_EQ(count("DocCardContents"), 0);
  EXPECT_EQ(count("MindMapNodes"), nodesBefore);
}

TEST_F(ToolAutoExtractToolbarTest, TranslatingTheSelectionTurnsTheCardPanelToItsTranslationTabWithTheText) {
  auto& container = tk::Container::instance();
  const auto tabs = std::make_shared<CardViewTabController>();
  const auto searches = std::make_shared<WebViewSearchController>();
  // Put in place before the tap, because the translate command reaches the card panel through
  // these two controllers.
  container.put<CardViewTabController>(tabs);
  container.put<WebViewSearchController>(searches);
  show(1.5, 1, 150);
  drag({onPage(onLine(3, 60)), onPage(onLine(3, 200) + QPointF(0, 1))});
  // Read before the tap, which clears the selection.
  const QString selected = boxOf(1)->selectionInfo().text.value_or("");
  ASSERT_FALSE(selected.isEmpty());
  tapNamed("翻译");
  settle();
  EXPECT_EQ(tabs->tabIndex.value(), CardViewTabController::translationTab);
  EXPECT_EQ(searches->searchText.value(), selected);
  EXPECT_FALSE(bar()) << "the bar goes";
  EXPECT_TRUE(boxOf(1)->selectionInfo().text.value_or("").isEmpty()) << "and the selection with it";
  // The container is shared by the whole process, so the two are taken out again at the end.
  container.remove<WebViewSearchController>(true);
  container.remove<CardViewTabController>(true);
}

// A rectangle's card is stored only after its picture has been rendered, so a failed render must
// leave neither a row nor a file.
TEST_F(ToolAutoExtractToolbarTest, ARectangleCardExistsOnlyWithItsPictureAndUndoTakesThePictureAway) {
  show(1, 1, 400);
  // A render that fails stores nothing.
  tool->renderRectExtractJpg = [](PdfViewerController&, std::vector<RectExtractData>)
      -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
  band();
  EXPECT_EQ(barNames(), QStringList({"复制", "胶带", "大纲", "书签", "颜色", "颜色", "颜色", "颜色"}));
  tapColor();
  settle();
  EXPECT_EQ(count("DocCards"), 0);
  EXPECT_TRUE(jpegsInFolder().isEmpty());
  EXPECT_FALSE(bar());
  EXPECT_FALSE(data().pendingCard);

  // The real renderer is back, so the same band now goes through to the end.
  tool->renderRectExtractJpg = &RectExtractImageHelper::renderRectExtractJpgBytes;
  band();
  tapColor(2);
  settle();
  EXPECT_EQ(count("DocCards"), 1);
  const auto content = store->selectedContent();
  ASSERT_TRUE(content);
  // The chosen colour goes to the content and to the card, which keep it separately.
  EXPECT_EQ(content->content.color, kExtractPaletteColors[2]);
  EXPECT_EQ(store->selectedCard()->card.color, kExtractPaletteColors[2]);
  // Exactly one file, under the name the content refers to.
  ASSERT_EQ(jpegsInFolder(), QStringList{content->content.extractPicture});
  EXPECT_FALSE(QImage(scene.folder + "/" + content->content.extractPicture).isNull());
  EXPECT_EQ(barNames().value(0), "连续摘录");

  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  settle();
  EXPECT_EQ(count("DocCards"), 0);
  EXPECT_TRUE(jpegsInFolder().isEmpty()) << "no stray picture";
}

// While a target card is set, a finished selection or rectangle is added to it straight away,
// without a bar to ask what to do.
TEST_F(ToolAutoExtractToolbarTest, ContinuousExtractionAppendsWithoutABarAndStopsWhenItsCardGoes) {
  show(1.5, 1, 150);
  const auto target = addCard("target", {.id = "first", .type = EPickType::textExtract, .color = 0xFF90CAF9,
                                         .pickText = "first"});
  // The card has a colour of its own besides its content's, and it is the card's that new contents
  // take over.
  target->card.color = 0xFF90CAF9;
  continuous->start(target);
  drag({onPage(onLine(3, 60)), onPage(onLine(3, 200) + QPointF(0, 1))});
  EXPECT_FALSE(bar() && bar()->hasBarrier()) << "no text bar, and nothing that takes the page's taps";
  settle();
  ASSERT_EQ(target->contents.size(), 2u);
  EXPECT_EQ(target->contents.back()->content.color, 0xFF90CAF9u) << "the target card's colour";
  EXPECT_EQ(target->contents.back()->content.sortIndex, 1);
  EXPECT_EQ(count("DocCards"), 1);
  // The bar that follows a stored extract has no barrier, so the next drag reaches the page
  // without having to close it first.
  EXPECT_EQ(barNames(), QStringList{"删除"});
  EXPECT_FALSE(bar()->hasBarrier());

  band();
  settle();
  ASSERT_EQ(target->contents.size(), 3u);
  const auto& picture = target->contents.back()->content.extractPicture;
  EXPECT_TRUE(QFile::exists(scene.folder + "/" + picture)) << "the command writes the picture";

  // Removes the target while extraction is still going on. The next drag has no card to add to, so
  // it only selects.
  ASSERT_TRUE(wait(store->deleteCardAsync("target")));
  QCoreApplication::processEvents();
  drag({onPage(onLine(5, 60)), onPage(onLine(5, 200) + QPointF(0, 1))});
  EXPECT_FALSE(continuous->isActive());
  EXPECT_FALSE(selectedText(1).isEmpty()) << "the selection stays, without a bar";
}

TEST_F(ToolAutoExtractToolbarTest, TapsSelectAnExtractCloseABarAndThenOfferToPaste) {
  const tk::test::EmptySystemClipboard shell;
  show(1.5, 1, 150);
  DocCardContent content{.id = "text", .type = EPickType::textExtract, .color = 0xFFFFF59D, .pickText = "x"};
  content.textExtractData = {{.text = "x", .bounds = {QRectF(50, 130, 420, 12)}, .pageNumber = 1,
                              .firstCharRect = QRectF(50, 130, 5, 12), .lastChartRect = QRectF(465, 130, 5, 12)}};
  addCard("card", content);
  QApplication::clipboard()->setText("pasted words");
  // Inside the extract, which covers x 50 to 470 and y 130 to 142.
  tap(QPointF(200, 136));
  ASSERT_TRUE(store->selectedContent());
  EXPECT_EQ(barNames().value(0), "连续摘录");

  // The same empty spot is tapped twice with different results: the first tap lets the extract go,
  // and the second, with no bar open, offers to paste.
  tap(QPointF(300, 500));
  EXPECT_FALSE(store->selectedContent()) << "a tap beside the extract lets it go";
  settle();
  EXPECT_FALSE(bar()) << "a tap that closes a bar offers nothing";

  tap(QPointF(300, 500));
  // The paste bar does not appear within the tap itself, so it is waited for.
  waitUntil([&] { return bar() != nullptr; }, 5000);
  EXPECT_EQ(barNames(), QStringList{"粘贴"});
  const qint64 objectsBefore = count("TextOrPictureInfos");
  tapNamed("粘贴");
  settle();
  EXPECT_EQ(count("TextOrPictureInfos"), objectsBefore + 1) << "a text box of the clipboard's text";
}

TEST_F(ToolAutoExtractToolbarTest, TheObjectBarDeletesOrLocksTheTappedObjectAndATapBesideItLetsItGo) {
  const tk::test::EmptySystemClipboard shell;
  show();
  tap(QPointF(430, 520));
  ASSERT_TRUE(tool->selectedDrawObject());
  // The lock is offered for a picture; the text box's bar below has no such button.
  EXPECT_EQ(barNames(), QStringList({"复制", "删除", "锁定"}));
  EXPECT_TRUE(bar()->hasBarrier());
  tapNamed("锁定");
  settle();
  EXPECT_TRUE(scene.objects->getDrawInfo(file, "picture-0")->isLocked);
  EXPECT_FALSE(tool->selectedDrawObject()) << "a locked picture is let go";

  tap(QPointF(420, 300));
  EXPECT_EQ(barNames(), QStringList({"复制", "删除"}));
  const QPoint beside = view->mapFromGlobal(onPage(QPointF(150, 640)).toPoint());
  // A real mouse click, delivered by Qt to the widget under it, so it meets the bar's barrier as a
  // user's click would.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, beside);
  QCoreApplication::processEvents();
  EXPECT_FALSE(tool->selectedDrawObject()) << "a tap beside the bar ends the selection";

  tap(QPointF(420, 300));
  tapNamed("删除");
  settle();
  EXPECT_FALSE(scene.objects->getDrawInfo(file, "text-0"));
  EXPECT_FALSE(tool->selectedDrawObject());
  // A selected object is hidden in the store because the tool paints it, so this shows that no
  // object was left hidden after the deletion.
  const auto shown = scene.objects->getDocumentDrawInfo(file);
  EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](const auto& object) { return object->isVisable; }));
}

TEST_F(ToolAutoExtractToolbarTest, ATapBesideTheBarClosesItAndLetsThePressThrough) {
  show(1.5, 1, 150);
  band();
  ASSERT_TRUE(bar() && bar()->hasBarrier());
  // The rectangle is held in the tool's data until a command stores it; closing the bar without
  // choosing one must drop it.
  ASSERT_TRUE(data().pendingCard);
  const QPoint beside = view->mapFromGlobal(onPage(QPointF(450, 600)).toPoint());
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, beside);
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar());
  EXPECT_FALSE(data().pendingCard) << "the unsaved rectangle goes with its bar";
  EXPECT_EQ(count("DocCards"), 0);
}

TEST_F(ToolAutoExtractToolbarTest, TheStylePanelRecoloursTheCardRestylesTheExtractAndLeadsTheQuickColours) {
  // At 340 the panel is 32 narrower than the space; at 361 the same margin would leave 329, but
  // the width is 328.
  EXPECT_EQ(ExtractStylePanel::panelWidthFor(340), 308);
  EXPECT_EQ(ExtractStylePanel::panelWidthFor(361), 328);
  // Pale colours such as yellow and white carry a dark number, and the strong blue carries a white
  // one.
  EXPECT_EQ(ExtractPaletteColorButton::numberColorOn(QColor::fromRgba(0xFFFFF59D)), QColor::fromRgba(0xCC1D2433));
  EXPECT_EQ(ExtractPaletteColorButton::numberColorOn(Qt::white), QColor::fromRgba(0xCC1D2433));
  EXPECT_EQ(ExtractPaletteColorButton::numberColorOn(QColor::fromRgba(0xFF1E88E5)), QColor(Qt::white));
  for (const bool dark : {false, true}) {
    show(1.5, 1, 150, QSize(700, 900), dark);
    // Both passes store into the same database, so the card and its content get different ids in
    // each theme.
    const auto card = addCard(dark ? "dark" : "light", {.id = dark ? "rd" : "rl", .type = EPickType::rectangleExtract,
                                                        .color = 0xFF123456});
    store->setSelection(card, card->contents.front());
    auto owned = std::make_unique<ExtractStylePanel>(*view->window(), toolbar());
    ExtractStylePanel& panel = *owned;
    const auto cells = childrenOf<ExtractPaletteColorButton>(panel.panel());
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_TRUE(std::none_of(cells.begin(), cells.end(), [](auto* cell) { return cell->isSelectedColor(); }))
        << "a colour off the palette marks no cell";
    const auto styles = childrenOf<ExtractStyleChoiceButton>(panel.panel());
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_TRUE(styles[2]->isSelectedStyle()) << "a rectangle without a style is drawn as a frame";
    tk::test::saveShotsAtEachRatio(*view->window(), QString("extract_style_panel_") + (dark ? "dark" : "light"));

    // One click changes three places: the card, its content and the first of the toolbar's quick
    // colours.
    cells[6]->click();
    settle();
    EXPECT_EQ(card->card.color, kExtractPaletteColors[6]);
    EXPECT_EQ(card->contents.front()->content.color, kExtractPaletteColors[6]);
    EXPECT_EQ(toolbar().toolbarQuickColors().front(), kExtractPaletteColors[6]);
    // The panel builds its buttons anew after a change, so the pointers in cells must not be used
    // from here on and the buttons are looked up again.
    const auto rebuilt = childrenOf<ExtractPaletteColorButton>(panel.panel());
    ASSERT_EQ(rebuilt.size(), 16u);
    EXPECT_TRUE(rebuilt[6]->isSelectedColor());
    childrenOf<ExtractStyleChoiceButton>(panel.panel())[1]->click();
    settle();
    EXPECT_EQ(card->contents.front()->content.extractDisplayStyle, EExtractDisplayStyle::fill);
    // The panel was built on the view's window, so it has to go before the view.
    owned.reset();
    view.reset();
  }
}

// The typed card also contains "abc", so the search shows as well that typed cards stay out when
// their text matches.
TEST_F(ToolAutoExtractToolbarTest, TheCardPickerListsExtractedCardsAndFindsThemByTitleOrTextInAnyCase) {
  show();
  addCard("typed", {.id = "t", .type = EPickType::textInput, .pickText = "abc typed"});
  addCard("text", {.id = "x", .type = EPickType::textExtract, .color = 0xFFEF9A9A, .pickText = "The ABC of cards"});
  // Has no text, so it appears with an empty search field and drops out once "abc" is entered.
  addCard("rect", {.id = "r", .type = EPickType::rectangleExtract, .color = 0xFF90CAF9});
  const auto ids = [](const ToolAutoExtractSelectCardView& view) {
    QStringList shown;
    for (const auto& card : view.shownCards()) shown << card->card.id;
    return shown;
  };
  ToolAutoExtractSelectCardView picker(view.get());
  EXPECT_EQ(ids(picker), QStringList({"text", "rect"})) << "typed cards are never listed";
  picker.show();
  tk::test::saveShotsAtEachRatio(picker, "extract_card_picker");
  picker.searchField().setText("abc");
  EXPECT_EQ(ids(picker), QStringList{"text"});
  picker.searchField().setText("nothing like it");
  EXPECT_TRUE(ids(picker).isEmpty());
  EXPECT_FALSE(picker.findChildren<QLabel*>().isEmpty());
  picker.searchField().clear();
  EXPECT_EQ(ids(picker).size(), 2);
  // Picks the card directly, without a click on its row, and leaves the choice in result.
  picker._pick(store->cardMap().find("rect")->second->card);
  ASSERT_TRUE(picker.result());
  EXPECT_EQ(picker.result()->id, "rect");
}

TEST_F(ToolAutoExtractToolbarTest, TheBarsLookRightInBothThemes) {
  for (const bool dark : {false, true}) {
    const QString theme = dark ? "dark" : "light";
    show(1.5, 1, 150, QSize(700, 900), dark);
    // Away from the handles of the light pass's card.
    store->clearSelected();
    const int line = dark ? 6 : 3;
    drag({onPage(onLine(line, 60)), onPage(onLine(line, 200) + QPointF(0, 1))});
    scene.settle();
    tk::test::saveShotsAtEachRatio(*view, "extract_text_bar_" + theme);
    tapColor();
    settle();
    tk::test::saveShotsAtEachRatio(*view, "extract_selected_card_bar_" + theme);
    band();
    scene.settle();
    tk::test::saveShotsAtEachRatio(*view, "extract_rect_bar_" + theme);
    // Hidden before the tap, since a tap that finds a bar open closes it and offers nothing.
    toolbar().hideToolbar();
    tap(QPointF(420, 300));
    scene.settle();
    tk::test::saveShotsAtEachRatio(*view, "extract_object_bar_" + theme);
    EXPECT_EQ(barNames(), QStringList({"复制", "删除"}));
    toolbar().hideToolbar();
    // Lets go of the text box, so that its frame is not in the picture of the hyperlink bar.
    tool->_clearSelectedDrawObject(scene.controller.get());
    auto link = std::make_shared<HyperLink>(HyperLink{.id = "link", .filePathName = file, .text = "tapes"});
    // Shown directly for a link that is not stored anywhere, as only the look and the command of
    // the bar matter here.
    toolbar().showSeletedHyperLinkToolbar(link, view.get(), QRectF(onPage(QPointF(200, 200)), QSizeF(80, 14)),
                                          *scene.controller);
    scene.settle();
    tk::test::saveShotsAtEachRatio(*view, "extract_hyperlink_bar_" + theme);
    EXPECT_EQ(barNames(), QStringList{"删除超链接"});
    toolbar().hideToolbar();
    view.reset();
  }
}

}  // namespace
