/*
 * Follows typed card text from the toolbar button through the in-place editor to the stored
 * content. A tap makes or extends a card and opens an editor a little later; closing that editor
 * submits its text, which is then saved, withdrawn when blank, or offered again when the save
 * fails. The tests wait for the editor and for the stored result separately, since both arrive
 * after the call that caused them. The undo and redo lists show whether a submission left a step
 * behind.
 */
#include "mind_map_machine_card_fixture.h"

#include "controllers/text_style_preference_controller.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "support/bound_eraser_key.h"
#include "support/eventually.h"
#include "utils/card_rich_text_helper.h"

#include <QWidget>

namespace mind_map_machine_text_input_test {

using tk::test::eventually;
using tk::test::run;

// A map on a canvas area whose map units are pixels.
class MindMapMachineTextInputTest : public MindMapMachineFixture {
 protected:
  void SetUp() override {
    MindMapMachineFixture::SetUp();
    area.resize(800, 600);
    maps->canvasKey = &area;
  }
  void tap(const QString& label) { run(machine->_handdleNodeToolTapAsync(&area, label)); }
  // The editor opens some time after the tap, so it is waited for. The reference is good while
  // that editor stays open; after a close it has to be fetched again.
  TextEditorOverlay& openedEditor() {
    EXPECT_TRUE(eventually([&] { return machine->textInputEditor() != nullptr; }, "the typed-text editor"));
    return *machine->textInputEditor();
  }
  // Types the text into the open editor and closes it, as a press beside
  // it does; what the submission stores comes in its own time.
  void submit(const QString& typed) {
    TextEditorOverlay& editor = openedEditor();
    if (!typed.isEmpty()) editor.controller().insertText(typed);
    editor.close();
  }
  // Both lists are counted, because a step that was merely undone would leave the undo list empty
  // but still sit in the redo list.
  qsizetype commandCount() const { return commands->undoListLength() + commands->redoListLength(); }
  std::shared_ptr<MindNode> onlyNode() const {
    EXPECT_EQ(maps->nodes().size(), 1u);
    return maps->nodes().empty() ? nullptr : maps->nodes().begin()->second;
  }
  // Looks the content up on each call, so a polling check reads the current state; an unknown id
  // throws.
  std::shared_ptr<DocCardContentEx> contentOf(const QString& id) const { return cards->contents.at(id); }

  QWidget area;
};

TEST_F(MindMapMachineTextInputTest, ANewCardStartsAtTheSpotAndABlankSubmitWithdrawsItWithoutARedoStep) {
  machine->pendingCanvasPoint = QPointF(40, 60);
  tap("新建卡片");
  const auto node = onlyNode();
  ASSERT_TRUE(node);
  // The spot becomes the node's upper left corner, not its centre.
  EXPECT_NEAR(node->rect().left(), 40, 1e-9);
  EXPECT_NEAR(node->rect().top(), 60, 1e-9);
  EXPECT_FALSE(machine->pendingCanvasPoint);
  EXPECT_EQ(maps->selectedNode, node);
  // The node is already stored while its text is still being typed, so a blank submission has to
  // remove the row again.
  ASSERT_EQ(query("SELECT id FROM MindMapNodes").size(), 1u);
  const auto card = cards->cards.at(node->cardId());
  EXPECT_EQ(card->card.color, MindMapMachine::textInputCardColor);
  ASSERT_EQ(card->contents.size(), 1u);
  const QString contentId = card->contents.front()->content.id;

  openedEditor();
  // The machine and the map controller both name the content being edited, and both have to let go
  // of it on close.
  EXPECT_EQ(machine->editingContentId(), contentId);
  EXPECT_EQ(maps->editingTextInputContentId, contentId);
  // Spaces alone count as blank, so the card and its node are taken back.
  submit("   ");
  EXPECT_TRUE(eventually([&] { return cards->cards.empty(); }, "the blank card withdrawn"));
  EXPECT_TRUE(maps->nodes().empty());
  EXPECT_TRUE(query("SELECT id FROM MindMapNodes").empty());
  // Zero in both lists: the withdrawn card can be neither undone nor redone.
  EXPECT_EQ(commandCount(), 0);
  EXPECT_FALSE(machine->textInputEditor());
  EXPECT_FALSE(maps->editingTextInputContentId);
}

TEST_F(MindMapMachineTextInputTest, TypedTextIsStoredInStoredSizesAndTheSameTextAgainWritesNothing) {
  machine->pendingCanvasPoint = QPointF(0, 0);
  tap("新建卡片");
  const auto node = onlyNode();
  const QString contentId = cards->cards.at(node->cardId())->contents.front()->content.id;
  submit("abc");
  ASSERT_TRUE(eventually([&] { return contentOf(contentId)->content.pickText == "abc"; }, "the typed text stored"));
  const auto stored = CardRichTextHelper::tryDeserialize(contentOf(contentId)->content.styledTextJson);
  ASSERT_TRUE(stored);
  // The styled text holds one entry per character, three for "abc".
  ASSERT_EQ(stored->size(), 3u);
  // The editor shows the text at the node's size; the card keeps its own.
  EXPECT_NEAR(*stored->front().style.fontSize,
              *TextStylePreferenceController::ensureRegistered()->preferredStyle().fontSize, 1e-9);
  const qsizetype afterSave = commandCount();

  // A tap on typed text edits it when the node is already selected, so the selection comes first.
  maps->selectNode(node->id(), true);
  const QRectF content = *maps->resolveTextInputContentRect(*node, contentId);
  EXPECT_EQ(maps->hitTestTextInputContent(*node, content.center()), contentOf(contentId));
  // Down at 1000 ms and up at 1050 ms on the same point keeps this within a mouse tap.
  machine->pointerDown({.kind = PointerKind::mouse, .phase = DrawingPointerEvent::Phase::down, .deviceId = 1,
                        .pointerId = 1, .position = area.mapToGlobal(content.center()),
                        .globalPosition = area.mapToGlobal(content.center()), .pressure = 1,
                        .buttons = Qt::LeftButton, .timestamp = std::chrono::microseconds(1'000'000)});
  machine->pointerUp(&area, {.kind = PointerKind::mouse, .phase = DrawingPointerEvent::Phase::up, .deviceId = 1,
                             .pointerId = 1, .position = area.mapToGlobal(content.center()),
                             .globalPosition = area.mapToGlobal(content.center()), .pressure = 1,
                             .timestamp = std::chrono::microseconds(1'050'000)});
  ASSERT_TRUE(machine->textInputEditor()) << "a tap on the typed text of the selected node edits it";
  EXPECT_EQ(machine->textInputEditor()->controller().plainText(), "abc");
  // Nothing is typed, so the editor closes on the same "abc" and must add no command.
  submit("");
  // Gives a late write time to show itself; there is no event to wait for when nothing should
  // happen.
  QTest::qWait(20);
  EXPECT_EQ(commandCount(), afterSave);
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(MindMapMachineTextInputTest, ABoundLetterTypedIntoACardsTextIsStoredAndRunsNoShortcut) {
  // Real key presses need a shown window, so this test shows the area and waits until it is
  // exposed.
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  tk::test::BoundEraserKey keys(area);
  machine->pendingCanvasPoint = QPointF(40, 60);
  tap("新建卡片");
  const auto node = onlyNode();
  ASSERT_TRUE(node);
  const QString contentId = cards->cards.at(node->cardId())->contents.front()->content.id;
  TextEditorOverlay& editor = openedEditor();
  // The text contains an e, the letter bound to the eraser, so typing it would run the shortcut if
  // the editor let it through.
  ASSERT_TRUE(keys.typeInto(editor, "Road note"));
  EXPECT_TRUE(keys.runs().isEmpty()) << keys.runs().join(", ").toStdString();
  editor.close();
  EXPECT_TRUE(eventually([&] { return contentOf(contentId)->content.pickText == "Road note"; }, "the typed text stored"));
  EXPECT_EQ(contentOf(contentId)->content.pickText, "Road note");
  // With the editor closed the same key has to run the eraser once, which shows that the binding
  // was live all along.
  keys.pressE();
  EXPECT_EQ(keys.runs(), QStringList{tk::test::BoundEraserKey::eraserRun}) << "the key is the eraser's again";
}

TEST_F(MindMapMachineTextInputTest, TextWhoseSaveFailedComesBackInTheEditorAndIsStoredOnTheRetry) {
  machine->pendingCanvasPoint = QPointF(0, 0);
  tap("新建卡片");
  const auto node = onlyNode();
  const QString contentId = cards->cards.at(node->cardId())->contents.front()->content.id;
  // Makes the fake card controller turn down the text save until the list is cleared.
  cards->refused << "textInput";
  submit("讲义");
  ASSERT_TRUE(eventually([&] { return notices.contains("保存卡片文本失败"); }, "the failure notice"));
  // A new editor opens for the same content with the lost text in it, while the card itself still
  // has none.
  TextEditorOverlay& again = openedEditor();
  EXPECT_EQ(again.controller().plainText(), "讲义");
  EXPECT_TRUE(contentOf(contentId)->content.pickText.isEmpty());

  cards->refused.clear();
  // No typing here: what is saved is the text that came back in the editor.
  submit("");
  EXPECT_TRUE(eventually([&] { return contentOf(contentId)->content.pickText == "讲义"; }, "the retried save"));
}

TEST_F(MindMapMachineTextInputTest, AnAppendedContentSubmittedBlankIsTakenAwayAgain) {
  addRootCardNode("n", "card", QPointF(0, 100));
  maps->selectNode("n", false);
  tap("添加文本");
  ASSERT_EQ(cards->cards.at("card")->contents.size(), 2u);
  openedEditor();
  submit("");
  // The appended content goes, while the card and its first content stay and no undo step remains.
  EXPECT_TRUE(eventually([&] { return cards->cards.at("card")->contents.size() == 1u; }, "the appended content gone"));
  EXPECT_EQ(cards->cards.at("card")->contents.front()->content.id, "ccard");
  EXPECT_EQ(commandCount(), 0);

  cards->refused << "insertContent";
  tap("添加文本");
  // The whole list is compared, so the blank submission before this must have given no notice.
  EXPECT_EQ(notices, QStringList{"添加卡片文本失败"});
  QTest::qWait(20);
  // A content that could not be added leaves nothing to edit, so no editor may open.
  EXPECT_FALSE(machine->textInputEditor());
}

}  // namespace mind_map_machine_text_input_test
