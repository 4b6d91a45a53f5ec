/*
 * Drives a MindMapMachine with made-up mouse taps and follows a free text's editor from opening
 * through typing to closing, a failed save and leaving. Setup puts one text on the map and in the
 * database; the tests then compare the text object, what the machine shows, and the stored row.
 * Saving goes on after close() returns, so a test waits for its effect before reading the row.
 */
#include "mind_map_machine_fixture.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "support/eventually.h"

#include <QDateTime>
#include <QWidget>

namespace mind_map_machine_test {

namespace {

class MindMapFreeTextEditingTest : public MindMapMachineTest {
 protected:
  void SetUp() override {
    MindMapMachineTest::SetUp();
    area.resize(800, 600);
    // The widget is the map's canvas and also the origin of tapAt's local points, so both must
    // stay the same one.
    maps->canvasKey = &area;
    text = std::make_shared<MindMapFreeText>(
        MindMapFreeText::Placement{.id = "text", .studySetId = "set", .mindMapId = maps->currentMindmap->id,
                                   .rect = QRectF(100, 100, 200, 40), .creationTime = QDateTime::currentDateTime(),
                                   .updateTime = QDateTime::currentDateTime()},
        StyledCharacterList{StyledCharacter("旧", TextStyle{.fontSize = 8.0})});
    ASSERT_TRUE(run(maps->addMindMapFreeTextAsync(text)));
    machine = std::make_unique<MindMapMachine>(MindMapMachine::OverlayCallbacks{},
                                               [this](const QString& notice) { notices << notice; });
  }
  void TearDown() override {
    // The machine goes first, while the map and the command manager are still registered.
    machine.reset();
    MindMapMachineTest::TearDown();
  }
  void tapAt(QPointF local) {
    const QPointF global = area.mapToGlobal(local);
    const auto at = [&](DrawingPointerEvent::Phase phase, int ms) {
      return DrawingPointerEvent{.kind = PointerKind::mouse, .phase = phase, .deviceId = 1, .pointerId = 1,
                                 .position = global, .globalPosition = global, .pressure = 1,
                                 .buttons = Qt::LeftButton, .timestamp = std::chrono::milliseconds(ms)};
    };
    machine->pointerDown(at(DrawingPointerEvent::Phase::down, clock));
    machine->pointerUp(&area, at(DrawingPointerEvent::Phase::up, clock + 50));
    // Press and release are 50 ms apart and taps a second apart: 1000 and 1050, then 2000 and
    // 2050. Timestamps therefore keep rising through a test.
    clock += 1000;
  }
  // Two taps: the first selects the free text, the second opens its editor.
  TextEditorController& openEditor() {
    // The point lies in the text's rectangle, which spans x 100 to 300 and y 100 to 140.
    tapAt(QPointF(120, 110));
    tapAt(QPointF(120, 110));
    EXPECT_TRUE(machine->freeTextEditor());
    return machine->freeTextEditor()->controller();
  }
  QString stored() {
    const auto rows = query("SELECT styledTextJson FROM MindMapFreeTexts");
    // Setup stores a single text, so the first row is the one meant; a null string says the row is
    // gone.
    return rows.empty() ? QString() : QString::fromStdString(rows[0].at("styledTextJson").get<std::string>());
  }

  QWidget area;
  std::shared_ptr<MindMapFreeText> text;
  std::unique_ptr<MindMapMachine> machine;
  int clock = 1000;
};

TEST_F(MindMapFreeTextEditingTest, ASecondTapOpensTheEditorAndClosingItStoresWhatWasTyped) {
  tapAt(QPointF(120, 110));
  EXPECT_EQ(maps->selectedFreeText, text);
  ASSERT_TRUE(machine->toolbar());
  EXPECT_EQ(machine->toolbar()->labels(), QStringList{"删除"});
  TextEditorController& editor = openEditor();
  EXPECT_TRUE(text->isEditing);
  EXPECT_FALSE(machine->toolbar());
  // Pointers are the editor's while it is open.
  tapAt(QPointF(700, 500));
  // The tap fell far outside the text's rectangle, so a selection that survives shows the map did
  // not act on it.
  EXPECT_EQ(maps->selectedFreeText, text);

  editor.moveCaret(1);
  editor.insertText("新字");
  machine->freeTextEditor()->close();
  // The column holds the characters together with their styles, so it is searched for the typed
  // part rather than compared.
  ASSERT_TRUE(tk::test::eventually([&] { return stored().contains("新字"); }, "the typed text stored"));
  EXPECT_FALSE(text->isEditing);
  EXPECT_EQ(maps->selectedFreeText, text);
  EXPECT_TRUE(tk::test::eventually([&] { return bool(machine->toolbar()); }, "the free-text bar again"));
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MindMapFreeTextEditingTest, ATextLeftUnchangedWritesNothingAndOneEmptiedIsDeleted) {
  openEditor();
  // Cleared after opening, so that what is counted below comes from closing alone.
  changes().clear();
  machine->freeTextEditor()->close();
  // An absent write cannot be waited for; a pass of the event loop gives one the chance to show up
  // before the check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(maps->freeTexts.size(), 1u);

  TextEditorController& editor = openEditor();
  editor.selectAll();
  // Spaces replace the whole text: blank counts as emptied, and the row is deleted instead of
  // keeping two spaces.
  editor.insertText("  ");
  machine->freeTextEditor()->close();
  ASSERT_TRUE(tk::test::eventually([&] { return maps->freeTexts.empty(); }, "the emptied text deleted"));
  EXPECT_TRUE(query("SELECT id FROM MindMapFreeTexts").empty());
  EXPECT_FALSE(maps->selectedFreeText);
}

TEST_F(MindMapFreeTextEditingTest, ATextWhoseSaveFailsShowsANotice) {
  TextEditorController& editor = openEditor();
  editor.insertText("丢");
  // Made only after setup has inserted the text. The trigger aborts updates of this table, so the
  // save fails in the database itself while reads go on working.
  execute("CREATE TRIGGER refuse BEFORE UPDATE ON MindMapFreeTexts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  machine->freeTextEditor()->close();
  ASSERT_TRUE(tk::test::eventually([&] { return !notices.isEmpty(); }, "the notice"));
  EXPECT_EQ(notices, QStringList{MindMapMachine::freeTextSaveFailedNotice});
  // After the refused update the text in memory matches the old row again, so the map does not
  // show words that were never stored.
  EXPECT_EQ(MindMapFreeText::serializeStyledCharacterList(text->styledText), stored());
  EXPECT_FALSE(text->isEditing);
}

TEST_F(MindMapFreeTextEditingTest, LeavingClosesTheEditorWithoutStoringAndShowsTheTextAgain) {
  TextEditorController& editor = openEditor();
  editor.insertText("不存");
  machine->leave();
  QCoreApplication::processEvents();
  EXPECT_FALSE(machine->freeTextEditor());
  EXPECT_FALSE(text->isEditing);
  EXPECT_FALSE(stored().contains("不存"));
}

}  // namespace

}  // namespace mind_map_machine_test
