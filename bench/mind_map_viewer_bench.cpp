// The mind-map viewer over a map of 2,000 card nodes holding 3,000 pictures
// of up to 10000 × 10000 pixels. Targets: while panning, each frame (the
// picture pass and the paint of every layer) p99 under 16 ms; the first
// 128-pixel pictures of the nodes on screen within 500 ms; the decoded
// images held (the sum of the live images' bytes, and the growth of the
// resident memory) never above 192 MiB plus 16 MiB, the cache's own peak
// reported beside them. A node dragged over the same map: p99 frame under
// 16 ms, beside the same drag on the map without its pictures.
#include "../tools/idle_wait.h"
#include "../tests/support/fake_document_controller.h"
#include "bench_targets.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "database/db_helper.h"
#include "database_benchmark_main.h"
#include "pages/mind/fixed_node_line_painter.h"
#include "pages/mind/map_node_painter.h"
#include "pages/mind/mind_map_frame_background_painter.h"
#include "process_memory.h"
#include "toolkit/async/detach.h"
#include "toolkit/di/container.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/app_paths.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kNodeCount = 2000;
constexpr int kRootCount = 20;
// The two sizes add up to 192 + 16 = 208 MiB, the limit for both the live image bytes and the
// growth of resident memory.
constexpr qint64 kImageBudgetBytes = 192LL << 20;
constexpr qint64 kImageSlackBytes = 16LL << 20;
const QString kSetId = QStringLiteral("4b3a2c1d-5e6f-4a7b-8c9d-1e2f3a4b5c6d");
const QString kPictureMapId = QStringLiteral("pictures");
const QString kPlainMapId = QStringLiteral("plain");

double elapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes the list by value, so sorting leaves the caller's frame order alone. The 400 panning
// frames give index 396, with three slower frames above it; 200 drag frames give index 198. The
// list must hold at least one frame, as size() - 1 would wrap around on an empty one.
double p99(std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  return frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}

// One in a hundred pictures is 10000 pixels square, the others between 256
// and 2,048; grey JPEGs keep making them quick.
int pictureSide(int index) { return index % 100 == 0 ? 10000 : 256 + index * 37 % 1792; }

void writePictures(const QString& folder, int count) {
  QDir().mkpath(folder + "/pictures");
  for (int i = 0; i < count; ++i) {
    const QString path = QStringLiteral("%1/pictures/p%2.jpg").arg(folder).arg(i);
    // Files left by an earlier run are reused, which spares encoding 3,000 JPEGs again. Only the
    // name is checked, so after a change to the size, grey level or quality the folder has to be
    // emptied for it to take effect.
    if (QFile::exists(path)) continue;
    // Picture 0 is 10000 wide, picture 1 is 256 + 37 = 293, and picture 50 is 256 + 1850 % 1792 =
    // 314.
    const int side = pictureSide(i);
    // The height is half the side, so the largest pictures are 10000 × 5000.
    QImage image(side, side / 2, QImage::Format_Grayscale8);
    // In an 8-bit grey image the fill value is the pixel itself; it runs from 64 to 223, so
    // neighbouring pictures differ in shade.
    image.fill(64 + i % 160);
    image.save(path, "JPEG", 80);
  }
}

// Two maps of the same 2,000 nodes; on one the cards hold two pictures or
// one in turn (3,000 in all), on the other only text.
QCoro::Task<void> seedAsync() {
  auto database = co_await DBHelper::instance().database();
  co_await database->transaction([](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    DocCardRepos cards;
    DocCardContentRepos contents;
    MindMapRepos maps;
    MindMapNodeRepos nodes;
    co_await maps.insertAsync(MindMap{.id = kPictureMapId, .studySetId = kSetId, .name = "主脑图", .isMaster = true},
                              txn);
    co_await maps.insertAsync(MindMap{.id = kPlainMapId, .studySetId = kSetId, .name = "文字"}, txn);
    // Runs on across the cards, so no two contents share a picture: card 0 takes p0 and p1, card 1
    // takes p2, card 2 takes p3 and p4. The 1000 × 2 + 1000 × 1 uses end at p2999, which must
    // match the count given to writePictures.
    int picture = 0;
    for (const QString& mapId : {kPictureMapId, kPlainMapId}) {
      const bool pictures = mapId == kPictureMapId;
      for (int i = 0; i < kNodeCount; ++i) {
        // The ids start with the map's id, because both maps live in one study set and would
        // otherwise reuse the same card, content and node ids.
        DocCard card{.id = QStringLiteral("%1-card-%2").arg(mapId).arg(i), .studysetId = kSetId};
        card.title << QStringLiteral("卡片 %1").arg(i);
        const int pictureCount = pictures ? (i % 2 == 0 ? 2 : 1) : 0;
        // The text map has a picture count of 0, but its cards still need one content to hold
        // their text, so the loop runs at least once.
        for (int c = 0; c < std::max(pictureCount, 1); ++c) {
          DocCardContent content{.id = QStringLiteral("%1-%2").arg(card.id).arg(c), .cardId = card.id,
                                 .studysetId = kSetId};
          content.filePathName = QStringLiteral("doc.pdf");
          if (pictures) {
            content.type = EPickType::rectangleExtract;
            content.extractPicture = QStringLiteral("pictures/p%1.jpg").arg(picture++);
            content.rectExtractData = {{.rect = {{.pageNumber = 1, .offset = {40, 200}, .width = 200, .height = 100}}}};
          } else {
            content.type = EPickType::textExtract;
            content.pickText = QStringLiteral("摘录的文字 %1").arg(i);
          }
          card.contentIds << content.id;
          co_await contents.insertAsync(content, txn);
        }
        co_await cards.insertAsync(card, txn);
        MindMapNode node{.id = QStringLiteral("%1-node-%2").arg(mapId).arg(i), .studySetId = kSetId,
                         .mindMapId = mapId};
        node.cardId = card.id;
        node.width = 88;
        node.sortIndex = i;
        // The parent id is built with the same map id, which keeps the two trees apart. Nodes 20
        // to 23 go under node 0 of their own map, nodes 24 to 27 under node 1.
        if (i >= kRootCount) node.parentId = QStringLiteral("%1-node-%2").arg(mapId).arg((i - kRootCount) / 4);
        node.positionX = (i % kRootCount) * 400.0;
        co_await nodes.insertAsync(node, txn);
      }
    }
  });
}

// The open study set with both maps, the cards in memory; set up once.
struct BenchMaps {
  std::shared_ptr<PdfCardControllerImpl> cards;
  std::shared_ptr<MindMapControllerImpl> maps;
};

// The static is filled on the first call and shared by the benchmarks after it, so the pictures,
// rows and controllers are made once. The controllers keep the state a benchmark leaves in them,
// which is why each one calls showMap before it measures.
BenchMaps& benchMaps() {
  static BenchMaps made = [] {
    const QString folder = QCoro::waitFor(AppPaths::studySetDirectoryAsync(kSetId));
    // 3 × 2000 / 2 = 3000 files, one for each picture content that seedAsync writes.
    writePictures(folder, 3 * kNodeCount / 2);
    QCoro::waitFor(seedAsync());
    tk::Container& container = tk::Container::instance();
    container.put<DocumentController>(std::make_shared<FakeDocumentController>());
    BenchMaps maps{std::make_shared<PdfCardControllerImpl>(StudySet{.id = kSetId, .name = "bench", .dir = "bench"}),
                   std::make_shared<MindMapControllerImpl>(StudySet{.id = kSetId, .name = "bench", .dir = "bench"})};
    maps.cards->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    maps.maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    container.put<PdfCardController>(maps.cards);
    container.put<MindMapController>(maps.maps);
    // Both loads come after the seeding, as they read the rows it wrote, and the cards are loaded
    // before the maps whose nodes refer to them.
    QCoro::waitFor(maps.cards->initAsync());
    QCoro::waitFor(maps.maps->initAsync());
    return maps;
  }();
  return made;
}

void showMap(MindMapControllerImpl& maps, const QString& mapId, QSize viewport) {
  // Waits for the switch to finish before the viewport is placed, so the focus below applies to
  // the map asked for.
  QCoro::waitFor(maps.switchMindMapAsync(mapId));
  maps.viewportSize = QSizeF(viewport);
  // Real size, on the first roots.
  maps.focusViewPortOn(QPointF(400, 200), 2.834645669291339);
}

// What the viewer keeps from frame to frame.
struct KeptImages {
  FixedNodeLinePainter::Images connectors;
  MapNodePainter::Images nodes;
};

// Every layer of the viewer into the frame.
void paintFrame(QImage& frame, MindMapControllerImpl& maps, PdfCardController& cards, KeptImages& kept) {
  // Clearing the frame is part of the measured time here, because the callers start their clock
  // before the call. The painter ends when the function returns, so that work is counted too.
  frame.fill(Qt::white);
  QPainter canvas(&frame);
  canvas.setRenderHint(QPainter::Antialiasing);
  // Read anew for each frame, so a pan set just before the call shows in this frame.
  canvas.setTransform(maps.transformationController.value());
  MindMapFrameBackgroundPainter(maps.nodes(), cards).paint(canvas);
  FixedNodeLinePainter(maps.nodes(), &kept.connectors).paint(canvas);
  MapNodePainter(maps, {.cards = &cards, .images = &kept.nodes}, false, false).paint(canvas, maps.viewPortCanvasRect());
}

qint64 liveImageBytes(MindMapControllerImpl& maps) {
  qint64 bytes = 0;
  // Counts the pixel memory of each cached image; one of 1024 × 512 at four bytes a pixel adds 2
  // MiB.
  for (const auto& entry : maps._mindMapImageCache().entries()) bytes += entry->image.sizeInBytes();
  return bytes;
}

// Whether every node on screen shows each of its pictures.
bool visiblePicturesShown(MindMapControllerImpl& maps, PdfCardController& cards) {
  const auto viewport = maps.viewPortCanvasRect();
  for (const auto& [id, node] : maps.nodes()) {
    // Hidden nodes and nodes outside the viewport are not waited for. While there is no viewport
    // rectangle every node is passed over and the function returns true.
    if (node->isHidden() || !viewport || !node->cardRect().intersects(*viewport)) continue;
    const auto card = cards.cardMap().find(node->cardId());
    if (card == cards.cardMap().end()) continue;
    for (const auto& content : card->second->contents) {
      // The node's images are looked up by the resolved path. Contents for which no path resolves
      // have nothing to show and do not hold up the wait.
      const auto path = maps.resolveExtractPicturePath(content->content);
      if (path && !node->extractImages.contains(*path)) return false;
    }
  }
  return true;
}

void BM_PanningAMapOfThreeThousandPictures(benchmark::State& state) {
  BenchMaps& bench = benchMaps();
  MindMapControllerImpl& maps = *bench.maps;
  QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  KeptImages kept;
  std::vector<double> frames;
  double firstPicturesMs = 0;
  qint64 heldBytes = 0;
  qint64 residentGrowthBytes = 0;
  for (auto _ : state) {
    showMap(maps, kPictureMapId, frame.size());
    // Taken after the map is shown and before pictures are asked for, so the growth leaves out the
    // map's own data.
    const qint64 residentBefore = statusKilobytes("VmRSS:") * 1024;
    const auto start = std::chrono::steady_clock::now();
    maps.activateImageViewport(1);
    QCoro::waitFor(maps.refreshVisibleImagesAsync(false));
    // Runs until the nodes on screen have their pictures. The time is recorded however the wait
    // ends, so one that gives up shows as a long first-picture time.
    idle_wait::until([&] { return visiblePicturesShown(maps, *bench.cards); }, 10000);
    firstPicturesMs = std::max(firstPicturesMs, elapsedMs(start));
    // Across the roots and back down, 12 pixels a frame.
    for (int step = 0; step < 400; ++step) {
      const auto frameStart = std::chrono::steady_clock::now();
      const QTransform& m = maps.transformationController.value();
      // The translation is multiplied on the right, so it applies after the zoom and moves the map
      // by screen pixels at any scale. 300 steps go 3,600 pixels across, then 100 steps go 1,200
      // pixels down.
      maps.transformationController.set(m * QTransform::fromTranslate(step < 300 ? -12 : 0, step < 300 ? 0 : -12));
      // The picture pass is started but not awaited, so a frame does not wait for decoding. Passes
      // that are ready get their turn in processEvents, inside the timed frame.
      tk::detach(maps.refreshVisibleImagesAsync(true), QStringLiteral("bench pass"));
      QCoreApplication::processEvents();
      paintFrame(frame, maps, *bench.cards, kept);
      // The frame's time is stored before the memory is measured, which keeps the walk over the
      // cache and the status read out of it.
      frames.push_back(elapsedMs(frameStart));
      heldBytes = std::max(heldBytes, liveImageBytes(maps));
      residentGrowthBytes = std::max(residentGrowthBytes, statusKilobytes("VmRSS:") * 1024 - residentBefore);
    }
    maps.deactivateImageViewport();
  }
  state.counters["cache_peak_allocated_mib"] = double(maps._mindMapImageCache().peakAllocatedBytes) / (1 << 20);
  BenchTargets targets(state);
  targets.report("pan_p99_ms", p99(frames), 16);
  targets.report("first_pictures_ms", firstPicturesMs, 500);
  targets.report("held_image_mib", double(heldBytes) / (1 << 20), double(kImageBudgetBytes + kImageSlackBytes) / (1 << 20));
  targets.report("resident_growth_mib", double(residentGrowthBytes) / (1 << 20),
                 double(kImageBudgetBytes + kImageSlackBytes) / (1 << 20));
}
// One iteration already holds the 400 frames that the p99 is taken from.
BENCHMARK(BM_PanningAMapOfThreeThousandPictures)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arg 1: the map with pictures, shown; 0: the same nodes with text only.
void BM_DraggingANode(benchmark::State& state) {
  BenchMaps& bench = benchMaps();
  MindMapControllerImpl& maps = *bench.maps;
  const bool pictures = state.range(0) == 1;
  const QString mapId = pictures ? kPictureMapId : kPlainMapId;
  QImage frame(1600, 1000, QImage::Format_ARGB32_Premultiplied);
  showMap(maps, mapId, frame.size());
  // The text map goes through the same activation, refresh and wait as the picture map, so the two
  // drags differ in their content and not in their preparation.
  maps.activateImageViewport(1);
  QCoro::waitFor(maps.refreshVisibleImagesAsync(false));
  idle_wait::until([&] { return visiblePicturesShown(maps, *bench.cards); }, 10000);
  // Node 1 is a root, with nodes 24 to 27 as its children. at() throws if the map has not been
  // loaded.
  const auto node = maps.nodes().at(mapId + "-node-1");
  KeptImages kept;
  std::vector<double> frames;
  for (auto _ : state) {
    maps.dragStart(node);
    for (int step = 0; step < 200; ++step) {
      const auto frameStart = std::chrono::steady_clock::now();
      // The sideways moves cancel out, 100 × 1.5 against 100 × -1.5, while the vertical ones add
      // up to 200 × 0.5 = 100.
      maps.dragMove(*node, QPointF(step < 100 ? 1.5 : -1.5, 0.5));
      QCoreApplication::processEvents();
      paintFrame(frame, maps, *bench.cards, kept);
      frames.push_back(elapsedMs(frameStart));
    }
    maps.dragFinished(node);
    // The tree is laid out again once the drag has finished, outside the timed frames.
    maps.repositeRelatedTree(*node);
  }
  maps.deactivateImageViewport();
  BenchTargets targets(state);
  targets.report("drag_p99_ms", p99(frames), 16);
}
BENCHMARK(BM_DraggingANode)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runDatabaseBenchmarks<QGuiApplication>(argc, argv); }
