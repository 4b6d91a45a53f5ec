#include "toolkit/ui/overlay_host.h"

#include <gtest/gtest.h>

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
  auto* content = new QWidget(&window);
  content->setGeometry(window.rect());
  content->show();
  window.show();
  window.resize(400, 250);

  EXPECT_TRUE(QTest::qWaitFor([&] { return window.childAt(10, 10) == notice; }));
  EXPECT_EQ(dialog->geometry(), QRect(0, 0, 400, 250));
  EXPECT_EQ(notice->geometry(), QRect(0, 0, 400, 250));
  EXPECT_EQ(host.overlays(), (std::vector<QWidget*>{dialog, notice}));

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
  EXPECT_EQ(tk::OverlayHost::of(button), nullptr);
  tk::OverlayHost host(window);
  EXPECT_EQ(tk::OverlayHost::of(button), &host);
  EXPECT_EQ(tk::OverlayHost::of(&window), &host);
}

}  // namespace
