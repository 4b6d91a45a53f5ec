// pdfviewer_demo FILE [--page N] [--zoom Z] [--dpr R] [--size WxH] [--select X1,Y1,X2,Y2]
//                [--magnifier X,Y] [--thumbs] --shot OUT.png
// pdfviewer_demo FILE --banner [--dpr R] [--size WxH] --shot OUT.png
// pdfviewer_demo --write-sample OUT.pdf [--pages N]
//
// Shows a PDF in the page viewer offscreen and saves what it shows, once
// the visible page images are in; optionally with the text between two
// viewer points selected, the magnifier lens over a viewer point and the
// scroll thumbs. With --banner it waits for the error banner of a file
// that does not open. Or it writes a multi-page sample PDF.
#include "pdf_viewer_shot.h"

#include "folira/widgets/custom_magnifier.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "folira/widgets/pdf_viewer_scroll_thumb.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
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

std::vector<double> numbers(const char* text) {
  std::vector<double> values;
  if (!text) return values;
  for (const QString& part : QString::fromLatin1(text).split(',')) values.push_back(part.toDouble());
  return values;
}

// Selects on every page from the first point's page to the second's, as
// text tools do.
void selectText(PdfViewer& viewer, PdfViewerController& controller, QPointF from, QPointF to) {
  pdf_viewer_shot::waitUntil(
      [&] {
        for (const auto& [page, box] : controller.selectableRenderBoxes())
          if (box->isOnText(viewer.mapToGlobal(from)) || box->isOnText(viewer.mapToGlobal(to))) return true;
        return false;
      },
      5000);
  for (const auto& [page, box] : controller.selectableRenderBoxes())
    box->handleTextSelectStartAndEnd(viewer.mapToGlobal(from), viewer.mapToGlobal(to));
}

std::optional<QImage> shootBanner(const pdf_viewer_shot::Options& options) {
  PdfViewer viewer(std::make_shared<PdfDocumentRefFile>(options.path), std::make_shared<PdfViewerController>(),
                   options.params);
  viewer.resize(options.viewSize);
  viewer.show();
  if (!pdf_viewer_shot::waitUntil([&viewer] { return viewer.banner() != nullptr; }, options.timeoutMs))
    return std::nullopt;
  return viewer.grab().toImage();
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
    std::fprintf(stderr, "usage: pdfviewer_demo FILE [--page N] [--zoom Z] [--dpr R] [--size WxH]\n"
                         "         [--select X1,Y1,X2,Y2] [--magnifier X,Y] [--thumbs] [--banner] --shot OUT.png\n"
                         "       pdfviewer_demo --write-sample OUT.pdf [--pages N]\n");
    return 2;
  }
  pdf_viewer_shot::Options options{.path = QString::fromLocal8Bit(argv[1]),
                                   .page = std::stoi(argument(argc, argv, "--page", "1")),
                                   .zoom = std::stod(argument(argc, argv, "--zoom", "1"))};
  const QStringList size = QString::fromLatin1(argument(argc, argv, "--size", "800x1000")).split('x');
  if (size.size() == 2) options.viewSize = QSize(size[0].toInt(), size[1].toInt());
  options.params.textSelectionEnabled = true;
  const std::vector<double> selection = numbers(argument(argc, argv, "--select"));
  const std::vector<double> lens = numbers(argument(argc, argv, "--magnifier"));
  const bool thumbs = std::any_of(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--thumbs") == 0; });
  options.beforeShot = [&](PdfViewer& viewer, PdfViewerController& controller) {
    if (selection.size() == 4)
      selectText(viewer, controller, {selection[0], selection[1]}, {selection[2], selection[3]});
    if (lens.size() == 2) (new CustomMagnifier(&viewer, &viewer))->setPointer(QPointF(lens[0], lens[1]));
    if (!thumbs) return;
    const auto shared = viewer.controller();
    new PdfViewerScrollThumb(shared, PdfViewerScrollThumb::Orientation::right, QSizeF(40, 25), 2, &viewer);
    new PdfViewerScrollThumb(shared, PdfViewerScrollThumb::Orientation::bottom, QSizeF(80, 30), 2, &viewer);
  };
  const bool banner = std::any_of(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--banner") == 0; });
  const std::optional<QImage> image = banner ? shootBanner(options) : pdf_viewer_shot::shoot(options);
  if (!image) {
    std::fprintf(stderr, "pdfviewer_demo: the viewer did not show its pages in time\n");
    return 1;
  }
  return image->save(QString::fromLocal8Bit(shot)) ? 0 : 1;
}
