// Page deletion and insertion in a large study set, undoable document
// deletion and restore, and importing pages of another PDF through the
// add-page flow until the page view shows them: time and the growth of peak
// memory while the edit runs. The edit must cost what the edited page and
// document hold, not what the whole set holds.
#include "../tests/support/fake_document_controller.h"
#include "../tools/pdf_view_scene.h"
#include "pages/command/command_manager.h"
#include "pages/study/add_page_flow.h"
#include "pages/study/pdf_page_import_screen.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "process_memory.h"
#include "pages/command/command_delete_document.h"
#include "pages/command/command_delete_page.h"
#include "pages/command/command_insert_page.h"
#include "toolkit/async/outcome.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Every generated row belongs to this set, and execute binds the same id to ?1.
constexpr auto kSet = "5b6c7d8e-9f0a-4b1c-8d2e-3f4a5b6c7d8e";
constexpr int kPages = 100;

// QCoro::waitFor alone never returns for a task that raises.
template <typename T>
T await(QCoro::Task<T>&& task) {
  auto outcome = QCoro::waitFor(tk::awaitOutcome(std::move(task)));
  // A void task has no value to hand back, so its failure is raised explicitly.
  if constexpr (std::is_void_v<T>) {
    outcome.rethrowIfFailed();
  } else {
    return std::move(outcome).take();
  }
}

// ?1 in the statement names the study set.
void execute(const QString& sql) {
  tk::SqlArgs args;
  // The id is bound only when the statement names it, since SQLite rejects a value for a parameter
  // that the statement does not have.
  if (sql.contains(QLatin1String("?1"))) args.push_back(kSet);
  await(await(DBHelper::instance().database())->execute(sql, args));
}

void useFreshDataDirectory(const QString& path) {
  // The open connection is closed first, so that the next use of the database opens it in the new
  // directory.
  await(DBHelper::instance().close());
  QSettings(QStringLiteral("Selvane"), QStringLiteral("Quorbel")).setValue(QStringLiteral("DataDir"), path);
}

// Builds the text stored in the document row, ["p1","p2",…,"p100"]. It must list the same keys in
// the same order as pageOrder(), which the page commands are given.
QString pageOrderJson() {
  QStringList keys;
  for (int page = 1; page <= kPages; ++page) keys << QStringLiteral("\"p%1\"").arg(page);
  return QStringLiteral("[%1]").arg(keys.join(','));
}

QStringList pageOrder() {
  QStringList keys;
  for (int page = 1; page <= kPages; ++page) keys << QStringLiteral("p%1").arg(page);
  return keys;
}

// Rows of the set spread over `documents` documents of kPages pages; the
// numbered row i lies in document i % documents on page (i / documents)
// % kPages + 1. Strokes carry a point text of realistic size.
void generateStudySet(int documents, int strokes, int objects, int cards, int reviewCards) {
  // Counts i from 0 up to and including the number put in for %1, so callers pass the count less
  // one: 19 gives the 20 rows 0 to 19.
  const QString numbers =
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
  // The modulo signs here and in the page expression are followed by a space, so a later arg()
  // does not take them for place markers.
  const QString document = QStringLiteral("'doc' || (i % %1) || '.pdf'").arg(documents);
  // With 20 documents, row 2043 lies in doc3.pdf on page 102 % 100 + 1 = 3. 200,000 strokes come
  // to 10,000 a document and 100 a page.
  const QString page = QStringLiteral("(i / %1) % %2 + 1").arg(documents).arg(kPages);
  execute(
      numbers.arg(documents - 1) +
      QStringLiteral("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, position, "
                     "kuotuLeft, kuotuRight, pageOrder) SELECT ?1, 'doc' || i || '.pdf', 'doc', 0, 0, '', 0, 0, '%1' "
                     "FROM n")
          .arg(pageOrderJson()));
  execute(
      QStringLiteral("INSERT INTO StudyDocumentVisualInfos (id, studySetId, openedDocuments, displayDocuments, "
                     "tabListVisable, pdfViewPortWidths, activatedViewPortIndex, activeLayerIds) "
                     "VALUES ('visual', ?1, '[]', '[]', 1, '[1.0]', 0, '[]')"));
  // SQLite's %c repeats its character as often as the precision says, so each stroke carries a
  // text of 600 characters.
  execute(
      numbers.arg(strokes - 1) +
      QStringLiteral("INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, pathType, "
                     "color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, offsetYOfPage, width, "
                     "height, creationTime, lastUpdateTime) SELECT 's' || i, ?1, %1, 'layer', %2, 0, 0, 0, 1.0, "
                     "255, printf('%.*c', 600, '1'), 0, 0, 0, 10, 10, 0, 0 FROM n")
          .arg(document, page));
  execute(
      numbers.arg(objects - 1) +
      QStringLiteral("INSERT INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, data, "
                     "positionType, offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime) SELECT "
                     "'o' || i, ?1, %1, 'layer', %2, 0, 'text', 0, 0, 0, 0, 10, 10, 0, 0 FROM n")
          .arg(document, page));
  // The card names its content by the same number i that the next statement gives the content's
  // id, so card c7 and content cc7 point at each other.
  execute(numbers.arg(cards - 1) +
          QStringLiteral("INSERT INTO DocCards (id, studysetId, color, title, linkBy, contentIds, lastUpdateTime, "
                         "creationTime) SELECT 'c' || i, ?1, 0, '', '[]', '[\"cc' || i || '\"]', 0, 0 FROM n"));
  execute(
      numbers.arg(cards - 1) +
      QStringLiteral("INSERT INTO DocCardContents (id, cardId, studysetId, filePathName, type, color, "
                     "textExtractData, rectExtractData, pickText, extractPicture, position, creationTime, sortIndex, "
                     "includeHyperLinks) SELECT 'cc' || i, 'c' || i, ?1, %1, 0, 0, '[{\"pageNumber\":' || (%2) || "
                     "'}]', '[]', 'text', '', '', 0, 0, '[]' FROM n")
          .arg(document, page));
  execute("INSERT INTO ReviewCardGroups (id, studySetId, name, creationTime) VALUES ('group', ?1, 'group', 0)");
  // Review card i refers to card i, so there should be no more review cards than cards.
  execute(numbers.arg(reviewCards - 1) +
          QStringLiteral("INSERT INTO ReviewCards (id, groupId, studySetId, studyCardId, creationTime, updatedTime) "
                         "SELECT 'r' || i, 'group', ?1, 'c' || i, 0, 0 FROM n"));
  execute(
      numbers.arg(reviewCards - 1) +
      QStringLiteral("INSERT INTO ReviewRecords (id, reviewCardId, reviewedAt, difficulty) SELECT 'rr' || i, 'r' || "
                     "i, 0, 0 FROM n"));
}

StudyDocument firstDocument() {
  // Expects the set to have been generated already, as it takes the first row without checking for
  // one.
  const auto rows =
      await(await(DBHelper::instance().database())
                ->query("SELECT * FROM StudyDocuments WHERE studysetId = ? AND filePathName = 'doc0.pdf'", {kSet}));
  return StudyDocument::fromMap(rows.front());
}

// Runs the step timed, with the peak memory it added, and the way back
// untimed, so that every iteration edits the same set.
template <typename Step, typename Back>
void measure(benchmark::State& state, Step step, Back back) {
  double peakGrowthMiB = 0;
  for (auto _ : state) {
    // The growth is the peak during the step less the resident size just before it. From 204,800
    // kB to a peak of 256,000 kB is 50 MiB.
    const qint64 residentBefore = statusKilobytes("VmRSS:");
    resetPeakMemory();
    if (!step()) state.SkipWithError("the edit failed");
    // Read before the way back runs, so the memory which that needs is not counted.
    peakGrowthMiB = std::max(peakGrowthMiB, (statusKilobytes("VmHWM:") - residentBefore) / 1024.0);
    state.PauseTiming();
    if (!back()) state.SkipWithError("the way back failed");
    state.ResumeTiming();
  }
  state.counters["peakGrowthMiB"] = peakGrowthMiB;
}

class LargeStudySet {
 public:
  LargeStudySet(int documents, int strokes, int objects, int cards, int reviewCards) {
    useFreshDataDirectory(_data.path());
    generateStudySet(documents, strokes, objects, cards, reviewCards);
  }
  // A connection left open on the removed folder would take the next
  // benchmark's writes and fail them as a read-only database.
  ~LargeStudySet() { await(DBHelper::instance().close()); }

 private:
  // Built before the constructor's body asks for its path, and removed after the destructor's body
  // has closed the database.
  QTemporaryDir _data;
};

void BM_DeletePageOfALargeSet(benchmark::State& state) {
  const LargeStudySet set(20, 200000, 20000, 5000, 0);
  // The set has to exist first, as firstDocument reads its row. Page 50 of doc0.pdf holds 100
  // strokes and 10 objects.
  CommandDeletePage command(firstDocument(), pageOrder(), kPages / 2);
  measure(
      state, [&] { return await(command.excuteAsync()); }, [&] { return await(command.undoAsync()); });
  // Runs after the last undo, once the command will not be executed or undone again.
  await(command.cleanupAsync());
}

void BM_InsertPageIntoALargeSet(benchmark::State& state) {
  const LargeStudySet set(20, 200000, 20000, 5000, 0);
  ExPage page{.id = "inserted",
              .studySetId = kSet,
              .filePathName = "doc0.pdf",
              .pageNumber = kPages / 2,
              .type = ExPageType::empty,
              .picturePath = std::nullopt,
              .map = std::nullopt,
              .width = 100,
              .height = 100,
              .creationTime = QDateTime::fromMSecsSinceEpoch(0)};
  // The position is taken from the page itself, so the row to insert and its place in the order
  // agree on page 50.
  CommandInsertPage command(firstDocument(), pageOrder(), page, page.pageNumber);
  measure(
      state, [&] { return await(command.excuteAsync()); }, [&] { return await(command.undoAsync()); });
  await(command.cleanupAsync());
}

// The first of two documents holds 50,000 strokes and 500 cards, each with
// its review card and record.
void BM_DeleteAndRestoreADocument(benchmark::State& state) {
  const LargeStudySet set(2, 100000, 0, 1000, 1000);
  auto documents = std::make_shared<FakeDocumentController>();
  documents->studySet.id = kSet;
  documents->visualInfo.studySetId = kSet;
  tk::Container::instance().put<DocumentController>(documents);
  CommandDeleteDocument command(firstDocument());
  const bool deleting = state.range(0) == 0;
  // Restoring needs a deleted document to start from, so the first deletion is done here, untimed.
  // From then on each iteration restores under the clock and deletes again off it.
  if (!deleting && !await(command.excuteAsync())) state.SkipWithError("the first deletion failed");
  // The argument swaps the two directions: 0 times the deletion and undoes it, 1 times the undo
  // and deletes again.
  measure(
      state, [&] { return await(deleting ? command.excuteAsync() : command.undoAsync()); },
      [&] { return await(deleting ? command.undoAsync() : command.excuteAsync()); });
  await(command.cleanupAsync());
  tk::Container::instance().remove<DocumentController>(true);
}

void writePdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF());
  // At 72 dots an inch one unit is a point. The 40 lines run from y = 80 to 80 + 39 × 18 = 782,
  // inside the 842 points of an A4 page.
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 1; page <= pages; ++page) {
    // The writer starts with a page already open, so a new one is begun only from the second page
    // on.
    if (page > 1) writer.newPage();
    for (int line = 0; line < 40; ++line) painter.drawText(QPointF(50, 80 + line * 18), QStringLiteral("Page %1 line %2").arg(page).arg(line));
  }
}

// A shown document of 300 pages; the user imports all 100 pages of another
// PDF. Timed from the menu entry until a page view of the new page order is
// ready; the way back undoes the import.
void BM_ImportPagesFromAnotherPdf(benchmark::State& state) {
  pdf_view_scene::Scene scene({.strokes = 0});
  writePdf(scene.pdfPath(), 300);
  const QString source = QDir(scene.folder).filePath(QStringLiteral("../source.pdf"));
  writePdf(source, 100);
  // The row sets no page order. The view shows the file's own 300 pages until an import stores
  // one.
  execute(QStringLiteral("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, "
                         "position, kuotuLeft, kuotuRight) VALUES ('%1', 'notes.pdf', 'notes', 0, 0, '', 0, 0)")
              .arg(scene.studySet.id));
  auto documents = std::make_shared<FakeDocumentController>();
  documents->studySet = scene.studySet;
  tk::Container::instance().put<DocumentController>(documents);
  // Kept at hand because the way back undoes the import through the same command manager.
  const auto commands = tk::Container::instance().put(std::make_shared<CommandManager>());
  QWidget pane;
  pane.show();
  std::unique_ptr<PdfView> view;
  // The stored document in a fresh view, once it is ready.
  const auto show = [&] {
    const auto row = await(await(DBHelper::instance().database())->query(QStringLiteral("SELECT * FROM StudyDocuments"), {}));
    const StudyDocument document = StudyDocument::fromMap(row.front());
    // The layouts are loaded again before the view is built, as the document may have changed
    // since the last view.
    await(tk::Container::instance().find<PdfLayoutController>()->reloadAsync());
    PdfViewSettings settings = scene.settings();
    if (document.pageOrder) settings.pageOrder = std::vector<QString>(document.pageOrder->begin(), document.pageOrder->end());
    auto viewer = std::make_shared<PdfViewerController>();
    // The new view is built before the assignment destroys the old one.
    view = std::make_unique<PdfView>(settings, viewer);
    view->resize(600, 800);
    view->show();
    pdf_view_scene::waitUntil([&] { return viewer->isReady(); }, 60000);
    documents->listed = {document};
    documents->displayed = {document};
    documents->activeViewer = viewer;
    // A view that is not ready in time counts as 0 pages, so the comparisons with 400 and 300 fail
    // and the run is marked as an error.
    return viewer->isReady() ? viewer->pageCount() : 0;
  };
  // Shows the 300 pages once before measuring, so the document controller has its document and
  // viewer when the first import starts.
  show();
  // These answer in place of the user, so the flow runs from choice to import without stopping at
  // a dialog.
  const AddPageFlow::Choosers choosers{
      .choosePageType = [](QWidget*, QImage) -> QCoro::Task<std::optional<AddPageRequest>> {
        co_return AddPageRequest{.position = AddPagePosition::end, .importPdf = true};
      },
      .pickPdf = [source]() -> QCoro::Task<std::optional<DevicePdfPickResult>> {
        co_return DevicePdfPickResult{source, QStringLiteral("source.pdf")};
      },
      .showImportScreen = [](QWidget*, PdfPageImportScreen* screen) -> QCoro::Task<void> {
        // Selects all pages of the source and waits for the import to finish; the screen is
        // deleted only after that.
        screen->toggleAll();
        co_await screen->submitAsync();
        delete screen;
      }};
  measure(
      state,
      [&] {
        await(AddPageFlow::runAsync(PageEditHost(&pane, {}), choosers));
        // 300 pages of the document and 100 imported ones. Building the view and waiting for it
        // are part of the measured time.
        return show() == 400;
      },
      [&] { return await(commands->commandUndoAsync()) && show() == 300; });
  // The view goes first, while the controllers are still registered, and the history is cleared
  // before its manager is removed.
  view.reset();
  await(commands->clearHistoryAsync());
  tk::Container::instance().remove<CommandManager>(true);
  tk::Container::instance().remove<DocumentController>(true);
}

}  // namespace

// Wall time is reported because the edits are awaited tasks; CPU time of the main thread would
// leave out the time spent waiting for them.
BENCHMARK(BM_DeletePageOfALargeSet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_InsertPageIntoALargeSet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DeleteAndRestoreADocument)
    ->ArgName("restore")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK(BM_ImportPagesFromAnotherPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The import benchmark creates widgets, which need a QApplication and not just a QGuiApplication.
int main(int argc, char** argv) { return runDatabaseBenchmarks<QApplication>(argc, argv); }
