/*
 * Opens the text editor overlay over a host widget and checks its geometry, mouse handling,
 * shortcut scope, keyboard avoidance and painting. Mouse and key events are sent straight to the
 * overlay, and their effect is read from the shared controller, from box corners mapped to widget
 * coordinates, or from pixels. Box sizes are in unzoomed units while drags are in screen pixels,
 * so expected widths divide a drag by the zoom. Steps that the overlay finishes later, such as
 * following the keyboard or repainting, need the event loop to run before they are checked.
 */
#include "pages/study/state_machine/text_editor_overlay.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/shortcuts/shortcut_input_scope.h"
#include "support/bound_eraser_key.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Corner = TextEditorOverlay::ResizeCorner;

// Holds one host and at most one current editor with its controller. The host is shown before an
// editor opens, because the count of text editors leaves out one on a hidden host.
class TextEditorOverlayTest : public ::testing::Test {
 protected:
  TextEditorOverlayTest() {
    host.resize(800, 600);
    host.show();
  }

  // Replaces both the controller and the overlay, so a reference from an earlier call is dangling
  // afterwards and values to compare must be copied out first. The new overlay is built before the
  // old one is destroyed. The box is 200 units wide, which is 400 pixels at the default zoom of 2.
  TextEditorOverlay& open(const TextStyle& style, double zoom = 2, double rotation = 0,
                          std::optional<double> minResizeWidth = std::nullopt, QPointF at = QPointF(200, 150)) {
    controller = std::make_shared<TextEditorController>(style);
    overlay = std::make_unique<TextEditorOverlay>(
        host, controller,
        TextEditorOverlay::Options{.topLeft = host.mapToGlobal(at),
                                   .characters = {{QStringLiteral("学习笔记 notes"), style}},
                                   .size = QSizeF(200, style.fontSize.value_or(24)),
                                   .zoom = zoom,
                                   .rotationRadians = rotation,
                                   .minResizeWidth = minResizeWidth});
    return *overlay;
  }

  // A press, a move by delta and a release, as the mouse gives them.
  void drag(QPointF from, QPointF delta) {
    // Positions are in the overlay's own coordinates, and the global position is derived from them
    // so that the two agree.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(overlay.get(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The move comes in two steps, so a handler that adds up differences and one that measures
    // from the press must both arrive at the same total.
    send(QEvent::MouseMove, from + delta / 2, Qt::LeftButton);
    send(QEvent::MouseMove, from + delta, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + delta, Qt::NoButton);
  }

  // Press and release fall on the same point with no move between, so nothing is dragged.
  void click(QPointF at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, overlay->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(overlay.get(), &event);
    }
  }

  // The midpoint of two opposite corners is the centre at any rotation, so this also works for a
  // turned box.
  QPointF centre() const {
    return (overlay->cornerToWidget(Corner::topLeft) + overlay->cornerToWidget(Corner::bottomRight)) / 2;
  }

  QWidget host;
  std::shared_ptr<TextEditorController> controller;
  std::unique_ptr<TextEditorOverlay> overlay;
};

TEST_F(TextEditorOverlayTest, TheNarrowestBoxFollowsTheLargestFontOrTheHostsMinimum) {
  struct Case {
    double fontSize;
    std::optional<double> given;
    double minimum;
  };
  // Without a given minimum the width is four times the font size but at least 80: 4 × 30 = 120,
  // while 4 × 10 = 40 is raised to 80. A given minimum replaces that rule and may be smaller, as
  // 28.2 is, but 0.2 is raised to 1.
  for (const Case& each : {Case{10, {}, 80}, Case{30, {}, 120}, Case{10, 28.22222222222222, 28.22222222222222},
                           Case{10, 0.2, 1}}) {
    TextStyle style = TextEditorController::defaultStyle();
    style.fontSize = each.fontSize;
    EXPECT_DOUBLE_EQ(open(style, 2, 0, each.given).minimumResizeWidth(), each.minimum) << each.fontSize;
  }
}

TEST_F(TextEditorOverlayTest, ARightCornerWidensTheBoxInPlaceAndStopsAtTheMinimum) {
  TextEditorOverlay& editor = open(TextEditorController::defaultStyle());
  const QPointF topLeft = editor.cornerToWidget(Corner::topLeft);
  // The vertical part of the drag does not count: 60 pixels across at zoom 2 add 30 units, so 200
  // becomes 230.
  drag(editor.cornerToWidget(Corner::bottomRight), QPointF(60, 10));
  EXPECT_DOUBLE_EQ(controller->editedSize()->width(), 230) << "60 screen pixels at zoom 2";
  EXPECT_EQ(editor.cornerToWidget(Corner::topLeft), topLeft) << "a right corner never moves the box";
  // 400 pixels to the left are 200 units, which would leave 230 - 200 = 30, so the minimum takes
  // over.
  drag(editor.cornerToWidget(Corner::topRight), QPointF(-400, 0));
  EXPECT_DOUBLE_EQ(controller->editedSize()->width(), 96) << "four times the 24-point font";
  EXPECT_FALSE(controller->hasSelection()) << "the handles select no text";
  EXPECT_FALSE(editor.isHidden());
}

TEST_F(TextEditorOverlayTest, EachShownEditorIsCountedUntilItIsHiddenOrDeleted) {
  // The count is shared by the whole process, so the checks are made relative to its value at the
  // start.
  const int before = ShortcutInputScope::textEditorCount();
  open(TextEditorController::defaultStyle());
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before + 1);
  auto other = std::make_unique<TextEditorOverlay>(
      host, std::make_shared<TextEditorController>(TextEditorController::defaultStyle()),
      TextEditorOverlay::Options{.size = QSizeF(100, 24)});
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before + 2);
  overlay->hide();
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before + 1) << "hosts hide an editor whose edit ended";
  overlay->show();
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before + 2);
  // This editor is deleted while still shown, so deletion has to lower the count by itself.
  other.reset();
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before + 1);
  // Hidden first and deleted after, the editor must be taken off the count once, not twice.
  overlay->hide();
  overlay.reset();
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before);
  // The host is hidden before the editor opens, so the editor is never visible and must not be
  // counted.
  host.hide();
  open(TextEditorController::defaultStyle());
  EXPECT_EQ(ShortcutInputScope::textEditorCount(), before) << "an editor on a hidden view takes no keys";
}

TEST_F(TextEditorOverlayTest, ABoundLetterAndCtrlZTypedIntoTheEditorReachItsTextAndRunNoShortcut) {
  tk::test::BoundEraserKey keys(host);
  TextEditorOverlay& editor = open(TextEditorController::defaultStyle());
  // With everything selected, the typed words replace the opening text, so the result can be
  // compared whole.
  controller->selectAll();
  ASSERT_TRUE(keys.typeInto(editor, "Road note"));
  EXPECT_EQ(controller->plainText(), "Road note");
  EXPECT_TRUE(keys.runs().isEmpty()) << keys.runs().join(", ").toStdString();
  // Once the editor is gone, the same key must run its shortcut. Without this check, the empty
  // list above could also mean that the binding never worked.
  overlay.reset();
  keys.pressE();
  EXPECT_EQ(keys.runs(), QStringList{tk::test::BoundEraserKey::eraserRun}) << "the key is the eraser's again";
}

TEST_F(TextEditorOverlayTest, ALeftCornerOfATurnedBoxWidensAlongItsAxisWhileItsRightEdgeStays) {
  const double quarter = M_PI / 2;
  TextEditorOverlay& editor = open(TextEditorController::defaultStyle(), 2, quarter);
  // Kept to compare after the drag. The box turns about its centre and widening moves that centre,
  // so the right edge stays put only if the box's position is adjusted along with its width.
  const QPointF right = editor.cornerToWidget(Corner::topRight);
  // Turned a quarter, the box's own x axis points down the screen.
  drag(editor.cornerToWidget(Corner::topLeft), QPointF(0, -40));
  // The left corner moves 40 pixels up the screen, against the box's x axis, so the box gains 40 /
  // 2 = 20 units: 200 + 20 = 220.
  EXPECT_NEAR(controller->editedSize()->width(), 220, 1e-9);
  EXPECT_NEAR(QLineF(editor.cornerToWidget(Corner::topRight), right).length(), 0, 1e-6);
}

TEST_F(TextEditorOverlayTest, ATurnedBoxTurnsAboutItsCentreAndAPressFindsTheTextUnderIt) {
  open(TextEditorController::defaultStyle());
  const QPointF flatCentre = centre();
  const QPointF bottomRight = overlay->cornerToWidget(Corner::bottomRight);
  // Box coordinates are unzoomed, so this point lies 100 pixels right of the box's left edge at
  // zoom 2.
  const QPointF onText = overlay->boxToWidget(QPointF(50, 12));
  click(onText);
  const int caret = controller->caret();
  // The caret must lie strictly inside the text. At either end, a press that missed the character
  // could give the same caret in the turned box and prove nothing.
  ASSERT_GT(caret, 0);
  ASSERT_LT(caret, int(controller->characters().size()));

  open(TextEditorController::defaultStyle(), 2, M_PI);
  EXPECT_NEAR(QLineF(centre(), flatCentre).length(), 0, 1e-6) << "half a turn about the centre leaves it in place";
  EXPECT_NEAR(QLineF(overlay->cornerToWidget(Corner::topLeft), bottomRight).length(), 0, 1e-6);
  // Half a turn about a centre c takes a point p to 2c - p. The point 100 pixels from the left
  // edge of a 400-pixel box is 100 left of the centre, and is now pressed 100 right of it.
  click(2 * flatCentre - onText);
  EXPECT_EQ(controller->caret(), caret) << "the press, turned back with the box, lands on the same character";
  open(TextEditorController::defaultStyle(), 2, 0.5);
  // Saves images of a box turned by half a radian, with no expectation on the pixels here.
  tk::test::saveShotsAtEachRatio(host, "text_editor_overlay_turned");
}

TEST(TextEditorOverlayKeyboardTest, ABoxKeepsAToolbarAndAGapFreeAboveTheKeyboardOrTheViewsBottom) {
  struct Case {
    // The box may start no lower than the view height less the keyboard, the clearance of 64 and
    // its own height: 1000 - 300 - 64 - 50 = 586, or 886 without a keyboard. A top above that
    // limit is kept, as 100 is, and so is one exactly on it.
    double top, keyboard, expected;
  };
  // A box 50 high in a view 1000 high.
  for (const Case& each : {Case{100, 300, 100}, Case{600, 300, 586}, Case{900, 0, 886}, Case{886, 0, 886}})
    EXPECT_DOUBLE_EQ(TextEditorOverlay::boxTopAboveKeyboard(each.top, 50, 1000, each.keyboard), each.expected)
        << each.top << " above a keyboard of " << each.keyboard;
}

TEST_F(TextEditorOverlayTest, ABoxOpenedLowIsLiftedOverADimmedViewAndOneHigherStaysClear) {
  // A plain white background makes the dimming measurable at a pixel near the corner, away from
  // the box in both positions.
  host.setAutoFillBackground(true);
  host.setPalette(QPalette(Qt::white));
  const auto cornerPixel = [&] { return host.grab().toImage().pixelColor(5, 5); };
  // At zoom 2 the box is 48 pixels high, so from 560 it would end at 608, below the 600-pixel
  // view.
  open(TextEditorController::defaultStyle(), 2, 0, std::nullopt, QPointF(200, 560));
  EXPECT_TRUE(overlay->isLifted());
  EXPECT_DOUBLE_EQ(overlay->cornerToWidget(Corner::bottomLeft).y(), 600 - TextEditorOverlay::keyboardClearance)
      << "no keyboard is shown: the view's bottom is the limit";
  EXPECT_LT(cornerPixel().lightness(), 200) << "the view behind is dimmed";

  open(TextEditorController::defaultStyle());
  EXPECT_FALSE(overlay->isLifted());
  EXPECT_EQ(cornerPixel(), QColor(Qt::white));
}

TEST(TextEditorOverlayKeyboardTest, TheBoxFollowsTheKeyboardWhereItSettlesAndIgnoresChangesUnderHalfAPixel) {
  QWidget host;
  host.resize(800, 600);
  host.show();
  // The overlay reads this through a callback that captures it by reference, so it is declared
  // first and outlives the overlay.
  QRectF keyboard;
  TextEditorOverlay overlay(host, std::make_shared<TextEditorController>(TextEditorController::defaultStyle()),
                            {.topLeft = host.mapToGlobal(QPointF(200, 300)),
                             .size = QSizeF(200, 24),
                             .zoom = 2,
                             .keyboardRectangle = [&] { return keyboard; }});
  const auto bottom = [&] { return overlay.cornerToWidget(TextEditorOverlay::ResizeCorner::bottomLeft).y(); };
  // The box is 48 pixels high and starts at 300, so it ends near 348, above the limit of 600 - 64
  // = 536, and rests unlifted until a keyboard comes.
  const double resting = bottom();
  ASSERT_FALSE(overlay.isLifted());
  QInputMethod* inputMethod = QGuiApplication::inputMethod();
  // The rectangle is changed before the signal is sent, because the signal carries no value and
  // the overlay has to ask the callback for it.
  const auto keyboardAt = [&](double top) {
    keyboard = QRectF(0, top, 800, 600 - top);
    Q_EMIT inputMethod->keyboardRectangleChanged();
  };

  // Two changes follow each other without the event loop running, as when a keyboard slides in.
  // Only the second, 600 - 300 = 300 high, is ever reported as a height.
  keyboardAt(400);
  keyboardAt(300);
  EXPECT_EQ(overlay.keyboardHeight(), 0) << "still moving: nothing follows yet";
  EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.keyboardHeight() == 300; }, 1000));
  EXPECT_TRUE(overlay.isLifted());
  EXPECT_DOUBLE_EQ(bottom(), 300 - TextEditorOverlay::keyboardClearance) << "64 pixels above the keyboard's top";

  keyboardAt(300.3);
  // The wait is longer than the settling time. An earlier check would pass just because the change
  // was still pending.
  QTest::qWait(TextEditorOverlay::keyboardSettleMs + 80);
  EXPECT_EQ(overlay.keyboardHeight(), 300) << "under half a pixel changes nothing";

  // An empty rectangle stands for no keyboard: the height returns to 0 and the box goes back to
  // where it rested before.
  keyboard = QRectF();
  Q_EMIT inputMethod->keyboardRectangleChanged();
  EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.keyboardHeight() == 0; }, 1000));
  EXPECT_FALSE(overlay.isLifted());
  EXPECT_DOUBLE_EQ(bottom(), resting);
}

TEST_F(TextEditorOverlayTest, ShowsTheFrameWithItsFourHandles) {
  for (const bool dark : {false, true}) {
    // The theme is applied before the editor opens, and the handles are expected to look the same
    // in both themes.
    AppTheme::apply(host, dark);
    TextEditorOverlay& editor = open(TextEditorController::defaultStyle(), 1.5);
    const QImage shot = tk::test::screenshot(host, dark ? "text_editor_overlay_dark" : "text_editor_overlay");
    const qreal ratio = shot.devicePixelRatio();
    for (const Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight}) {
      // Corners are in logical pixels and the image in device pixels, so positions are multiplied
      // by the ratio before a pixel is read.
      const QPointF at = editor.cornerToWidget(corner) * ratio;
      EXPECT_TRUE(tk::test::near(shot.pixel(at.toPoint()), Qt::white, 8)) << "the handle's white square";
      // This point is 5.6 logical pixels to the right of the handle's middle, on its edge, and is
      // matched with a wider tolerance than the white inside.
      const QPointF rim = (editor.cornerToWidget(corner) + QPointF(5.6, 0)) * ratio;
      EXPECT_TRUE(tk::test::near(shot.pixel(rim.toPoint()), QColor(0xFF1976D2u), 60)) << "its border";
    }
  }
}

// What the window shows after each key, painted only where the key changed
// it, against the same text painted whole: a region left out shows stale
// text. The box is far taller than its text, and the keys near the start
// push words along every line and add lines, in runs of other sizes.
TEST(TextEditorOverlayRepaintTest, EachKeyShowsWhatTheWholeTextPaintedAnewShows) {
  QWidget host;
  host.resize(420, 420);
  host.show();
  StyledCharacterList characters;
  for (int run = 0; run < 12; ++run) {
    TextStyle style = TextEditorController::defaultStyle();
    // Sizes cycle through 12, 16 and 20, so neighbouring runs differ and lines can change height
    // as words move between them.
    style.fontSize = 12 + run % 3 * 4;
    for (const QChar character : QStringLiteral("学习笔记 styled words "))
      characters.emplace_back(QString(character), style);
  }
  auto controller = std::make_shared<TextEditorController>(TextEditorController::defaultStyle());
  TextEditorOverlay overlay(host, controller,
                            {.topLeft = host.mapToGlobal(QPointF(20, 20)), .characters = characters,
                             .size = QSizeF(300, 360), .zoom = 1, .rotationRadians = 0});
  // A caret near the start makes each inserted letter shift nearly all of the text after it.
  // Processing events then finishes the first painting before a key is sent.
  controller->moveCaret(3);
  QCoreApplication::processEvents();
  // Reads what is on the screen. Grabbing the widget would render it anew and hide any stale
  // region that this test looks for.
  const auto shown = [&] { return host.screen()->grabWindow(host.winId()).toImage(); };
  for (int key = 0; key < 40; ++key) {
    // Every fifth key types a space, so the a's form words of four that can wrap. The inserted
    // character comes from the event's text, as the key code is the same for both.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, key % 5 == 4 ? QStringLiteral(" ") : QStringLiteral("a"));
    QCoreApplication::sendEvent(&overlay, &press);
    // The overlay's update is painted from the event loop, so it must run before the first image
    // is taken. The repaint of the host then paints everything at once for the second.
    QCoreApplication::processEvents();
    const QImage afterKey = shown();
    host.repaint();
    ASSERT_EQ(afterKey, shown()) << "after key " << key;
  }
}

}  // namespace
