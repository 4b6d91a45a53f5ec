/*
 * Drives the text editor with synthetic input method events, clipboard contents and application
 * states, and checks what reaches its text. Events go to the overlay, while results are read from
 * the controller the test shares with it or from the overlay's answers to input method queries.
 * The chrome is tested without an overlay, on a controller and a plain widget. Its refresh is
 * scheduled and runs later from the event loop, so a check that depends on a refresh waits for it
 * first.
 */
#include "folira/canvas_text_editor/canvas_text_editing_chrome.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/text_editor_overlay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const TextStyle red{.fontSize = 20.0, .color = 0xFFFF0000u};
const TextStyle blue{.fontSize = 12.0, .color = 0xFF0000FFu};

void sendInputMethod(QWidget& target, const QString& preedit, const QString& commit = {}, int replaceFrom = 0,
                     int replaceLength = 0, const QList<QInputMethodEvent::Attribute>& attributes = {}) {
  QInputMethodEvent event(preedit, attributes);
  // A replacement length with no new text is a deletion, so the commit part is also set when the
  // commit string is empty.
  if (!commit.isEmpty() || replaceLength > 0) event.setCommitString(commit, replaceFrom, replaceLength);
  QCoreApplication::sendEvent(&target, &event);
}

// An editor over a page, its text in blue, typing in red.
class TextEditorInputMethodTest : public ::testing::Test {
 protected:
  TextEditorInputMethodTest() {
    page.resize(720, 480);
    page.show();
  }
  TextEditorOverlay& open(const QString& text) {
    overlay = std::make_unique<TextEditorOverlay>(
        page, controller,
        TextEditorOverlay::Options{
            .topLeft = page.mapToGlobal(QPointF(40, 40)), .characters = {{text, blue}}, .size = QSizeF(300, 40)});
    return *overlay;
  }

  // Members are destroyed in reverse order, so the overlay goes before the controller it shares
  // and the page it was opened over.
  QWidget page;
  std::shared_ptr<TextEditorController> controller = std::make_shared<TextEditorController>(red);
  std::unique_ptr<TextEditorOverlay> overlay;
};

TEST_F(TextEditorInputMethodTest, ACompositionIsShownButNeverTypedAndACommitReplacesWhatTheInputMethodAsks) {
  TextEditorOverlay& overlay = open(QStringLiteral("a😀b"));
  EXPECT_TRUE(controller->hasInputConnection());
  // The a and the b take one unit each and the emoji a surrogate pair, so the end is at 1 + 2 + 1
  // = 4 although there are three characters.
  EXPECT_EQ(overlay.inputMethodQuery(Qt::ImCursorPosition).toInt(), 4) << "UTF-16 units, the caret at the end";

  sendInputMethod(overlay, QStringLiteral("zhong"));
  EXPECT_EQ(controller->composingText(), "zhong");
  EXPECT_EQ(controller->plainText(), QStringLiteral("a😀b"));
  EXPECT_EQ(overlay.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a😀b"))
      << "what is composed is not yet the text";

  controller->setCurrentTextStyle(red);
  // The replacement start counts from the caret, not from the start of the text: with the caret at
  // 4, start -1 and length 1 cover units 3 to 4, the b.
  sendInputMethod(overlay, {}, QStringLiteral("中"), -1, 1);
  EXPECT_EQ(controller->plainText(), QStringLiteral("a😀中")) << "the commit took the place of the b before the caret";
  EXPECT_TRUE(controller->composingText().isEmpty());
  // Characters are not units: the emoji is one entry, so the committed character is at index 2.
  // The size is asserted because the lines below index into the list.
  ASSERT_EQ(controller->characters().size(), 3u);
  EXPECT_EQ(controller->characters()[1].style, blue) << "the characters around keep their style";
  EXPECT_EQ(controller->characters()[2].style, red) << "the commit is in the typing style";

  // Start 1 and length 3 give an anchor at 1 and a cursor at 1 + 3 = 4, which takes in both halves
  // of the emoji.
  sendInputMethod(overlay, {}, {}, 0, 0, {{QInputMethodEvent::Selection, 1, 3}});
  EXPECT_EQ(controller->selectedText(), QStringLiteral("😀中")) << "a selection from the input method counts units";
  EXPECT_EQ(overlay.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 1);
  EXPECT_EQ(overlay.inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
}

TEST_F(TextEditorInputMethodTest, ResetDropsTheEditAndItsCompositionAndTheNextEditStartsClean) {
  TextEditorOverlay& overlay = open(QStringLiteral("ab"));
  sendInputMethod(overlay, QStringLiteral("ni"));
  // Taken while the composition is still open, so the later comparison shows that the reset itself
  // counts as a change.
  const qint64 revision = controller->revision();
  controller->reset();
  EXPECT_FALSE(controller->isEditing());
  EXPECT_FALSE(controller->hasInputConnection());
  EXPECT_FALSE(controller->isChromeVisible());
  EXPECT_TRUE(controller->composingText().isEmpty());
  EXPECT_TRUE(controller->characters().empty());
  EXPECT_FALSE(controller->editedSize());
  EXPECT_GT(controller->revision(), revision);

  sendInputMethod(overlay, {}, QStringLiteral("你"));
  EXPECT_TRUE(controller->characters().empty()) << "a late commit reaches no text";

  // The same controller and overlay take a second text after the reset. The commit lands after the
  // d, so the caret starts at the end again.
  controller->setEditingTextObject({{QStringLiteral("cd"), red}}, QSizeF(200, 24));
  EXPECT_TRUE(controller->isChromeVisible());
  EXPECT_TRUE(controller->hasInputConnection());
  sendInputMethod(overlay, {}, QStringLiteral("e"));
  EXPECT_EQ(controller->plainText(), "cde");
}

// Runs the event loop until the scheduled refresh is done, and returns false if that takes more
// than two seconds.
bool settled(const CanvasTextEditingChrome& chrome) {
  return QTest::qWaitFor([&] { return !chrome.isRefreshScheduled(); }, 2000);
}

TEST(CanvasTextEditingChromeTest, TheClipboardIsAskedForTextOnlyWhileTheMenuIsAndAPausedAppHidesTheChrome) {
  QWidget view;
  view.resize(200, 100);
  view.show();
  TextEditorController controller(red);
  controller.setEditingTextObject({{QStringLiteral("ab"), blue}}, QSizeF(200, 24));
  CanvasTextEditingChrome chrome(controller, view);
  QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));

  // No events are processed between the two notices, so both fall before the refresh that serves
  // them.
  controller.updateEditingChrome(true);
  controller.updateEditingChrome(true);
  EXPECT_TRUE(chrome.isRefreshScheduled()) << "one refresh for both notices";
  ASSERT_TRUE(settled(chrome));
  EXPECT_FALSE(chrome.clipboardHasText()) << "no menu, no question";

  controller.selectAll();
  ASSERT_TRUE(settled(chrome));
  EXPECT_TRUE(chrome.clipboardHasText());

  QGuiApplication::clipboard()->clear();
  controller.updateEditingChrome(true, true);
  ASSERT_TRUE(settled(chrome));
  EXPECT_FALSE(chrome.clipboardHasText());

  // The clipboard is filled again so that the false expected after hiding comes from the
  // application state and not from an empty clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
  controller.updateEditingChrome(true, true);
  ASSERT_TRUE(settled(chrome));
  chrome.handleApplicationState(Qt::ApplicationHidden);
  EXPECT_FALSE(chrome.isAppResumed());
  EXPECT_FALSE(chrome.clipboardHasText());
  EXPECT_FALSE(controller.isChromeVisible());
  chrome.handleApplicationState(Qt::ApplicationInactive);
  EXPECT_FALSE(chrome.isAppResumed()) << "inactive is neither paused nor resumed";
  chrome.handleApplicationState(Qt::ApplicationActive);
  EXPECT_TRUE(chrome.isAppResumed());
  // The clipboard is shared by the whole process, so the text is not left there for later tests.
  QGuiApplication::clipboard()->clear();
}

}  // namespace
