/*
 * Presses tools on a document toolbar and checks what that does to the current tool, the drawing
 * type, the tool panels and the messages shown. The fixture puts its controllers into the shared
 * container before a test makes its toolbar, so the test can watch the same objects the toolbar
 * works on. Some results are checked after a turn of the event loop, so work posted by a press has
 * run by then. Two smaller suites check the zoom percentage text and the stored zoom favourites.
 */
#include "pages/study/document_toolbar.h"

#include "app/database/repos_test_fixture.h"
#include "app/pages/command/registered_fake.h"
#include "controllers/document_zoom_favorites_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/document_zoom_badge.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "support/child_widgets.h"
#include "support/fake_document_controller.h"
#include "support/kind_tool.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace {

using tk::test::run;

// The type matters here: the more menu test starts from a pdf and later changes the type of the
// displayed document in place.
StudyDocument toolbarPdfDocument() {
  return StudyDocument{.studysetId = "set",
                       .filePathName = "a.pdf",
                       .aliasName = "a",
                       .type = DocumentType::pdf,
                       .creationTime = QDateTime::currentDateTime(),
                       .kuotuLeft = 0,
                       .kuotuRight = 0};
}

class DocumentToolbarTest : public ReposTest {
 protected:
  DocumentToolbarTest() {
    documents->displayed = {toolbarPdfDocument()};
    auto& container = tk::Container::instance();
    container.put<PdfToolController>(tools);
    container.put<PageToolFactory>(factory);
    container.put<DrawController>(draw);
    container.put<CommandManager>(std::make_shared<CommandManager>());
    // Pen and lasso are the kinds given a maker. The test for unavailable tools relies on its five
    // kinds having none.
    factory->registerMaker(PageToolKind::pen, [this] {
      ++madePens;
      return std::make_shared<KindTool>(PageToolKind::pen);
    });
    factory->registerMaker(PageToolKind::lasso, [] { return std::make_shared<KindTool>(PageToolKind::lasso); });
  }
  ~DocumentToolbarTest() override {
    // The settings saves of the tool switches end before the database goes.
    for (int turn = 0; turn < 10; ++turn) QTest::qWait(10);
    // The container outlives the test, so the entries are taken out again, in the reverse order of
    // their registration.
    auto& container = tk::Container::instance();
    container.remove<CommandManager>(true);
    container.remove<DrawController>(true);
    container.remove<PageToolFactory>(true);
    container.remove<PdfToolController>(true);
  }
  // The toolbar has no parent, and its messages land in shown, where a test can compare them. The
  // callback holds this, so the toolbar must not outlive the fixture.
  std::unique_ptr<DocumentToolbar> makeToolbar() {
    return std::make_unique<DocumentToolbar>(
        nullptr, DocumentToolbar::Actions{.showMessage = [this](const QString& message) { shown << message; }});
  }

  RegisteredFake<DocumentController, FakeDocumentController> documents;
  // The current tool starts as an extraction tool, so the first press on a pen or the lasso is a
  // real switch.
  std::shared_ptr<PdfToolController> tools =
      std::make_shared<PdfToolController>(std::make_shared<KindTool>(PageToolKind::extraction));
  std::shared_ptr<PageToolFactory> factory = std::make_shared<PageToolFactory>();
  std::shared_ptr<DrawController> draw = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}});
  QStringList shown;
  // Counts the runs of the pen maker, which tells a newly made drawing tool from one that was
  // kept.
  int madePens = 0;
};

TEST_F(DocumentToolbarTest, AToolKindWithoutAMakerSaysSoAndKeepsTheCurrentTool) {
  const auto toolbar = makeToolbar();
  const auto before = tools->currentTool.value();
  // Each of these presses finds no maker, so each adds one message and leaves the current tool as
  // the very same object: five presses, five equal messages.
  for (const DocumentTool tool : {DocumentTool::text, DocumentTool::tage, DocumentTool::laserPointer,
                                  DocumentTool::picture, DocumentTool::ruler}) {
    toolbar->handleToolAction(tool);
  }
  EXPECT_EQ(tools->currentTool.value(), before);
  EXPECT_EQ(shown, QStringList(5, DocumentToolbar::unavailableTool));
}

// The marker and the pen share the page tool kind pen and differ in the type held by the draw
// controller. Coming from the lasso, the marker needs a new drawing tool; going from marker to pen
// then changes the type alone, so the maker runs once in the whole test.
TEST_F(DocumentToolbarTest, ThePenAfterTheLassoMakesAFreshDrawingToolAndOtherPensOnlySwitchItsType) {
  const auto toolbar = makeToolbar();
  toolbar->handleToolAction(DocumentTool::lasso);
  EXPECT_EQ(tools->currentTool.value()->kind(), PageToolKind::lasso);
  EXPECT_TRUE(toolbar->isHighlighted(DocumentTool::lasso));

  toolbar->handleToolAction(DocumentTool::marker);
  QCoreApplication::processEvents();
  EXPECT_EQ(tools->currentTool.value()->kind(), PageToolKind::pen);
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::marker);
  const auto drawing = tools->currentTool.value();
  toolbar->handleToolAction(DocumentTool::pen);
  // This press lands on the type already chosen, and it too must leave the drawing tool in place.
  toolbar->handleToolAction(DocumentTool::pen);
  QCoreApplication::processEvents();
  EXPECT_EQ(tools->currentTool.value(), drawing) << "switching the type keeps the drawing tool";
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::pen);
  EXPECT_EQ(madePens, 1);
  EXPECT_TRUE(toolbar->isHighlighted(DocumentTool::pen));
  EXPECT_FALSE(toolbar->isHighlighted(DocumentTool::marker));
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DocumentToolbarTest, ASecondPressOnTheActiveDrawingToolOpensItsPanelForTheToolItself) {
  const auto toolbar = makeToolbar();
  toolbar->handleToolAction(DocumentTool::pen);
  QCoreApplication::processEvents();
  // A selected pen box would make the panel edit that box, so opening the panel for the tool has
  // to clear the selection.
  draw->selectedPenBoxId.set(QString("a pen"));
  EXPECT_FALSE(toolbar->toolPanels().isOpen());
  toolbar->handleToolAction(DocumentTool::pen);
  ASSERT_TRUE(toolbar->toolPanels().isOpen());
  EXPECT_EQ(childWidgets<BrushSettingPanel>(*toolbar->toolPanels().panel()).size(), 1u);
  EXPECT_FALSE(draw->selectedPenBoxId.value()) << "the panel edits the pen's own settings";
  toolbar->handleToolAction(DocumentTool::eraser);
  QCoreApplication::processEvents();
  // The check looks for the eraser's panel by type, so it does not depend on whether the pen's
  // panel is still there.
  EXPECT_EQ(childWidgets<EraserSettingPanel>(*toolbar->toolPanels().panel()).size(), 0u) << "the first press only switches";
  toolbar->handleToolAction(DocumentTool::eraser);
  ASSERT_TRUE(toolbar->toolPanels().isOpen());
  EXPECT_EQ(childWidgets<EraserSettingPanel>(*toolbar->toolPanels().panel()).size(), 1u);
}

TEST_F(DocumentToolbarTest, WithoutAnActiveDocumentEveryToolIsDisabled) {
  // The list keeps one entry that holds no document. It is set before the toolbar is made, so the
  // toolbar starts out without an active document.
  documents->displayed = {std::nullopt};
  const auto toolbar = makeToolbar();
  for (const DocumentToolInfo& info : documentToolbarTools()) {
    EXPECT_FALSE(toolbar->isToolEnabled(info.tool)) << info.label.toStdString();
    EXPECT_FALSE(toolbar->toolButton(info.tool)->isEnabled());
  }
}

TEST_F(DocumentToolbarTest, TheMoreMenuOffersPageEntriesOnlyForPdfsAndSaysWhatIsNotThereYet) {
  const auto toolbar = makeToolbar();
  QMenu* menu = toolbar->buildMoreMenu();
  QStringList labels;
  for (QAction* action : menu->actions()) labels << action->text();
  // The exact order matters, because the checks below pick actions by index: 2 adds a page, 3
  // deletes one and 4 widens the side margins.
  EXPECT_EQ(labels, (QStringList{"视图后退", "视图前进", "添加页面", "删除页面", "左右留白扩展", "上下留白扩展",
                                 "深色模式", "计时器"}));
  EXPECT_FALSE(menu->actions()[3]->isEnabled()) << "no page count while the viewer is not ready";
  menu->actions()[2]->trigger();
  EXPECT_EQ(shown, QStringList{DocumentToolbar::unavailableAction});
  // buildMoreMenu hands the menu over to the caller, who has to delete it.
  delete menu;

  // The toolbar stays the same and just the document's type changes, so the second menu must read
  // the type when it is built.
  documents->displayed.front()->type = DocumentType::infiniteCanvas;
  menu = toolbar->buildMoreMenu();
  EXPECT_FALSE(menu->actions()[2]->isEnabled());
  EXPECT_FALSE(menu->actions()[4]->isEnabled());
  delete menu;
}

TEST_F(DocumentToolbarTest, TheMoreMenuIsDrawnInTheThemeOfTheShellItOpensIn) {
  for (const bool dark : {true, false}) {
    QWidget shell;
    AppTheme::apply(shell, dark);
    DocumentToolbar toolbar(&shell, {});
    const std::unique_ptr<QMenu> menu(toolbar.buildMoreMenu());
    EXPECT_EQ(AppTheme::isDark(menu->palette()), dark);
    EXPECT_EQ(menu->font().families(), shell.font().families());
    // The entry names the theme it switches to, not the one in use.
    EXPECT_EQ(menu->actions()[6]->text(), dark ? "浅色模式" : "深色模式");
    // The theme can change between building a menu and showing it.
    AppTheme::apply(shell, !dark);
    // The signal is sent by hand, so the menu refreshes its theme without being opened on the
    // screen.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(AppTheme::isDark(menu->palette()), !dark);
  }
}

TEST(DocumentZoomBadgeTest, ThePercentageIsTheRoundedRealSizeRatioClampedTo1And9999) {
  // 0.004 is 0.4%, which would round to 0 and is raised to 1; 120 is 12000% and is cut to 9999;
  // 1.236 is 123.6% and rounds up to 124.
  const std::vector<std::pair<double, QString>> cases{{1.0, "100%"}, {0.004, "1%"}, {120, "9999%"}, {1.236, "124%"}};
  for (const auto& [ratio, text] : cases) EXPECT_EQ(DocumentZoomBadge::percentText(ratio), text) << ratio;
}

class DocumentZoomFavoritesTest : public ReposTest {};

TEST_F(DocumentZoomFavoritesTest, StarringAZoomNearAFavouriteRemovesItAndOtherwiseAddsItInOrder) {
  struct Case {
    QList<double> stored;
    double ratio;
    QList<double> expected;
  };
  // A stored 1.503 is 0.003 away from 1.5 and counts as the same zoom, so toggling removes it.
  // 1.506 is 0.006 away and stays, with 1.5 added before it. The last case puts 1.0 between its
  // neighbours instead of at the end.
  const std::vector<Case> cases{{{1.503}, 1.5, {}}, {{1.506}, 1.5, {1.5, 1.506}}, {{0.5, 2.0}, 1.0, {0.5, 1.0, 2.0}}};
  for (const Case& c : cases) {
    auto favorites = std::make_shared<DocumentZoomFavoritesController>();
    favorites->favorites.set(c.stored);
    run(favorites->toggle(c.ratio));
    EXPECT_EQ(favorites->favorites.value(), c.expected);
    // A second controller reads the list back from storage, which shows that the toggle had saved
    // it by the time its task ended.
    const auto reloaded = std::make_shared<DocumentZoomFavoritesController>();
    run(reloaded->loadAsync());
    EXPECT_EQ(reloaded->favorites.value(), c.expected) << "stored";
  }
}

}  // namespace
