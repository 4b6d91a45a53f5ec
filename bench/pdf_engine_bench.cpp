// PDF engine costs: opening a long file with its page metadata, opening a
// long and a short file until the first page is rendered, rendering
// a page at 2x through the PDFium worker beside the same render called
// directly on one thread (the worker's overhead, on a text page and on a
// page of photographs), and the text of a dense page.
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/pdfium/pdfium_library.h"
#include "folira/pdfium/pdfium_worker.h"

#include <QCoroFuture>

#include "../tests/support/run_task.h"
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "text_pdf_file.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

const QString& longFile() {
  static const QString path = writeTextPdf("long.pdf", 1000, 5);
  return path;
}

const QString& denseFile() {
  static const QString path = writeTextPdf("dense.pdf", 1, 68);
  return path;
}

// A page of six noisy photographs, so each render decodes megabytes of
// image data.
const QString& imageFile() {
  static QTemporaryDir directory;
  static const QString path = [] {
    const QString file = directory.path() + "/images.pdf";
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    QRandomGenerator random(7);
    for (int picture = 0; picture < 6; ++picture) {
      QImage image(900, 600, QImage::Format_RGB32);
      for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] = qRgb((x + picture * 40) % 256, y % 256, random.bounded(256));
      }
      painter.drawImage(QRectF(20 + (picture % 2) * 285, 20 + (picture / 2) * 270, 270, 180), image);
    }
    return file;
  }();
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

// From the open request to the first page's image at the view's 1x.
double openToFirstPageMs(const QString& path) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  const auto document = open(path);
  PdfPage& page = *document->pages().front();
  const auto image = tk::test::run(page.render({.fullHeight = page.height(), .fullWidth = page.width()}));
  const double ms = stopwatch.nsecsElapsed() / 1e6;
  benchmark::DoNotOptimize(image);
  tk::test::run(document->dispose());
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The 1,000-page file and a 10-page file of the same pages, in turn. Target:
// the long one's first page within 300 ms and 1.5 times the short one's.
void BM_OpenToFirstPageOf1000Pages(benchmark::State& state) {
  const QString shortFile = writeTextPdf("short.pdf", 10, 5);
  std::vector<double> longMs;
  std::vector<double> shortMs;
  for (auto _ : state) {
    longMs.push_back(openToFirstPageMs(longFile()));
    shortMs.push_back(openToFirstPageMs(shortFile));
  }
  BenchTargets targets(state);
  targets.report("first_page_ms", median(longMs), 300);
  targets.report("over_10_pages", median(longMs) / median(shortMs), 1.5);
  state.counters["first_page_10_pages_ms"] = median(shortMs);
}
BENCHMARK(BM_OpenToFirstPageOf1000Pages)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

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

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

PdfRenderJob directJob(PdfDocumentPdfium& document, const PdfPage& page) {
  PdfRenderJob job;
  job.cancelFlag = std::make_shared<std::atomic_bool>(false);
  job.document = document.document();
  job.formHandle = document.formHandle();
  job.pageNumber = 1;
  job.fullWidth = job.width = int(page.width() * 2);
  job.fullHeight = job.height = int(page.height() * 2);
  return job;
}

// Worker and direct renders of one page taken in turn, so both see the same
// load; the worker's time over the direct time is its overhead.
void BM_RenderAt2xWorkerOverDirect(benchmark::State& state) {
  const auto document = std::dynamic_pointer_cast<PdfDocumentPdfium>(open(state.range(0) ? imageFile() : denseFile()));
  PdfPage& page = *document->pages()[0];
  const PdfPageRenderRequest request{.fullHeight = page.height() * 2, .fullWidth = page.width() * 2};
  PdfRenderJob job = directJob(*document, page);
  double workerMs = 0;
  double directMs = 0;
  long workerFaults = 0;
  long directFaults = 0;
  for (auto _ : state) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    long faults = minorFaults();
    benchmark::DoNotOptimize(tk::test::run(page.render(request)));
    workerMs += stopwatch.nsecsElapsed() / 1e6;
    workerFaults += minorFaults() - faults;
    stopwatch.restart();
    faults = minorFaults();
    job.buffer = std::shared_ptr<uint8_t[]>(new uint8_t[size_t(job.width) * size_t(job.height) * 4]);
    benchmark::DoNotOptimize(job.run());
    job.buffer.reset();
    directMs += stopwatch.nsecsElapsed() / 1e6;
    directFaults += minorFaults() - faults;
  }
  tk::test::run(document->dispose());
  const double iterations = double(state.iterations());
  BenchTargets targets(state);
  targets.report("worker_to_direct", workerMs / directMs, 1.1);
  state.counters["worker_ms"] = workerMs / iterations;
  state.counters["direct_ms"] = directMs / iterations;
  state.counters["worker_faults"] = double(workerFaults) / iterations;
  state.counters["direct_faults"] = double(directFaults) / iterations;
}
BENCHMARK(BM_RenderAt2xWorkerOverDirect)->ArgName("images")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
