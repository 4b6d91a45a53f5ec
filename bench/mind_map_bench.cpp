// Mind maps of a large study set. Targets: loading a map of 2,000 card
// nodes, 500 of them showing a picture, to its laid-out state under 300 ms
// (the cards already in memory; peak memory reported); one layout of a
// 2,000-node tree under 5 ms; one frame layout of 50, 200 and 500 children
// (under 16 ms at 200); one paint of the whole map zoomed out, p99 under
// 16 ms, after the first two paints at that zoom (reported beside it).
#include "../tests/support/fake_document_controller.h"
#include "bench_targets.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "models/node_tree.h"
#include "pages/mind/fixed_node_line_painter.h"
#include "pages/mind/map_node_painter.h"
#include "pages/mind/mind_map_frame_background_painter.h"
#include "process_memory.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kNodes = 2000;
// Indices 0, 4, 8 and so on get picture content in seedAsync, so 2000 / 4 = 500 cards name a
// picture and 1,500 hold text.
constexpr int kPictureEvery = 4;
constexpr int kRoots = 20;
const QString kStudySetId = QStringLiteral("7c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
const QString kMapId = QStringLiteral("bench-map");

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Writes 1 map row and 3 × 2000 content, card and node rows in a single transaction.
// BM_PaintingTheMapZoomedOut reads the same rows without seeding them again.
QCoro::Task<void> seedAsync() {
  auto database = co_await DBHelper::instance().database();
  co_await database->transaction([](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    DocCardRepos cards;
    DocCardContentRepos contents;
    MindMapRepos maps;
    MindMapNodeRepos nodes;
    co_await maps.insertAsync(MindMap{.id = kMapId, .studySetId = kStudySetId, .name = "主脑图", .isMaster = true}, txn);
    for (int i = 0; i < kNodes; ++i) {
      DocCard card{.id = QStringLiteral("card-%1").arg(i), .studysetId = kStudySetId};
      card.color = 0xFF90CAF9;
      DocCardContent content{.id = QStringLiteral("content-%1").arg(i), .cardId = card.id, .studysetId = kStudySetId};
      content.filePathName = QStringLiteral("doc.pdf");
      if (i % kPictureEvery == 0) {
        content.type = EPickType::rectangleExtract;
        // The content stores a picture name only; seeding writes no image file for it.
        content.extractPicture = QStringLiteral("picture-%1.jpg").arg(i);
        content.rectExtractData = {{.rect = {{.pageNumber = 1, .offset = {40, 200}, .width = 200, .height = 80}}}};
      } else {
        content.type = EPickType::textExtract;
        content.pickText = QStringLiteral("摘录的文字 %1 with a few words that wrap in the card").arg(i);
      }
      // The link is kept in both directions: the content carries the card's id and the card lists
      // the content's id, so the list must be filled before the card is inserted.
      card.contentIds << content.id;
      card.title << QStringLiteral("卡片 %1").arg(i);
      co_await contents.insertAsync(content, txn);
      co_await cards.insertAsync(card, txn);
      // Twenty roots, each holding its share as children of children.
      MindMapNode node{.id = QStringLiteral("node-%1").arg(i), .studySetId = kStudySetId, .mindMapId = kMapId};
      node.cardId = card.id;
      node.width = 88;
      node.sortIndex = i;
      // Nodes 20 to 23 go under node-0, nodes 24 to 27 under node-1, and node 1999 under node-494
      // (1979 / 4). A parent's index is always lower than its child's, so the parent row is
      // already inserted.
      if (i >= kRoots) node.parentId = QStringLiteral("node-%1").arg((i - kRoots) / 4);
      node.positionX = (i % kRoots) * 400.0;
      co_await nodes.insertAsync(node, txn);
    }
  });
}

// Makes a node with just an id and a height, enough to lay out a tree with no database or
// controllers behind it.
std::shared_ptr<MindNode> benchNode(const QString& id, double height) {
  auto node = std::make_shared<MindNode>();
  node->record.id = id;
  node->height = height;
  return node;
}

// A root with children of children, four to a parent.
std::shared_ptr<MindNode> bigTree(int count) {
  std::vector<std::shared_ptr<MindNode>> all{benchNode("n0", 30)};
  for (int i = 1; i < count; ++i) {
    // Heights cycle through 20, 30, 40, 50 and 60, so siblings differ in size; n7 gets 20 + 2 × 10
    // = 40.
    all.push_back(benchNode("n" + QString::number(i), 20 + i % 5 * 10));
    // The vector works like a four-way heap: n1 to n4 go under n0 and n5 to n8 under n1. As (i -
    // 1) / 4 is below i, the parent is already there.
    all[(i - 1) / 4]->addChild(all[(i - 1) / 4], all.back(), i);
  }
  return all.front();
}

// Lays the tree out once per iteration; the slowest layout.
double slowestLayoutMs(benchmark::State& state, NodeTree& tree) {
  // The same tree is laid out again in each iteration, so later passes start from positions an
  // earlier one set. The slowest time is kept rather than the mean because the target bounds a
  // single layout.
  double slowestMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tree.reposite();
    slowestMs = std::max(slowestMs, msSince(start));
  }
  return slowestMs;
}

void BM_LoadingTwoThousandNodeMap(benchmark::State& state) {
  QCoro::waitFor(seedAsync());
  tk::Container& container = tk::Container::instance();
  container.put<DocumentController>(std::make_shared<FakeDocumentController>());
  auto cards = std::make_shared<PdfCardControllerImpl>(StudySet{.id = kStudySetId, .name = "bench", .dir = "bench"});
  cards->memoryDiagnostics = [](const QString&, const tk::Json&) {};
  container.put<PdfCardController>(cards);
  // The cards are loaded here, ahead of the loop, so their cost stays out of the measured map
  // load.
  QCoro::waitFor(cards->initAsync());
  double slowestMs = 0;
  qint64 peakKb = 0;
  for (auto _ : state) {
    // Resetting the peak for each load keeps the seeding and the card load, which may have needed
    // more memory, from setting the VmHWM value read below.
    resetPeakMemory();
    // A new controller for each iteration makes every load start from nothing; it is built before
    // the clock starts.
    auto maps = std::make_shared<MindMapControllerImpl>(StudySet{.id = kStudySetId, .name = "bench", .dir = "bench"});
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    const auto start = std::chrono::steady_clock::now();
    QCoro::waitFor(maps->initAsync());
    const double ms = msSince(start);
    // A load that dropped nodes would look fast, so a wrong count marks the run as failed.
    // SkipWithError does not leave the body: the lines below still run for this iteration.
    if (maps->nodes().size() != std::size_t(kNodes)) state.SkipWithError("not every node loaded");
    // The library expects seconds here, so 45 ms is passed as 0.045.
    state.SetIterationTime(ms / 1000);
    slowestMs = std::max(slowestMs, ms);
    peakKb = std::max(peakKb, statusKilobytes("VmHWM:"));
  }
  container.remove<PdfCardController>(true);
  container.remove<DocumentController>(true);
  state.counters["peak_rss_mb"] = double(peakKb) / 1024;
  BenchTargets targets(state);
  targets.report("slowest_ms", slowestMs, 300);
}
// With manual time the library reports what SetIterationTime was given, which leaves out the peak
// reset and the controller's construction and destruction.
BENCHMARK(BM_LoadingTwoThousandNodeMap)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TreeLayoutOfTwoThousandNodes(benchmark::State& state) {
  const auto root = bigTree(kNodes);
  NodeTree tree(root, 0, 0);
  const double slowestMs = slowestLayoutMs(state, tree);
  BenchTargets targets(state);
  targets.report("slowest_ms", slowestMs, 5);
}
BENCHMARK(BM_TreeLayoutOfTwoThousandNodes)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_FrameLayout(benchmark::State& state) {
  const int children = int(state.range(0));
  auto frame = benchNode("frame", 40);
  frame->record.branchStyle = BranchStyle::frame;
  // Child heights cycle through seven values from 20 to 74, so the children do not share one size.
  for (int i = 0; i < children; ++i) frame->addChild(frame, benchNode("c" + QString::number(i), 20 + i % 7 * 9), i);
  NodeTree tree(frame, 0, 0);
  const double slowestMs = slowestLayoutMs(state, tree);
  BenchTargets targets(state);
  // The 16 ms target holds for 50 and 200 children. At 500 the limit of 1e9 is out of reach, so
  // that time is reported without a real bound.
  targets.report("slowest_ms", slowestMs, children <= 200 ? 16 : 1e9);
}
BENCHMARK(BM_FrameLayout)->Arg(50)->Arg(200)->Arg(500)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PaintingTheMapZoomedOut(benchmark::State& state) {
  tk::Container& container = tk::Container::instance();
  container.put<DocumentController>(std::make_shared<FakeDocumentController>());
  auto cards = std::make_shared<PdfCardControllerImpl>(StudySet{.id = kStudySetId, .name = "bench", .dir = "bench"});
  cards->memoryDiagnostics = [](const QString&, const tk::Json&) {};
  container.put<PdfCardController>(cards);
  auto maps = std::make_shared<MindMapControllerImpl>(StudySet{.id = kStudySetId, .name = "bench", .dir = "bench"});
  maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
  QCoro::waitFor(maps->initAsync());
  QRectF all;
  // Starts from a null rectangle, which united() ignores, and grows to enclose the visible bounds
  // of every node.
  for (const auto& [id, node] : maps->nodes()) all = all.united(node->visibleBounds());
  QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  maps->viewportSize = QSizeF(image.size());
  maps->focusViewPortOnRect(all);
  // Read once, after the viewport has been fitted to the whole map. All frames share this
  // transform, so the zoom stays the same and the kept images remain usable.
  const QTransform view = maps->transformationController.value();
  // Kept from frame to frame, as the viewer keeps them.
  FixedNodeLinePainter::Images connectorImages;
  MapNodePainter::Images nodeImages;
  // Paints one frame from back to front: frame backgrounds, connectors, then nodes. Clearing the
  // image comes before the clock starts and is not counted.
  const auto paintMs = [&] {
    image.fill(Qt::white);
    const auto start = std::chrono::steady_clock::now();
    QPainter canvas(&image);
    canvas.setTransform(view);
    MindMapFrameBackgroundPainter(maps->nodes(), *cards).paint(canvas);
    FixedNodeLinePainter(maps->nodes(), &connectorImages).paint(canvas);
    MapNodePainter(*maps, {.cards = cards.get(), .images = &nodeImages}, false, false)
        .paint(canvas, maps->viewPortCanvasRect());
    // Ending the painter before the clock is read counts the work of finishing the paint in the
    // frame.
    canvas.end();
    return msSince(start);
  };
  // The first frame at a zoom paints straight, the second paints every
  // card, connector and button into its image; the frames after them, until
  // the zoom changes, draw those.
  state.counters["first_frame_ms"] = paintMs();
  state.counters["second_frame_ms"] = paintMs();
  std::vector<double> frames;
  for (auto _ : state) frames.push_back(paintMs());
  std::sort(frames.begin(), frames.end());
  container.remove<PdfCardController>(true);
  container.remove<DocumentController>(true);
  state.counters["median_ms"] = frames[frames.size() / 2];
  BenchTargets targets(state);
  // With 100 frames the index is 100 × 99 / 100 = 99, the last one, so the value reported is the
  // slowest frame. The min keeps the index inside the list, which must not be empty;
  // Iterations(100) sees to that.
  targets.report("p99_ms", frames[std::min(frames.size() - 1, frames.size() * 99 / 100)], 16);
}
BENCHMARK(BM_PaintingTheMapZoomedOut)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

// Drawing text into a QImage needs the fonts a QGuiApplication sets up, hence the type argument.
int main(int argc, char** argv) { return runDatabaseBenchmarks<QGuiApplication>(argc, argv); }
