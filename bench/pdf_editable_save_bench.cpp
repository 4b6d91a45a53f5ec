// The editable save of a document with 200 native objects on every page:
// pressure strokes, fountain outlines, centre lines with arrow heads,
// highlights, text runs in one embedded font and small pictures. A save of
// 100 pages is set beside one of 200 pages (the save should grow with the
// pages, not faster) and beside qpdf rewriting the saved file, all in one run.
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/stroke_point_list.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"

#include "../tests/support/run_task.h"
#include "bench_targets.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kPages = 100;
constexpr int kObjectsPerPage = 200;
constexpr double kSaveTargetMs = 2000;
constexpr double kDoubledPagesTargetRatio = 2.2;
constexpr double kQpdfTargetRatio = 3;

QString writeSource(const QString &directory, int pageCount) {
  const QString path = directory + QStringLiteral("/source%1.pdf").arg(pageCount);
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < pageCount; ++page) {
    if (page > 0)
      writer.newPage();
    painter.drawText(QPointF(40, 40), QStringLiteral("Page %1").arg(page + 1));
  }
  return path;
}

std::vector<PdfNativePoint> wave(double x0, double y0, int count) {
  std::vector<PdfNativePoint> points;
  for (int i = 0; i < count; ++i)
    points.push_back({x0 + i * 3.0, y0 + 6 * std::sin(i / 3.0),
                      0.3 + 0.6 * std::sin(i / 7.0) * std::sin(i / 7.0)});
  return points;
}

std::vector<PdfNativePolygon> fountainOutline() {
  std::vector<StrokePoint> samples;
  for (int i = 0; i <= 30; ++i)
    samples.push_back({i * 4.0, 10 * std::cos(i / 5.0), 0.6});
  const auto points = StrokePointList::make(samples);
  std::vector<PdfNativePolygon> contours;
  for (const auto &polygon : FountainStrokeGeometry::exportPolygons(
           "bench:1", *points, 0.5, 3, 2.834645669291339)) {
    PdfNativePolygon contour;
    for (const QPointF &point : polygon)
      contour.push_back({point.x(), point.y(), 1.0});
    contours.push_back(std::move(contour));
  }
  return contours;
}

QByteArray fontFile() {
  QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A grey picture whose first pixel tells its page and object.
QByteArray pictureOf(int page, int index) {
  QByteArray pixels(32 * 32 * 4, char(0x80));
  pixels[0] = char(page);
  pixels[1] = char(index);
  return pixels;
}

// Of every ten objects, `fountainShare` are fountain-pen outlines (about a
// thousand outline points each) and the rest are cheaper kinds. Texts and
// pictures differ from page to page and from object to object, as in a real
// document, so that no two of them are the same object in the saved file.
PdfNativeObject objectAt(int page, int index, int fountainShare,
                         const std::vector<PdfNativePolygon> &outline,
                         const QByteArray &font) {
  const double x = 30 + (index % 10) * 50;
  const double y = 60 + (index / 10) * 38;
  if (index % 10 >= 10 - fountainShare)
    return PdfNativePathObject{.contours = outline,
                               .points = wave(0, 0, 2),
                               .offsetX = x,
                               .offsetY = y,
                               .pageHeight = 842,
                               .color = int(0xff203080u),
                               .width = 3};
  switch (index % 10) {
  case 2:
    return PdfNativePathObject{.points = wave(x, y, 12),
                               .pageHeight = 842,
                               .color = int(0xffc02020u),
                               .width = 2,
                               .arrowType = 2};
  case 3:
    return PdfNativeRectObject{.left = x,
                               .top = y,
                               .width = 40,
                               .height = 12,
                               .pageHeight = 842,
                               .color = int(0xffffe000u),
                               .fillAlpha = 150,
                               .strokeAlpha = 255,
                               .blendMode = PdfNativeBlendMode::multiply};
  case 4:
    return PdfNativeTextObject{.text = QStringLiteral("note %1.%2").arg(page).arg(index),
                               .fontSize = 9,
                               .fontKey = QStringLiteral("dejavu"),
                               .fontBytes = font,
                               .x = x,
                               .y = y,
                               .pageHeight = 842,
                               .color = int(0xff202020u),
                               .rotation = 0.2,
                               .pivotX = x,
                               .pivotY = y};
  case 5:
    return PdfNativeImageObject{.pixels = pictureOf(page, index),
                                .pixelWidth = 32,
                                .pixelHeight = 32,
                                .x = x,
                                .y = y,
                                .width = 30,
                                .height = 30,
                                .pageHeight = 842,
                                .rotation = 0.3};
  default:
    return PdfNativePathObject{.points = wave(x, y, 16),
                               .pageHeight = 842,
                               .color = int(0xff1f4fd0u),
                               .width = 3,
                               .usePressure = true};
  }
}

std::vector<PdfNativePage> pagesWithObjects(int fountainShare, int pageCount) {
  const std::vector<PdfNativePolygon> outline = fountainOutline();
  const QByteArray font = fontFile();
  std::vector<PdfNativePage> pages;
  for (int index = 0; index < pageCount; ++index) {
    PdfNativePage page{.pageIndex = index, .width = 595, .height = 842};
    for (int object = 0; object < kObjectsPerPage; ++object)
      page.objects.push_back(objectAt(index, object, fountainShare, outline, font));
    pages.push_back(std::move(page));
  }
  return pages;
}

// One save of its own source: the engine opens the file untimed, as the
// application has it open before it saves.
struct SaveCase {
  SaveCase(const QString &directory, int fountainShare, int pageCount)
      : source(writeSource(directory, pageCount)),
        output(directory + QStringLiteral("/saved%1.pdf").arg(pageCount)),
        pages(pagesWithObjects(fountainShare, pageCount)) {}

  double saveMs() const {
    const auto document = std::dynamic_pointer_cast<PdfDocumentPdfium>(
        tk::test::run(PdfDocument::openFile(source)));
    QElapsedTimer stopwatch;
    stopwatch.start();
    tk::test::run(document->saveWithNativeObjects(output, pages));
    const double elapsed = stopwatch.nsecsElapsed() / 1e6;
    tk::test::run(document->dispose());
    return elapsed;
  }

  QString source;
  QString output;
  std::vector<PdfNativePage> pages;
};

// qpdf reading, linearizing and writing the saved file: a floor for any
// program that rewrites a PDF of that size.
double qpdfMs(const QString &input, const QString &output) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const int status = QProcess::execute(QStringLiteral("qpdf"),
                                       {QStringLiteral("--linearize"), input, output});
  const double elapsed = stopwatch.nsecsElapsed() / 1e6;
  return status == 0 ? elapsed : std::numeric_limits<double>::quiet_NaN();
}

void BM_EditableSave200Objects(benchmark::State &state) {
  QTemporaryDir directory;
  const int fountainShare = int(state.range(0));
  const SaveCase single(directory.path(), fountainShare, kPages);
  const SaveCase doubled(directory.path(), fountainShare, 2 * kPages);
  double bestSingle = std::numeric_limits<double>::max();
  double bestDoubled = bestSingle;
  double bestQpdf = bestSingle;
  for (auto _ : state) {
    const double singleMs = single.saveMs();
    bestSingle = std::min(bestSingle, singleMs);
    bestDoubled = std::min(bestDoubled, doubled.saveMs());
    bestQpdf = std::min(bestQpdf, qpdfMs(single.output, directory.path() + "/qpdf.pdf"));
    state.SetIterationTime(singleMs / 1000);
  }
  BenchTargets targets(state);
  targets.report("save100_ms", bestSingle, kSaveTargetMs);
  targets.report("save200_to_save100", bestDoubled / bestSingle, kDoubledPagesTargetRatio);
  targets.report("save100_to_qpdf", bestSingle / bestQpdf, kQpdfTargetRatio);
  state.counters["save200_ms"] = bestDoubled;
  state.counters["qpdf_ms"] = bestQpdf;
  state.counters["bytes"] = double(QFile(single.output).size());
  std::size_t outlinePoints = 0;
  for (const PdfNativePolygon &polygon : fountainOutline())
    outlinePoints += polygon.size();
  state.counters["outlinePoints"] = double(outlinePoints);
}
BENCHMARK(BM_EditableSave200Objects)
    ->ArgName("fountainPerTen")
    ->Arg(0)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The save's progress lines would drown the results.
void dropInfoLines(QtMsgType type, const QMessageLogContext &,
                   const QString &message) {
  if (type != QtInfoMsg && type != QtDebugMsg)
    fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv) {
  qInstallMessageHandler(dropInfoLines);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
