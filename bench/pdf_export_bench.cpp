// The PDF export of a 300-page annotated document (5,000 strokes, 200 tapes,
// 100 pictures), editable and flattened, beside a plain save of the same
// source by the PDF engine and pdftoppm's JPEG pictures of the editable
// export's pages at the flattened export's resolution, in one run: time,
// output size and peak memory.
// Also the first 48 thumbnails of the export dialog on a 500-page PDF.
#include "database/models/document_layer.h"
#include "database/models/draw_path.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_file_writer.h"
#include "folira/pdfium/pdfium_library.h"
#include "services/pdf_document_export_service.h"
#include "services/pdf_export_cancellation_token.h"
#include "base/app_paths.h"

#include "app/database/schema_row.h"
#include "bench_targets.h"
#include "gui_benchmark_main.h"
#include "process_memory.h"
#include "thread_cpu_time.h"
#include "support/temporary_data_directory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using tk::test::insertRow;
using tk::test::run;

constexpr int kPages = 300;
constexpr int kStrokes = 5000;
constexpr int kTapes = 200;
constexpr int kPictures = 100;
constexpr int kThumbnailPages = 500;
constexpr int kThumbnails = 48;
// Upper limits for ratios taken within one run, so a slower machine slows both sides: a plain save
// of 400 ms would allow an editable export of 2000 ms.
constexpr double kEditableTargetRatio = 5;
constexpr double kFlattenedTargetRatio = 2;
constexpr double kThumbnailsTargetMs = 3000;

// Both benchmarks use this id, for the folder they ask for and for the set they pass to the
// service; the rows below must carry the same one.
const QString kSetId = QStringLiteral("2d6a0f8e-4c1b-4e7a-9b3d-5f8e1c2a7b60");
const QString kFile = QStringLiteral("book.pdf");

// At 72 dots per inch a painter unit is one PDF point. The 30 baselines run from y = 80 to 80 + 29
// * 22 = 718, which fits an A4 page.
void writeSource(const QString& path, int pageCount) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  // Declared after the writer, so it is destroyed first: that ends the painting and completes the
  // file before the function returns.
  QPainter painter(&writer);
  for (int page = 0; page < pageCount; ++page) {
    // The writer begins on a first page of its own; a new page before page 0 would leave a blank
    // one in front.
    if (page > 0) writer.newPage();
    for (int line = 0; line < 30; ++line)
      painter.drawText(QPointF(60, 80 + line * 22), QStringLiteral("Page %1, line %2 of the lecture notes").arg(page + 1).arg(line + 1));
  }
}

// 40 points with x from 0 to 156 and y between 2 and 18, inside the 160 by 20 box the stroke rows
// declare. The seed shifts the phase, so neighbouring strokes differ in shape; the third value
// stays between 0.1 and 0.7.
std::shared_ptr<const StrokePointList> wave(int seed) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 40; ++i)
    points.push_back({i * 4.0, 10 + 8 * std::sin((i + seed) / 4.0), 0.4 + 0.3 * std::sin(i / 6.0)});
  return StrokePointList::make(std::move(points));
}

// Spreads count objects evenly over the pages, numbered from 1. It multiplies before the integer
// division: stroke 4999 gives 1 + 1499700 / 5000 = 300, while dividing first would put everything
// on page 1. With 5000 strokes a page gets 16 or 17, with 100 pictures one page in three gets one.
int pageOf(int index, int count) { return 1 + index * kPages / count; }

// The set's rows in a private note.db, as the workspace would have stored them.
class AnnotatedSet {
 public:
  // Needs the temporary data directory to exist already, since the folder and the rows go wherever
  // the application's data lives at that moment. The folder is resolved first because the source
  // and the pictures are written into it.
  AnnotatedSet() {
    folder = run(AppPaths::studySetDirectoryAsync(kSetId));
    insertRow("StudySets", {{"id", kSetId.toStdString()}, {"name", "bench"}});
    // Strokes, tapes and pictures below all name this layer by its id "layer", so the two have to
    // change together.
    insertRow("DocumentLayers", DocumentLayer{"layer", kSetId, kFile, "layer", 0, true, false}.toMap());
    writeSource(folder + "/" + kFile, kPages);
    // A fixed time keeps the rows the same from run to run.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Strokes of one page have consecutive indexes, at most 17 of them, so i % 17 gives each its
    // own height there, from 100 to 740. The three columns start at 60, 210 and 360, and the last
    // ends at 520, still on the page.
    for (int i = 0; i < kStrokes; ++i)
      insertRow("DrawPaths", DrawPath({.id = QStringLiteral("s%1").arg(i),
                                       .studySetId = kSetId,
                                       .filePathName = kFile,
                                       .layerId = "layer",
                                       .pageNumber = pageOf(i, kStrokes),
                                       .brushType = EBrushType::pen,
                                       .pathType = EPathType::path,
                                       .color = 0xFF1E40AF,
                                       .baseStrokeWidth = 0.5,
                                       .opacity = 255,
                                       .points = wave(i),
                                       .positionType = EPositionType::pdfPage,
                                       .offsetXOfPage = 60.0 + (i % 3) * 150,
                                       .offsetYOfPage = 100.0 + (i % 17) * 40,
                                       .width = 160,
                                       .height = 20,
                                       .creationTime = at,
                                       .lastUpdateTime = at})
                                  .toMap());
    // All tapes lie at the same place, but no page gets two: 200 over 300 pages fall on pages 1,
    // 2, 4, 5, 7 and so on.
    for (int i = 0; i < kTapes; ++i)
      insertRow("Tapes", Tape{.id = QStringLiteral("t%1").arg(i),
                              .studySetId = kSetId,
                              .filePathName = kFile,
                              .layerId = "layer",
                              .pageNumber = pageOf(i, kTapes),
                              .style = ETextureStyle::solid,
                              .color = 0xFFFFC107,
                              .width = 6,
                              .start = {80, 300},
                              .end = {400, 300},
                              .isVisual = false}
                             .toMap());
    // One image is repainted and saved for each picture in turn, which spares an allocation per
    // file.
    QImage picture(600, 400, QImage::Format_RGB32);
    for (int i = 0; i < kPictures; ++i) {
      // 37 and 360 share no factor, so the 100 hues are all different and no two picture files are
      // alike.
      picture.fill(QColor::fromHsv(i * 37 % 360, 120, 230));
      // The row stores this path relative to the set's folder; the file itself is saved under the
      // full path.
      const QString name = QStringLiteral("pictures/p%1.png").arg(i);
      // Saving an image does not create missing folders; repeating the call is harmless once the
      // folder is there.
      QDir(folder).mkpath("pictures");
      picture.save(folder + "/" + name);
      const TextOrPictureInfo object = TextOrPictureInfo::fromData({.id = QStringLiteral("o%1").arg(i),
                                      .studySetId = kSetId,
                                      .filePathName = kFile,
                                      .layerId = "layer",
                                      .pageNumber = pageOf(i, kPictures),
                                      .type = EDrawType::picture,
                                      .data = name,
                                      .offsetX = 300,
                                      .offsetY = 600,
                                      .width = 180,
                                      .height = 120});
      insertRow("TextOrPictureInfos", object.toMap());
    }
  }

  StudyDocument document() const {
    return {.studysetId = kSetId, .filePathName = kFile, .aliasName = "Book", .type = DocumentType::pdf};
  }
  StudySet studySet() const { return {.id = kSetId, .name = "bench", .dir = folder}; }

  QString folder;
};

struct Outcome {
  double ms = 0;
  // Of every thread: beside the wall time, which a loaded machine blurs.
  double cpuMs = 0;
  qint64 bytes = 0;
  qint64 peakKilobytes = 0;
};

template <typename Work>
Outcome measure(const QString& output, Work&& work) {
  // The plain save and the flattened export write to the same path, so a leftover file could
  // otherwise lend its size to a run that wrote nothing. A missing file counts as 0 bytes.
  QFile::remove(output);
  resetPeakMemory();
  QElapsedTimer stopwatch;
  stopwatch.start();
  const double cpuStart = processCpuMs();
  work();
  // Braces evaluate from left to right, so the wall time is read before the CPU time, the file
  // size and the memory peak, and does not include reading them.
  return {double(stopwatch.nsecsElapsed()) / 1e6, processCpuMs() - cpuStart, QFileInfo(output).size(),
          statusKilobytes("VmHWM:")};
}

// On this thread before any export: the engine is not used from two threads at once.
Outcome plainSave(const QString& source, const QString& output) {
  PdfiumLibrary::init();
  const pdfium::Api& api = PdfiumLibrary::api();
  pdfium::Document* document = api.FPDF_LoadDocument(source.toUtf8().constData(), nullptr);
  // Loading and closing the document stay outside the measurement, which covers the writing alone.
  const Outcome outcome = measure(output, [&] { PdfDocumentFileWriter::write(api, document, output, nullptr); });
  api.FPDF_CloseDocument(document);
  return outcome;
}

// What pdftoppm takes to make a JPEG of each page of the file at 200 pixels
// per inch and quality 90, as the flattened export does.
Outcome pdftoppmPictures(const QString& pdf) {
  // Removed with its pictures on return, after the time has been taken.
  const QTemporaryDir pictures;
  QProcess pdftoppm;
  QElapsedTimer stopwatch;
  stopwatch.start();
  pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-jpeg"), QStringLiteral("-jpegopt"),
                                              QStringLiteral("quality=90"), QStringLiteral("-r"), QStringLiteral("200"),
                                              pdf, pictures.filePath(QStringLiteral("page"))});
  // -1 waits without a limit, where the default would give up after 30 seconds. A program that
  // cannot be started or reports an error yields an outcome of zeros.
  if (!pdftoppm.waitForFinished(-1) || pdftoppm.exitCode() != 0) return {};
  return {double(stopwatch.nsecsElapsed()) / 1e6, 0, 0, 0};
}

void report(benchmark::State& state, const char* name, const Outcome& outcome) {
  state.counters[std::string(name) + "_ms"] = outcome.ms;
  state.counters[std::string(name) + "_cpu_ms"] = outcome.cpuMs;
  state.counters[std::string(name) + "_MB"] = double(outcome.bytes) / (1 << 20);
  state.counters[std::string(name) + "_peak_MB"] = double(outcome.peakKilobytes) / 1024;
}

// The data directory comes before the set, which writes into it. Snapshot, plain save and pdftoppm
// stay out of the benchmark's own time, which is the editable export's; the other figures appear
// as counters.
void BM_ExportOf300AnnotatedPages(benchmark::State& state) {
  tk::test::TemporaryDataDirectory data;
  const AnnotatedSet set;
  const auto service = std::make_shared<PdfDocumentExportService>();
  const QString out = data.path() + "/out.pdf";
  const QString editableOut = data.path() + "/editable.pdf";
  Outcome plain, editable, flattened, pdftoppm;
  for (auto _ : state) {
    plain = plainSave(set.folder + "/" + kFile, out);
    // Taken once, untimed, and used by both exports, so they work from the same state of the
    // document.
    const auto shot = run(service->createSnapshotAsync(set.document(), true, set.studySet()));
    editable = measure(editableOut, [&] {
      run(service->exportAsync(shot, PdfDocumentExportMode::editable, editableOut, {}));
    });
    // Reads the editable export, so it must follow it; that file has a path of its own, which the
    // flattened export does not overwrite.
    pdftoppm = pdftoppmPictures(editableOut);
    // The token is new and nothing here cancels it, so the export is free to run to its end.
    flattened = measure(out, [&] {
      run(service->exportAsync(shot, PdfDocumentExportMode::flattened, out, {},
                              std::make_shared<PdfExportCancellationToken>()));
    });
    state.SetIterationTime(editable.ms / 1000);
  }
  report(state, "plain", plain);
  report(state, "editable", editable);
  report(state, "flattened", flattened);
  state.counters["pdftoppm_ms"] = pdftoppm.ms;
  BenchTargets targets(state);
  targets.report("editable_over_plain", editable.ms / plain.ms, kEditableTargetRatio);
  targets.report("flattened_over_pdftoppm", flattened.ms / pdftoppm.ms, kFlattenedTargetRatio);
}

// No rows are inserted here: the pages carry just the source's text.
void BM_FirstThumbnailsOf500Pages(benchmark::State& state) {
  tk::test::TemporaryDataDirectory data;
  const QString folder = run(AppPaths::studySetDirectoryAsync(kSetId));
  writeSource(folder + "/" + kFile, kThumbnailPages);
  const auto service = std::make_shared<PdfDocumentExportService>();
  const StudySet set{.id = kSetId, .name = "bench", .dir = folder};
  const StudyDocument document{.studysetId = kSetId, .filePathName = kFile, .aliasName = "Book", .type = DocumentType::pdf};
  double ms = 0;
  for (auto _ : state) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Inside the timing, unlike in the export benchmark, because a user waits for the snapshot too
    // before the first thumbnail shows.
    const auto shot = run(service->createSnapshotAsync(document, false, set));
    // One after another, each finished before the next is asked for. The index relies on
    // kThumbnails not exceeding kThumbnailPages.
    for (int i = 0; i < kThumbnails; ++i) run(service->renderThumbnailAsync(shot, shot.pages[i]));
    ms = double(stopwatch.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
  }
  // The value is the last iteration's, while the benchmark's own time covers all three.
  BenchTargets(state).report("first_48_ms", ms, kThumbnailsTargetMs);
}

// A single iteration keeps the plain save ahead of the exports; a second round would run it after
// them. Registered first for the same reason, as benchmarks run in the order of registration.
BENCHMARK(BM_ExportOf300AnnotatedPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_FirstThumbnailsOf500Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks(argc, argv); }
