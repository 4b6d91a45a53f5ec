#pragma once

// A window like the app's for the home screens' dialogs and notices: the
// root navigator, with a blank home and login route, under the overlay
// layer that dialogs and notices appear on.
#include "pages/home/home_dialog.h"
#include "base/app_navigator.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tk::test {

class HomeWindow {
 public:
  explicit HomeWindow(QWidget* content = nullptr) {
    host = new tk::OverlayHost(window);
    const auto blank = [](const tk::RouteSettings&) { return new QWidget; };
    navigator = new tk::Navigator({{"/", blank, nullptr}, {"/login", blank, nullptr}}, routes, &window);
    navigator->pushNamed("/");
    AppNavigator::setRootNavigator(navigator);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(navigator, 0);
    if (content) column->addWidget(content, 1);
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~HomeWindow() { AppNavigator::setRootNavigator(nullptr); }

  // The dialog on top once it is shown, or null.
  static HomeDialog* awaitDialog(const QString& title) {
    HomeDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = HomeDialog::top();
      return dialog && dialog->title() == title && dialog->isVisible();
    })) << title.toStdString();
    return dialog;
  }
  QString route() const { return navigator->currentRouteName(); }

  tk::Container routes;
  QWidget window;
  tk::OverlayHost* host;
  tk::Navigator* navigator;
};

}  // namespace tk::test
