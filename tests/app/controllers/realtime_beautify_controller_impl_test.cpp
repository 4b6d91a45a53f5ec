/*
 * Runs the realtime beautifier against a test database, real stroke, glyph and command
 * controllers, and a scripted recognition service. Strokes are written through the command
 * manager; after a pause of idleMs the controller sends the waiting ones to recognition and
 * replaces them with glyphs. The tests steer that path by holding back the answer, switching the
 * feature off, erasing strokes or changing documents, and then look at the tables and the number
 * of recognition calls. Checks that nothing happens have to wait longer than idleMs.
 */
#include "controllers/realtime_beautify_controller_impl.h"

#include "../database/repos_test_fixture.h"
#include "controllers/beautified_handwriting_controller_impl.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/test_strokes.h"
#include "toolkit/di/container.h"

#include <gtest/gtest.h>

#include <QCoroTimer>

namespace {

using tk::test::eventually;
using tk::test::run;

// Reads every line as the same text; can hold its answer back.
class ScriptedRecognition : public BeautifiedHandwritingRecognitionService {
 public:
  QString text = QStringLiteral("一二三");
  bool held = false;
  int calls = 0;

  QCoro::Task<BeautifiedHandwritingRecognitionResult> recognizeAsync(DrawPathList) override {
    // Counted before the wait, so a test that sees calls == 1 knows that the run is under way and
    // still has no answer.
    ++calls;
    while (held) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return {.text = text, .message = std::nullopt};
  }
  QCoro::Task<void> prewarmAsync() override { co_return; }
  QCoro::Task<void> closeAsync() override { co_return; }
};

std::shared_ptr<DrawPath> penStroke(const QString& id, double x, EBrushType brush = EBrushType::pen) {
  // A stroke is 20 wide, and the tests place strokes 30 apart at the same height, so they form one
  // line with gaps of 10.
  return tk::test::sharedStroke({.id = id, .points = {{0, 0, 0.5}, {20, 2, 0.5}}, .brush = brush,
                                 .filePathName = "a.pdf", .offsetX = x, .offsetY = 100});
}

class RealtimeBeautifyControllerImplTest : public ReposTest {
 protected:
  RealtimeBeautifyControllerImplTest() {
    // The container is shared by the whole process, so both controllers are registered here before
    // the one under test is created.
    auto& container = tk::Container::instance();
    container.put<DrawController>(strokes);
    container.put<BeautifiedHandwritingController>(glyphs);
    run(strokes->settingsLoadedAsync());
    glyphs->onInit();
    documents->opened.push_back(StudyDocument{.filePathName = "a.pdf"});
  }
  ~RealtimeBeautifyControllerImplTest() override {
    // The container outlives the fixture and would otherwise keep this test's controllers alive.
    tk::Container::instance().remove<BeautifiedHandwritingController>(true);
    tk::Container::instance().remove<DrawController>(true);
  }

  std::shared_ptr<RealtimeBeautifyControllerImpl> start() {
    auto controller = std::make_shared<RealtimeBeautifyControllerImpl>(RealtimeBeautifyControllerImpl::Collaborators{
        .recognition = recognition, .commands = commands, .glyphs = glyphs, .documents = documents, .strokes = strokes});
    controller->onInit();
    // Stored settings arrive asynchronously; without this wait a test could change or read them
    // before they are loaded.
    run(controller->settingsLoadedAsync());
    return controller;
  }
  qint64 count(const char* table) {
    return query(QStringLiteral("SELECT count(*) FROM %1").arg(table)).front().front().get<qint64>();
  }
  void write(std::initializer_list<std::shared_ptr<DrawPath>> written) {
    // Each call is one command in the manager that the controller also uses, so strokes and glyphs
    // share one undo history.
    ASSERT_TRUE(run(commands->commandAddDrawPathAsync(DrawPathList(written))));
  }
  QString storedSettings() {
    return QString::fromStdString(query("SELECT settingsData FROM ModuleSettings WHERE moduleName = 'realtimeBeautifySettings'").front().front().get<std::string>());
  }

  std::shared_ptr<DrawController> strokes = std::make_shared<DrawController>(StudySet{.id = "set", .name = {}, .dir = {}});
  std::shared_ptr<BeautifiedHandwritingControllerImpl> glyphs =
      std::make_shared<BeautifiedHandwritingControllerImpl>(StudySet{.id = "set", .name = {}, .dir = {}});
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<ScriptedRecognition> recognition = std::make_shared<ScriptedRecognition>();
};

TEST_F(RealtimeBeautifyControllerImplTest, ThreeStrokesAndAPauseBecomeGlyphsAndOneUndoBringsThemBack) {
  auto controller = start();
  run(controller->setEnabledAsync(true));
  write({penStroke("a", 0)});
  write({penStroke("b", 30)});
  write({penStroke("c", 60), penStroke("marker", 90, EBrushType::marker)});
  // The scripted answer has three characters, one for each pen stroke; the marker stroke must not
  // be counted in.
  ASSERT_TRUE(eventually([&] { return count("BeautifiedHandwritingGlyphs") == 3; }, "the glyphs"));
  EXPECT_EQ(recognition->calls, 1) << "one line, recognised once after the pause";
  EXPECT_EQ(QString::fromStdString(query("SELECT group_concat(text, '') FROM (SELECT text FROM BeautifiedHandwritingGlyphs ORDER BY offsetX)").front().front().get<std::string>()), "一二三");
  EXPECT_EQ(query("SELECT id FROM DrawPaths").size(), 1u) << "the marker stroke stays";

  // The single undo takes back the whole replacement: three pen strokes return beside the marker,
  // which makes 4 rows, and no glyph is left.
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_EQ(count("DrawPaths"), 4);
  EXPECT_EQ(count("BeautifiedHandwritingGlyphs"), 0);
  // 300 ms beyond the idle pause, enough for a wrongly queued run to show up as a second call.
  QTest::qWait(RealtimeBeautifyControllerImpl::idleMs + 300);
  EXPECT_EQ(recognition->calls, 1) << "strokes that the undo put back are not queued again";
}

TEST_F(RealtimeBeautifyControllerImplTest, SwitchingOffDuringARunCommitsNothing) {
  auto controller = start();
  run(controller->setEnabledAsync(true));
  recognition->held = true;
  write({penStroke("a", 0)});
  ASSERT_TRUE(eventually([&] { return recognition->calls == 1; }, "the recognition"));
  run(controller->setEnabledAsync(false));
  // Switched on again before the answer is released, so looking at the enabled flag afterwards
  // would not be enough: the old run itself has to count as cancelled.
  run(controller->setEnabledAsync(true));
  recognition->held = false;
  QTest::qWait(300);
  EXPECT_EQ(count("BeautifiedHandwritingGlyphs"), 0);
  EXPECT_EQ(count("DrawPaths"), 1);
}

TEST_F(RealtimeBeautifyControllerImplTest, AStrokeErasedDuringTheRunStillHasItsCharacterTypeset) {
  auto controller = start();
  run(controller->setEnabledAsync(true));
  recognition->held = true;
  write({penStroke("a", 0), penStroke("b", 30), penStroke("c", 60)});
  ASSERT_TRUE(eventually([&] { return recognition->calls == 1; }, "the recognition"));
  // The stroke is removed through the stroke controller while the recognition is held, so the run
  // ends with only two of its three strokes still stored.
  ASSERT_EQ(run(strokes->deletePathAsync("a.pdf", {"b"})).size(), 1u);
  recognition->held = false;
  ASSERT_TRUE(eventually([&] { return count("BeautifiedHandwritingGlyphs") == 3; }, "the glyphs of all three strokes"));
  EXPECT_EQ(count("DrawPaths"), 0) << "the strokes still there became glyphs";
}

TEST_F(RealtimeBeautifyControllerImplTest, ATabChangeDiscardsTheStrokesThatWait) {
  auto controller = start();
  run(controller->setEnabledAsync(true));
  write({penStroke("a", 0)});
  documents->opened.push_back(StudyDocument{.filePathName = "b.pdf"});
  // The revision is raised after the list has changed, so whoever reacts to it already finds b.pdf
  // there.
  documents->stateRevision.set(documents->stateRevision.value() + 1);
  QTest::qWait(RealtimeBeautifyControllerImpl::idleMs + 300);
  EXPECT_EQ(recognition->calls, 0);
  EXPECT_EQ(count("DrawPaths"), 1) << "the stroke stays as written";
}

TEST_F(RealtimeBeautifyControllerImplTest, NoTimerRunsWhileAStrokeIsBeingWritten) {
  auto controller = start();
  run(controller->setEnabledAsync(true));
  // Announced before the stroke is stored, so the stroke waits without a timer until the matching
  // end notice arrives.
  controller->notifyWritingStarted("a.pdf");
  write({penStroke("a", 0)});
  QTest::qWait(RealtimeBeautifyControllerImpl::idleMs + 300);
  EXPECT_EQ(recognition->calls, 0);
  controller->notifyWritingEnded("a.pdf");
  EXPECT_TRUE(eventually([&] { return recognition->calls == 1; }, "the run after the stroke ended"));
}

TEST_F(RealtimeBeautifyControllerImplTest, StoredSettingsAreReadByTheirRulesAndWrittenInKeyOrder) {
  // Family Comic is not accepted and size 100 is cut to 40. Spacing 2 without the ratio flag is
  // read as 1.1, while 0.5 marked as a ratio is raised to 0.95. Missing keys give the default
  // family, size 20 and spacing 1.
  const struct {
    const char* stored;
    const char* family;
    double size;
    double spacing;
  } cases[] = {
      {R"({"fontFamily":"Comic","fontSize":100})", "CangErShuYuanTiW03", 40, 1},
      {R"({"fontSize":20,"charSpacing":2})", "CangErShuYuanTiW03", 20, 1.1},
      {R"({"fontFamily":"MaShanZheng","charSpacing":0.5,"charSpacingIsRatio":true})", "MaShanZheng", 20, 0.95},
  };
  for (const auto& c : cases) {
    // Leaves the case's row as the only one, so nothing from the case before can be read.
    execute("DELETE FROM ModuleSettings");
    execute("INSERT INTO ModuleSettings (id, moduleName, settingsData, lastUpdateTime) VALUES ('x', "
            "'realtimeBeautifySettings', ?, 0)",
            {std::string(c.stored)});
    auto controller = start();
    EXPECT_EQ(controller->fontFamily.value(), c.family) << c.stored;
    EXPECT_DOUBLE_EQ(controller->fontSize.value(), c.size) << c.stored;
    EXPECT_NEAR(controller->charSpacing.value(), c.spacing, 1e-12) << c.stored;
  }
  // This controller starts from the row of the last case, which is where MaShanZheng and 0.95 come
  // from; size 50 is cut to 40. The text is compared as a whole, so key order and number format
  // count too.
  auto controller = start();
  run(controller->setFontSizeAsync(50));
  EXPECT_EQ(storedSettings(), R"({"enabled":false,"fontFamily":"MaShanZheng","fontSize":40.0,"charSpacing":0.95,)"
                              R"("charSpacingIsRatio":true,"unifySizeAndSpacing":false})");
}

}  // namespace
