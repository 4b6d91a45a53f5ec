/*
 * Checks the tool that lays tapes over a page: drags, taps and long presses go through a real page
 * view, and the results are read back from the stored rows. The fixture registers the services,
 * makes the tool current and then shows the scene, while its destructor undoes this in an order
 * that keeps the services until view and tool are gone. Pointer events carry made-up times, so a
 * hold of half a second costs no waiting. Storage finishes later, so tests wait for an expected
 * change and let queued work run when none is expected.
 */
#include "pages/study/state_machine/tool_add_tage.h"

#include "../../../../../tools/pdf_view_scene.h"
#include "controllers/draw_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/floating_tool_bar.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/stub_document_layer_controller.h"

#include <gtest/gtest.h>

namespace {

using Phase = DrawingPointerEvent::Phase;
using pdf_view_scene::wait;

// Offers a writable layer for any document, so drawing is never refused for want of one. The same
// id is expected on the stored tape.
class WritableLayers : public StubDocumentLayerController {
 public:
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
};

TEST(ToolAddTageSnapTest, StripsWithinFiveDegreesOfLevelAreMadeLevel) {
  const QPointF start(0, 0);
  // The limit of five degrees is inclusive and holds in both directions: 176 is 4 degrees off
  // level pointing left, and -178 is 2 off. Levelling keeps the end's x and takes the start's y.
  const std::pair<double, bool> cases[] = {{4, true}, {5, true}, {6, false}, {176, true}, {-178, true}, {90, false}};
  for (const auto& [degrees, level] : cases) {
    const QPointF end(100 * std::cos(degrees * M_PI / 180), 100 * std::sin(degrees * M_PI / 180));
    const QPointF adjusted = ToolAddTage::calculateAdjustEnd(start, end);
    EXPECT_EQ(adjusted == QPointF(end.x(), 0), level) << degrees;
  }
}

class ToolAddTageTest : public ::testing::Test {
 protected:
  ToolAddTageTest() {
    auto& container = tk::Container::instance();
    // The services are registered before the tool is made and the view shown, so both can find
    // them from the start.
    commands = container.put(std::make_shared<CommandManager>());
    documents->studySet = scene.studySet;
    documents->displayed = {StudyDocument{.filePathName = pdf_view_scene::Scene::filePathName}};
    container.put<DocumentController>(documents);
    container.put<DocumentLayerController>(layers);
    tool = std::make_shared<ToolAddTage>();
    scene.tools->setNewTool(tool);
    view = scene.show(QSize(640, 820));
    documents->viewers[pdf_view_scene::Scene::filePathName] = {scene.controller};
    scene.shoot(*view);
  }
  ~ToolAddTageTest() override {
    // The view goes first, then a plain tool takes this one's place so that the scene no longer
    // holds it, and only then are the services removed.
    view.reset();
    scene.tools->setNewTool(std::make_shared<ToolBase>());
    tool.reset();
    auto& container = tk::Container::instance();
    container.remove<DocumentLayerController>(true);
    container.remove<DocumentController>(true);
    container.remove<CommandManager>(true);
  }
  // Takes a point in page 1's own coordinates through document to global ones, so tests need not
  // know the scroll or zoom. The view must be shown first, as the result is used without a check.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }
  void send(Phase phase, QPointF at, qint64 ms, PointerKind kind = PointerKind::stylus) {
    view->handlePointer({kind, phase, 1, 1, at, at, 1, 0, 1, Qt::NoButton, std::chrono::milliseconds(ms)});
  }
  // The hold exists only in the event times. The clock then moves on a full second, which keeps
  // presses apart and times rising as long as a hold is shorter than that.
  void press(QPointF at, qint64 heldMs, PointerKind kind = PointerKind::stylus) {
    send(Phase::down, at, clock, kind);
    send(Phase::up, at, clock + heldMs, kind);
    clock += 1000;
  }
  // Four moves at 50 to 200 ms lead to the end point, and the release comes at 400 ms.
  void drag(QPointF from, QPointF to, PointerKind kind = PointerKind::stylus) {
    send(Phase::down, from, clock, kind);
    for (int step = 1; step <= 4; ++step) send(Phase::move, from + (to - from) * step / 4, clock + step * 50, kind);
    send(Phase::up, to, clock + 400, kind);
    clock += 1000;
  }
  std::vector<Tape> rows() { return wait(TapeRepos().getListByStudysetAsync(scene.studySet.id)); }
  // Reads the store again on each call and returns a copy, or nothing once the tape has been
  // deleted.
  std::optional<Tape> row(const QString& id) {
    for (const Tape& tape : rows())
      if (tape.id == id) return tape;
    return std::nullopt;
  }
  // Lets queued work run: only for checks that nothing happens.
  void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  pdf_view_scene::Scene scene;
  std::shared_ptr<CommandManager> commands;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<WritableLayers> layers = std::make_shared<WritableLayers>();
  std::shared_ptr<ToolAddTage> tool;
  std::unique_ptr<PdfView> view;
  qint64 clock = 0;
};

TEST_F(ToolAddTageTest, AStylusDragLaysOneCoveredLevelTapeThatUndoTakesAway) {
  const std::size_t before = rows().size();
  // A rise of 14 over 200 is about 4 degrees, within the five that are levelled, so the end takes
  // the start's y of 300.
  drag(onPage({100, 300}), onPage({300, 314}));
  ASSERT_TRUE(tk::test::eventually([&] { return rows().size() == before + 1; }, "the stored tape"));
  // The scene's own tapes have short names; the new one has a UUID.
  const std::vector<Tape> all = rows();
  const Tape& tape = *std::find_if(all.begin(), all.end(), [](const Tape& t) { return t.id.size() > 20; });
  EXPECT_TRUE(tape.isVisual);
  EXPECT_EQ(tape.coordinateSpace, EPositionType::pdfPage);
  EXPECT_NEAR(tape.start.y(), 300, 0.5);
  EXPECT_EQ(tape.end.y(), tape.start.y()) << "4 degrees off level is made level";
  EXPECT_EQ(tape.layerId, "layer");
  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(rows().size(), before);
}

TEST_F(ToolAddTageTest, AQuickTapRevealsATapeWithoutAnUndoStepWhileASlowerOneDoesNothing) {
  const QPointF covered = onPage({180, 700});
  // 350 ms is too long for a tap and too short for a long press, so the tape must stay covered.
  // The same spot held for 200 ms then reveals it.
  press(covered, 350);
  settle();
  EXPECT_TRUE(row("tape-covered")->isVisual);
  press(covered, 200);
  ASSERT_TRUE(tk::test::eventually([&] { return !row("tape-covered")->isVisual; }, "the tape revealed"));
  EXPECT_FALSE(wait(commands->commandUndoAsync())) << "cover and reveal leave no undo step";
}

TEST_F(ToolAddTageTest, ALongPressOnATapeOffersToDeleteIt) {
  // The toolbar is there as soon as the release has been handled, so the hold is judged by event
  // times and not by a running timer.
  press(onPage({180, 700}), 500);
  ASSERT_NE(tool->tapeToolbarForTest(), nullptr);
  EXPECT_EQ(tool->tapeToolbarForTest()->labels(), QStringList{ToolAddTage::deleteLabel});
  tool->tapeToolbarForTest()->tap(ToolAddTage::deleteLabel);
  ASSERT_TRUE(tk::test::eventually([&] { return !row("tape-covered"); }, "the tape deleted"));
}

TEST_F(ToolAddTageTest, AFingerInStylusModeNeverDraws) {
  // The drag is long and level, like one that lays a tape with the stylus, so only the pointer
  // kind can be what stops it.
  scene.strokes->drawMode.set(DrawMode::stylus);
  const std::size_t before = rows().size();
  drag(onPage({100, 300}), onPage({300, 300}), PointerKind::touch);
  settle();
  EXPECT_EQ(rows().size(), before);
}

}  // namespace
