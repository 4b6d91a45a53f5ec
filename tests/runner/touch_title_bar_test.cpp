/*
 * Shows a real 1280 by 720 window and checks the title strip along its top: layout, button names,
 * keyboard focus and painted colours. The fixture creates the window before each of its tests and
 * keeps a borrowed pointer to the strip. Tests then read properties directly, or paint the strip
 * into an image and compare single pixels. The application's icon and palette are shared by the
 * whole process, so the tests that change them put the old value back.
 */
#include "runner/touch_title_bar.h"

#include "runner/application_icon.h"
#include "runner/engine_host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>

namespace {

void entryWithAField(tk::Engine* engine) { engine->setRootWidget(new QLineEdit); }

class TouchTitleBarTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs against a window that
  // never appeared.
  void SetUp() override {
    ASSERT_TRUE(window.create("岚屿学册", {10, 10}, {1280, 720}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    bar = window.titleBar();
  }

  QWidget* focused() const { return QApplication::focusWidget(); }
  // isAncestorOf is false for the widget itself, so the central widget is compared separately.
  // With no focus widget the answer is false.
  bool contentHasFocus() const {
    QWidget* content = window.centralWidget();
    return focused() && (focused() == content || content->isAncestorOf(focused()));
  }

  // The strip as it is drawn for a screen of that device pixel ratio.
  QImage grab(qreal devicePixelRatio) const {
    // The image has size times ratio real pixels while painting stays in logical units: a 1280 by
    // 41 strip at ratio 2 fills 2560 by 82 pixels.
    QImage image(bar->size() * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    bar->render(&image);
    return image;
  }

  void hover(QWidget* button) {
    // The event goes straight to the button, so the system pointer need not move.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(button, &enter);
  }

  EngineHostWindow window{&entryWithAField};
  TouchTitleBar* bar = nullptr;
};

TEST_F(TouchTitleBarTest, TheStripSpansTheTopWithItsThreeButtonsAtTheRightEnd) {
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, window.width(), 41));
  EXPECT_EQ(window.centralWidget()->geometry(), QRect(0, 41, window.width(), window.height() - 41));
  const int right = window.width();
  // Three buttons of 48 pixels take the last 144: at width 1280 they start at x = 1136, 1184 and
  // 1232.
  EXPECT_EQ(bar->button(TouchTitleBar::minimise)->geometry(), QRect(right - 144, 0, 48, 41));
  EXPECT_EQ(bar->button(TouchTitleBar::maximise)->geometry(), QRect(right - 96, 0, 48, 41));
  EXPECT_EQ(bar->button(TouchTitleBar::close)->geometry(), QRect(right - 48, 0, 48, 41));
  EXPECT_EQ(bar->button(TouchTitleBar::minimise)->accessibleName(), "最小化");
  EXPECT_EQ(bar->button(TouchTitleBar::close)->accessibleName(), "关闭");
}

TEST(ApplicationIcon, EveryWindowIconSizeIsDrawn) {
  const QIcon icon = ApplicationIcon::icon();
  QList<QSize> expected;
  for (const int side : ApplicationIcon::sizes()) expected << QSize(side, side);
  // Lists compare in order, so the icon has to report its sizes in the same order as sizes().
  EXPECT_EQ(icon.availableSizes(), expected);
  EXPECT_EQ(expected.front(), QSize(16, 16));
  EXPECT_EQ(expected.back(), QSize(256, 256));
  for (const QSize& size : expected) EXPECT_EQ(icon.pixmap(size).size(), size);
}

TEST_F(TouchTitleBarTest, TheStripShowsTheApplicationIconAtItsLeft) {
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(ApplicationIcon::icon());
  const QImage strip = grab(1);
  QApplication::setWindowIcon(before);
  // Sampled midway along the strip, away from the icon and the buttons, so the count below works
  // with whatever palette is in force.
  const QColor background = strip.pixelColor(strip.width() / 2, 2);
  int drawn = 0;
  for (int y = 12; y < 29; ++y)
    for (int x = 10; x < 27; ++x) drawn += strip.pixelColor(x, y) != background;
  // In integers 17 * 17 / 2 is 144, so at least 145 of the 289 pixels must differ; the icon may
  // have some transparent margin.
  EXPECT_GT(drawn, 17 * 17 / 2) << "the icon in its 17-pixel square at x = 10";
}

TEST_F(TouchTitleBarTest, MaximiseNamesItselfRestoreWhileTheWindowIsMaximised) {
  TitleBarButton* toggle = bar->button(TouchTitleBar::maximise);
  EXPECT_EQ(toggle->accessibleName(), "最大化");
  toggle->click();
  // The window system may apply the new state after the click returns, so the name is read once
  // the window reports it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }));
  EXPECT_EQ(toggle->accessibleName(), "还原");
  EXPECT_EQ(toggle->text(), "还原");
  toggle->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }));
  EXPECT_EQ(toggle->accessibleName(), "最大化");
}

TEST_F(TouchTitleBarTest, TabGoesThroughTheButtonsAndBackToTheContentEitherWay) {
  // QApplication reports a focus widget just for the active window, so the focus checks need this
  // first.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const struct {
    Qt::Key key;
    TouchTitleBar::Button from;
    std::vector<TouchTitleBar::Button> through;
  } walks[] = {
      {Qt::Key_Tab, TouchTitleBar::minimise, {TouchTitleBar::maximise, TouchTitleBar::close}},
      {Qt::Key_Backtab, TouchTitleBar::close, {TouchTitleBar::maximise, TouchTitleBar::minimise}},
  };
  for (const auto& walk : walks) {
    bar->button(walk.from)->setFocus();
    ASSERT_EQ(focused(), bar->button(walk.from));
    for (TouchTitleBar::Button next : walk.through) {
      QTest::keyClick(focused(), walk.key);
      EXPECT_EQ(focused(), bar->button(next)) << "key " << walk.key;
    }
    // One press beyond the last button must leave the strip, whichever direction the walk took.
    QTest::keyClick(focused(), walk.key);
    EXPECT_TRUE(contentHasFocus()) << "key " << walk.key;
  }
  QTest::keyClick(focused(), Qt::Key_F6, Qt::AltModifier);
  EXPECT_EQ(focused(), bar->button(TouchTitleBar::minimise)) << "Alt+F6 reaches the buttons";
}

TEST_F(TouchTitleBarTest, TheStripIsLightOrDarkWithThePaletteAndTheHoveredCloseButtonIsRed) {
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  // The light strip takes the palette's window colour; the dark one is expected at 32, 32, 32, not
  // at the palette's own 45, 45, 45.
  const struct {
    const char* scheme;
    QPalette palette;
    QColor background;
  } schemes[] = {
      {"light", original, original.color(QPalette::Window)},
      {"dark", dark, QColor(32, 32, 32)},
  };
  hover(bar->button(TouchTitleBar::close));
  for (const auto& scheme : schemes) {
    QApplication::setPalette(scheme.palette);
    QApplication::processEvents();
    EXPECT_EQ(bar->isDark(), scheme.background == QColor(32, 32, 32)) << scheme.scheme;
    for (qreal ratio : {1.0, 2.0}) {
      const QImage image = grab(ratio);
      // Takes logical coordinates: at ratio 2, (20, 2) reads the real pixel (40, 4).
      const auto pixel = [&](int x, int y) { return QColor(image.pixel(int(x * ratio), int(y * ratio))); };
      const int right = bar->width();
      EXPECT_EQ(pixel(20, 2), scheme.background) << scheme.scheme << " at " << ratio;
      EXPECT_EQ(pixel(right - 144 + 2, 2), scheme.background) << "an idle button, " << scheme.scheme;
      EXPECT_EQ(pixel(right - 46, 2), QColor(196, 43, 28)) << "the hovered close button, " << scheme.scheme;
      // The close button starts at right - 48, so this is x = 23 of its 48 and y = 20 of its 41,
      // the middle of the glyph.
      const QColor glyph = pixel(right - 25, 20);
      EXPECT_EQ(glyph, QColor(Qt::white))
          << "the close glyph's white centre, " << scheme.scheme << " at " << ratio;
    }
  }
  QApplication::setPalette(original);
}

}  // namespace
