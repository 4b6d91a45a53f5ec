/*
 * Runs the card editor against a real test database and checks what its edits leave in the stores.
 * A test builds a card with addCard(), shows it with open(), then edits through drafts, canvas
 * strokes or toolbar taps. Edits pass through the dialog's own queues and the command manager, so
 * waitQueues() has to run before rows are read. The fixture's QPointer to the dialog becomes null
 * if the dialog is deleted, which the tests for closing rely on.
 */
#include "pages/study/card_edit/card_edit_dialog.h"

#include "../../../../../tools/canvas_view_controllers.h"
#include "../../../../../tools/pdf_view_scene.h"
#include "../../command/registered_fake.h"
#include "controllers/card_canvas_tool_state.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/text_style_preference_controller.h"
#include "app/database/test_database.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/card_edit/card_canvas_toolbar.h"
#include "pages/study/palette_color_picker.h"
#include "pages/study/style_toolbar.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "support/bound_eraser_key.h"
#include "support/empty_system_clipboard.h"
#include "support/fake_document_controller.h"
#include "support/one_layer_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "utils/card_canvas_file_name.h"
#include "utils/card_rich_text_helper.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace card_edit_dialog_test {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using Phase = DrawingPointerEvent::Phase;

// A workspace over a temporary note.db: real card, stroke, object, tape and
// command stores, and a card "card" whose contents the tests choose.
class CardEditDialogTest : public ::testing::Test {
 protected:
  CardEditDialogTest() {
    auto& container = tk::Container::instance();
    cards = std::make_shared<PdfCardControllerImpl>(scene.studySet);
    wait(cards->initAsync());
    container.put<PdfCardController>(cards);
    // The stored settings must be in before the draw mode is set, or a late load could replace it.
    wait(scene.strokes->settingsLoadedAsync());
    scene.strokes->drawMode.set(DrawMode::finger);
    window.resize(1100, 900);
    window.show();
  }
  ~CardEditDialogTest() override {
    // The dialog goes first, while the controllers it uses are alive. Its last commands are then
    // waited for before the card controller leaves the container. Deleting a null pointer does
    // nothing, so a dialog that is already gone is fine.
    delete dialog.data();
    wait(commands->waitForPendingCommandsAsync());
    tk::Container::instance().remove<PdfCardController>(true);
  }

  DocCardContent contentRow(const QString& id, EPickType type, qint64 sortIndex) {
    DocCardContent row;
    row.id = id;
    row.cardId = "card";
    row.studysetId = scene.studySet.id;
    row.type = type;
    row.sortIndex = sortIndex;
    if (type == EPickType::canvas) row.position = encodeCardCanvasContentSize({127, 105.83333333333333});
    return row;
  }
  // The card with typed contents of those texts ("" for none) and, with
  // canvas, a canvas after them.
  std::shared_ptr<DocCardWithDetail> addCard(const QStringList& texts, bool canvas = false) {
    auto card = std::make_shared<DocCardWithDetail>();
    card->card.id = "card";
    card->card.studysetId = scene.studySet.id;
    qint64 index = 0;
    for (const QString& text : texts) {
      DocCardContent row = contentRow(QStringLiteral("t%1").arg(index), EPickType::textInput, index);
      row.pickText = text;
      card->contents.push_back(std::make_shared<DocCardContentEx>(row));
      ++index;
    }
    if (canvas) card->contents.push_back(std::make_shared<DocCardContentEx>(contentRow("canvas", EPickType::canvas, index)));
    for (const auto& content : card->contents) {
      // The id list carries the order of the contents, so it is filled in the same pass and order
      // as the contents themselves.
      card->card.contentIds << content->content.id;
      card->card.title << content->content.pickText;
    }
    EXPECT_TRUE(wait(cards->addNewDocCardAsync(card)));
    return card;
  }
  // Shows the dialog without blocking and then waits for the tool settings, since the toolbar
  // tests tap tools at once. A second call only points the fixture at a new dialog; the window, as
  // parent, owns any earlier one that still exists.
  CardEditDialog& open(std::shared_ptr<DocCardWithDetail> card) {
    dialog = new CardEditDialog(card, &window);
    dialog->open();
    waitUntil([&] { return dialog->areToolSettingsLoaded(); }, 5000);
    return *dialog;
  }
  tk::SqlRows rows(const QString& sql) { return wait(tk::test::database()->query(sql, {})); }
  // Sorted by id, so index 0 is t0 on a card of texts alone, but "canvas" sorts before it on a
  // card that has one.
  tk::SqlRows contentRows() { return rows("SELECT * FROM DocCardContents ORDER BY id"); }
  static StyledCharacterList textOf(const QString& text) { return CardRichTextHelper::fromPlainText(text); }
  // Types into the editing view as the rich-text editor reports it.
  void type(const QString& id, const QString& text) {
    dialog->_selectTextContent(id);
    dialog->_setTextDraft(id, textOf(text));
  }
  // Text commits end up as commands, so the command manager is waited for last. The dialog must
  // still exist, because its own two queues are read first.
  void waitQueues() {
    wait(dialog->_waitTextCommitQueueAsync());
    wait(dialog->_waitCanvasAutoFitQueueAsync());
    wait(commands->waitForPendingCommandsAsync());
  }
  // Draws a straight stroke given in canvas coordinates, as a press, ten even moves and a release.
  // The view must be ready, since the mapping to global coordinates is dereferenced unchecked.
  void drawOn(InfiniteCanvasView& view, QPointF from, QPointF to) {
    const auto at = [&](QPointF canvas) { return *view._canvasToGlobal(canvas); };
    const auto send = [&](Phase phase, QPointF global) {
      const DrawingPointerEvent event{PointerKind::mouse, phase, 1, 1, view.mapFromGlobal(global), global, 1, 0, 1,
                                      phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
      if (phase == Phase::down) view._handlePointerDown(event, InfiniteCanvasToolType::pen);
      if (phase == Phase::move) view._handlePointerMove(event);
      // The release is a task of its own and is waited for, so that the stroke is finished when
      // the helper returns.
      if (phase == Phase::up) wait(view._handlePointerUp(event));
    };
    send(Phase::down, at(from));
    // From (10, 10) to (60, 30) the first move lands on (15, 12) and the tenth on the end point,
    // where the release follows.
    for (int i = 1; i <= 10; ++i) send(Phase::move, at(from + (to - from) * i / 10.0));
    send(Phase::up, at(to));
  }

  // Declared first because the fakes, the controllers and the constructor all take its study set.
  pdf_view_scene::Scene scene;
  RegisteredFake<DocumentLayerController, OneLayerController> layers;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>(scene.studySet);
  pdf_view_scene::CanvasViewControllers controllers{scene.studySet, documents};
  // Refers to a member of controllers, so it has to be declared after it and lives no longer.
  const std::shared_ptr<CommandManager>& commands = controllers.commands;
  const std::shared_ptr<InfiniteCanvasControllerImpl>& canvases = controllers.canvases;
  std::shared_ptr<PdfCardControllerImpl> cards;
  QWidget window;
  QPointer<CardEditDialog> dialog;
};

TEST_F(CardEditDialogTest, TypedTextIsWrittenOnceWhenItsEditEndsAndUnchangedDraftsWriteNothing) {
  open(addCard({"旧"}));
  type("t0", "新的 text");
  // The draft lives in the dialog only. The row still has the old text until the edit ends.
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "旧") << "typing never writes";
  dialog->_clearEditingState();
  waitQueues();
  const auto row = contentRows()[0];
  EXPECT_EQ(row.at("pickText").get<std::string>(), "新的 text");
  EXPECT_EQ(QString::fromStdString(row.at("styledTextJson").get<std::string>()),
            CardRichTextHelper::serialize(textOf("新的 text")));
  // Taken after the first commit, so any step added by selecting and leaving the content unchanged
  // would show.
  const qsizetype steps = commands->undoListLength();
  dialog->_selectTextContent("t0");
  dialog->_clearEditingState();
  waitQueues();
  EXPECT_EQ(commands->undoListLength(), steps) << "an unchanged draft is not written";
}

TEST_F(CardEditDialogTest, ANewTextLeftBlankIsNeverStoredAndOneWithTextIsAppended) {
  const auto card = addCard({"a"});
  open(card);
  wait(dialog->_appendTextContentAsync());
  ASSERT_EQ(dialog->_displayedContents().size(), 2u);
  const QString pending = dialog->_displayedContents().back()->content.id;
  // A new text is listed in the dialog under an id of its own but has no row yet. Ending the edit
  // either drops it, if blank, or stores it.
  EXPECT_TRUE(dialog->isPending(pending));
  dialog->_clearEditingState();
  waitQueues();
  EXPECT_EQ(dialog->_displayedContents().size(), 1u);
  EXPECT_EQ(contentRows().size(), 1u);

  wait(dialog->_appendTextContentAsync());
  const QString typed = dialog->_displayedContents().back()->content.id;
  dialog->_setTextDraft(typed, textOf("第二"));
  dialog->_clearEditingState();
  waitQueues();
  EXPECT_EQ(contentRows().size(), 2u);
  EXPECT_FALSE(dialog->isPending(typed));
  // The stored content also joins the card object that the test passed in, not just the database.
  EXPECT_EQ(card->contents.size(), 2u);
}

TEST_F(CardEditDialogTest, UndoWhileEditingCommitsFirstAndTakesThatCommitBack) {
  open(addCard({"a"}));
  type("t0", "ab");
  // The draft "ab" is not stored yet. Undo first commits it as a step and then reverts that step,
  // which is why redo can bring "ab" back.
  wait(dialog->_undoCardEditChangeAsync());
  waitQueues();
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "a");
  EXPECT_EQ(dialog->selectedTextContentId(), std::optional<QString>("t0")) << "the content stays selected";
  EXPECT_EQ(CardRichTextHelper::toPlainText(dialog->textDrafts().at("t0")), "a") << "the draft shows the stored text";
  wait(dialog->_redoCardEditChangeAsync());
  waitQueues();
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "ab");
}

TEST_F(CardEditDialogTest, ClearingTheOnlyContentDeletesTheCardAndClosesTheEditor) {
  open(addCard({"a"}));
  // Spaces alone count as empty, so ending this edit removes the content, and the card with it as
  // nothing else is left.
  type("t0", "   ");
  dialog->_clearEditingState();
  waitQueues();
  // The dialog may already be deleted or may only have marked itself closed, so either ends the
  // wait.
  waitUntil([&] { return !dialog || dialog->isClosedByItself(); }, 5000);
  EXPECT_TRUE(rows("SELECT id FROM DocCards").empty());
}

TEST_F(CardEditDialogTest, AddingTextToACardWhoseOnlyContentWasEmptiedKeepsTheCardWhileTheTextIsPending) {
  const auto card = addCard({"a"});
  open(card);
  type("t0", "");
  // The pending text has no row, yet it must count as a content here. Without that, emptying t0
  // would delete the card as in the test before.
  wait(dialog->_appendTextContentAsync());
  waitQueues();
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isClosedByItself());
  EXPECT_EQ(rows("SELECT id FROM DocCards").size(), 1u);
  const QString typed = dialog->_displayedContents().back()->content.id;
  dialog->_setTextDraft(typed, textOf("新"));
  dialog->_clearEditingState();
  waitQueues();
  // The emptied t0 is removed only after the new text is stored, so for a while there may be two
  // rows.
  waitUntil([&] { return rows("SELECT id FROM DocCardContents").size() == 1; }, 5000);
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "新") << "the emptied content went afterwards";
  EXPECT_FALSE(dialog->isClosedByItself());
}

TEST_F(CardEditDialogTest, AskingTwiceToDeleteOneContentRunsOneDelete) {
  const auto card = addCard({"a", "b"});
  open(card);
  const qsizetype steps = commands->undoListLength();
  // Both tasks are started before either is waited for, so the second request meets the first
  // while it may still be running. Each reports success, but only one undo step is added.
  auto first = dialog->_deleteContentWithoutPendingWaitsAsync(card->contents[0]);
  auto second = dialog->_deleteContentWithoutPendingWaitsAsync(card->contents[0]);
  EXPECT_TRUE(wait(std::move(first)));
  EXPECT_TRUE(wait(std::move(second)));
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  EXPECT_EQ(contentRows().size(), 1u);
}

TEST_F(CardEditDialogTest, ManageModeReordersAndDeletesStoredContents) {
  const auto card = addCard({"a", "b", "c"});
  open(card);
  dialog->_toggleContentManageMode();
  EXPECT_TRUE(dialog->isManageMode());
  // The target is a gap counted before the item is taken out: 3 is the end of a list of three, so
  // t0 moves behind t2.
  wait(dialog->_reorderContentAsync(0, 3));
  waitQueues();
  EXPECT_EQ(card->card.contentIds, (QStringList{"t1", "t2", "t0"}));
  wait(dialog->_reorderContentAsync(1, 1));
  EXPECT_EQ(card->card.contentIds, (QStringList{"t1", "t2", "t0"})) << "dropped on its own place";
  // The contents follow the new order as well, so index 0 is now t1 and its removal leaves t2 and
  // t0.
  wait(dialog->_deleteContentAsync(card->contents[0]));
  waitQueues();
  EXPECT_EQ(card->card.contentIds, (QStringList{"t2", "t0"}));
}

TEST_F(CardEditDialogTest, ACardOpenedAndClosedUntouchedKeepsItsRowsByteForByte) {
  open(addCard({"a"}, true));
  ASSERT_TRUE(dialog->selectedCanvasContentId());
  ASSERT_TRUE(waitUntil([&] { return dialog->canvasView("canvas") && dialog->canvasView("canvas")->isReady(); }, 10000));
  drawOn(*dialog->canvasView("canvas"), {10, 10}, {60, 30});
  waitQueues();
  const auto before = contentRows();
  // Read before the first close, so the strokes are checked across all three closes, including the
  // one that may fit the height.
  const auto strokesBefore = rows("SELECT * FROM DrawPaths ORDER BY id");
  wait(dialog->_closeDialogAsync());
  waitQueues();
  // Reopened and closed without any change.
  const auto card = cards->cardMap().find("card")->second;
  open(card);
  wait(dialog->_closeDialogAsync());
  waitQueues();
  // The baseline for the rows comes after a reopening, because closing after the stroke may itself
  // change the stored canvas height. From here on another open and close must change nothing.
  const auto fitted = contentRows();
  const auto afterFirstClose = fitted;
  open(card);
  wait(dialog->_closeDialogAsync());
  waitQueues();
  EXPECT_EQ(contentRows(), afterFirstClose);
  EXPECT_EQ(rows("SELECT * FROM DrawPaths ORDER BY id"), strokesBefore);
  (void)before;
}

TEST_F(CardEditDialogTest, WritingOnACanvasStoresItsStrokesAndFitsItsHeightWhenItIsLeft) {
  const auto card = addCard({"a"}, true);
  open(card);
  ASSERT_TRUE(waitUntil([&] { return dialog->canvasView("canvas") && dialog->canvasView("canvas")->isReady(); }, 10000));
  drawOn(*dialog->canvasView("canvas"), {10, 10}, {80, 70});
  waitQueues();
  // Closing is what leaves the canvas here, so the height is fitted now and not while the stroke
  // is drawn.
  wait(dialog->_closeDialogAsync());
  waitQueues();
  const auto strokes =
      rows("SELECT id FROM DrawPaths WHERE filePathName = '" + CardCanvasFileName::fromContentId("canvas") + "'");
  ASSERT_FALSE(strokes.empty());
  const auto canvasRow = rows("SELECT position FROM DocCardContents WHERE id = 'canvas'");
  const tk::Json size = tk::json::parse(QString::fromStdString(canvasRow[0].at("position").get<std::string>()));
  const double height = size.at("canvasSize").at("height").get<double>();
  // The stroke ends at 70 and the canvas began at 105.83, so a height between 70 and 80 shows that
  // it shrank to the ink with a small space below.
  EXPECT_GT(height, 70);
  EXPECT_LT(height, 80) << "the stored height follows the lowest stroke";
  EXPECT_GE(size.at("canvasSize").at("width").get<double>(), 80) << "never narrower than what is drawn";
}

TEST_F(CardEditDialogTest, ABoundLetterTypedIntoACardCanvasBoxIsStoredAndRunsNoShortcut) {
  // A text tap on a canvas asks the clipboard whether to offer a paste.
  const tk::test::EmptySystemClipboard clipboard;
  tk::test::BoundEraserKey keys(window);
  open(addCard({"a"}, true));
  ASSERT_TRUE(waitUntil([&] { return dialog->canvasView("canvas") && dialog->canvasView("canvas")->isReady(); }, 10000));
  // The canvas is made the selected content before the tool is chosen and the tap is sent to its
  // view.
  dialog->_selectCanvasContent("canvas");
  wait(dialog->toolbar()._handleCardCanvasToolTapAsync(_CardCanvasTool::text));
  InfiniteCanvasView& view = *dialog->canvasView("canvas");
  const QPointF at = *view._canvasToGlobal({20, 20});
  // A press and a release at one point, with no move between, make the tap that opens the text box
  // checked below.
  for (const Phase phase : {Phase::down, Phase::up}) {
    const DrawingPointerEvent event{PointerKind::mouse, phase, 1, 1, view.mapFromGlobal(at), at, 1, 0, 1,
                                    phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
    if (phase == Phase::down) view._handlePointerDown(event, InfiniteCanvasToolType::text);
    if (phase == Phase::up) wait(view._handlePointerUp(event));
  }
  ASSERT_NE(view.textEditor(), nullptr);
  ASSERT_TRUE(keys.typeInto(*view.textEditor(), "Road note"));
  // No shortcut may run while the box has the keys, even though one of the typed letters is bound.
  EXPECT_TRUE(keys.runs().isEmpty()) << keys.runs().join(", ").toStdString();
  // Closing the box is what stores the text. The row may arrive later, so it is polled for below.
  view.textEditor()->close();
  waitQueues();
  const QString query = "SELECT json_extract(data, '$[0].char') AS text FROM TextOrPictureInfos WHERE filePathName = '" +
                        CardCanvasFileName::fromContentId("canvas") + "'";
  ASSERT_TRUE(waitUntil([&] { return !rows(query).empty(); }, 5000));
  EXPECT_EQ(rows(query).front().at("text").get<std::string>(), "Road note");
  EXPECT_EQ(dialog->toolState()->currentTool.value(), InfiniteCanvasToolType::text);
}

TEST_F(CardEditDialogTest, ThePenGrowsTheCanvasInExpandSteps) {
  open(addCard({"a"}, true));
  struct Step {
    double y;
    double height;
  };
  const double base = 105.83333333333333;
  // The height carries over from step to step, so the order matters. At 100 the pen is near the
  // bottom at 105.83 and adds 63.5, giving 169.33; at 150 the next step gives 232.83. At 300 one
  // more step would reach only 296.33, so the expected height is the pen's 300 plus 63.5.
  const std::vector<Step> steps = {{80, base}, {100, base + 63.5}, {150, base + 127}, {300, 363.5}};
  for (const Step& step : steps) {
    dialog->_expandCanvasDraftHeightForPointer("canvas", step.y);
    // Until the canvas grows it may have no draft size, and the stored size then stands in for it.
    const QSizeF shown = dialog->canvasDraftSize("canvas").value_or(QSizeF(127, base));
    EXPECT_NEAR(shown.height(), step.height, 0.01) << "pen at " << step.y;
  }
  // A difference of 0.4 on each side is still the same size, while 0.5 on one side is not.
  EXPECT_TRUE(CardEditDialog::_isSameCanvasSize({10, 10}, {10.4, 9.6}));
  EXPECT_FALSE(CardEditDialog::_isSameCanvasSize({10, 10}, {10.5, 10}));
}

TEST_F(CardEditDialogTest, LeavingTheWorkspaceStoresTypedTextThroughTheSelectionSaver) {
  const auto card = addCard({"a"});
  dialog = new CardEditDialog(card, &window);
  // The saver is registered under the dialog and commits its drafts. The lambda is a coroutine
  // that reads its capture from the closure, so the closure must outlive the run.
  commands->registerSelectionSaver(dialog.data(), [editor = dialog]() -> QCoro::Task<bool> {
    co_return co_await editor->_commitAllTextChangesAsync();
  });
  dialog->open();
  type("t0", "留下");
  // The edit is never ended here, so the row can only have changed through the saver.
  EXPECT_TRUE(wait(commands->flushSelectionsAsync()));
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "留下");
}

TEST_F(CardEditDialogTest, AStoreReloadBindsTheEditorToTheReloadedCardAndKeepsTypedText) {
  open(addCard({"a"}));
  type("t0", "重载");
  wait(cards->reloadAsync());
  waitQueues();
  // Compares the pointers, not the contents: after a reload the editor must hold the very object
  // in the store's map, or later edits would go to a stale card.
  EXPECT_EQ(dialog->card(), cards->cardMap().find("card")->second);
  // No edit was ended by the test, so the text typed before the reload must have been committed
  // along with it.
  EXPECT_EQ(contentRows()[0].at("pickText").get<std::string>(), "重载");
  wait(dialog->_closeDialogAsync());
  EXPECT_FALSE(dialog && dialog->isVisible()) << "the close button still closes";
}

TEST_F(CardEditDialogTest, ToolBarSelectsToolsAndOpensTheirPanelOnASecondTap) {
  open(addCard({"a"}, true));
  CardCanvasToolbar& bar = dialog->toolbar();
  EXPECT_EQ(bar.objectName(), "card_canvas_tool_settings_ready");
  EXPECT_TRUE(bar._isCardCanvasToolSelected(_CardCanvasTool::pen));
  // The first tap on another tool only selects it. The panel opens on the tap after that, when the
  // tool is already selected.
  wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::lasso));
  EXPECT_EQ(dialog->toolState()->currentTool.value(), InfiniteCanvasToolType::lasso);
  EXPECT_FALSE(dialog->toolPanelHost().isOpen());
  wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::lasso));
  ASSERT_TRUE(dialog->toolPanelHost().isOpen());
  EXPECT_TRUE(dialog->toolPanelHost().panel()->findChild<QWidget*>("lasso_setting_panel"));
  // Changing to another tool closes the panel left open by the lasso.
  wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::text));
  EXPECT_FALSE(dialog->toolPanelHost().isOpen());
  wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::text));
  EXPECT_FALSE(dialog->toolPanelHost().isOpen()) << "the text tool has no panel";
  wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::camera));
  EXPECT_EQ(dialog->toolState()->currentTool.value(), InfiniteCanvasToolType::text) << "the camera changes no tool";
  // The card canvas keeps its tool state apart from the document's, so the taps above must not
  // reach the document pen.
  EXPECT_EQ(scene.strokes->penSetting.color.value(), 0xFF000000u) << "the document pen is untouched";
}

TEST_F(CardEditDialogTest, APickerClosedByThePanelCompletesItsResult) {
  open(addCard({"a"}, true));
  ToolPanelHost& host = dialog->toolPanelHost();
  // The task is kept and not waited for, since it ends only when a colour is picked or the picker
  // goes away.
  auto picked = host.showPaletteColorPickerBesideAsync(Qt::red, QRectF(900, 100, 30, 30));
  ASSERT_TRUE(host.paletteColorPicker());
  const QRect card = host.paletteColorPicker()->card().geometry();
  // The card sits 14 pixels right of the anchor, at 944, unless that leaves less than 312 for it.
  // In a dialog narrower than 1256 the limit at the right edge wins.
  EXPECT_EQ(card.left(), std::min(900 + 30 + 14, dialog->width() - 312));
  host.hide();
  // Hiding the host must complete the task without a colour; otherwise this wait would have
  // nothing to end it.
  EXPECT_EQ(wait(std::move(picked)), std::nullopt);
}

// Pictures for a look: the editor, its panels and the colour picker, in
// both themes, kept when VORAZO_SCREENSHOT_DIR is set.
TEST_F(CardEditDialogTest, TheFooterStyleBarShowsWhileATextIsSelectedAndStylesItsTyping) {
  open(addCard({"a"}, true));
  auto* bar = dialog->findChild<StyleToolbar*>();
  ASSERT_NE(bar, nullptr);
  // Asked relative to the dialog, so the answer depends on the bar and the widgets between, not on
  // whether the window is on screen.
  EXPECT_FALSE(bar->isVisibleTo(dialog));
  dialog->_selectTextContent("t0");
  ASSERT_TRUE(bar->isVisibleTo(dialog));
  bar->toggleBold();
  // One toggle has to reach three places: the bar, the style for the next typed text, and the
  // stored preference for new text boxes.
  EXPECT_EQ(dialog->richTextController()->currentTextStyle().fontWeight, bar->textStyle().fontWeight);
  EXPECT_EQ(TextStylePreferenceController::ensureRegistered()->preferredStyle().fontWeight, bar->textStyle().fontWeight)
      << "an explicit choice becomes the style of new text";
  dialog->_clearEditingState();
  EXPECT_FALSE(bar->isVisibleTo(dialog));
  waitQueues();
}

TEST_F(CardEditDialogTest, ShotsOfTheEditorItsPanelsAndThePicker) {
  const auto card = addCard({"第一段文字 with Latin", ""}, true);
  for (const bool dark : {false, true}) {
    const QString theme = dark ? "dark" : "light";
    window.setPalette(AppTheme::palette(dark));
    open(card);
    dialog->setPalette(AppTheme::palette(dark));
    ASSERT_TRUE(waitUntil([&] { return dialog->canvasView("canvas") && dialog->canvasView("canvas")->isReady(); }, 10000));
    // The stroke is drawn once, in the light round. It is stored with the card, so the dark round
    // shows it too.
    if (!dark) drawOn(*dialog->canvasView("canvas"), {10, 10}, {70, 40});
    waitQueues();
    QTest::qWait(1500);
    tk::test::saveShotsAtEachRatio(*dialog, "card_editor_" + theme);
    dialog->_selectTextContent("t0");
    tk::test::saveShotsAtEachRatio(*dialog, "card_editor_text_" + theme);
    dialog->_clearEditingState();
    CardCanvasToolbar& bar = dialog->toolbar();
    for (const auto tool : {_CardCanvasTool::pen, _CardCanvasTool::eraser, _CardCanvasTool::tape, _CardCanvasTool::lasso}) {
      // A tool that is not selected needs one tap to select it and another to open its panel. The
      // selected one needs only the second, as another tap would not leave the panel as wanted.
      if (!bar._isCardCanvasToolSelected(tool)) wait(bar._handleCardCanvasToolTapAsync(tool));
      wait(bar._handleCardCanvasToolTapAsync(tool));
      ASSERT_TRUE(dialog->toolPanelHost().isOpen());
      tk::test::saveShotsAtEachRatio(*dialog, QStringLiteral("card_editor_panel_%1_%2").arg(int(tool)).arg(theme));
      dialog->toolPanelHost().hide();
    }
    // The loop ends on the lasso, so the pen takes two taps: one to select it and one to open the
    // panel for the picker.
    wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::pen));
    wait(bar._handleCardCanvasToolTapAsync(_CardCanvasTool::pen));
    auto picked = dialog->toolPanelHost().showPaletteColorPickerBesideAsync(Qt::black, QRectF(120, 180, 30, 30));
    tk::test::saveShotsAtEachRatio(*dialog, "card_editor_picker_" + theme);
    // Hidden before the wait below, because closing the host is what completes the unanswered
    // picker.
    dialog->toolPanelHost().hide();
    wait(std::move(picked));
    wait(dialog->_closeDialogAsync());
    waitQueues();
  }
}

}  // namespace card_edit_dialog_test
