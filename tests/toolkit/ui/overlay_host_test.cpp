/*
 * Tests the layer that holds a window's overlays: plain ones fill the window and stack in order of
 * insertion, anchored ones keep their size beside a widget or rectangle. The checks use childAt()
 * and clicks sent to the window, so they see which widget the pointer would really hit.
 */
#include "toolkit/ui/overlay_host.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QWidget* overlay(const char* name) {
  auto* widget = new QWidget;
  widget->setObjectName(name);
  return widget;
}

TEST(OverlayHostTest, OverlaysCoverTheWindowAboveLaterContentTheLatestOnTop) {
  QWidget window;
  window.resize(300, 200);
  tk::OverlayHost host(window);
  QWidget* dialog = overlay("dialog");
  QWidget* notice = overlay("notice");
  host.insert(dialog);
  host.insert(notice);
  // Qt places a new child above its siblings, so without restacking by the host this content would
  // cover both overlays.
  auto* content = new QWidget(&window);
  content->setGeometry(window.rect());
  content->show();
  window.show();
  window.resize(400, 250);

  EXPECT_TRUE(QTest::qWaitFor([&] { return window.childAt(10, 10) == notice; }));
  EXPECT_EQ(dialog->geometry(), QRect(0, 0, 400, 250));
  EXPECT_EQ(notice->geometry(), QRect(0, 0, 400, 250));
  EXPECT_EQ(host.overlays(), (std::vector<QWidget*>{dialog, notice}));

  // childAt() skips widgets that let the mouse through, which uncovers the next one down without
  // removing anything.
  notice->setAttribute(Qt::WA_TransparentForMouseEvents);
  EXPECT_EQ(window.childAt(10, 10), dialog);
  host.remove(dialog);
  EXPECT_EQ(window.childAt(10, 10), content);
  EXPECT_EQ(host.overlays(), (std::vector<QWidget*>{notice}));
}

TEST(OverlayHostTest, AWidgetFindsTheHostOfItsWindow) {
  QWidget window;
  auto* page = new QWidget(&window);
  auto* button = new QWidget(page);
  // Without a host the lookup gives null, so callers have to be ready for that.
  EXPECT_EQ(tk::OverlayHost::of(button), nullptr);
  tk::OverlayHost host(window);
  EXPECT_EQ(tk::OverlayHost::of(button), &host);
  EXPECT_EQ(tk::OverlayHost::of(&window), &host);
}

// A window with a button in its top-left corner and a bar along its bottom
// that anchored overlays open from.
struct AnchoredWindow {
  AnchoredWindow() {
    window.resize(400, 300);
    button->setGeometry(10, 10, 120, 40);
    bar->setGeometry(0, 260, 400, 40);
    window.show();
  }

  // Members are built in the order of declaration, and the other three need the window. The host
  // is also destroyed before it, while the button and the bar are deleted by the window as its
  // children.
  QWidget window;
  QPushButton* button = new QPushButton(QStringLiteral("Save"), &window);
  QWidget* bar = new QWidget(&window);
  tk::OverlayHost host{window};
};

QWidget* sizedOverlay(const QSize& size) {
  auto* widget = new QWidget;
  widget->resize(size);
  return widget;
}

TEST(OverlayHostTest, AnchoredOverlayFlipsToStayInsideAndFollowsItsAnchor) {
  AnchoredWindow ui;
  QWidget* picker = sizedOverlay({100, 50});
  ui.host.insertAnchored(picker, *ui.bar, {tk::OverlaySide::below, tk::OverlayAlignment::start, 4});
  // Below the bar the picker would start at 260 + 40 + 4 = 304, outside a window 300 high. Above
  // it starts at 260 - 4 - 50 = 206.
  EXPECT_EQ(picker->geometry(), QRect(0, 206, 100, 50)) << "no room below the bar";

  // Moving the anchor is enough to place the picker again. There is room below now, so it returns
  // to its preferred side: 100 + 40 + 4 = 144.
  ui.bar->move(0, 100);
  EXPECT_EQ(picker->geometry(), QRect(0, 144, 100, 50));
  ui.window.resize(500, 120);
  // Below, the picker would end at 194 in a window 120 high, so it goes to 100 - 4 - 50 = 46.
  EXPECT_EQ(picker->geometry(), QRect(0, 46, 100, 50)) << "flipped above and kept inside the shorter window";

  QWidget* popover = sizedOverlay({80, 30});
  ui.host.insertAnchored(popover, QRect(450, 10, 40, 20), {tk::OverlaySide::right, tk::OverlayAlignment::start, 0});
  // On the right it would reach 490 + 80 = 570 in a window 500 wide, so it flips to 450 - 80 =
  // 370.
  EXPECT_EQ(popover->geometry(), QRect(370, 10, 80, 30));
  EXPECT_EQ(ui.host.overlays(), (std::vector<QWidget*>{picker, popover}));
}

TEST(OverlayHostTest, ClicksOutsideAnchoredOverlaysReachTheWidgetsBeneath) {
  AnchoredWindow ui;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ui.window));
  auto* toolbar = new QPushButton(QStringLiteral("Pen"));
  toolbar->resize(60, 30);
  ui.host.insertAnchored(toolbar, *ui.bar, {tk::OverlaySide::above, tk::OverlayAlignment::end, 0});
  QSignalSpy saved(ui.button, &QPushButton::clicked);
  QSignalSpy picked(toolbar, &QPushButton::clicked);

  // Sent to the native window, so that Qt itself picks the widget under the point. A click
  // addressed to the button would reach it whatever lay on top.
  QTest::mouseClick(ui.window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 30));
  EXPECT_EQ(saved.count(), 1) << "the button beneath the host takes the click";
  QTest::mouseClick(ui.window.windowHandle(), Qt::LeftButton, {}, toolbar->geometry().center());
  EXPECT_EQ(picked.count(), 1);
  EXPECT_EQ(saved.count(), 1);
}

}  // namespace
