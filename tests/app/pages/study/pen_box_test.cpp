/*
 * Exercises the floating pen box in a real window, with its pens and position kept in storage:
 * which rows it lists, when it hides, and what a tap, a drag, a collapse or a reorder does. The
 * fixture finishes loading the draw settings first; a test then arranges its pens or theme and
 * builds the box with makeBox. Gestures go through tap and drag or straight to the box, and
 * results are read back from the controllers, the panel host and the stored factor. Saves are
 * asynchronous, so stored values are waited for before they are compared.
 */
#include "pages/study/pen_box.h"

#include "app/pages/command/registered_fake.h"
#include "controllers/draw_controller.h"
#include "controllers/pdf_tool_controller.h"
#include "middlewares/local_storage.h"
#include "pages/study/brush_setting_panel.h"
#include "pages/study/eraser_setting_panel.h"
#include "pages/study/pen_box_pen_row.h"
#include "pages/study/state_machine/page_tool_factory.h"
#include "pages/study/tool_panel_host.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/kind_tool.h"
#include "support/child_widgets.h"
#include "support/run_task.h"
#include "support/scoped_preferences.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "toolkit/ui/overlay_host.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Members are destroyed in reverse order, so the data directory and the preferences, declared
// first, outlast the controllers that store into them. The box is declared last because it lives
// inside host, a child of window: a window destroyed first would delete the box too, and the
// unique_ptr would then delete it a second time.
class PenBoxTest : public ::testing::Test {
 protected:
  PenBoxTest() {
    documents->displayed = {StudyDocument{.studysetId = "set", .filePathName = "a.pdf", .aliasName = "a",
                                          .type = DocumentType::pdf, .creationTime = QDateTime::currentDateTime(),
                                          .kuotuLeft = 0, .kuotuRight = 0}};
    draw->onInit();
    // Waiting for the load gives every test the same starting pens; a load that ended later could
    // replace what a test had already arranged.
    run(draw->settingsLoadedAsync());
    // The tools start with a lasso, so a tap on a pen has to create a pen tool through this maker.
    factory->registerMaker(PageToolKind::pen, [] { return std::make_shared<KindTool>(PageToolKind::pen); });
    window.resize(1000, 800);
    new tk::OverlayHost(window);
    host->setGeometry(0, 40, 1000, 700);
    window.show();
  }
  ~PenBoxTest() override {
    box.reset();
    // The settings saves end before the database goes.
    for (int turn = 0; turn < 10; ++turn) QTest::qWait(5);
  }

  PenBox& makeBox() {
    box = std::make_unique<PenBox>(*host, PenBox::Services{.draw = draw, .tools = tools, .factory = factory,
                                                           .documents = documents.fake, .panels = &panels});
    // The box appears only once the event loop has run. At least one pen and a displayed document
    // must be in place by now, or the box stays hidden and this wait fails.
    EXPECT_TRUE(tk::test::eventually([this] { return !box->isHidden(); }, "the pen box shown"));
    QTest::qWait(10);
    return *box;
  }
  // Awaits the handler itself instead of sending mouse events, so the selection or the panel is
  // settled on return. The global point passed along is the middle of the row's right edge.
  void tap(int row) {
    PenBoxPenRow* pen = box->rows()[row];
    run(box->handlePenBoxPenTapAsync(pen->pen(), pen->mapToGlobal(QPoint(pen->width(), pen->height() / 2))));
  }
  // Hands over the whole distance in one update. The waits depend on their order: the release
  // starts a snap, and only the factor held after it is worth comparing with the stored one. A
  // failed assertion here leaves drag alone; the calling test carries on.
  void drag(QPointF by) {
    box->startPenBoxDrag();
    box->updatePenBoxDrag(by);
    box->finishPenBoxDrag();
    ASSERT_TRUE(tk::test::eventually([this] { return !box->isSnapping(); }, "the end of the snap"));
    ASSERT_TRUE(tk::test::eventually([this] { return storedFactor() == box->verticalFactor(); }, "the stored factor"));
  }
  double storedFactor() { return run(LocalStorage::getPenBoxVerticalFactorAsync()); }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedPreferences preferences;
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  std::shared_ptr<DrawController> draw = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}});
  std::shared_ptr<PdfToolController> tools =
      std::make_shared<PdfToolController>(std::make_shared<KindTool>(PageToolKind::lasso));
  std::shared_ptr<PageToolFactory> factory = std::make_shared<PageToolFactory>();
  QWidget window;
  QWidget* host = new QWidget(&window);
  ToolPanelHost panels{window};
  std::unique_ptr<PenBox> box;
};

TEST_F(PenBoxTest, TheBoxShowsOnlyWhileThereArePensAndAnActivatedDocument) {
  PenBox& penBox = makeBox();
  EXPECT_EQ(penBox.rows().size(), 4u);
  EXPECT_EQ(penBox.pos(), QPoint(12, 16));
  run(draw->removePenBoxPenAsync("factory_pen_red_5"));
  EXPECT_EQ(penBox.rows().size(), 3u);
  for (const char* id : {"factory_pen_red_2", "factory_pen_blue_5", "factory_pen_blue_2"}) {
    run(draw->removePenBoxPenAsync(id));
  }
  EXPECT_TRUE(penBox.isHidden()) << "not even the header";
  run(draw->addCurrentToolToPenBoxAsync(DrawToolType::marker));
  EXPECT_FALSE(penBox.isHidden());
  documents->displayed = {std::nullopt};
  // The displayed list is replaced first, so whatever reacts to the new revision already finds the
  // empty slot.
  documents->stateRevision.set(1);
  EXPECT_TRUE(penBox.isHidden());
}

TEST_F(PenBoxTest, AFirstTapSelectsThePenAndASecondOpensItsPanelBesideIt) {
  makeBox();
  tap(2);
  EXPECT_EQ(tools->currentTool.value()->kind(), PageToolKind::pen) << "the lasso gives way to drawing";
  EXPECT_EQ(draw->selectedPenBoxId.value(), QString("factory_pen_blue_5"));
  EXPECT_EQ(draw->penSetting.color.value(), 0xFF2196F3u);
  EXPECT_TRUE(box->rows()[2]->isSelected());
  EXPECT_FALSE(panels.isOpen());
  // The same call does something else now because the pen is already selected: the first tap chose
  // it and left the panel closed.
  tap(2);
  ASSERT_TRUE(panels.isOpen());
  EXPECT_EQ(childWidgets<BrushSettingPanel>(*panels.panel()).size(), 1u);
  EXPECT_NE(panels.panel()->parentWidget()->findChild<QWidget*>("tool_panel_arrow"), nullptr);
}

TEST_F(PenBoxTest, AStoredEraserPenSelectsTheEraserAndThenOpensTheEraserPanel) {
  PenBoxPen eraser = draw->penBoxPens.value().front();
  eraser.id = "eraser";
  eraser.toolType = DrawToolType::eraser;
  // The list is copied, extended and set as a whole, which goes through the property's setter. It
  // happens before makeBox, so the eraser is the fifth row, index 4, after the four pens present
  // at the start.
  auto pens = draw->penBoxPens.value();
  pens.push_back(eraser);
  draw->penBoxPens.set(pens);
  makeBox();
  tap(4);
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::eraser);
  tap(4);
  ASSERT_TRUE(panels.isOpen());
  EXPECT_EQ(childWidgets<EraserSettingPanel>(*panels.panel()).size(), 1u);
}

TEST_F(PenBoxTest, ReleasingADragSnapsToTheLeftEdgeWithinTheTravelAndStoresThePosition) {
  PenBox& penBox = makeBox();
  // Both parts of the distance overshoot. The 300 sideways is dropped by the snap to x 12, and the
  // 5000 down is limited to factor 1, where the bottom edge lies at 700 - 16 = 684.
  drag({300, 5000});
  EXPECT_DOUBLE_EQ(penBox.verticalFactor(), 1);
  EXPECT_DOUBLE_EQ(storedFactor(), 1);
  EXPECT_EQ(penBox.x(), 12);
  EXPECT_EQ(penBox.y() + penBox.height(), host->height() - 16) << "the lowest place keeps 16 below";
  drag({0, -5000});
  EXPECT_DOUBLE_EQ(storedFactor(), 0);
  EXPECT_EQ(penBox.y(), 16);
}

TEST_F(PenBoxTest, CollapsingKeepsTheBoxWhereItIsAndStoresTheNewFactor) {
  PenBox& penBox = makeBox();
  drag({0, 200});
  const int top = penBox.y();
  const double factor = penBox.verticalFactor();
  penBox.toggleExpanded();
  // With 16 kept free above and below in a host 700 high, the travel is 668 minus the height of
  // the box. A box 268 high could travel 400 and one 68 high 600, so an unchanged top is a smaller
  // share of the way.
  ASSERT_TRUE(tk::test::eventually([&] { return penBox.verticalFactor() != factor; }, "the new factor"));
  EXPECT_EQ(penBox.y(), top);
  EXPECT_LT(penBox.verticalFactor(), factor) << "a shorter box has a longer travel";
  EXPECT_TRUE(tk::test::eventually([&] { return storedFactor() == penBox.verticalFactor(); }, "the stored factor"));
}

TEST_F(PenBoxTest, ADropMovesThePenAndADropInItsOwnPlaceChangesNothing) {
  PenBox& penBox = makeBox();
  // The target is a gap counted before the pen is taken out: moving row 0 to gap 3 puts it behind
  // the old rows 1 and 2, at index 2. For the same reason gap 3 is the place right after row 2,
  // and the second call leaves the order alone.
  penBox.reorder(0, 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(penBox.rows()[2]->pen().id, "factory_pen_red_5");
  const auto pens = draw->penBoxPens.value();
  penBox.reorder(2, 3);
  QCoreApplication::processEvents();
  EXPECT_EQ(draw->penBoxPens.value(), pens);
  EXPECT_EQ(penBox.rows()[2]->pen().id, "factory_pen_red_5");
}

TEST_F(PenBoxTest, ALongPressLiftsAPenAndDroppingItBelowTheThirdMovesItThere) {
  QStyleHints& hints = *QGuiApplication::styleHints();
  const int hold = hints.mousePressAndHoldInterval();
  // The interval is shared by the whole application, so it is shortened only while the box and its
  // rows are built and then put back for other tests.
  hints.setMousePressAndHoldInterval(10);
  PenBox& penBox = makeBox();
  hints.setMousePressAndHoldInterval(hold);
  PenBoxPenRow* first = penBox.rows()[0];
  const QPoint middle(first->width() / 2, first->height() / 2);
  QTest::mousePress(first, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->isLifted(); }));
  // The lifted row follows the pointer: positions are taken in its place of the moment.
  const QPoint belowThird(middle.x(), int(first->height() * 2.7));
  const QPoint moveAt = first->mapFromParent(belowThird);
  // A move reports no changed button, hence NoButton, but the left one among those held, which
  // marks it as part of the drag.
  QMouseEvent move(QEvent::MouseMove, moveAt, first->mapToGlobal(moveAt), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(first, &move);
  // The target is mapped again because the move has shifted the row; the local point used for the
  // move would now mean another place in the parent.
  QTest::mouseRelease(first, Qt::LeftButton, {}, first->mapFromParent(belowThird));
  QCoreApplication::processEvents();
  std::vector<QString> order;
  for (const PenBoxPen& pen : draw->penBoxPens.value()) order.push_back(pen.id);
  EXPECT_EQ(order, (std::vector<QString>{"factory_pen_red_2", "factory_pen_blue_5", "factory_pen_red_5", "factory_pen_blue_2"}));
}

TEST_F(PenBoxTest, ThePensTakeTheThemeOfTheWindow) {
  AppTheme::apply(window, true);
  for (const PenBoxPenRow* row : makeBox().rows()) EXPECT_TRUE(AppTheme::isDark(row->palette()));
}

}  // namespace
