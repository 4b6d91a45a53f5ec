#pragma once

// The account screens against the loopback server: a window with the
// overlay layer that notices appear on, and a root navigator with the
// login route and a stand-in home route.
#include "pages/login/login_page.h"
#include "base/app_navigator.h"
#include "support/server_client_fixture.h"
#include "support/eventually.h"
#include "support/shown_notices.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"

#include <QVBoxLayout>

#include <memory>

namespace tk::test {

class AccountScreenFixture : public ServerClientFixture {
 protected:
  void SetUp() override {
    ServerClientFixture::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    overlays = std::make_unique<tk::OverlayHost>(*window);
    navigator = new tk::Navigator(
        {{"/login", [](const tk::RouteSettings&) -> QWidget* { return new LoginPage; }, nullptr},
         {"/ziriDuzuVove", [](const tk::RouteSettings&) -> QWidget* { return new QWidget; }, nullptr}},
        routeContainer, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    AppNavigator::setRootNavigator(navigator);
    window->show();
  }
  void TearDown() override {
    AppNavigator::setRootNavigator(nullptr);
    overlays.reset();
    window.reset();
    ServerClientFixture::TearDown();
  }
  // The texts of the notices now shown, the newest last.
  static QStringList notices() { return ShownNotices::textsOnScreen(); }
  static bool noticeShown(const QString& text) { return notices().contains(text); }

  tk::Container routeContainer;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<tk::OverlayHost> overlays;
  tk::Navigator* navigator = nullptr;
};

}  // namespace tk::test
