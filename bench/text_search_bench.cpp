// One word searched in a 1,000-page text PDF through the workspace's text
// search, its hits listed by a shown search view: time to the first hit and
// to the full list, beside pdftotext piped into grep over the same file (the
// first matching line, and all of them), and the longest stall of the UI
// loop during the search. Targets: the first hit within 500 ms, the full
// list within twice the time of pdftotext + grep, no stall over 16 ms. The
// same search run again (the file unchanged), and a longer query after it,
// each within 300 ms from the pages read before, are reported beside it,
// with the CPU time of the runs on the PDF worker and in the text reader
// processes.
#include "../tests/support/fake_document_controller.h"
#include "../tests/support/fake_text_search_controller.h"
#include "../tools/pdf_viewer_shot.h"
#include "bench_targets.h"
#include "controllers/text_search_controller_impl.h"
#include "folira/pdfium/pdfium_worker.h"
#include "pages/study/text_search_view.h"
#include "toolkit/async/detach.h"
#include "gui_benchmark_main.h"
#include "stall_monitor.h"
#include "thread_cpu_time.h"
#include "text_pdf_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kPages = 1000;
constexpr int kLinesPerPage = 20;

// CPU time of the children waited for so far.
double childrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct PipelineTimes {
  double wallMs = 0;
  double cpuMs = 0;
};

// One shell pipeline, waited for.
PipelineTimes runPipeline(const QString& command) {
  const double cpuBefore = childrenCpuMs();
  QElapsedTimer clock;
  clock.start();
  QProcess shell;
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  shell.waitForFinished(-1);
  return {.wallMs = clock.nsecsElapsed() / 1e6, .cpuMs = childrenCpuMs() - cpuBefore};
}

// CPU time of the PDF worker thread so far.
double workerCpuMs() {
  QFuture<double> reading = PdfiumWorker::instance().compute([] { return threadCpuMs(); });
  reading.waitForFinished();
  return reading.result();
}

struct SearchTimes {
  double firstHitMs = 0;
  double fullListMs = 0;
  double stallMs = 0;
  double stallCpuMs = 0;
  double workerCpuMs = 0;
  double readersCpuMs = 0;
};

// Waits in an event loop, as the application's UI loop waits: a loop that
// polls for the end would take much of a core the text readers share.
void waitUntilFinished(TextSearchController& search) {
  QEventLoop loop;
  const auto subscription = search.progress.subscribe([&](TextSearchProgress progress) {
    if (progress == TextSearchProgress::finished) loop.quit();
  });
  QTimer::singleShot(600000, &loop, &QEventLoop::quit);
  if (search.progress.value() != TextSearchProgress::finished) loop.exec();
}

SearchTimes timeOneSearch(TextSearchController& search) {
  QElapsedTimer clock;
  std::optional<double> firstHit;
  auto first = search.searchResultsAppended.connect([&](int) {
    if (!firstHit) firstHit = clock.nsecsElapsed() / 1e6;
  });
  const double workerBefore = workerCpuMs();
  // The text reader processes are waited for before the search finishes.
  const double readersBefore = childrenCpuMs();
  StallMonitor stalls;
  clock.start();
  tk::detach(search.refreshSearchAsync());
  waitUntilFinished(search);
  const double fullListMs = clock.nsecsElapsed() / 1e6;
  return {.firstHitMs = firstHit.value_or(fullListMs),
          .fullListMs = fullListMs,
          .stallMs = stalls.longestMs(),
          .stallCpuMs = stalls.longestCpuMs(),
          .workerCpuMs = workerCpuMs() - workerBefore,
          .readersCpuMs = childrenCpuMs() - readersBefore};
}

void BM_OneWordIn1000TextPages(benchmark::State& state) {
  const QString word = state.range(0) == 0 ? QStringLiteral("fox") : QStringLiteral("zebra");
  const QString longer = state.range(0) == 0 ? QStringLiteral("fox jumps") : QStringLiteral("zebras");
  static const QString path = writeTextPdf(QStringLiteral("search.pdf"), kPages, kLinesPerPage);
  const QFileInfo file(path);
  auto documents = std::make_shared<FakeDocumentController>();
  StudyDocument document{};
  document.studysetId = documents->studySet.id;
  document.filePathName = file.fileName();
  document.type = DocumentType::pdf;
  documents->listed = {document};
  documents->displayed = {document};
  SearchTimes cold;
  SearchTimes again;
  SearchTimes refined;
  size_t hits = 0;
  size_t refinedHits = 0;
  for (auto _ : state) {
    auto search = std::make_shared<TextSearchControllerImpl>(
        documents, nullptr, [](QString, QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; },
        [directory = file.absolutePath()]() -> QCoro::Task<QString> { co_return directory; });
    TextSearchView view(nullptr, search, documents, nullptr, nullptr);
    view.resize(360, 800);
    view.show();
    // The window's first paint is the view's, not the search's.
    pdf_viewer_shot::waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10000);
    QCoreApplication::processEvents();
    search->setSearchText(word);
    cold = timeOneSearch(*search);
    hits = search->searchResults().size();
    again = timeOneSearch(*search);
    search->setSearchText(longer);
    refined = timeOneSearch(*search);
    refinedHits = search->searchResults().size();
  }
  const QString quoted = QStringLiteral("'%1'").arg(path);
  const PipelineTimes toolFirst =
      runPipeline(QStringLiteral("pdftotext %1 - | grep -i -m1 %2 > /dev/null").arg(quoted, word));
  const PipelineTimes toolFull =
      runPipeline(QStringLiteral("pdftotext %1 - | grep -i -c %2 > /dev/null").arg(quoted, word));
  state.counters["hits"] = double(hits);
  state.counters["refined_hits"] = double(refinedHits);
  state.counters["refined_first_hit_ms"] = refined.firstHitMs;
  state.counters["refined_worker_cpu_ms"] = refined.workerCpuMs;
  state.counters["refined_readers_cpu_ms"] = refined.readersCpuMs;
  state.counters["pdftotext_grep_first_ms"] = toolFirst.wallMs;
  state.counters["pdftotext_grep_full_ms"] = toolFull.wallMs;
  state.counters["pdftotext_grep_full_cpu_ms"] = toolFull.cpuMs;
  state.counters["full_list_over_pdftotext_grep"] = cold.fullListMs / toolFull.wallMs;
  state.counters["worker_cpu_ms"] = cold.workerCpuMs;
  state.counters["again_first_hit_ms"] = again.firstHitMs;
  state.counters["again_worker_cpu_ms"] = again.workerCpuMs;
  state.counters["readers_cpu_ms"] = cold.readersCpuMs;
  state.counters["again_readers_cpu_ms"] = again.readersCpuMs;
  state.counters["longest_ui_stall_cpu_ms"] = cold.stallCpuMs;
  state.counters["again_longest_ui_stall_cpu_ms"] = again.stallCpuMs;
  state.counters["again_longest_ui_stall_ms"] = again.stallMs;
  BenchTargets targets(state);
  // A query without hits has no first hit to show.
  if (hits > 0) targets.report("first_hit_ms", cold.firstHitMs, 500);
  targets.report("full_list_ms", cold.fullListMs, 2 * toolFull.wallMs);
  targets.report("again_full_list_ms", again.fullListMs, 300);
  targets.report("refined_full_list_ms", refined.fullListMs, 300);
  targets.report("longest_ui_stall_ms", std::max({cold.stallMs, again.stallMs, refined.stallMs}), 16);
}
BENCHMARK(BM_OneWordIn1000TextPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A hit of "fox" at `start` of `text`, the index-th of hits listed 40 a page.
TextMatchInfo foxHit(const QString& text, int start, int index) {
  return {.type = TextSearchResultType::pdfText, .filePathName = QStringLiteral("search.pdf"),
          .pageNumber = 1 + index / 40, .text = text, .start = start, .end = start + 3,
          .rects = {QRectF(10, 10, 5, 8)}, .bounds = std::nullopt};
}

// A search view shown with hits listed, its rows laid out down to its
// bottom.
struct ShownHits {
  explicit ShownHits(std::vector<TextMatchInfo> hits) {
    search->text = QStringLiteral("fox");
    search->setHits(std::move(hits));
    view.resize(360, 800);
    view.show();
    list = view.findChild<QListView*>(QStringLiteral("text_search_results"));
    pdf_viewer_shot::waitUntil([&] { return list->indexAt(QPoint(10, 700)).isValid(); }, 10000);
  }

  std::shared_ptr<FakeTextSearchController> search = std::make_shared<FakeTextSearchController>();
  TextSearchView view{nullptr, search, std::make_shared<FakeDocumentController>(), nullptr, nullptr};
  QListView* list = nullptr;
};

// One repaint of a shown list of hits, as it comes after every insertion
// while hits stream in: the rows in view are painted anew.
void BM_RepaintOfTheShownHits(benchmark::State& state) {
  const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789. ").repeated(40);
  std::vector<TextMatchInfo> hits;
  for (int index = 0; index < 400; ++index)
    hits.push_back(foxHit(text, int(text.indexOf(QStringLiteral("fox"), (index % 40) * 58)), index));
  ShownHits shown(std::move(hits));
  for (auto _ : state) shown.list->viewport()->repaint();
}
BENCHMARK(BM_RepaintOfTheShownHits)->Unit(benchmark::kMillisecond);

// Rows of hits whose snippets all differ, measured as the list measures
// them when it lays them out: each costs a text layout, as no row repeats
// another's snippet. Target: a batch of rows, as many as the list lays out
// in one turn of the loop, within a frame.
void BM_MeasureRowsOfDistinctSnippets(benchmark::State& state) {
  constexpr int kRows = 2000;
  std::vector<TextMatchInfo> hits;
  for (int index = 0; index < kRows; ++index) {
    const QString text = QStringLiteral("Line %1 tells how the quick brown fox jumps over the lazy dog number %2")
                             .arg(index)
                             .arg(index * 7919);
    hits.push_back(foxHit(text, int(text.indexOf(QStringLiteral("fox"))), index));
  }
  ShownHits shown(std::move(hits));
  QListView* list = shown.list;
  std::vector<double> rowUs;
  int width = 360;
  for (auto _ : state) {
    // A new width measures every row anew.
    shown.view.resize(++width, 800);
    QElapsedTimer clock;
    clock.start();
    for (int row = 0; row < kRows; ++row) benchmark::DoNotOptimize(list->sizeHintForRow(row));
    rowUs.push_back(clock.nsecsElapsed() / 1e3 / kRows);
  }
  std::sort(rowUs.begin(), rowUs.end());
  BenchTargets targets(state);
  targets.report("batch_of_rows_ms", rowUs[rowUs.size() / 2] * list->batchSize() / 1e3, 16);
  state.counters["row_us"] = rowUs[rowUs.size() / 2];
  state.counters["batch_size"] = list->batchSize();
}
BENCHMARK(BM_MeasureRowsOfDistinctSnippets)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
