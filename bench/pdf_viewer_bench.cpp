// Page viewer costs on a 300-page document: the paint pass per frame while
// scrolling and while pinching at zoom 1 and 4, the PDFium renders a 2 s
// pinch causes, and the page-image cache and resident memory over a scroll
// through the whole document. The device pixel ratio comes from
// QT_SCALE_FACTOR (run once with 1 and once with 2).
#include "../tools/pdf_viewer_shot.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"
#include "thread_cpu_time.h"

#include "folira/pdfium/pdf_render_job.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_viewer_page_layer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr int documentPages = 300;
constexpr int frameMs = 16;
constexpr double framePaintTargetMs = 16;

const QString& documentPath() {
  static const QString path = writeTextPdf(QStringLiteral("long.pdf"), documentPages, 60);
  return path;
}

double residentMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  return 0;
}

// Lets the loop run for the rest of a frame: renders land, the coalesced
// update runs.
void restOfFrame() {
  QElapsedTimer frame;
  frame.start();
  while (frame.elapsed() < frameMs) QCoreApplication::processEvents(QEventLoop::AllEvents, frameMs - int(frame.elapsed()));
}

class OpenViewer {
 public:
  explicit OpenViewer(double zoom) {
    PdfViewerParams params;
    params.boundaryMargin = QMarginsF(120, 120, 120, 120);
    params.viewerReadyCallback = [this](const auto&, auto&) { _ready = true; };
    viewer = std::make_unique<PdfViewer>(std::make_shared<PdfDocumentRefFile>(documentPath()), controller, params);
    viewer->resize(1280, 800);
    viewer->show();
    pdf_viewer_shot::waitUntil([this] { return _ready; }, 30000);
    controller->setValue(pdf_viewer_shot::pageTopMatrix(*controller, 2, zoom));
    settle();
  }

  // Until the cache has not changed for half a second.
  void settle() {
    qint64 bytes = -1;
    QElapsedTimer quiet;
    quiet.start();
    pdf_viewer_shot::waitUntil(
        [&] {
          if (controller->debugImageCacheBytes() != bytes) {
            bytes = controller->debugImageCacheBytes();
            quiet.restart();
          }
          return quiet.elapsed() > 500;
        },
        30000);
  }

  // Wall time; the UI thread's CPU time of the paint goes to cpuMs.
  double paintMs(double* cpuMs = nullptr) {
    const double cpuBefore = threadCpuMs();
    QElapsedTimer paint;
    paint.start();
    viewer->pageLayer().repaint();
    if (cpuMs) *cpuMs = threadCpuMs() - cpuBefore;
    return double(paint.nsecsElapsed()) / 1e6;
  }

  void scrollBy(double viewPixels) {
    QTransform matrix = controller->value();
    matrix.translate(0, -viewPixels / controller->currentZoom());
    controller->setValue(matrix);
  }

  std::shared_ptr<PdfViewerController> controller = std::make_shared<PdfViewerController>();
  std::unique_ptr<PdfViewer> viewer;

 private:
  bool _ready = false;
};

struct PaintTimes {
  FrameTimes wall;
  FrameTimes cpu;
};

// Frames of 16 ms, each after one step of the gesture, with their paint
// times.
template <typename Step>
PaintTimes paintFrames(OpenViewer& open, int count, Step step) {
  PaintTimes frames;
  for (int frame = 1; frame <= count; ++frame) {
    step(frame);
    restOfFrame();
    double cpuMs = 0;
    frames.wall.add(open.paintMs(&cpuMs));
    frames.cpu.add(cpuMs);
  }
  return frames;
}

void reportFrames(benchmark::State& state, BenchTargets& targets, const PaintTimes& frames) {
  targets.report("paint_p50_ms", frames.wall.percentile(0.5), framePaintTargetMs);
  targets.report("paint_p99_ms", frames.wall.percentile(0.99), framePaintTargetMs);
  targets.report("paint_cpu_p99_ms", frames.cpu.percentile(0.99), framePaintTargetMs);
  state.counters["dpr"] = qApp->devicePixelRatio();
}

// Two seconds of scrolling at 1500 view pixels per second.
void BM_ScrollPaint(benchmark::State& state) {
  const double zoom = double(state.range(0));
  for (auto _ : state) {
    OpenViewer open(zoom);
    BenchTargets targets(state);
    reportFrames(state, targets, paintFrames(open, 120, [&open](int) { open.scrollBy(25); }));
  }
}

// A two-finger pinch over two seconds that zooms by 2.5 around the view's
// centre, and the renders it causes until the view is at rest again.
void BM_PinchPaintAndRenders(benchmark::State& state) {
  const double zoom = double(state.range(0));
  for (auto _ : state) {
    OpenViewer open(zoom);
    BenchTargets targets(state);
    InteractiveViewer& viewport = open.viewer->viewport();
    const QPointF centre(640, 400);
    const quint64 rendersBefore = PdfRenderJob::startedRenderCount();
    viewport._handlePointerDown(1, PdfPointerDeviceKind::touch);
    viewport._handlePointerDown(2, PdfPointerDeviceKind::touch);
    viewport._onScaleStart(open.viewer->mapToGlobal(centre), centre);
    const PaintTimes frames = paintFrames(open, 120, [&](int frame) {
      viewport._onScaleUpdate({open.viewer->mapToGlobal(centre), centre, 1 + 1.5 * frame / 120.0});
    });
    viewport._onScaleEnd(QPointF(), 0);
    viewport._handlePointerFinished(1);
    viewport._handlePointerFinished(2);
    open.settle();
    reportFrames(state, targets, frames);
    targets.report("renders_per_pinch", double(PdfRenderJob::startedRenderCount() - rendersBefore), 24);
    state.counters["zoom_after"] = open.controller->currentZoom();
  }
}

// From page 2 to the last page at 400 view pixels per frame.
void BM_FullScrollMemory(benchmark::State& state) {
  for (auto _ : state) {
    OpenViewer open(1);
    BenchTargets targets(state);
    const double rssBefore = residentMegabytes();
    double largestCache = 0, largestRss = 0;
    const double end = open.controller->documentSize().height() * open.controller->currentZoom();
    for (int frame = 0; -open.controller->value().dy() + 800 < end && frame < 5000; ++frame) {
      open.scrollBy(400);
      restOfFrame();
      open.paintMs();
      largestCache = std::max(largestCache, double(open.controller->debugImageCacheBytes()));
      largestRss = std::max(largestRss, residentMegabytes());
    }
    targets.report("cache_peak_mib", largestCache / (1 << 20), 160);
    targets.report("rss_growth_mib", largestRss - rssBefore, 400);
    state.counters["dpr"] = qApp->devicePixelRatio();
  }
}

BENCHMARK(BM_ScrollPaint)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinchPaintAndRenders)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScrollMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
