// PDF engine costs: opening a long file with its page metadata, rendering
// a page at 2x through the PDFium worker beside the same render called
// directly on one thread (the worker's overhead), and the text of a dense
// page.
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>

#include "../tests/support/run_task.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"


#include <benchmark/benchmark.h>

namespace {

const QString& longFile() {
  static const QString path = writeTextPdf("long.pdf", 1000, 5);
  return path;
}

const QString& denseFile() {
  static const QString path = writeTextPdf("dense.pdf", 1, 68);
  return path;
}

std::shared_ptr<PdfDocument> open(const QString& path) {
  return tk::test::run(PdfDocument::openFile(path));
}

void BM_OpenWithMetadataOf1000Pages(benchmark::State& state) {
  const QString path = longFile();
  for (auto _ : state) {
    const auto document = open(path);
    benchmark::DoNotOptimize(document->pages().size());
    tk::test::run(document->dispose());
  }
}
BENCHMARK(BM_OpenWithMetadataOf1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderAt2xThroughWorker(benchmark::State& state) {
  const auto document = open(denseFile());
  PdfPage& page = *document->pages()[0];
  const PdfPageRenderRequest request{.fullHeight = page.height() * 2, .fullWidth = page.width() * 2};
  for (auto _ : state) benchmark::DoNotOptimize(tk::test::run(page.render(request)));
  tk::test::run(document->dispose());
}
BENCHMARK(BM_RenderAt2xThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same job, run on the benchmark's thread while the worker is idle.
void BM_RenderAt2xDirect(benchmark::State& state) {
  const auto document = std::dynamic_pointer_cast<PdfDocumentPdfium>(open(denseFile()));
  PdfPage& page = *document->pages()[0];
  PdfRenderJob job;
  job.cancelFlag = std::make_shared<std::atomic_bool>(false);
  job.document = document->document();
  job.formHandle = document->formHandle();
  job.pageNumber = 1;
  job.fullWidth = job.width = int(page.width() * 2);
  job.fullHeight = job.height = int(page.height() * 2);
  for (auto _ : state) {
    job.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[size_t(job.width) * size_t(job.height) * 4]);
    benchmark::DoNotOptimize(job.run());
  }
  tk::test::run(document->dispose());
}
BENCHMARK(BM_RenderAt2xDirect)->Unit(benchmark::kMillisecond);

QCoro::Task<int> roundTrip() {
  QFuture<int> answer = PdfiumWorker::instance().compute([] { return 1; });
  co_return co_await answer;
}

// One empty job there and back: what the worker adds to every call.
void BM_WorkerRoundTrip(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tk::test::run(roundTrip()));
}
BENCHMARK(BM_WorkerRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TextOfDensePage(benchmark::State& state) {
  const auto document = open(denseFile());
  PdfPage& page = *document->pages()[0];
  for (auto _ : state) benchmark::DoNotOptimize(tk::test::run(page.loadText())->fullText().size());
  tk::test::run(document->dispose());
}
BENCHMARK(BM_TextOfDensePage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
