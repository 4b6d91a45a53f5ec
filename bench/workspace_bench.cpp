// The study workspace of a set with 10 PDF documents (300 pages in all) and
// 20,000 strokes on their layers: entering it through its route until the
// first page of the active document is painted, switching between two open
// documents until the other one is painted, and hiding and showing a layer
// of that document until the page is painted again (the row's write
// included; the repaint alone is counted as well).
#include "../tools/idle_wait.h"
#include "controllers/document_controller.h"
#include "controllers/document_layer_controller.h"
#include "controllers/draw_controller.h"
#include "database/db_helper.h"
#include "database/repos/document_layer_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_set_repos.h"
#include "database_benchmark_main.h"
#include "pages/study/study_detail_page.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/study/document_view.h"
#include "pages/study/document_viewport.h"
#include "pages/study/pdf_view.h"
#include "routers/app_page.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "base/app_paths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

// Ten documents of 30 pages give the 300 pages, and 20,000 strokes split into 2,000 for each
// document. Within a document strokeOf deals them out page by page, so pages 1 to 20 carry 67
// strokes and pages 21 to 30 carry 66.
constexpr int kDocuments = 10;
constexpr int kPagesPerDocument = 30;
constexpr int kStrokes = 20000;
// Serves as both the id and the directory name of the set. writeStudySet and OpenWorkspace build
// their StudySet from it separately, so the two must keep using the same value.
const QString kStudySetId = QStringLiteral("5d7f0c2a-8b1e-4f3a-9c6d-2e4b1a7f9c30");

// This name and layerId tie the PDF file, its document row, its layer row and its strokes
// together; the layer benchmark uses them again to address document 0.
QString documentName(int index) { return QStringLiteral("doc%1.pdf").arg(index); }
QString layerId(int index) { return QStringLiteral("layer-%1").arg(index); }

// At 72 dots per inch one painter unit is one point, so the text starts one inch right of and
// below the painter's origin. The painter is declared after the writer and is therefore destroyed
// first, which finishes the PDF while the writer still exists.
void writePdf(const QString& path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < kPagesPerDocument; ++page) {
    // The first page exists as soon as the painter begins; a newPage before it would leave a blank
    // page in front and make 31 pages.
    if (page > 0) writer.newPage();
    painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(page + 1));
  }
}

// Spreads strokes over documents first and pages second, without any randomness, so the data is
// the same on each run. Index 12345 goes to document 5 and layer-5, on page 1 + 1234 % 30 = 5, at
// offset 40 + 345 = 385 across and 60 + 445 = 505 down.
std::shared_ptr<DrawPath> strokeOf(int index) {
  const int document = index % kDocuments;
  std::vector<StrokePoint> points;
  // The 40 points run from x = 0 to 117 and swing at most 6 either way, which fits the width of
  // 120 and height of 12 given below. The index shifts the phase of the wave, so strokes differ in
  // shape.
  for (int i = 0; i < 40; ++i) points.push_back({i * 3.0, std::sin(index + i) * 6, 0.5});
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = QStringLiteral("stroke-%1").arg(index),
      .studySetId = kStudySetId,
      .filePathName = documentName(document),
      .layerId = layerId(document),
      .pageNumber = 1 + (index / kDocuments) % kPagesPerDocument,
      .brushType = EBrushType::pen,
      .pathType = EPathType::path,
      .color = 0xFF202020,
      .baseStrokeWidth = 0.5,
      .opacity = 255,
      .points = StrokePointList::make(std::move(points)),
      .positionType = EPositionType::pdfPage,
      .offsetXOfPage = 40.0 + index % 400,
      .offsetYOfPage = 60.0 + index % 700,
      .width = 120,
      .height = 12});
}

// The set, its files and rows, written once per process.
void writeStudySet() {
  // Each benchmark calls this function, and the flag keeps the fixed ids from being inserted a
  // second time.
  static bool written = false;
  if (written) return;
  written = true;
  const StudySet set{.id = kStudySetId, .name = QStringLiteral("基准"), .dir = kStudySetId};
  // waitFor runs the event loop until the coroutine has finished, so the writes below happen
  // strictly one after another.
  const auto database = QCoro::waitFor(DBHelper::instance().database());
  QCoro::waitFor(StudySetRepos().insertAsync(set, *database));
  const QString folder = QCoro::waitFor(AppPaths::studySetDirectoryAsync(kStudySetId));
  // The folder has to exist before writePdf opens its first file in it.
  QDir().mkpath(folder);
  for (int i = 0; i < kDocuments; ++i) {
    writePdf(folder + "/" + documentName(i));
    QCoro::waitFor(StudyDocumentRepos().insertAsync({.studysetId = kStudySetId,
                                                     .filePathName = documentName(i),
                                                     .aliasName = QStringLiteral("文档%1").arg(i),
                                                     .type = DocumentType::pdf,
                                                     .creationTime = QDateTime::currentDateTime(),
                                                     .kuotuLeft = 0,
                                                     .kuotuRight = 0}));
    QCoro::waitFor(DocumentLayerRepos().insertAsync({.id = layerId(i),
                                                     .studySetId = kStudySetId,
                                                     .filePathName = documentName(i),
                                                     .name = QStringLiteral("图层1"),
                                                     .sortIndex = 0,
                                                     .isVisible = true,
                                                     .isLocked = false},
                                                    *database));
  }
  auto store = std::make_shared<DrawController>(set);
  for (int document = 0; document < kDocuments; ++document) {
    DrawPathList strokes;
    // Starting at the document's number and stepping by kDocuments picks just the indices that
    // strokeOf assigns to it: document 3 gets 3, 13, 23 and so on to 19993, stored in one call.
    for (int i = document; i < kStrokes; i += kDocuments) strokes.push_back(strokeOf(i));
    QCoro::waitFor(store->addPathAsync(documentName(document), strokes));
  }
  store->onClose();
}

// The page view of the active viewport, once its viewer has page images.
PdfView* paintedActiveView(StudyDetailPage& page) {
  // The shown view is looked up again at each poll, since it may still be null or change while a
  // document is being opened. A ready controller is not enough: some page image must be in the
  // cache too.
  const auto painted = [&] {
    const PdfView* view = page.documentView()->viewports().front()->shownView();
    return view && view->controller()->isReady() && view->controller()->debugImageCacheBytes() > 0;
  };
  // A null result means that no page image arrived within the limit; the enter and switch
  // benchmarks report that as an error.
  if (!idle_wait::until(painted, 10000)) return nullptr;
  PdfView* view = page.documentView()->viewports().front()->shownView();
  // repaint paints before it returns, whereas update would only schedule it, so the paint falls
  // inside the caller's measured time.
  view->repaint();
  return view;
}

// An open workspace over the set, its first page painted.
struct OpenWorkspace {
  // Must stay the first member: the navigator is constructed with its address, and it must outlive
  // the navigator, which the destructor deletes by hand.
  QWidget window;
  tk::Navigator* navigator;
  StudyDetailPage* page = nullptr;
  PdfView* view = nullptr;

  OpenWorkspace() : navigator(new tk::Navigator(AppPage::routes(), tk::Container::instance(), &window)) {
    window.resize(1280, 800);
    // The size is set before the route is pushed, so the page is created in a navigator that
    // already has its final size.
    navigator->resize(window.size());
    navigator->pushNamed(QStringLiteral("/study/detail"),
                         StudySet{.id = kStudySetId, .name = QStringLiteral("基准"), .dir = kStudySetId});
    // Relies on pushNamed having made the new page current by the time it returns.
    page = dynamic_cast<StudyDetailPage*>(navigator->currentWidget());
    window.show();
    // Opening must be complete before paintedActiveView takes the front viewport, which requires
    // that there is one.
    QCoro::waitFor(page->openedAsync());
    view = paintedActiveView(*page);
  }
  ~OpenWorkspace() {
    navigator->pop();
    delete navigator;
    // Lets pending events run before the next workspace is opened.
    QCoreApplication::processEvents();
  }
};

void BM_EnterWorkspaceUntilTheFirstPageIsPainted(benchmark::State& state) {
  writeStudySet();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    auto workspace = std::make_unique<OpenWorkspace>();
    // The manual time is given in seconds: 250,000,000 ns become 0.25, which the report shows as
    // 250 ms. It is read before the teardown, which therefore does not count.
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    if (!workspace->view) state.SkipWithError("no page was painted");
    // Keeps the teardown out of the benchmark's own timers as well, which still supply the CPU
    // time.
    state.PauseTiming();
    workspace.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EnterWorkspaceUntilTheFirstPageIsPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SwitchBetweenTwoOpenDocumentsUntilPainted(benchmark::State& state) {
  writeStudySet();
  OpenWorkspace workspace;
  DocumentController& documents = workspace.page->documents();
  // Both documents have been shown once, so that their views are kept.
  QCoro::waitFor(documents.openDocumentAsync(documents.documents()[1]));
  paintedActiveView(*workspace.page);
  // Entry 1 was opened last, so the first iteration goes to entry 0. After that 1 - next
  // alternates between the two, and each iteration asks for the document that the previous one
  // left.
  int next = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(documents.activateDocumentFromTabAsync(documents.openedDocuments()[next]));
    if (!paintedActiveView(*workspace.page)) state.SkipWithError("the other document was not painted");
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    next = 1 - next;
  }
}
BENCHMARK(BM_SwitchBetweenTwoOpenDocumentsUntilPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LayerVisibilityToggleUntilRepainted(benchmark::State& state) {
  writeStudySet();
  OpenWorkspace workspace;
  const auto layers = tk::Container::instance().find<DocumentLayerController>();
  // Loading happens ahead of the loop so that the first toggle does not pay for it.
  QCoro::waitFor(layers->ensureLayersLoadedAsync(documentName(0)));
  // Matches the isVisible stored by writeStudySet, so the first iteration hides the layer. The 20
  // iterations are an even number and leave it visible again.
  bool visible = true;
  double longestRepaintMs = 0;
  double totalRepaintMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    visible = !visible;
    // The row is written first; the page repaints once it is stored.
    QCoro::waitFor(layers->setLayerVisibleAsync(documentName(0), layerId(0), visible));
    // A second clock inside the first: the iteration time covers the row's write and the repaint,
    // this one the repaint alone.
    QElapsedTimer repaint;
    repaint.start();
    workspace.view->repaint();
    longestRepaintMs = std::max(longestRepaintMs, repaint.nsecsElapsed() / 1e6);
    totalRepaintMs += repaint.nsecsElapsed() / 1e6;
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
  state.counters["longest_repaint_ms"] = longestRepaintMs;
  // The lower bound of 1 avoids a division by zero if no iteration ran. Twenty repaints taking 90
  // ms together give a mean of 4.5 ms.
  state.counters["mean_repaint_ms"] = totalRepaintMs / double(std::max<qint64>(1, state.iterations()));
}
BENCHMARK(BM_LayerVisibilityToggleUntilRepainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The workspace consists of widgets, which need a QApplication rather than a QCoreApplication.
int main(int argc, char** argv) { return runDatabaseBenchmarks<QApplication>(argc, argv); }
