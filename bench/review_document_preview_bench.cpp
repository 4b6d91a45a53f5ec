// The "文档" answer of a review while the user pans its page: a PDF page
// carrying 5,000 strokes and 200 pictures, in the preview's page viewer at
// 1280 × 800. Each frame moves the view 25 view pixels, lets the loop run
// for the rest of a 16 ms frame (renders land, pictures decode) and times
// the page layer's paint. Target: frames under 16 ms at the 99th percentile.
#include "../tools/pdf_viewer_shot.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"
#include "thread_cpu_time.h"

#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/pdf_viewer_page_layer.h"
#include "pages/review/review_document_preview_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

constexpr int kStrokes = 5000;
constexpr int kPictures = 200;
constexpr int kFrameMs = 16;
constexpr int kFrames = 120;

void restOfFrame() {
  QElapsedTimer frame;
  frame.start();
  while (frame.elapsed() < kFrameMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kFrameMs - int(frame.elapsed()));
  }
}

// Strokes in rows over the first page (points), pictures in a grid over it,
// each picture a file of its own in the study set's folder.
std::shared_ptr<ReviewDocumentPreview> pageWithInk(const QString& folder, const QString& file) {
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->filePathName = file;
  preview->documentType = DocumentType::pdf;
  preview->documentExists = true;
  ReviewDocumentLayerPreview layer;
  for (int i = 0; i < kStrokes; ++i) {
    std::vector<StrokePoint> points;
    for (int p = 0; p < 24; ++p) points.push_back({p * 1.2, (p % 6) * 0.9, 0.5});
    auto stroke = std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("s%1").arg(i), .studySetId = "set", .filePathName = file, .layerId = "l",
        .pageNumber = 1, .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF1F2937,
        .baseStrokeWidth = 0.6, .opacity = 255, .points = StrokePointList::make(std::move(points)),
        .positionType = EPositionType::pdfPage, .offsetXOfPage = 20.0 + (i % 50) * 11, .offsetYOfPage = 30.0 + (i / 50) * 7.8,
        .width = 0, .height = 0});
    stroke->repairMissingDimensions();
    layer.drawPaths.push_back({stroke});
  }
  for (int i = 0; i < kPictures; ++i) {
    const QString name = QStringLiteral("picture-%1.png").arg(i);
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(i * 7 % 360, 160, 220));
    picture.save(folder + "/" + name);
    layer.drawObjects.push_back({.id = QStringLiteral("p%1").arg(i), .type = ReviewDocumentDrawObjectType::picture,
                                 .pageNumber = 1, .width = 36, .height = 24, .offsetX = 40.0 + (i % 14) * 38,
                                 .offsetY = 40.0 + (i / 14) * 52, .pictureData = name});
  }
  preview->scene.layers = {std::move(layer)};
  return preview;
}

void BM_PanningTheDocumentAnswer(benchmark::State& state) {
  const QString path = writeTextPdf(QStringLiteral("review-answer.pdf"), 3, 60);
  const QString folder = QFileInfo(path).absolutePath();
  ReviewDocumentPreviewView view(pageWithInk(folder, QFileInfo(path).fileName()), folder);
  view.resize(1280, 800);
  view.show();
  const auto& controller = view.pdfViewerController();
  if (!pdf_viewer_shot::waitUntil([&] { return controller && controller->isReady() && view.hasZoom(); }, 30000)) {
    state.SkipWithError("the page viewer did not open");
    return;
  }
  auto* viewer = view.findChild<PdfViewer*>();
  pdf_viewer_shot::waitUntil([] { return false; }, 1500);
  FrameTimes wall, cpu;
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame) {
      // Down for the first half, back up for the second.
      QTransform matrix = controller->value();
      const double step = frame < kFrames / 2 ? 25 : -25;
      matrix.translate(0, -step / controller->currentZoom());
      controller->setValue(matrix);
      restOfFrame();
      const double cpuBefore = threadCpuMs();
      QElapsedTimer paint;
      paint.start();
      viewer->pageLayer().repaint();
      wall.add(paint.nsecsElapsed() / 1e6);
      cpu.add(threadCpuMs() - cpuBefore);
    }
  }
  BenchTargets targets(state);
  targets.report("paint_p50_ms", wall.percentile(0.5), 16);
  targets.report("paint_p99_ms", wall.percentile(0.99), 16);
  state.counters["paint_cpu_p99_ms"] = cpu.percentile(0.99);
  state.counters["paint_max_ms"] = wall.percentile(1);
  state.counters["dpr"] = qApp->devicePixelRatio();
}
BENCHMARK(BM_PanningTheDocumentAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
