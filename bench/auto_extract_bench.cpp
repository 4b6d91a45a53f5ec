// The extraction tool on a PDF of dense text pages: the time of one pointer
// move while a text drag spans 20 pages and while the end handle of a
// selected text extract is dragged across them (p50, p99; target p99 8 ms),
// and the JPEG of 1 and of 10 A4-wide rectangle pieces beside the page
// renders it is made of (targets 150 ms and 1 s, at most 1.5 times the
// renders), with the peak memory of each; and the release of a text drag
// to its shown bar on a page with 1,000 extracts (target p99 16 ms); a
// card of a rectangle over 10 pages, from the colour tap to the stored and
// selected card with its picture file and rows (target 1.5 s), and the
// paste of a 2,000-stroke selection (target 200 ms).
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"
#include "large_stroke_document.h"
#include "process_memory.h"
#include "text_pdf_file.h"

#include "../tests/support/empty_system_clipboard.h"
#include "../tests/support/fake_document_controller.h"
#include "../tools/pdf_view_scene.h"

#include "../tests/support/stub_document_layer_controller.h"

#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/pdf_paste_helper.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "folira/pdfium/pdf_render_job.h"
#include "folira/widgets/pdf_text_render_box3.h"
#include "pages/study/state_machine/rect_extract_image_helper.h"
#include "pages/study/state_machine/tool_auto_extract.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

constexpr double moveTargetMs = 8;
constexpr double oneJpegTargetMs = 150;
constexpr double tenJpegTargetMs = 1000;
constexpr double jpegOverRenderTarget = 1.5;
constexpr double releaseToBarTargetMs = 16;
constexpr double rectCardTargetMs = 1500;
constexpr double pasteTargetMs = 200;
constexpr int pastedStrokes = 2000;
constexpr int extractsOnPage = 1000;
constexpr int pageCount = 24;
constexpr int linesPerPage = 68;

using Phase = DrawingPointerEvent::Phase;

class WritableLayers : public StubDocumentLayerController {
 public:
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
};

// The scene's study set over a PDF of dense text, shown zoomed out so that
// more than 20 pages are laid out with their text, and the extraction tool
// as the current tool.
struct Workspace {
  Workspace() {
    const QString pdf = writeTextPdf(QStringLiteral("extract.pdf"), pageCount, linesPerPage);
    QFile::remove(scene.pdfPath());
    QFile::copy(pdf, scene.pdfPath());
    StudyDocument document;
    document.filePathName = pdf_view_scene::Scene::filePathName;
    document.kuotuLeft = 20;
    document.kuotuRight = 20;
    documents->listed = documents->opened = {document};
    documents->displayed = {document};
    auto& container = tk::Container::instance();
    container.put<DocumentController>(documents);
    container.put<PdfCardController>(cards);
    container.put(commands);
    container.put<DocumentLayerController>(std::make_shared<WritableLayers>());
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    container.put<MindMapController>(maps);
    pdf_view_scene::wait(cards->initAsync());
    pdf_view_scene::wait(maps->initAsync());
    view = scene.show(QSize(900, 1100));
    documents->viewers[document.filePathName] = {scene.controller};
    tool = std::make_shared<ToolAutoExtract>();
    scene.tools->setNewTool(tool);
    const QRectF first = scene.controller->layout().pageRects.front();
    const double zoom = 1100 / (first.height() * 22);
    scene.controller->setValue(scene.controller->calcMatrixFor(
        QPointF(first.center().x(), first.top() + 550 / zoom), zoom));
    scene.settle();
    pdf_view_scene::waitUntil([&] { return int(scene.controller->selectableRenderBoxes().size()) >= 21; }, 30000);
    // Every laid-out page has read its text.
    pdf_view_scene::waitUntil([&] {
      QCoreApplication::processEvents();
      const auto& boxes = scene.controller->selectableRenderBoxes();
      return std::all_of(boxes.begin(), boxes.end(), [&](const auto& entry) {
        const int page = entry.second->pageNumber();
        return entry.second->getFixSelection(onLine(page, 0, 32), onLine(page, 2, 300)).has_value();
      });
    }, 30000);
  }
  ~Workspace() {
    view.reset();
    tool->leave();
    auto& container = tk::Container::instance();
    container.remove<MindMapController>(true);
    container.remove<DocumentLayerController>(true);
    container.remove<CommandManager>(true);
    container.remove<PdfCardController>(true);
    container.remove<DocumentController>(true);
  }

  // A point on the text of a line of a page, in page points.
  QPointF onLine(int page, int line, double x) const {
    const QPointF point(x, 87 + line * 11);
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, page));
  }
  void send(Phase phase, QPointF global) {
    clock += std::chrono::milliseconds(16);
    view->handlePointer({PointerKind::mouse, phase, 1, 1, global, global, 1, 0, 1, Qt::LeftButton, clock});
  }
  int boxCount() const { return int(scene.controller->selectableRenderBoxes().size()); }

  pdf_view_scene::Scene scene{pdf_view_scene::Content{.strokes = 0}};
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<PdfCardControllerImpl> cards = std::make_shared<PdfCardControllerImpl>(scene.studySet);
  std::shared_ptr<CommandManager> commands = std::make_shared<CommandManager>();
  std::shared_ptr<MindMapControllerImpl> maps = std::make_shared<MindMapControllerImpl>(scene.studySet);
  std::unique_ptr<PdfView> view;
  std::shared_ptr<ToolAutoExtract> tool;
  std::chrono::microseconds clock = DrawingPointerEvent::now();
};

Workspace& workspace() {
  static Workspace* shown = new Workspace;
  return *shown;
}

// The pointer's path down the pages and back: step i of n of a sweep from
// page 2 to page 21, always on a line's text.
QPointF sweepPoint(const Workspace& space, int step, int steps) {
  const int span = 20 * linesPerPage;
  const int position = step % (2 * steps);
  const int along = (position < steps ? position : 2 * steps - position) * span / steps;
  return space.onLine(2 + along / linesPerPage, along % linesPerPage, 60 + (step * 37) % 400);
}

// One timed pointer move per iteration along the sweep; the loop turns
// now and then, so that the repaints the moves ask for are done.
FrameTimes sweep(benchmark::State& state, Workspace& space) {
  FrameTimes moves;
  int step = 0;
  for (auto _ : state) {
    const QPointF point = sweepPoint(space, ++step, 200);
    moves.time(state, [&] { space.send(Phase::move, point); });
    if (step % 50 == 0) QCoreApplication::processEvents();
  }
  return moves;
}

void BM_TextDragAcrossTwentyPagesPerMove(benchmark::State& state) {
  Workspace& space = workspace();
  if (space.boxCount() < 21) return state.SkipWithError("fewer than 21 pages were laid out with their text");
  space.send(Phase::down, space.onLine(2, 0, 40));
  const FrameTimes moves = sweep(state, space);
  space.send(Phase::up, sweepPoint(space, 200, 200));
  QCoreApplication::processEvents();
  BenchTargets targets(state);
  state.counters["laid_out_text_pages"] = space.boxCount();
  state.counters["p50_ms"] = moves.percentile(0.5);
  targets.report("p99_ms", moves.percentile(0.99), moveTargetMs);
  space.tool->cancelActiveInteraction();
}
BENCHMARK(BM_TextDragAcrossTwentyPagesPerMove)->UseManualTime()->Iterations(800)->Unit(benchmark::kMicrosecond);

void BM_TextHandleDragPerMove(benchmark::State& state) {
  Workspace& space = workspace();
  if (space.boxCount() < 21) return state.SkipWithError("fewer than 21 pages were laid out with their text");
  // A stored text extract of the first lines of page 2, selected.
  const auto page = space.scene.controller->logicalPages().at(1);
  const auto box = space.scene.controller->selectableRenderBoxes().at(2);
  box->handleTextSelectStartAndEnd(space.onLine(2, 0, 32), space.onLine(2, 3, 300));
  const SelectionInfo info = box->selectionInfo();
  TextExtractData piece{.text = info.text.value_or(QString()), .pageNumber = 2};
  for (const PdfRect& rect : info.bounds) piece.bounds.push_back(rect.toRect(*page));
  if (info.firstCharRect) piece.firstCharRect = info.firstCharRect->toRect(*page);
  if (info.lastCharRect) piece.lastChartRect = info.lastCharRect->toRect(*page);
  box->start.reset();
  box->end.reset();
  box->_updateGeometry();
  auto card = std::make_shared<DocCardWithDetail>();
  DocCardContent content{.id = "bench-content", .cardId = "bench-card", .studysetId = space.scene.studySet.id,
                         .pickText = piece.text, .filePathName = pdf_view_scene::Scene::filePathName};
  content.textExtractData = {piece};
  card->card = {.id = "bench-card", .studysetId = space.scene.studySet.id, .title = {""}, .contentIds = {content.id}};
  card->contents = {std::make_shared<DocCardContentEx>(content)};
  if (!pdf_view_scene::wait(space.cards->addNewDocCardAsync(card))) state.SkipWithError("the card was not stored");
  space.cards->setSelection(card, card->contents.front());
  const QRectF last = piece.bounds.back();
  space.send(Phase::down, *space.scene.controller->documentToGlobal(
                              space.scene.controller->defaultToDocument(QPointF(last.right(), last.center().y()), 2)));
  const bool dragging = space.tool->toolData(0)->currentState == AutoExtractState::draggingTextExtract;
  const FrameTimes moves = sweep(state, space);
  space.tool->cancelActiveInteraction();
  space.cards->clearSelected();
  BenchTargets targets(state);
  state.counters["handle_pressed"] = dragging ? 1 : 0;
  state.counters["laid_out_text_pages"] = space.boxCount();
  state.counters["p50_ms"] = moves.percentile(0.5);
  targets.report("p99_ms", moves.percentile(0.99), moveTargetMs);
}
BENCHMARK(BM_TextHandleDragPerMove)->UseManualTime()->Iterations(800)->Unit(benchmark::kMicrosecond);

// A thousand text extracts of one line each on page 3, then a drag over two
// of its lines, timed from the release to the bar being shown.
void BM_ReleaseToShownTextBar(benchmark::State& state) {
  Workspace& space = workspace();
  if (space.boxCount() < 21) return state.SkipWithError("fewer than 21 pages were laid out with their text");
  for (int i = 0; i < extractsOnPage; ++i) {
    const QString id = QStringLiteral("bar-bench-%1").arg(i);
    const QRectF line(40, 80 + (i % linesPerPage) * 11, 120 + i % 300, 10);
    DocCardContent content{.id = id, .cardId = id, .studysetId = space.scene.studySet.id, .type = EPickType::textExtract,
                           .pickText = "x", .filePathName = pdf_view_scene::Scene::filePathName};
    content.textExtractData = {{.text = "x", .bounds = {line}, .pageNumber = 3, .firstCharRect = line,
                                .lastChartRect = line}};
    auto card = std::make_shared<DocCardWithDetail>();
    card->card = {.id = id, .studysetId = space.scene.studySet.id, .title = {""}, .contentIds = {id}};
    card->contents = {std::make_shared<DocCardContentEx>(content)};
    if (!pdf_view_scene::wait(space.cards->addNewDocCardAsync(card))) return state.SkipWithError("a card was not stored");
  }
  space.scene.settle();
  FrameTimes releases;
  int shown = 0;
  for (auto _ : state) {
    space.send(Phase::down, space.onLine(3, 10, 40));
    space.send(Phase::move, space.onLine(3, 11, 200));
    releases.time(state, [&] { space.send(Phase::up, space.onLine(3, 12, 300)); });
    if (space.tool->toolbar().isShowing()) ++shown;
    space.tool->toolbar().hideToolbar();
    QCoreApplication::processEvents();
  }
  space.tool->cancelActiveInteraction();
  BenchTargets targets(state);
  state.counters["bars_shown"] = shown;
  state.counters["p50_ms"] = releases.percentile(0.5);
  targets.report("p99_ms", releases.percentile(0.99), releaseToBarTargetMs);
}
BENCHMARK(BM_ReleaseToShownTextBar)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// Pieces of whole A4 width, one per page from page 2 on, each 800 points
// tall: 1190 x 1600 pixels at 2 pixels per point.
std::vector<RectExtractData> a4Pieces(int count) {
  std::vector<RectExtractData> pieces;
  for (int page = 2; page < 2 + count; ++page) pieces.push_back({{{page, QPointF(0, 20), 595, 800}}, page});
  return pieces;
}

void BM_RectExtractJpeg(benchmark::State& state) {
  Workspace& space = workspace();
  PdfViewerController& viewer = *space.scene.controller;
  const auto pieces = a4Pieces(int(state.range(0)));
  std::vector<double> jpegMs;
  std::vector<double> renderMs;
  qint64 peakKb = 0;
  qint64 bytes = 0;
  for (auto _ : state) {
    // The renders alone, then the whole picture, on the same pieces.
    QElapsedTimer timer;
    timer.start();
    for (const RectExtractData& data : pieces) {
      const RectExtractPos& piece = data.rect.front();
      auto image = pdf_view_scene::wait(viewer.renderImage(int(piece.pageNumber),
                                                           QRectF(piece.offset, QSizeF(piece.width, piece.height)),
                                                           true, RectExtractImageHelper::renderScaleFor(data), nullptr,
                                                           false));
      benchmark::DoNotOptimize(image);
    }
    renderMs.push_back(timer.nsecsElapsed() / 1e6);
    resetPeakMemory();
    const qint64 before = statusKilobytes("VmRSS:");
    timer.restart();
    const auto jpeg = pdf_view_scene::wait(RectExtractImageHelper::renderRectExtractJpgBytes(viewer, pieces));
    const double elapsed = timer.nsecsElapsed() / 1e6;
    jpegMs.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    peakKb = std::max(peakKb, statusKilobytes("VmHWM:") - before);
    bytes = jpeg ? jpeg->size() : 0;
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  BenchTargets targets(state);
  const double jpeg = median(jpegMs);
  const double render = median(renderMs);
  targets.report("jpeg_median_ms", jpeg, state.range(0) == 1 ? oneJpegTargetMs : tenJpegTargetMs);
  state.counters["render_median_ms"] = render;
  targets.report("jpeg_over_render", render > 0 ? jpeg / render : 0, jpegOverRenderTarget);
  state.counters["peak_extra_MiB"] = double(peakKb) / 1024;
  state.counters["jpeg_KiB"] = double(bytes) / 1024;
}
BENCHMARK(BM_RectExtractJpeg)->Arg(1)->Arg(10)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// A rubber band from the top of page 2 to the bottom of page 11, then a
// quick colour of its bar, timed until the card is stored and selected.
void BM_RectCardOfTenPages(benchmark::State& state) {
  Workspace& space = workspace();
  if (space.boxCount() < 21) return state.SkipWithError("fewer than 21 pages were laid out with their text");
  const auto onPage = [&](int page, QPointF point) {
    return *space.scene.controller->documentToGlobal(space.scene.controller->defaultToDocument(point, page));
  };
  std::vector<double> cardMs;
  int stored = 0;
  for (auto _ : state) {
    space.cards->clearSelected();
    space.send(Phase::down, onPage(2, QPointF(8, 6)));
    space.send(Phase::move, onPage(6, QPointF(300, 400)));
    // The band ends where the pointer last moved to.
    space.send(Phase::move, onPage(11, QPointF(590, 836)));
    space.send(Phase::up, onPage(11, QPointF(590, 836)));
    CommandToolbarOverlay* bar = space.tool->toolbar().currentBar();
    if (!bar) return state.SkipWithError("the rectangle bar did not show");
    const auto commands = bar->commands();
    const auto colour = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.color; });
    QElapsedTimer timer;
    timer.start();
    bar->tap(*colour);
    pdf_view_scene::waitUntil([&] { return space.cards->selectedContent() != nullptr; }, 20000);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (const auto content = space.cards->selectedContent();
        content && content->content.rectExtractData.size() == 10 &&
        QFile::exists(space.scene.folder + "/" + content->content.extractPicture))
      ++stored;
    cardMs.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    space.tool->toolbar().hideToolbar();
    QCoreApplication::processEvents();
  }
  space.cards->clearSelected();
  std::sort(cardMs.begin(), cardMs.end());
  BenchTargets targets(state);
  // A quick run that stored no card, or one without its picture, misses too.
  targets.report("cards_without_ten_pieces_and_picture", double(cardMs.size()) - stored, 0);
  targets.report("median_ms", cardMs.empty() ? 0 : cardMs[cardMs.size() / 2], rectCardTargetMs);
}
BENCHMARK(BM_RectCardOfTenPages)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Page renders left running by setting up the zoomed-out view (more than
// 20 pages of dense text) would take turns on the core with a paste timed
// while they run: the paste starts once no render has begun for a while.
void waitUntilRendersRest() {
  quint64 started = PdfRenderJob::startedRenderCount();
  QElapsedTimer quiet;
  quiet.start();
  pdf_view_scene::waitUntil([&] {
    const quint64 now = PdfRenderJob::startedRenderCount();
    if (now != started) {
      started = now;
      quiet.restart();
    }
    return quiet.elapsed() >= 700;
  }, 30000);
}

// A lasso selection of 2,000 strokes as the application's clipboard, pasted
// onto page 3 by the paste bar's helper: the clones and the one command.
void BM_PasteTwoThousandStrokes(benchmark::State& state) {
  Workspace& space = workspace();
  // Reading the system clipboard's picture needs the shell's channel.
  tk::test::EmptySystemClipboard shell;
  auto selection = std::make_shared<ClipboardSelectionPayload>();
  for (int i = 0; i < pastedStrokes; ++i) {
    const auto stroke = LargeStrokeDocument::makeStroke(i);
    selection->drawPaths.push_back(*stroke);
    selection->drawPathOffsets.push_back(QPointF(stroke->offsetXOfPage - 250, stroke->offsetYOfPage - 350));
  }
  pdf_view_scene::wait(Clipboard::setObjectPayloadAsync(selection));
  const QPointF at = space.onLine(3, 30, 300);
  waitUntilRendersRest();
  std::vector<double> pasteMs;
  int pasted = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (pdf_view_scene::wait(space.tool->toolbar().pasteHelper().pasteAtGlobalPositionAsync(
            at, pdf_view_scene::Scene::filePathName, *space.scene.controller)))
      ++pasted;
    const double elapsed = timer.nsecsElapsed() / 1e6;
    pasteMs.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    QCoreApplication::processEvents();
  }
  std::sort(pasteMs.begin(), pasteMs.end());
  BenchTargets targets(state);
  targets.report("failed_pastes", double(pasteMs.size()) - pasted, 0);
  targets.report("median_ms", pasteMs.empty() ? 0 : pasteMs[pasteMs.size() / 2], pasteTargetMs);
}
BENCHMARK(BM_PasteTwoThousandStrokes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
