// Selection update on a page of about 5,000 characters: the time of one
// pointer move of a text tool (the render box recomputes the selection
// from the drag's two points), p50 and p99, at the zoom of the first
// selection and after a zoom change (new box rectangles).
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"

#include "../tools/pdf_viewer_shot.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/widgets/pdf_page_text_overlay3.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "toolkit/async/detach.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr double moveTargetMs = 4;

std::shared_ptr<PdfDocument> openDocument() {
  std::shared_ptr<PdfDocument> document;
  // 50 lines of about 100 characters.
  const QString path = writeTextPdf(QStringLiteral("selection.pdf"), 1, 50);
  auto open = [&]() -> QCoro::Task<> { document = co_await PdfDocument::openFile(path); };
  tk::detach(open(), QStringLiteral("opening the benchmark document"));
  pdf_viewer_shot::waitUntil([&] { return document != nullptr; }, 30000);
  return document;
}

void BM_SelectionUpdatePerPointerMove(benchmark::State& state) {
  static const std::shared_ptr<PdfDocument> document = openDocument();
  PdfTextRenderBoxes boxes;
  const QSizeF pageSize = document->pages().front()->size();
  auto overlay = PdfPageTextOverlay3::create({.selectables = &boxes,
                                              .page = document->pages().front(),
                                              .pageRect = QRectF(QPointF(), pageSize),
                                              .pageLayout = QRectF(QPointF(), pageSize)});
  pdf_viewer_shot::waitUntil([&] { return overlay->pageText() != nullptr; }, 30000);
  PdfTextRenderBox3& box = overlay->box();
  const int characters = static_cast<int>(overlay->pageText()->fullText().size());
  // The drag starts on the first line's first character and sweeps the page.
  const QPointF start(32, 87);
  FrameTimes moves;
  int step = 0;
  for (auto _ : state) {
    const double t = double(step++ % 400) / 400;
    const QPointF end(30 + t * 500, 80 + t * 470);
    moves.time(state, [&] { box.handleTextSelectStartAndEnd(start, end); });
    benchmark::DoNotOptimize(box.selectionInfo().text);
    if (step % 1000 == 0) {
      // A zoom step: the box rectangles are made again for the new size.
      const double scale = step % 2000 == 0 ? 1.0 : 1.2;
      auto config = overlay->config();
      config.pageRect = QRectF(QPointF(), pageSize * scale);
      overlay->update(config);
    }
  }
  BenchTargets targets(state);
  state.counters["characters"] = characters;
  auto config = overlay->config();
  config.pageRect = QRectF(QPointF(), pageSize);
  overlay->update(config);
  box.handleTextSelectStartAndEnd(start, QPointF(530, 550));
  state.counters["selected_at_end_of_sweep"] = box.selectionInfo().text.value_or(QString()).size();
  state.counters["p50_ms"] = moves.percentile(0.5);
  targets.report("p99_ms", moves.percentile(0.99), moveTargetMs);
}
BENCHMARK(BM_SelectionUpdatePerPointerMove)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
