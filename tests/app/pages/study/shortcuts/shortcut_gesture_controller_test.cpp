/*
 * Drives a shortcut controller wired to real draw, tape and page-tool controllers and a recording
 * canvas, then checks which tool each of them ends up with. Actions come in directly with a source
 * string naming the trigger, through a gesture kind looked up in the stored settings, or as touch
 * events on a widget. The controllers are also registered in the process-wide container, where the
 * tools look for their stores, so they must be registered before a tape or text tool is made.
 * Asynchronous calls go through run(), so the state can be checked on the next line.
 */
#include "pages/study/shortcuts/shortcut_gesture_controller.h"
#include "pages/study/shortcuts/shortcut_tap_feed.h"

#include "../../../database/repos_test_fixture.h"
#include "controllers/draw_controller.h"
#include "controllers/draw_object_controller_impl.h"
#include "controllers/lasso_controller.h"
#include "controllers/tape_controller_impl.h"
#include "controllers/pdf_tool_controller.h"
#include "controllers/realtime_beautify_controller.h"
#include "middlewares/local_storage.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/tool_add_tage.h"
#include "pages/study/state_machine/tool_add_text.h"
#include "pages/study/state_machine/tool_auto_extract.h"
#include "pages/study/state_machine/tool_draw.h"
#include "support/recording_canvas.h"
#include "toolkit/di/container.h"
#include "support/scoped_preferences.h"

#include <QTest>
#include <QWidget>

#include <typeinfo>

namespace {

using tk::test::run;

// Only setEnabledAsync has an effect. The other overrides finish at once and keep nothing, so
// `enabled` is the one result a test can observe here.
class SwitchOnlyBeautify : public RealtimeBeautifyController {
 public:
  QCoro::Task<> setEnabledAsync(bool on) override {
    enabled.set(on);
    co_return;
  }
  QCoro::Task<> setFontFamilyAsync(QString) override { co_return; }
  QCoro::Task<> setFontSizeAsync(double) override { co_return; }
  QCoro::Task<> setCharSpacingAsync(double) override { co_return; }
  QCoro::Task<> setUnifySizeAndSpacingAsync(bool) override { co_return; }
  QCoro::Task<> saveSettingsAsync() override { co_return; }
};

// Holds one full set of collaborators per test. The controller gets the same shared objects that
// the tests read, so its effects show directly in draw, pageTools, canvas and beautify.
class ShortcutGestureControllerTest : public ReposTest {
 protected:
  ShortcutGestureControllerTest() {
    tk::Container& container = tk::Container::instance();
    container.put<DrawController>(draw);
    // The tape and text tools find their stores when they are made.
    container.put<DrawObjectController>(objects);
    objects->onInit();
    container.put<TapeController>(tapes);
    tapes->onInit();
    container.put(std::make_shared<LassoController>());
    // Stored settings must have arrived before the shortcut controller starts and before a test
    // picks a tool, or a late load could mix with the state under test.
    run(draw->settingsLoadedAsync());
    controller->onInit();
  }
  // Takes things down in the reverse order: the controller first, then the open tool while its
  // stores are still registered, then the stores from last to first. The container outlives the
  // fixture, so an entry left behind would be found by the next test.
  ~ShortcutGestureControllerTest() override {
    controller->onClose();
    pageTools->closeCurrentTool();
    tk::Container& container = tk::Container::instance();
    container.remove<LassoController>(true);
    container.remove<TapeController>(true);
    container.remove<DrawObjectController>(true);
    container.remove<DrawController>(true);
  }

  // The user picks the pen tool with its draw tool, as the tool bar does.
  void pickPen(DrawToolType tool) {
    // Page tool, draw tool and canvas tool are three separate states, and all three are set so
    // that they agree. The tool passed in must have a canvas counterpart, because the lookup's
    // result is dereferenced unchecked.
    pageTools->setNewTool(std::make_shared<ToolDraw>());
    run(draw->setCurrentToolAsync(tool, true));
    canvas->setCurrentTool(*canvasToolFromDrawTool(tool));
  }
  // The source identifies the trigger. Repeating an action with the same source is what asks for
  // the return to the earlier tool.
  void act(ShortcutGestureAction action, const QString& source) {
    run(controller->executeActionAsync(action, source));
  }
  template <typename T>
  bool pageToolIs() const {
    // typeid on the dereferenced pointer compares the exact dynamic type, so a class derived from
    // T does not count. Having no current tool gives false.
    const ToolBase* tool = pageTools->currentTool.value().get();
    return tool && typeid(*tool) == typeid(T);
  }

  // Declared ahead of the controllers, so it is in place before they are built and is destroyed
  // after them.
  tk::test::ScopedPreferences preferences;
  const StudySet studySet{.id = "set", .name = {}, .dir = {}};
  std::shared_ptr<DrawController> draw = std::make_shared<DrawController>(studySet);
  std::shared_ptr<DrawObjectControllerImpl> objects = std::make_shared<DrawObjectControllerImpl>(studySet);
  std::shared_ptr<TapeControllerImpl> tapes = std::make_shared<TapeControllerImpl>(studySet);
  // The starting page tool, which tests rely on to show that nothing happened. It is made before
  // the constructor body fills the container.
  std::shared_ptr<PdfToolController> pageTools = std::make_shared<PdfToolController>(std::make_shared<ToolAutoExtract>());
  std::shared_ptr<RecordingCanvas> canvas = std::make_shared<RecordingCanvas>();
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::shared_ptr<SwitchOnlyBeautify> beautify = std::make_shared<SwitchOnlyBeautify>();
  std::shared_ptr<ShortcutGestureController> controller = std::make_shared<ShortcutGestureController>(
      ShortcutGestureController::Collaborators{pageTools, draw, canvas, commands, beautify});
};

TEST_F(ShortcutGestureControllerTest, TheSameTriggerAgainReturnsFromTheEraserToThePenBoxPen) {
  pickPen(DrawToolType::marker);
  const PenBoxPen pen = run(draw->addCurrentToolToPenBoxAsync(DrawToolType::marker));
  // Selecting the pen box pen adds a third thing to restore: the return must bring back its id as
  // well as the marker.
  run(draw->selectPenBoxPenAsync(pen.id));
  act(ShortcutGestureAction::toggleEraser, "binding:a");
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::eraser);
  EXPECT_EQ(canvas->currentTool.value(), InfiniteCanvasToolType::eraser);
  act(ShortcutGestureAction::toggleEraser, "binding:a");
  EXPECT_TRUE(pageToolIs<ToolDraw>());
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::marker);
  EXPECT_EQ(draw->selectedPenBoxId.value(), std::optional(pen.id));
  EXPECT_EQ(canvas->currentTool.value(), InfiniteCanvasToolType::marker);
}

// The return target is the tool before the first toggle, not the one before the latest. Here it
// goes pen, eraser by one trigger, tape by another, and the second tape press leads to the pen
// rather than the eraser.
TEST_F(ShortcutGestureControllerTest, AnotherTriggerKeepsTheFirstReturnAndAPickedToolDropsIt) {
  pickPen(DrawToolType::pen);
  act(ShortcutGestureAction::toggleEraser, "gesture:twoFingerTap");
  act(ShortcutGestureAction::toggleTape, "binding:b");
  EXPECT_TRUE(pageToolIs<ToolAddTage>());
  act(ShortcutGestureAction::toggleTape, "binding:b");
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::pen) << "back to the tool before the eraser";
  act(ShortcutGestureAction::toggleEraser, "binding:a");
  // Picking a tool by hand forgets the pending return. The same source then starts afresh and
  // selects the eraser; a kept return would have given the pen.
  pageTools->setNewTool(std::make_shared<ToolAddText>());
  act(ShortcutGestureAction::toggleEraser, "binding:a");
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::eraser) << "a picked tool ended the return";
}

TEST_F(ShortcutGestureControllerTest, ThePreviousToolNeedsTwoPicksAndOneShotActionsReachTheirControllers) {
  act(ShortcutGestureAction::togglePreviousTool, "binding:p");
  EXPECT_TRUE(pageToolIs<ToolAutoExtract>()) << "nothing picked yet";
  // Two picks are needed before there is a previous tool: the ball-point pen comes first, the text
  // tool replaces it, and the toggle goes back to the pen.
  pickPen(DrawToolType::ballPointPen);
  pageTools->setNewTool(std::make_shared<ToolAddText>());
  canvas->setCurrentTool(InfiniteCanvasToolType::text);
  act(ShortcutGestureAction::togglePreviousTool, "binding:p");
  EXPECT_TRUE(pageToolIs<ToolDraw>());
  EXPECT_EQ(draw->currentTool.value(), DrawToolType::ballPointPen);
  act(ShortcutGestureAction::enableRealtimeBeautify, "binding:r");
  EXPECT_TRUE(beautify->enabled.value());
  // The same source twice flips the switch on and off again; it does not count as a request to
  // return to a tool.
  act(ShortcutGestureAction::enableRealtimeBeautify, "binding:r");
  EXPECT_FALSE(beautify->enabled.value());
}

TEST_F(ShortcutGestureControllerTest, AFingerTapReadsItsActionFromTheStoreAtEveryTap) {
  // Saved after the controller was initialised, so the lasso can only result if the tap itself
  // reads the store. The first value belongs to two fingers, the second to three.
  run(LocalStorage::saveShortcutGestureSettingsAsync({ShortcutGestureAction::none, ShortcutGestureAction::toggleLasso}));
  run(controller->handleGestureAsync(ShortcutGestureKind::twoFingerTap));
  EXPECT_TRUE(pageToolIs<ToolAutoExtract>()) << "two fingers do nothing";
  run(controller->handleGestureAsync(ShortcutGestureKind::threeFingerTap));
  EXPECT_EQ(canvas->currentTool.value(), InfiniteCanvasToolType::lasso);
  EXPECT_EQ(controller->shortcutGestureSettings.value().threeFingerTap, ShortcutGestureAction::toggleLasso);
}

// A canvas as the workspace's canvases are wired: its touch events, turned
// into pointer samples, go through the feed before its tools.
class TouchCanvas : public QWidget {
 public:
  TouchCanvas() {
    // Without this attribute Qt does not deliver touch events to the widget. The size leaves room
    // for all the fingers, which reach x = 319 at most.
    setAttribute(Qt::WA_AcceptTouchEvents);
    resize(600, 400);
  }
  // The presses the feed kept from the tools.
  QStringList kept;

 protected:
  bool event(QEvent* event) override {
    const auto samples = DrawingPointerEvent::fromEvent(*event);
    // The feed is asked first in the condition, so it sees every sample, moves and lifts included;
    // the phase only decides what is recorded.
    for (const DrawingPointerEvent& sample : samples)
      if (_feed.keepsFromTools(sample) && sample.phase == DrawingPointerEvent::Phase::down)
        kept << QString::number(sample.pointerId);
    if (samples.empty()) return QWidget::event(event);
    // Qt sends the rest of a touch sequence only to a widget that accepted its beginning.
    event->accept();
    return true;
  }

 private:
  ShortcutTapFeed _feed;
};

TEST_F(ShortcutGestureControllerTest, AThreeFingerTouchTapOnACanvasReachesTheRegisteredControllerAndIsKeptFromItsTools) {
  run(LocalStorage::saveShortcutGestureSettingsAsync({ShortcutGestureAction::none, ShortcutGestureAction::toggleLasso}));
  tk::Container::instance().put<ShortcutGestureController>(controller);
  // Static, so the touch device is created once per process.
  static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  TouchCanvas canvasWidget;
  canvasWidget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvasWidget));

  // Each statement builds one touch event, sent when its temporary is destroyed at the semicolon.
  // The fingers land one after another, and only the first moves by `wander` before all three lift
  // together.
  const auto threeFingerTap = [&](QPoint wander) {
    canvasWidget.kept.clear();
    // Fingers that stay name their place again: a bare stationary point of
    // the test's touch screen would sit at the origin.
    QTest::touchEvent(&canvasWidget, screen).press(0, {100, 100});
    QTest::touchEvent(&canvasWidget, screen).move(0, {100, 100}).press(1, {200, 100});
    QTest::touchEvent(&canvasWidget, screen).move(0, {100, 100}).move(1, {200, 100}).press(2, {300, 100});
    QTest::touchEvent(&canvasWidget, screen)
        .move(0, QPoint(100, 100) + wander)
        .move(1, {200, 100})
        .move(2, {300, 100});
    QTest::touchEvent(&canvasWidget, screen)
        .release(0, QPoint(100, 100) + wander)
        .release(1, {200, 100})
        .release(2, {300, 100});
  };
  // A finger that wanders beyond the slop fails the attempt.
  threeFingerTap({19, 0});
  // The action would run asynchronously, so the event loop gets time to run it before its absence
  // is checked.
  QTest::qWait(50);
  EXPECT_NE(canvas->currentTool.value(), InfiniteCanvasToolType::lasso);

  threeFingerTap({3, 0});
  EXPECT_TRUE(QTest::qWaitFor([&] { return canvas->currentTool.value() == InfiniteCanvasToolType::lasso; }, 5000));
  EXPECT_EQ(canvasWidget.kept, (QStringList{"1", "2"})) << "the first finger's press is the tools' own";
  // The fixture's destructor does not remove this entry, so the test that added it has to.
  tk::Container::instance().remove<ShortcutGestureController>(true);
}

}  // namespace
