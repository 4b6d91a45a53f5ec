// route_window ROUTE [--size WxH]
//
// Opens one route of the app's route table in a window of its own, for
// routes that no screen of the app leads to; drives with xdotool then work
// on the real page.
#include "routers/app_page.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: route_window ROUTE\n");
    return 2;
  }
  tk::Navigator navigator(AppPage::routes(), tk::Container::instance());
  navigator.pushNamed(QString::fromLocal8Bit(argv[1]));
  navigator.setGeometry(QGuiApplication::primaryScreen()->geometry());
  navigator.show();
  return app.exec();
}
