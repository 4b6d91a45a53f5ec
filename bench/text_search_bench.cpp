// One word searched in a 1,000-page text PDF through the workspace's text
// search: time to the first hit and to the full list, beside pdftotext
// piped into grep over the same file (the first matching line, and all of
// them), and the longest stall of the UI loop during the search. Target: at
// most twice the time of pdftotext + grep, no stall over 16 ms.
#include "../tests/support/fake_document_controller.h"
#include "../tools/pdf_viewer_shot.h"
#include "bench_targets.h"
#include "controllers/text_search_controller_impl.h"
#include "toolkit/async/detach.h"
#include "gui_benchmark_main.h"
#include "stall_monitor.h"
#include "text_pdf_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 1000;
constexpr int kLinesPerPage = 20;

// Milliseconds of one shell pipeline.
double pipelineMs(const QString& command) {
  QElapsedTimer clock;
  clock.start();
  QProcess shell;
  shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
  shell.waitForFinished(-1);
  return clock.nsecsElapsed() / 1e6;
}

void BM_OneWordIn1000TextPages(benchmark::State& state) {
  const QString word = state.range(0) == 0 ? QStringLiteral("fox") : QStringLiteral("zebra");
  static const QString path = writeTextPdf(QStringLiteral("search.pdf"), kPages, kLinesPerPage);
  const QFileInfo file(path);
  auto documents = std::make_shared<FakeDocumentController>();
  StudyDocument document{};
  document.studysetId = documents->studySet.id;
  document.filePathName = file.fileName();
  document.type = DocumentType::pdf;
  documents->listed = {document};
  documents->displayed = {document};
  double firstHitMs = 0;
  double fullListMs = 0;
  double stallMs = 0;
  size_t hits = 0;
  for (auto _ : state) {
    TextSearchControllerImpl search(
        documents, nullptr, [](QString, QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; },
        [directory = file.absolutePath()]() -> QCoro::Task<QString> { co_return directory; });
    QElapsedTimer clock;
    std::optional<double> firstHit;
    auto first = search.searchResultsAppended.connect([&](int) {
      if (!firstHit) firstHit = clock.nsecsElapsed() / 1e6;
    });
    StallMonitor stalls;
    search.setSearchText(word);
    clock.start();
    tk::detach(search.refreshSearchAsync());
    pdf_viewer_shot::waitUntil([&] { return search.progress.value() == TextSearchProgress::finished; }, 600000);
    fullListMs = clock.nsecsElapsed() / 1e6;
    firstHitMs = firstHit.value_or(fullListMs);
    stallMs = stalls.longestMs();
    hits = search.searchResults().size();
  }
  const QString quoted = QStringLiteral("'%1'").arg(path);
  const double toolFirstMs = pipelineMs(QStringLiteral("pdftotext %1 - | grep -i -m1 %2 > /dev/null").arg(quoted, word));
  const double toolFullMs = pipelineMs(QStringLiteral("pdftotext %1 - | grep -i -c %2 > /dev/null").arg(quoted, word));
  state.counters["hits"] = double(hits);
  state.counters["pdftotext_grep_first_ms"] = toolFirstMs;
  state.counters["pdftotext_grep_full_ms"] = toolFullMs;
  BenchTargets targets(state);
  targets.report("first_hit_ms", firstHitMs, 2 * toolFirstMs);
  targets.report("full_list_ms", fullListMs, 2 * toolFullMs);
  targets.report("longest_ui_stall_ms", stallMs, 16);
}
BENCHMARK(BM_OneWordIn1000TextPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
