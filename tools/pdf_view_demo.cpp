// pdf_view_demo OUT.png [--dpr R] [--dark] [--zoom Z] [--size WxH] [--ruler]
//
// Opens a real PDF of a temporary study set in a page view, with strokes,
// a text box, a picture and tapes stored in its note.db (and the ruler laid
// over it, turned a little), and saves what the view shows offscreen once
// its page images and pictures are in.
#include "pdf_view_scene.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* argument(int argc, char** argv, const char* name, const char* fallback = nullptr) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

bool flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (const char* dpr = argument(argc, argv, "--dpr")) qputenv("QT_SCALE_FACTOR", dpr);
  QApplication app(argc, argv);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: pdf_view_demo OUT.png [--dpr R] [--dark] [--zoom Z] [--size WxH] [--ruler]\n");
    return 2;
  }
  const QStringList size = QString::fromLatin1(argument(argc, argv, "--size", "700x900")).split('x');
  pdf_view_scene::Scene scene({.ruler = flag(argc, argv, "--ruler")});
  auto view = scene.show(QSize(size.value(0).toInt(), size.value(1).toInt()), flag(argc, argv, "--dark"));
  if (!scene.controller->isReady()) {
    std::fprintf(stderr, "pdf_view_demo: the page view did not open its document\n");
    return 1;
  }
  if (scene.ruler) {
    scene.ruler->toggle(view->size(), scene.controller->currentZoom());
    scene.ruler->setPose(QPointF(view->width() / 2.0, view->height() * 0.4), view->size(), 12);
  }
  const QImage image = scene.shoot(*view, std::stod(argument(argc, argv, "--zoom", "1")));
  return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
