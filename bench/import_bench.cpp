// Importing an outside PDF of 1,000 pages and about 50 MB as a new study
// set: the time until the set can open (copy, set and document rows) plus
// the first page's render, beside a plain file copy plus one page render of
// the same file in the same run. Target: at most 1.5 times the plain path
// plus 150 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include "bench_targets.h"
#include "controllers/study_controller.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "pages/import/external_pdf_open_service.h"
#include "services/import/pdf_first_page_cover.h"
#include "toolkit/di/container.h"

namespace {

constexpr int kPages = 1000;
// Noise hardly compresses: each page carries about 50 KB of picture.
constexpr int kNoiseSide = 210;

// Blocks until the task is done while a nested event loop keeps handling events, so the benchmarks
// can call coroutines from plain functions.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// The seed fixes the picture, so a page looks the same in each run. A row holds 210 * 3 = 630
// bytes, which QImage pads to 632; the loop runs over bytesPerLine and so fills the padding as
// well.
QImage noise(quint32 seed) {
  QImage image(kNoiseSide, kNoiseSide, QImage::Format_RGB888);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.bytesPerLine(); ++x) row[x] = uchar(random.generate());
  }
  return image;
}

// At 72 dots per inch one unit is a point, so the picture covers 400 by 400 points of the A4 page.
// The painter is declared after the writer and thus destroyed first, which ends the document
// before the caller opens it.
QString writeLargePdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF());
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < kPages; ++page) {
    // The writer starts with a page of its own; a newPage before the first drawing would leave a
    // blank page in front.
    if (page > 0) writer.newPage();
    // A different seed for each page gives each its own picture data, so the file grows with the
    // page count.
    painter.drawImage(QRectF(40, 40, 400, 400), noise(quint32(page + 1)));
    painter.drawText(QPointF(40, 480), QStringLiteral("第 %1 页").arg(page + 1));
  }
  return path;
}

double elapsedMs(QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

double plainCopyAndRenderMs(const QString& source, const QString& target) {
  QElapsedTimer clock;
  clock.start();
  QFile::copy(source, target);
  if (!await(PdfFirstPageCover::renderAsync(target))) return -1;
  return elapsedMs(clock);
}

// Times the import, the lookup of the new set's directory and the render of the copy found there,
// not of the source. The list must have grown by exactly one set, and the new one is taken from
// its end.
double importAndRenderMs(const QString& source, const std::shared_ptr<StudyController>& studies) {
  const size_t before = studies->studySets.value().size();
  QElapsedTimer clock;
  clock.start();
  await(ExternalPdfOpenService::instance()._importIntoNewStudySetAsync(ImportedPdfFile{source, "大文件.pdf", false},
                                                                       "大文件.pdf"));
  const StudySet& added = studies->studySets.value().back();
  const QString copy = QDir(await(added.directoryAsync())).filePath("大文件.pdf");
  if (studies->studySets.value().size() != before + 1 || !await(PdfFirstPageCover::renderAsync(copy))) return -1;
  return elapsedMs(clock);
}

void BM_ImportLargePdfAsNewStudySetBesideCopy(benchmark::State& state) {
  QTemporaryDir dataDir;
  // Closed before DataDir changes, so that no connection to the earlier directory stays in use.
  await(DBHelper::instance().close());
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), dataDir.path());
  QTemporaryDir outside;
  const QString source = writeLargePdf(outside.filePath("large.pdf"));
  const auto studies = tk::Container::instance().put(std::make_shared<StudyController>(), true);
  // The initial load ends here, so it neither falls into the first timed run nor changes the list
  // while the import counts its sets.
  await(studies->waitForInitialLoadAsync());
  double importMs = 0;
  double plainMs = 0;
  int run = 0;
  for (auto _ : state) {
    // QFile::copy does not overwrite an existing file, hence a new target name for each run.
    plainMs = std::max(plainMs, plainCopyAndRenderMs(source, outside.filePath(QStringLiteral("copy%1.pdf").arg(run++))));
    importMs = std::max(importMs, importAndRenderMs(source, studies));
  }
  if (importMs < 0 || plainMs < 0) state.SkipWithError("the import or the plain copy failed");
  BenchTargets targets(state);
  state.counters["file_mb"] = double(QFileInfo(source).size()) / (1 << 20);
  state.counters["plain_copy_and_render_ms"] = plainMs;
  // Both figures are the slowest of the runs. A plain path of 200 ms gives a limit of 200 * 1.5 +
  // 150 = 450 ms.
  targets.report("import_until_open_ms", importMs, plainMs * 1.5 + 150);
  tk::Container::instance().remove<StudyController>(true);
}

}  // namespace

BENCHMARK(BM_ImportLargePdfAsNewStudySetBesideCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return runDatabaseBenchmarks<QApplication>(argc, argv); }
