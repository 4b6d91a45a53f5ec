// pdfviewer_demo FILE [--page N] [--zoom Z] [--dpr R] [--size WxH] --shot OUT.png
// pdfviewer_demo --write-sample OUT.pdf [--pages N]
//
// Shows a PDF in the page viewer offscreen and saves what it shows, once
// the visible page images are in; or writes a multi-page sample PDF.
#include "pdf_viewer_shot.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* argument(int argc, char** argv, const char* name, const char* fallback = nullptr) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

// Pages with a heading, lines of text and a grid of fine boxes, so that
// sharpness at high zooms shows.
int writeSample(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    painter.setPen(Qt::black);
    QFont heading = painter.font();
    heading.setPointSize(28);
    painter.setFont(heading);
    painter.drawText(QPointF(40, 70), QStringLiteral("Page %1").arg(page));
    QFont body = heading;
    body.setPointSize(9);
    painter.setFont(body);
    for (int line = 0; line < 30; ++line)
      painter.drawText(QPointF(40, 110 + line * 14),
                       QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.").arg(line + 1).arg(page));
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 12; ++column) {
        painter.setBrush(QColor::fromHsv((page * 40 + row * 12 + column * 7) % 360, 160, 230));
        painter.drawRect(QRectF(40 + column * 42, 550 + row * 30, 36, 24));
      }
  }
  return painter.end() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (const char* dpr = argument(argc, argv, "--dpr")) qputenv("QT_SCALE_FACTOR", dpr);
  QApplication app(argc, argv);
  if (const char* sample = argument(argc, argv, "--write-sample"))
    return writeSample(QString::fromLocal8Bit(sample), std::stoi(argument(argc, argv, "--pages", "5")));
  const char* shot = argument(argc, argv, "--shot");
  if (argc < 2 || !shot) {
    std::fprintf(stderr, "usage: pdfviewer_demo FILE [--page N] [--zoom Z] [--dpr R] [--size WxH] --shot OUT.png\n"
                         "       pdfviewer_demo --write-sample OUT.pdf [--pages N]\n");
    return 2;
  }
  pdf_viewer_shot::Options options{.path = QString::fromLocal8Bit(argv[1]),
                                   .page = std::stoi(argument(argc, argv, "--page", "1")),
                                   .zoom = std::stod(argument(argc, argv, "--zoom", "1"))};
  const QStringList size = QString::fromLatin1(argument(argc, argv, "--size", "800x1000")).split('x');
  if (size.size() == 2) options.viewSize = QSize(size[0].toInt(), size[1].toInt());
  const std::optional<QImage> image = pdf_viewer_shot::shoot(options);
  if (!image) {
    std::fprintf(stderr, "pdfviewer_demo: the viewer did not show its pages in time\n");
    return 1;
  }
  return image->save(QString::fromLocal8Bit(shot)) ? 0 : 1;
}
