// The card column's lists at scale: the study-card list of 1,000 cards
// (200 with pictures, 100 canvases) from its first frame through a scroll
// and the addition of one card; the same list in a workspace, 300 of its
// cards drawn canvases of 200 strokes each; and the thumbnails of a
// 500-page PDF from the first visible picture through a fling.
#include "../tools/idle_wait.h"
#include "bench_targets.h"
#include "frame_times.h"
#include "gui_benchmark_main.h"

#include "../tests/app/pages/command/fake_card_controller.h"
#include "../tests/app/pages/command/registered_fake.h"
#include "../tools/canvas_view_controllers.h"
#include "../tools/pdf_view_scene.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/pdf_layout_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "support/fake_document_controller.h"
#include "support/one_layer_controller.h"
#include "utils/card_canvas_file_name.h"
#include "folira/widgets/pdf_page_view.h"
#include "models/card_list_model.h"
#include "pages/study/cards/doc_cards_tab.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "pages/study/cards/pdf_thumbnails_content.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// The duration counts in double, so parts of a millisecond survive: 1,500 microseconds come out as
// 1.5, not 1.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whether the event loop gets a turn after each scroll step. With `run`, queued work such as
// timers and posted events goes ahead between the frames; with `none`, the steps follow each other
// directly.
enum class EventsBetweenSteps { none, run };

// Each of `steps` scrolls of a list by `pixels`, timed with the paint of what
// it then shows: a grab paints what the view shows, as a frame on screen does.
FrameTimes scrollFrames(benchmark::State& state, QScrollArea& list, int steps, int pixels, EventsBetweenSteps events) {
  FrameTimes frames;
  for (int step = 0; step < steps; ++step) {
    frames.time(state, [&] {
      // The scroll bar clamps its value to its range, so steps past the end of a short list time a
      // repaint at the same place. A list must be taller than steps times pixels for every step to
      // move it.
      list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + pixels);
      benchmark::DoNotOptimize(list.viewport()->grab());
    });
    // Outside the timed call on purpose: what the events cost here is not part of a frame's time.
    if (events == EventsBetweenSteps::run) QCoreApplication::processEvents();
  }
  return frames;
}

// Builds a card with one content, so card 7 is "card-7" and its content "card-7-c". The study set
// id stays unset, and a caller that needs one writes it into the finished card. `picture` is a
// file name within the study set's folder, empty for a card without a picture.
std::shared_ptr<DocCardWithDetail> cardOf(int index, EPickType type, const QString& picture) {
  const QString id = QStringLiteral("card-%1").arg(index);
  DocCardContent content{.id = id + "-c", .cardId = id, .type = type, .color = 0xFF2E7D32,
                         .pickText = QStringLiteral("第 %1 张卡片：方阵可逆当且仅当其行列式不为零。").arg(index),
                         .extractPicture = picture};
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = id;
  card->card.contentIds = {content.id};
  card->contents = {std::make_shared<DocCardContentEx>(content)};
  return card;
}

// The layout controller names the folder pictures are read from.
class StudySetFolder {
 public:
  // The member folder exists before this body runs, so its path is valid when the controller
  // receives it. The page reader returns no pages, and as it captures nothing, its coroutine does
  // not depend on the lambda staying alive.
  StudySetFolder() {
    const PdfLayoutController::PageReader none = [](QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; };
    tk::Container::instance().put<PdfLayoutController>(
        std::make_shared<PdfLayoutController>(StudySet{.id = "bench"}, none, _dir.path()));
  }
  // The controller leaves the container here, before the member folder is destroyed and its files
  // with it.
  ~StudySetFolder() { tk::Container::instance().remove<PdfLayoutController>(true); }
  QString path() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
};

// The folder is declared outside the loop so that it outlives the tab that reads pictures from it.
// All picture cards name the same file, written once before the first card is made.
void BM_CardListOfAThousandCards(benchmark::State& state) {
  StudySetFolder folder;
  QImage picture(600, 200, QImage::Format_RGB32);
  picture.fill(QColor(0x1565C0));
  picture.save(QDir(folder.path()).filePath("extract.png"));
  for (auto _ : state) {
    auto cards = std::make_shared<FakeCardController>();
    for (int index = 0; index < 1000; ++index) {
      // The last digit of the index picks the type: 0 and 1 are pictures, 2 is a canvas, 3 to 9
      // are text. Over 1,000 cards that gives 200, 100 and 700, evenly mixed down the list.
      const EPickType type = index % 10 < 2 ? EPickType::rectangleExtract
                             : index % 10 == 2 ? EPickType::canvas
                                               : EPickType::textExtract;
      cards->list.append(cardOf(index, type, type == EPickType::rectangleExtract ? "extract.png" : QString()));
    }
    // The clock starts before the tab is constructed, so the first frame includes building the
    // widgets and laying them out as well as painting.
    const auto built = Clock::now();
    DocCardsTab tab(nullptr, cards);
    tab.resize(360, 900);
    tab.show();
    benchmark::DoNotOptimize(tab.grab());
    const double firstFrame = msSince(built);

    // 200 steps of 40 pixels cover up to 8,000 pixels. The list is found by its object name, so a
    // new name in the tab must be repeated here.
    const FrameTimes scroll =
        scrollFrames(state, *tab.findChild<QScrollArea*>("doc_cards_list"), 200, 40, EventsBetweenSteps::none);
    // The time runs from the append to the end of the next grab, with no turn of the event loop
    // between them.
    const auto adding = Clock::now();
    cards->list.append(cardOf(1000, EPickType::textExtract, QString()));
    benchmark::DoNotOptimize(tab.grab());
    const double added = msSince(adding);

    BenchTargets targets(state);
    targets.report("first_frame_ms", firstFrame, 300);
    targets.report("scroll_p99_ms", scroll.percentile(0.99), 16);
    targets.report("add_one_card_ms", added, 5);
  }
}
BENCHMARK(BM_CardListOfAThousandCards)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Every controller a card canvas needs, over a note.db holding 300 card
// canvases of 200 short red strokes each.
class CanvasWorkspace {
 public:
  static constexpr int canvases = 300;
  static constexpr int strokesEach = 200;

  CanvasWorkspace() {
    pdf_view_scene::wait(_scene.strokes->settingsLoadedAsync());
    // 300 canvases of 200 strokes make 60,000 strokes, of 16 points each. The strokes of a canvas
    // go in with a single call, and each call is waited for before the next.
    for (int canvas = 0; canvas < canvases; ++canvas) {
      DrawPathList strokes;
      for (int i = 0; i < strokesEach; ++i) strokes.push_back(strokeOf(canvas, i));
      pdf_view_scene::wait(_scene.strokes->addPathAsync(scopeOf(canvas), strokes));
    }
  }
  // The key that ties a card to its strokes: they are stored under the file name derived from this
  // id, and the benchmark gives the same id to the card's content. Both sides must keep using this
  // method.
  static QString contentIdOf(int canvas) { return QStringLiteral("canvas-%1").arg(canvas); }
  const StudySet& studySet() const { return _scene.studySet; }
  QString folder() const { return _scene.folder; }

 private:
  static QString scopeOf(int canvas) { return CardCanvasFileName::fromContentId(contentIdOf(canvas)); }
  // A short wave: x runs from 0 to 7.5 and y stays within 1.5 of zero, which fits the 8 by 3 size
  // given below. The index shifts the phase, so neighbouring strokes differ in shape.
  std::shared_ptr<DrawPath> strokeOf(int canvas, int index) const {
    std::vector<StrokePoint> points;
    for (int p = 0; p < 16; ++p) points.push_back({p * 0.5, 1.5 * std::sin(p / 2.0 + index), 0.5});
    // The offsets lay the strokes out in 10 columns and 20 rows. Stroke 37 is in column 7, row 3,
    // at 8 + 77 = 85 across and 8 + 13.5 = 21.5 down. The steps of 11 and 4.5 exceed the size of 8
    // by 3, so strokes do not overlap.
    return std::make_shared<DrawPath>(DrawPath::Init{
        .id = QStringLiteral("c%1-s%2").arg(canvas).arg(index), .studySetId = _scene.studySet.id,
        .filePathName = scopeOf(canvas), .layerId = "layer", .pageNumber = 1, .brushType = EBrushType::ballPoitPen,
        .pathType = EPathType::path, .color = 0xFFD50000, .baseStrokeWidth = 0.5, .opacity = 255,
        .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::canvas,
        .offsetXOfPage = 8 + (index % 10) * 11.0, .offsetYOfPage = 8 + (index / 10) * 4.5, .width = 8, .height = 3});
  }

  // Declaration order matters: the documents fake is built from the scene's study set, and the
  // view controllers from both. Destruction runs the other way, so the scene goes last.
  pdf_view_scene::Scene _scene{pdf_view_scene::Content{.strokes = 0}};
  RegisteredFake<DocumentLayerController, OneLayerController> _layers;
  std::shared_ptr<FakeDocumentController> _documents = std::make_shared<FakeDocumentController>(_scene.studySet);
  pdf_view_scene::CanvasViewControllers _controllers{_scene.studySet, _documents};
};

// Red pixels of the canvases shown in the list's view.
int paintedStrokePixels(QScrollArea& list) {
  int red = 0;
  for (InfiniteCanvasView* view : list.findChildren<InfiniteCanvasView*>()) {
    // A view that is not ready adds nothing to the count, so a caller can poll this while canvases
    // are still loading.
    if (!view->isReady()) continue;
    const QImage shot = view->grab().toImage();
    // Every second pixel of every second row is read, a quarter of the picture: a count of 200
    // stands for about 800 red pixels.
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) {
        const QColor c = shot.pixelColor(x, y);
        // The stroke colour 0xFFD50000 is 213, 0, 0 and passes. An edge pixel half covered over
        // white is about 234, 127, 127 and does not, so faint edges are left out.
        red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
      }
  }
  return red;
}

void BM_CardListWithThreeHundredDrawnCanvases(benchmark::State& state) {
  CanvasWorkspace workspace;
  for (auto _ : state) {
    auto cards = std::make_shared<FakeCardController>();
    int drawn = 0;
    for (int index = 0; index < 1000; ++index) {
      // Three of every ten cards are canvases, 300 in all, so `drawn` runs from 0 to 299 and uses
      // each canvas of the workspace once. A change to this share must go with a change to
      // `CanvasWorkspace::canvases`.
      const bool canvas = index % 10 < 3;
      auto card = cardOf(index, canvas ? EPickType::canvas : EPickType::textExtract, QString());
      // A reference into the finished card, so the changes below reach the content the list will
      // show.
      DocCardContent& content = card->contents.front()->content;
      content.studysetId = workspace.studySet().id;
      if (canvas) {
        content.id = CanvasWorkspace::contentIdOf(drawn++);
        content.position = encodeCardCanvasContentSize({127, 60});
      }
      cards->list.append(card);
    }
    const auto built = Clock::now();
    DocCardsTab tab(nullptr, cards);
    tab.resize(360, 900);
    tab.show();
    benchmark::DoNotOptimize(tab.grab());
    const double firstFrame = msSince(built);

    auto* list = tab.findChild<QScrollArea*>("doc_cards_list");
    const auto strokesShown = [&] { return paintedStrokePixels(*list) > 200; };
    // The result of the wait is dropped and the condition asked once more: if the strokes do not
    // appear in time, the counter reports 0 and the scroll is still measured. The wait comes after
    // the first frame's time was taken.
    idle_wait::until(strokesShown, 20000);
    const bool painted = strokesShown();
    // The events between steps let canvases that scroll into view carry on loading, while the
    // timed part holds just the scroll and its paint.
    const FrameTimes scroll = scrollFrames(state, *list, 200, 40, EventsBetweenSteps::run);
    BenchTargets targets(state);
    targets.report("first_frame_ms", firstFrame, 300);
    targets.report("scroll_p99_ms", scroll.percentile(0.99), 16);
    // 1 once the tiles in view showed their strokes, as the list must.
    state.counters["canvases_painted_strokes"] = painted ? 1 : 0;
  }
}
BENCHMARK(BM_CardListWithThreeHundredDrawnCanvases)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThumbnailsOfFiveHundredPages(benchmark::State& state) {
  StudySetFolder folder;
  {
    // The writer lives in a block of its own so that the file is complete before it is opened
    // below. The painter, declared later, is destroyed first and ends its painting while the
    // writer still exists.
    QPdfWriter writer(QDir(folder.path()).filePath("long.pdf"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= 500; ++page) {
      // A new writer already stands on its first page, so a break is needed before pages 2 to 500
      // alone.
      if (page > 1) writer.newPage();
      painter.drawText(QPointF(72, 100), QStringLiteral("Page %1").arg(page));
    }
  }
  StudyDocument document;
  document.filePathName = "long.pdf";
  document.type = DocumentType::pdf;
  for (auto _ : state) {
    PdfThumbnailsContent content(nullptr, nullptr, nullptr);
    content.resize(320, 900);
    content.show();
    // Started after the empty widget is shown, so the time covers opening the document up to its
    // first picture, not building the panel.
    const auto opened = Clock::now();
    content.showDocument(document);
    // Asked repeatedly during the wait. There may be no page view yet, or one whose image has not
    // arrived, and both count as not ready.
    const auto firstPicture = [&] {
      const auto* view = content.findChild<PdfPageView*>();
      return view && view->image().has_value();
    };
    // If the wait runs out, the benchmark goes on and the time reported is the length of the wait.
    idle_wait::until(firstPicture, 20000);
    const double firstVisible = msSince(opened);

    PdfThumbnailList* list = content.list();
    // 300 steps of 60 pixels cover up to 18,000 pixels. Events run between them so that thumbnails
    // can be delivered during the fling.
    const FrameTimes fling = list ? scrollFrames(state, *list, 300, 60, EventsBetweenSteps::run) : FrameTimes();
    BenchTargets targets(state);
    targets.report("first_visible_ms", firstVisible, 500);
    targets.report("fling_p99_ms", fling.percentile(0.99), 16);
  }
}
BENCHMARK(BM_ThumbnailsOfFiveHundredPages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

// The benchmarks create widgets, which Qt allows only under a QApplication; a QGuiApplication
// would not do.
int main(int argc, char** argv) { return runGuiBenchmarks<QApplication>(argc, argv); }
