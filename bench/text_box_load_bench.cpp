// A page whose one text box holds about a megabyte of stored text, in runs
// of alternating styles: its objects read from the database, the box laid
// out and painted as the page view paints it. What one stored text costs
// is bounded by the length limit, not by what the row holds. Targets: under
// 150 ms and 60 MiB of peak memory growth.
#include "bench_targets.h"
#include "database/repos/text_or_picture_info_repos.h"
#include "database_benchmark_main.h"
#include "pages/study/canvas_text_painter.h"
#include "process_memory.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRuns = 1000;
constexpr int kRunLength = 1000;

QString storedText() {
  StyledCharacterList runs;
  const QString sample = QStringLiteral("学习笔记 stored text ");
  for (int run = 0; run < kRuns; ++run) {
    QString text;
    text.reserve(kRunLength);
    while (text.size() < kRunLength) text += sample;
    text.truncate(kRunLength);
    runs.emplace_back(text, TextStyle{.fontSize = 12.0 + run % 2 * 2, .color = run % 2 ? 0xFFD32F2Fu : 0xFF1F2937u});
  }
  return TextOrPictureInfo::serializeStyledCharacterList(runs);
}

// The box as an older version or another device may have stored it: the
// row is written from its map, around the limits of today's editor.
void storeTheBox(TextOrPictureInfoRepos& repos) {
  tk::Json row = TextOrPictureInfo::fromChars({}, {.id = "huge", .studySetId = "s", .filePathName = "a.pdf",
                                                   .layerId = "l", .width = 400, .height = 600})
                     .toMap();
  row["data"] = storedText().toStdString();
  auto database = QCoro::waitFor(DBHelper::instance().database());
  QCoro::waitFor(repos.insertAsync(TextOrPictureInfo::fromMap(row), *database));
}

void BM_LoadingAPageWithAMegabyteTextBox(benchmark::State& state) {
  TextOrPictureInfoRepos repos;
  storeTheBox(repos);
  QImage page(QSize(800, 1200), QImage::Format_ARGB32_Premultiplied);
  {
    // The fonts are found once per process, not per text.
    QPainter painter(&page);
    CanvasTextPainter({"warm", {{QStringLiteral("学习 text"), TextStyle{.fontSize = 12.0}}}, 0}, QSizeF(100, 50))
        .paint(painter, QPointF());
  }
  double slowestMs = 0;
  double peakGrowthMiB = 0;
  qint64 version = 0;
  for (auto _ : state) {
    const qint64 residentBefore = statusKilobytes("VmRSS:");
    resetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    const auto objects = QCoro::waitFor(repos.getListAsync("s", "a.pdf"));
    page.fill(Qt::white);
    QPainter painter(&page);
    for (const auto& object : objects) {
      // A new version each round: the paragraph is laid out anew, as on a
      // fresh start.
      CanvasTextPainter({object.id, object.combineChars, ++version}, QSizeF(object.width, object.height))
          .paint(painter, QPointF(object.offsetX, object.offsetY));
    }
    painter.end();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    slowestMs = std::max(slowestMs, elapsed.count() * 1000);
    peakGrowthMiB = std::max(peakGrowthMiB, (statusKilobytes("VmHWM:") - residentBefore) / 1024.0);
    state.counters["stored_bytes"] = double(objects.empty() ? 0 : objects.front().data.toUtf8().size());
  }
  BenchTargets targets(state);
  targets.report("slowest_ms", slowestMs, 150);
  targets.report("peak_growth_mib", peakGrowthMiB, 60);
}
BENCHMARK(BM_LoadingAPageWithAMegabyteTextBox)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QGuiApplication>(argc, argv); }
