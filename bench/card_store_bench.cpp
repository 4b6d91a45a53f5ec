// The card store of a large study set, loaded from SQLite: 5,000 cards of
// three contents each. Targets: the whole load under 300 ms, a number of
// statements that does not grow with the cards (at most 4), and no turn of
// the event loop held up longer than 16 ms while it runs. On one core the
// gaps include the time the loop waits for the database and decoding
// workers, which share that core; the CPU time the UI thread spent within
// the longest gap is the work that blocked it.
#include "../tests/support/fake_document_controller.h"
#include "bench_targets.h"
#include "controllers/pdf_card_controller_impl.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "stall_monitor.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoroTask>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kCards = 5000;
constexpr int kContentsPerCard = 3;
const QString kStudySetId = QStringLiteral("0b5c6e2a-1f3d-4c8b-9e7a-2d4f6a8c0e1b");

QCoro::Task<void> seedAsync() {
  auto database = co_await DBHelper::instance().database();
  co_await database->transaction([](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    DocCardRepos cards;
    DocCardContentRepos contents;
    for (int i = 0; i < kCards; ++i) {
      DocCard card{.id = QStringLiteral("card-%1").arg(i), .studysetId = kStudySetId};
      for (int j = 0; j < kContentsPerCard; ++j) {
        DocCardContent content{.id = QStringLiteral("content-%1-%2").arg(i).arg(j),
                               .cardId = card.id,
                               .studysetId = kStudySetId,
                               .type = j == 2 ? EPickType::rectangleExtract : EPickType::textExtract};
        content.filePathName = QStringLiteral("doc-%1.pdf").arg(i % 20);
        content.sortIndex = j;
        content.pickText = QStringLiteral("摘录的文字 %1").arg(i);
        if (content.type == EPickType::textExtract) {
          content.textExtractData = {{.text = content.pickText,
                                      .bounds = {QRectF(50, 60 + j * 20, 300, 14)},
                                      .pageNumber = 1 + i % 30}};
        } else {
          content.rectExtractData = {{.rect = {{.pageNumber = 1 + i % 30, .offset = {40, 200}, .width = 200, .height = 80}},
                                      .pageNumber = 1 + i % 30}};
        }
        card.contentIds << content.id;
        card.title << QString();
        co_await contents.insertAsync(content, txn);
      }
      co_await cards.insertAsync(card, txn);
    }
  });
}

void BM_LoadingFiveThousandCards(benchmark::State& state) {
  QCoro::waitFor(seedAsync());
  tk::Container::instance().put<DocumentController>(std::make_shared<FakeDocumentController>());
  auto database = QCoro::waitFor(DBHelper::instance().database());
  double slowestMs = 0;
  double longestStallMs = 0;
  double longestStallCpuMs = 0;
  int statements = 0;
  double slowestComplexityMs = 0;
  for (auto _ : state) {
    auto store = std::make_shared<PdfCardControllerImpl>(StudySet{.id = kStudySetId, .name = "bench", .dir = "bench"});
    store->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    int counted = 0;
    database->setStatementObserver([&counted](const QString&) { ++counted; });
    StallMonitor stalls;
    const auto start = std::chrono::steady_clock::now();
    QCoro::waitFor(store->initAsync());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    database->setStatementObserver({});
    if (store->debugCardContentCount() != kCards * kContentsPerCard) state.SkipWithError("not every content loaded");
    state.SetIterationTime(elapsed.count());
    slowestMs = std::max(slowestMs, elapsed.count() * 1000);
    longestStallMs = std::max(longestStallMs, stalls.longestMs());
    longestStallCpuMs = std::max(longestStallCpuMs, stalls.longestCpuMs());
    statements = std::max(statements, counted);
    // The diagnostics count every content once the load is done, on the UI
    // thread and in one go.
    const auto counting = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(store->debugContentComplexity());
    const std::chrono::duration<double, std::milli> countingTime = std::chrono::steady_clock::now() - counting;
    slowestComplexityMs = std::max(slowestComplexityMs, countingTime.count());
  }
  tk::Container::instance().remove<DocumentController>(true);
  BenchTargets targets(state);
  targets.report("slowest_ms", slowestMs, 300);
  targets.report("statements", statements, 4);
  targets.report("longest_stall_ms", longestStallMs, 16);
  targets.report("longest_stall_cpu_ms", longestStallCpuMs, 16);
  state.counters["content_complexity_ms"] = slowestComplexityMs;
}
BENCHMARK(BM_LoadingFiveThousandCards)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QCoreApplication>(argc, argv); }
