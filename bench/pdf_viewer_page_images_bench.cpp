// Page images of the viewer: a page render through the viewer's region
// render beside the engine's own render of the same page (the viewer's
// overhead), and how many renders reach PDFium during a 2-second pinch that
// changes the zoom every frame.
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/widgets/pdf_viewer_page_images.h"

#include "../tests/folira/widgets/support/fake_image_host.h"
#include "../tests/support/run_task.h"
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

// The file is written on the first call and shared by both benchmarks after that.
const QString& pagesFile() {
  static const QString path = writeTextPdf("pages.pdf", 40, 60);
  return path;
}

// A page-image renderer on a fake host. The images are made last, when the host already has its
// pages, layout and visible area.
struct Viewer {
  Viewer() {
    document = tk::test::run(PdfDocument::openFile(pagesFile()));
    for (const auto& page : document->pages()) host.pages.push_back(page);
    host.layOut();
    host.visible = QRectF(0, 0, 611, 900);
    images = std::make_unique<PdfViewerPageImages>(host);
  }
  // The images must go first: members are destroyed only after this body, when the document has
  // already been disposed of.
  ~Viewer() {
    images.reset();
    tk::test::run(document->dispose());
  }

  // A canvas of one pixel keeps the cost of drawing small, since the pinch benchmark counts
  // renders and not pixels. The host is told of the frame once the paint is done.
  void paint() {
    QImage canvas(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    images->_customPaint(painter, host.viewSize());
    host.frameDrawn();
  }

  // A page that merely touches the area's edge does not count, as the overlap has no width or no
  // height.
  int pagesMeeting(const QRectF& area) const {
    int count = 0;
    for (const QRectF& rect : host.pageLayout->pageRects) count += (rect & area).width() > 0 && (rect & area).height() > 0;
    return count;
  }

  // The visible area grown by its own size on each side, so three times as wide and high: 611 by
  // 900 becomes 1833 by 2700. It shrinks as the view zooms in.
  QRectF cacheExtent() const { return host.visible.adjusted(-host.visible.width(), -host.visible.height(), host.visible.width(), host.visible.height()); }

  std::shared_ptr<PdfDocument> document;
  FakeImageHost host;
  std::unique_ptr<PdfViewerPageImages> images;
};

// Waits inside an event loop instead of sleeping, so that timers and queued events are still
// handled meanwhile.
void waitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RenderImageAgainstEngineRender(benchmark::State& state) {
  Viewer viewer;
  const auto page = viewer.document->pages()[0];
  const double scale = 2;
  const QRectF whole(0, 0, page->width(), page->height());
  double viewerSeconds = 0;
  double engineSeconds = 0;
  // Both renders run in each iteration, so that a slow change in the machine's load falls on both
  // sums and largely cancels out in the ratio.
  for (auto _ : state) {
    // The engine's time includes turning the render into an image and disposing of the render.
    engineSeconds += secondsOf([&] {
      const auto rendered = tk::test::run(
          page->render({.fullHeight = page->height() * scale, .fullWidth = page->width() * scale}));
      benchmark::DoNotOptimize(tk::test::run(rendered->createImage()).width());
      rendered->dispose();
    });
    viewerSeconds += secondsOf([&] {
      benchmark::DoNotOptimize(tk::test::run(viewer.images->_renderImage(1, whole, false, scale))->width());
    });
  }
  BenchTargets targets(state);
  targets.report("viewer_to_engine_ratio", viewerSeconds / engineSeconds, 1.05);
  state.counters["engine_ms"] = engineSeconds * 1000 / double(state.iterations());
  state.counters["viewer_ms"] = viewerSeconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_RenderImageAgainstEngineRender)->Unit(benchmark::kMillisecond)->Iterations(30);

// The pinch zooms from 1 to about 3.5 around the view's centre, one step a
// frame; the application's scale provider steps the render scale at zoom 2.
void BM_PdfiumRendersDuringAZoomGesture(benchmark::State& state) {
  for (auto _ : state) {
    Viewer viewer;
    FakeImageHost& host = viewer.host;
    // Rounds the zoom down to a power of two: 1.99 gives 1, while 2 and 3.5 both give 2, so the
    // scale changes once in the pinch.
    host.viewerParams.pageRenderScaleProvider = [&host](const PageInfo&, PdfViewerController&, double base) {
      return std::optional<double>(base * std::exp2(std::floor(std::log2(host.zoom))));
    };
    const QSizeF viewSize(611, 900);
    const QPointF centre(305, 1200);
    // The visible area shrinks about a fixed centre: zoom 2 gives 305.5 by 450 with its corner at
    // (152.25, 975).
    const auto viewAt = [&](double zoom) {
      host.zoom = zoom;
      host.visible = QRectF(centre - QPointF(viewSize.width(), viewSize.height()) / zoom / 2, viewSize / zoom);
    };
    viewAt(1);
    viewer.paint();
    // The first view's renders get half a second to start before the counter is read, so that they
    // are not counted as the pinch's.
    waitMs(500);
    const int startExtent = viewer.pagesMeeting(viewer.cacheExtent());
    const quint64 before = PdfRenderJob::startedRenderCount();
    QElapsedTimer gesture;
    gesture.start();
    double zoom = 1;
    // Elapsed time ends the pinch, not a number of frames. At 16 ms a frame there are about 125
    // steps, and zoom 2 is passed at the 70th; slower paints mean fewer steps and a lower final
    // zoom.
    while (gesture.elapsed() < 2000) {
      zoom *= 1.01;
      viewAt(zoom);
      viewer.paint();
      waitMs(16);
    }
    // The view holds still for about a second, so that renders put off until rest can start and be
    // counted.
    for (int frame = 0; frame < 60; ++frame) {
      viewer.paint();
      waitMs(16);
    }
    const quint64 renders = PdfRenderJob::startedRenderCount() - before;
    // One render per page of the extent once the scale stepped, and one
    // partial render of each page on screen after rest.
    const int target = viewer.pagesMeeting(viewer.cacheExtent()) + viewer.pagesMeeting(host.visible);
    BenchTargets targets(state);
    targets.report("pdfium_renders", double(renders), double(target));
    state.counters["start_extent_pages"] = startExtent;
  }
}
// Real time is reported because most of the run is spent waiting in event loops, which CPU time
// would not show.
BENCHMARK(BM_PdfiumRendersDuringAZoomGesture)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
