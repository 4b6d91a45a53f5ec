/*
 * Drives a card's text editor widget through a shared text controller and checks the outcome by
 * three routes: the change callback, the controller's state and the rendered pixels. The fixture's
 * host fixes the editor's width, and open() builds the editor and waits until the controller has
 * that width, so it has to run before a test touches the editor. Typing goes through the
 * controller instead of key events, and the callback appends each text it receives to changes. A
 * later text enters through setRevision, which restarts the editing without counting as an edit.
 */
#include "pages/study/card_rich_text_editor.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/card_rich_text_canvas.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "utils/card_rich_text_helper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString textOf(const StyledCharacterList& characters) { return CardRichTextHelper::toPlainText(characters); }

// Changes nothing but the colour of the default style, so differences between drawn characters
// come from the ARGB value alone.
TextStyle colored(quint32 argb) {
  TextStyle style = CardRichTextHelper::defaultStyle();
  style.color = argb;
  return style;
}

class CardRichTextEditorTest : public ::testing::Test {
 protected:
  CardRichTextEditorTest() : controller(std::make_shared<TextEditorController>(CardRichTextHelper::defaultStyle())) {
    // 420 less a margin of 10 on both sides leaves the editor 400 wide, the figure the width
    // checks rely on. The stretch takes the spare height, so the editor above it can keep a height
    // of its own.
    host.resize(420, 200);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(10, 10, 10, 10);
    column->addStretch();
  }

  // Uses whatever controller the fixture holds at the time of the call, so a test that wants a
  // fresh one has to replace it first. The host becomes the parent and deletes the editor, unless
  // the test deletes it earlier.
  CardRichTextEditor& open(const QString& text, bool invert = false) {
    editor = new CardRichTextEditor({.controller = controller,
                                     .characters = CardRichTextHelper::fromPlainText(text),
                                     .revision = 0,
                                     .onChanged = [this](const StyledCharacterList& edited) {
                                       changes.push_back(edited);
                                     },
                                     .invertColors = invert,
                                     .key = QStringLiteral("card_rich_text_editor_c1")},
                                    &host);
    qobject_cast<QVBoxLayout*>(host.layout())->insertWidget(0, editor);
    host.show();
    // The width reaches the controller after the frame that shows it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->editedSize()->width() == editor->lastWidth(); }, 2000));
    return *editor;
  }

  QWidget host;
  std::shared_ptr<TextEditorController> controller;
  CardRichTextEditor* editor = nullptr;
  std::vector<StyledCharacterList> changes;
};

TEST_F(CardRichTextEditorTest, StartsAtTheEndOfItsTextAndHandsEveryEditOver) {
  open(QStringLiteral("学习"));
  EXPECT_EQ(editor->canvas()->objectName(), "card_rich_text_canvas_card_rich_text_editor_c1_0");
  EXPECT_TRUE(controller->isEditing());
  // The caret stands after the two characters of the opening text, which is why the insertion
  // further down appends.
  EXPECT_EQ(controller->caret(), 2);
  EXPECT_DOUBLE_EQ(editor->lastWidth(), 400);
  EXPECT_TRUE(changes.empty()) << "starting, laying out and widening change no text";

  controller->insertText(QStringLiteral("笔记"));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(textOf(changes.back()), "学习笔记");
  controller->deleteBackward();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(textOf(changes.back()), "学习笔");
}

TEST_F(CardRichTextEditorTest, AClickPutsTheCaretWhereItLands) {
  open(QStringLiteral("abcdef"));
  CardRichTextCanvas& canvas = *editor->canvas();
  // A click is a press followed by a release at the same point. The release names the left button
  // as its cause but no longer lists it among the buttons held, as Qt reports it.
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(1, 10), canvas.mapToGlobal(QPointF(1, 10)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
  }
  // One pixel from the left edge lies before the first letter. The insertion that follows shows
  // that the controller types at this caret and not at the end, where editing began.
  EXPECT_EQ(controller->caret(), 0);
  controller->insertText(QStringLiteral("x"));
  EXPECT_EQ(textOf(changes.back()), "xabcdef");
}

TEST_F(CardRichTextEditorTest, ANewRevisionStartsAgainFromTheGivenText) {
  open(QStringLiteral("draft"));
  controller->insertText(QStringLiteral("!"));
  // The object name ends in the key and the revision, so moving from 0 to 1 shows up there. The
  // caret goes to 6, the length of the new text, and the unsaved exclamation mark is gone.
  editor->setRevision(1, CardRichTextHelper::fromPlainText(QStringLiteral("stored")));
  EXPECT_EQ(editor->canvas()->objectName(), "card_rich_text_canvas_card_rich_text_editor_c1_1");
  EXPECT_EQ(controller->plainText(), "stored");
  EXPECT_EQ(controller->caret(), 6);
  EXPECT_EQ(changes.size(), 1u) << "the restart itself is no edit";
  controller->insertText(QStringLiteral("?"));
  EXPECT_EQ(textOf(changes.back()), "stored?");
}

TEST_F(CardRichTextEditorTest, OnlyWidthsThatMoveMoreThanHalfAPixelReachTheController) {
  open(QString());
  const qint64 settled = controller->revision();
  const auto settle = [] { QTest::qWait(20); };
  // Against the settled 400, 400.5 is off by exactly half a pixel and 399.6 by 0.4, so neither
  // exceeds the limit. Infinity and NaN are dropped as well; an unchanged controller revision
  // shows that none of the four got through.
  editor->offerWidth(400.5);
  editor->offerWidth(399.6);
  editor->offerWidth(std::numeric_limits<double>::infinity());
  editor->offerWidth(std::nan(""));
  settle();
  EXPECT_EQ(controller->revision(), settled);
  EXPECT_DOUBLE_EQ(editor->lastWidth(), 400);
  // This width is far enough from 400 to count, but it is handed on later, so the controller still
  // reports the old one straight after the call.
  editor->offerWidth(250.4);
  EXPECT_DOUBLE_EQ(controller->editedSize()->width(), 400) << "not before the frame";
  EXPECT_TRUE(QTest::qWaitFor([&] { return controller->editedSize()->width() == 250.4; }, 2000));
}

TEST_F(CardRichTextEditorTest, GrowsWithItsTextFromTheHeightOfAnEmptyLine) {
  open(QString());
  EXPECT_EQ(editor->height(), 28);
  controller->insertText(QString(60, u'字'));
  EXPECT_GT(editor->height(), 2 * 28) << "the text wraps at the width";
  EXPECT_EQ(editor->height(), editor->canvas()->height());
}

// The text in its own colours by day, with them inverted by night, on the
// card's background.
TEST_F(CardRichTextEditorTest, ShowsTheTextOnNoBackgroundInTheCardsColours) {
  for (const bool dark : {false, true}) {
    AppTheme::apply(host, dark);
    StyledCharacterList characters;
    for (const QChar character : QStringLiteral("卡片 Card ")) characters.push_back({character, colored(0xFF000000)});
    for (const QChar character : QStringLiteral("重点")) characters.push_back({character, colored(0xFFD32F2F)});
    // Each pass gets its own controller, so the dark pass starts without the text and caret of the
    // light one.
    controller = std::make_shared<TextEditorController>(CardRichTextHelper::defaultStyle());
    delete editor;
    changes.clear();
    open(QString(), dark);
    // open() takes plain text in the default style only; the individually coloured characters have
    // to come in as a new revision.
    editor->setRevision(1, characters);
    QTest::qWait(50);
    const QString name = dark ? "card_rich_text_editor_dark" : "card_rich_text_editor";
    tk::test::saveShotsAtEachRatio(host, name);
    const QImage shot = tk::test::screenshot(host, name);
    const QRect box(editor->mapTo(&host, QPoint()), editor->size());
    const QColor background = host.palette().color(QPalette::Window);
    // Samples a point near the right edge, beyond the short text, where the host's window colour
    // has to show through.
    EXPECT_TRUE(tk::test::near(shot.pixel(box.right() - 4, box.center().y()), background))
        << "no background of its own";
    // Counts pixels close to the expected ink in the first 60 columns, where the black characters
    // begin. The tolerance of 40 takes in some of the softened glyph edges, and asking for more
    // than 20 hits keeps a few stray pixels from passing.
    int inked = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x < box.left() + 60; ++x)
        inked += tk::test::near(shot.pixel(x, y), dark ? QColor(Qt::white) : QColor(Qt::black), 40);
    EXPECT_GT(inked, 20) << (dark ? "black text turns white by night" : "black text by day");
    delete editor;
    // The next pass deletes editor again before opening; without this reset it would free the same
    // widget twice.
    editor = nullptr;
  }
}

}  // namespace
