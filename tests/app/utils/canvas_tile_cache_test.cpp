#include "utils/canvas_tile_cache.h"

#include "support/held_pool_workers.h"
#include "utils/canvas_tile_rects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

using Lines = std::vector<QLineF>;

void drawLines(QPainter& painter, const Lines& lines) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(20, 60, 200), 6, Qt::SolidLine, Qt::RoundCap));
  for (const QLineF& line : lines) painter.drawLine(line);
}

Lines diagonalStrokes(double width, double height, double spacing = 37) {
  Lines lines;
  for (double x = -height; x < width; x += spacing) lines.emplace_back(x, 0, x + height, height);
  return lines;
}

// Where a line's ink may reach.
QRectF boundsOf(const QLineF& line) { return QRectF(line.p1(), line.p2()).normalized().adjusted(-4, -4, 4, 4); }

// What drawLines lays of the lines, for a worker.
CanvasTileCache::DetachedLay linesLay(const Lines& lines) {
  return [lines](QPainter& painter) { drawLines(painter, lines); };
}

struct Scene {
  Lines lines;
  std::function<void(QPainter&, const Lines&)> painter = drawLines;
  CanvasTileCache::ItemLay<QLineF> lay = linesLay;
  std::function<Lines(const QRectF&)> query = [this](const QRectF& area) {
    Lines hits;
    for (const QLineF& line : lines) {
      if (boundsOf(line).intersects(area)) hits.push_back(line);
    }
    return hits;
  };
};

// Each line drawn into the scene as an edit of its own region.
void changeLines(Scene& scene, CanvasTileCache& cache, const Lines& changed, qint64& revision) {
  for (const QLineF& line : changed) {
    scene.lines.push_back(line);
    cache.advanceRevision("doc", ++revision, {boundsOf(line)});
  }
}

// Draws the lines as the scene's painter does and adds their count to
// `painted`.
std::function<void(QPainter&, const Lines&)> countingPainter(int& painted) {
  return [&painted](QPainter& painter, const Lines& lines) {
    painted += static_cast<int>(lines.size());
    drawLines(painter, lines);
  };
}

// At least one pass, so that work queued for the end of the frame runs even
// when a loaded machine lets the whole time pass before the first.
void processFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (timer.elapsed() < ms);
}

// Paints frame after frame until every visible tile holds an image and the
// previews are gone; the deadline only ends a run that would never get
// there, as a loaded machine takes many times the usual seconds.
void paintUntilRasterised(CanvasTileCache& cache, Scene& scene, const QRectF& visible, int expectedImages) {
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QElapsedTimer timer;
  timer.start();
  while ((cache.debugImageCount() < expectedImages || cache.debugPreviewCount() > 0) && timer.elapsed() < 120000) {
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", visible);
    painter.end();
    processFor(3);
  }
}

// Paints frame after frame until one paints no item of the scene, as the
// tiles hold every change by then: the most items a frame painted. The
// scene's painter counts what it paints in `painted`.
int mostPaintedUntilLaid(CanvasTileCache& cache, const Scene& scene, const QRectF& visible, qint64 revision,
                         int& painted) {
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  int mostPainted = 0;
  QElapsedTimer waited;
  waited.start();
  do {
    painted = 0;
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, revision, "doc", visible);
    painter.end();
    mostPainted = std::max(mostPainted, painted);
    processFor(3);
  } while (painted > 0 && waited.elapsed() < 20000);
  return mostPainted;
}

// The average colour distance per pixel and the count of pixels that differ
// like stroke from paper.
std::pair<double, int> differenceOf(const QImage& a, const QImage& b) {
  double total = 0;
  int opposite = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int diff = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      total += diff;
      if (diff > 200) ++opposite;
    }
  }
  return {total / (a.width() * a.height()), opposite};
}

// The scene on white, painted from the cache's tiles and painted directly.
std::pair<QImage, QImage> tiledAndDirect(CanvasTileCache& cache, const Scene& scene, qint64 revision,
                                         const QRectF& visible) {
  QImage tiled(1024, 1024, QImage::Format_ARGB32_Premultiplied);
  QImage direct(tiled.size(), tiled.format());
  tiled.fill(Qt::white);
  direct.fill(Qt::white);
  {
    QPainter painter(&tiled);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, revision, "doc", visible);
  }
  {
    QPainter painter(&direct);
    drawLines(painter, scene.lines);
  }
  return {tiled, direct};
}

// A line put into or taken out of the scene, as a commit would.
struct LineChange {
  QLineF line;
  bool added;
};

void applyChange(Scene& scene, CanvasTileCache& cache, const LineChange& change, qint64 revision) {
  if (change.added) {
    scene.lines.push_back(change.line);
  } else {
    std::erase(scene.lines, change.line);
  }
  cache.advanceRevision("doc", revision, {QRectF(change.line.p1(), change.line.p2()).normalized().adjusted(-4, -4, 4, 4)});
}

// What the tiles show of the visible area has the very pixels of direct
// painting.
void expectShownAsDirectPainting(CanvasTileCache& cache, const Scene& scene, qint64 revision, const QRectF& visible) {
  const auto [tiled, direct] = tiledAndDirect(cache, scene, revision, visible);
  const QRect shown = visible.toRect();
  const auto [average, opposite] = differenceOf(tiled.copy(shown), direct.copy(shown));
  EXPECT_LT(average, 0.05);
  EXPECT_EQ(opposite, 0);
}

TEST(CanvasTileCache, QuantisesGridScalesToPowersOfTwo) {
  const struct {
    double display;
    double grid;
  } cases[] = {{0.05, 0.125}, {100, 64}, {1.0, 1}, {1.0000001, 2}, {3, 4}};
  for (const auto& c : cases) EXPECT_EQ(CanvasTileCache::_resolveGridScale(c.display), c.grid) << c.display;
}

TEST(CanvasTileCache, CommitsTheRasterScaleOnceTheZoomSettles) {
  int changes = 0;
  CanvasTileCache cache([&] { ++changes; });
  QElapsedTimer zoomed;
  zoomed.start();
  EXPECT_EQ(cache.resolveScale(3.0), 1.0);
  processFor(60);
  // Too early only while the delay has not passed, which a loaded machine
  // may have let it do.
  if (zoomed.elapsed() < CanvasTileCache::scaleCommitDelayMs) EXPECT_EQ(cache.resolveScale(3.0), 1.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cache.resolveScale(3.0) == 4.0; }, 20000));
  EXPECT_EQ(changes, 1);

  CanvasTileCache sharp([] {});
  sharp.prepareSharpTransition("doc");
  EXPECT_EQ(sharp.resolveScale(3.0), 4.0);
}

// A square of diagonal strokes over four tiles, each rasterised.
class CanvasTileCacheOverFourTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    paintUntilRasterised(cache, scene, visible, 4);
    ASSERT_EQ(cache.debugImageCount(), 4);
  }

  // Where a commit's region is painted directly its edges may differ a
  // little; a missing or misplaced tile would differ far more.
  void expectTilesPaintAsDirectly(qint64 revision) {
    const auto [tiled, direct] = tiledAndDirect(cache, scene, revision, visible);
    const auto [average, opposite] = differenceOf(tiled, direct);
    EXPECT_LT(average, 6.0);
    EXPECT_LT(opposite, tiled.width() * tiled.height() / 1000);
  }

  Scene scene{diagonalStrokes(1024, 1024)};
  CanvasTileCache cache{[] {}};
  const QRectF visible{0, 0, 1023, 1023};
};

TEST_F(CanvasTileCacheOverFourTiles, PaintingFromTilesEqualsPaintingDirectly) { expectTilesPaintAsDirectly(1); }

// Laid at the view's scale, with their record margin, tiles are copied
// pixel for pixel, not resampled.
TEST_F(CanvasTileCacheOverFourTiles, TilesAtTheViewsScaleShowTheVeryPixelsOfDirectPainting) {
  expectShownAsDirectPainting(cache, scene, 1, visible);
}

TEST_F(CanvasTileCacheOverFourTiles, ARevisionOfOneRegionKeepsTheOtherTiles) {
  const QLineF added(20, 20, 200, 60);
  scene.lines.push_back(added);
  cache.advanceRevision("doc", 2, {QRectF(added.p1(), added.p2()).adjusted(-4, -4, 4, 4)});
  EXPECT_EQ(cache.debugImageCount(), 4);
  expectTilesPaintAsDirectly(2);
  EXPECT_GE(cache.debugImageCount(), 4);
}

// The frame of a commit draws the tile it meets from its old image, leaving
// the changed region out and painting the items there directly: no preview
// of the region is recorded. Later frames lay the tile again, after which a
// frame paints no item at all.
TEST_F(CanvasTileCacheOverFourTiles, ACommitPaintsItsRegionDirectlyUntilItsTileIsLaidAgain) {
  int painted = 0;
  scene.painter = countingPainter(painted);
  const struct {
    QLineF line;
    qint64 revision;
  } commits[] = {{QLineF(20, 20, 200, 60), 2}, {QLineF(480, 480, 560, 540), 3}};
  for (const auto& commit : commits) {
    SCOPED_TRACE(commit.revision);
    scene.lines.push_back(commit.line);
    cache.advanceRevision("doc", commit.revision, {QRectF(commit.line.p1(), commit.line.p2()).adjusted(-4, -4, 4, 4)});
    expectTilesPaintAsDirectly(commit.revision);
    EXPECT_EQ(cache.debugPreviewCount(), 0);
    EXPECT_EQ(cache.debugImageCount(), 4);
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer waited;
    waited.start();
    do {
      painted = 0;
      processFor(3);
      QPainter painter(&target);
      cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, commit.revision, "doc", visible);
    } while (painted > 0 && waited.elapsed() < 20000);
    EXPECT_EQ(painted, 0);
    expectTilesPaintAsDirectly(commit.revision);
  }
}

// An eraser sweep changes a great many small regions before the next frame;
// the first frame after it still shows every one of them.
TEST_F(CanvasTileCacheOverFourTiles, ManySmallChangesBeforeAFrameAllShow) {
  qint64 revision = 1;
  for (int i = 0; i < 300; ++i) {
    const QPointF at(30 + (i * 97) % 960, 30 + (i * 53) % 960);
    const QLineF added(at, at + QPointF(24, 10));
    scene.lines.push_back(added);
    cache.advanceRevision("doc", ++revision, {QRectF(added.p1(), added.p2()).adjusted(-4, -4, 4, 4)});
  }
  expectTilesPaintAsDirectly(revision);
  EXPECT_EQ(cache.debugPreviewCount(), 0);
}

// Short strokes on a grid: an area meets only the strokes near it.
Lines shortStrokes(double width, double height, double pitch = 32) {
  Lines lines;
  for (double y = 8; y < height; y += pitch) {
    for (double x = 8; x < width; x += pitch) lines.emplace_back(x, y, x + 16, y + 6);
  }
  return lines;
}

// Four tiles laid over a grid of short strokes, whose painting is counted.
class CanvasTileCacheOverAGridOfStrokes : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.painter = countingPainter(painted);
    paintUntilRasterised(cache, scene, visible, 4);
    ASSERT_EQ(cache.debugImageCount(), 4);
  }

  Scene scene{shortStrokes(1024, 1024)};
  int painted = 0;
  CanvasTileCache cache{[] {}};
  const QRectF visible{0, 0, 1023, 1023};
};

// A commit lays its tile again from the items near it, over the old image,
// and the laid tile still shows the very pixels of direct painting.
TEST_F(CanvasTileCacheOverAGridOfStrokes, ACommitLaysOnlyTheItemsNearItOverTheTilesImage) {
  // Each change meets strokes of the grid, which are painted directly there
  // until the tile is laid again.
  const LineChange changes[] = {
      {QLineF(100, 100, 160, 130), true}, {QLineF(490, 500, 540, 530), true}, {QLineF(100, 100, 160, 130), false}};
  qint64 revision = 1;
  for (const auto& change : changes) {
    SCOPED_TRACE(revision);
    applyChange(scene, cache, change, ++revision);
    const int mostPainted = mostPaintedUntilLaid(cache, scene, visible, revision, painted);
    EXPECT_EQ(painted, 0);
    // A tile holds 256 strokes; a change meets a handful.
    EXPECT_LT(mostPainted, 40);
    EXPECT_EQ(cache.debugImageCount(), 4);
    expectShownAsDirectPainting(cache, scene, revision, visible);
  }
}

// The frames of a drag or a pan may follow each other without a turn of the
// event loop, in which a worker's image could come in: the first frame after
// a change lays the items there into the images it meets, and the next
// paints no item, showing the very pixels of direct painting.
TEST_F(CanvasTileCacheOverAGridOfStrokes, FramesWithoutATurnBetweenThemLayAChangeOnce) {
  const LineChange changes[] = {// Inside one tile, across the corner of all four, and away again.
                 {QLineF(100, 100, 160, 130), true},
                 {QLineF(490, 490, 540, 530), true},
                 {QLineF(100, 100, 160, 130), false}};
  qint64 revision = 1;
  for (const auto& change : changes) {
    SCOPED_TRACE(revision);
    applyChange(scene, cache, change, ++revision);
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    std::vector<int> paintedPerFrame;
    for (int frame = 0; frame < 2; ++frame) {
      painted = 0;
      QPainter painter(&target);
      cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, revision, "doc", visible);
      paintedPerFrame.push_back(painted);
    }
    EXPECT_GT(paintedPerFrame[0], 0);
    EXPECT_EQ(paintedPerFrame[1], 0);
    expectShownAsDirectPainting(cache, scene, revision, visible);
  }
}

// Items added over the tiles' images: the first frame lays only them into
// the old images, once for each tile they meet, and the tiles then show the
// very pixels of tiles laid afresh from all the items. Beside a changed
// region, and past the additions a tile keeps before a frame, the tiles
// still come out whole. Additions that workers lay from the lays taken of
// them show their stand-ins meanwhile and end in the same pixels, none laid
// by the frames' painter.
TEST(CanvasTileCache, AdditionsLaidOverTheImagesEqualTilesLaidAfresh) {
  const auto crossing = [](int count) {
    Lines lines;
    for (int i = 0; i < count; ++i) lines.emplace_back(300 + i * 17, 200 + i * 23, 620 + i * 11, 560 - i * 7);
    return lines;
  };
  // A tile holds 256 strokes; the additions and a changed region meet a
  // few, while additions past those a tile keeps are painted with all the
  // strokes they meet.
  const struct {
    const char* name;
    Lines changed;
    Lines added;
    std::optional<int> mostPaintedPerFrame;
    bool onWorkers = false;
  } cases[] = {
      {"one addition in one tile", {}, {QLineF(100, 100, 160, 130)}, 2},
      {"additions across four tiles", {}, crossing(3), 12},
      {"an addition beside a changed region", {QLineF(700, 100, 760, 140)}, {QLineF(100, 100, 160, 130)}, 16},
      {"more additions than a tile keeps", {}, crossing(int(CanvasTileCache::maxUnrecordedAdditions) + 4), {}},
      {"additions across four tiles laid on workers", {}, crossing(3), {}, true},
      {"an addition beside a changed region laid on workers", {QLineF(700, 100, 760, 140)},
       {QLineF(100, 100, 160, 130)}, {}, true},
  };
  const QRectF visible(0, 0, 1023, 1023);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene{shortStrokes(1024, 1024)};
    int painted = 0;
    scene.painter = countingPainter(painted);
    CanvasTileCache cache([] {});
    paintUntilRasterised(cache, scene, visible, 4);
    ASSERT_EQ(cache.debugImageCount(), 4);
    int additionLayings = 0;
    std::atomic<int> workerLayings = 0;
    qint64 revision = 1;
    changeLines(scene, cache, c.changed, revision);
    for (const QLineF& line : c.added) {
      scene.lines.push_back(line);
      const auto added = [&, line](QPainter& painter, const QRectF& area) {
        if (!boundsOf(line).intersects(area)) return;
        ++painted;
        ++additionLayings;
        drawLines(painter, {line});
      };
      const auto detached = [&, line](const QRectF& area) -> CanvasTileCache::DetachedLay {
        if (!boundsOf(line).intersects(area)) return {};
        return [&, line](QPainter& painter) {
          ++workerLayings;
          drawLines(painter, {line});
        };
      };
      if (!c.onWorkers) {
        cache.advanceRevisionByAdding("doc", ++revision, {boundsOf(line)}, added, detached);
        continue;
      }
      const auto standIn = [&, line](QPainter& painter, const QRectF& area) {
        if (!boundsOf(line).intersects(area)) return;
        ++painted;
        drawLines(painter, {line});
      };
      cache.advanceRevisionByAdding("doc", ++revision, {boundsOf(line)}, added, detached, standIn);
    }
    const auto [shown, direct] = tiledAndDirect(cache, scene, revision, visible);
    const auto [average, opposite] = differenceOf(shown, direct);
    EXPECT_LT(average, 0.05);
    EXPECT_EQ(opposite, 0);

    const int mostPainted = mostPaintedUntilLaid(cache, scene, visible, revision, painted);
    EXPECT_EQ(painted, 0);
    if (c.mostPaintedPerFrame) EXPECT_LE(mostPainted, *c.mostPaintedPerFrame);
    EXPECT_EQ(cache.debugImageCount(), 4);
    int tilesMet = 0;
    for (const QLineF& line : c.added) {
      for (const QPointF corner : {QPointF(0, 0), QPointF(512, 0), QPointF(0, 512), QPointF(512, 512)})
        tilesMet += boundsOf(line).intersects(QRectF(corner, QSizeF(512, 512)).adjusted(-2, -2, 2, 2));
    }
    EXPECT_LE(additionLayings, tilesMet);
    if (c.onWorkers) {
      EXPECT_EQ(additionLayings, 0);
      EXPECT_EQ(workerLayings, tilesMet);
    }

    CanvasTileCache afresh([] {});
    paintUntilRasterised(afresh, scene, visible, 4);
    const QImage incremental = tiledAndDirect(cache, scene, revision, visible).first;
    const QImage whole = tiledAndDirect(afresh, scene, 1, visible).first;
    EXPECT_TRUE(incremental == whole);
  }
}

// Strokes shown as thin stand-ins until their finished ink comes: the
// frames after it came lay none of the items there, showing the images as
// they were, and workers lay the regions again from the lays taken of the
// items, into the very pixels of tiles laid afresh. Beside a changed region
// or an addition, which frames lay as before, and past the regions a tile
// keeps apart, the same.
TEST(CanvasTileCache, FinishedInkLaidByWorkersEqualsTilesLaidAfresh) {
  const auto strokesWithin = [](const QRectF& area) {
    Lines lines;
    for (const QLineF& line : shortStrokes(1024, 1024)) {
      if (area.contains(line.p1())) lines.push_back(line);
    }
    return lines;
  };
  const struct {
    const char* name;
    Lines finished;
    Lines changed;
    Lines added;
    int mostPaintedPerFrame;
  } cases[] = {
      {"one stroke in one tile", strokesWithin({100, 100, 10, 10}), {}, {}, 0},
      {"strokes at the corner of four tiles", strokesWithin({480, 480, 50, 50}), {}, {}, 0},
      {"more strokes than a tile keeps apart", strokesWithin({60, 60, 200, 200}), {}, {}, 0},
      {"across a changed region", strokesWithin({100, 100, 10, 10}), {QLineF(118, 96, 170, 130)}, {}, 16},
      {"under an addition", strokesWithin({100, 100, 10, 10}), {}, {QLineF(118, 96, 170, 130)}, 1},
  };
  const QRectF visible(0, 0, 1023, 1023);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines standIns = c.finished;
    // Finished ink as the scene draws it, stand-ins thin over it.
    const auto layInLooks = [](QPainter& painter, const Lines& lines, const Lines& thin) {
      const auto isThin = [&](const QLineF& line) { return std::ranges::find(thin, line) != thin.end(); };
      Lines done;
      std::ranges::remove_copy_if(lines, std::back_inserter(done), isThin);
      drawLines(painter, done);
      painter.setPen(QPen(QColor(20, 60, 200), 1));
      for (const QLineF& line : lines) {
        if (isThin(line)) painter.drawLine(line);
      }
    };
    Scene scene{shortStrokes(1024, 1024)};
    int painted = 0;
    scene.painter = [&](QPainter& painter, const Lines& lines) {
      painted += static_cast<int>(lines.size());
      layInLooks(painter, lines, standIns);
    };
    scene.lay = [&](const Lines& lines) -> CanvasTileCache::DetachedLay {
      return [layInLooks, lines, thin = standIns](QPainter& painter) { layInLooks(painter, lines, thin); };
    };
    CanvasTileCache cache([] {});
    paintUntilRasterised(cache, scene, visible, 4);
    ASSERT_EQ(cache.debugImageCount(), 4);
    const QImage withStandIns = tiledAndDirect(cache, scene, 1, visible).first;

    std::atomic<int> workerLayings = 0;
    const CanvasTileCache::AreaLayTaker items = [&](const QRectF& area) -> CanvasTileCache::DetachedLay {
      const Lines there = scene.query(area);
      if (there.empty()) return {};
      return [&, there, thin = standIns](QPainter& painter) {
        ++workerLayings;
        layInLooks(painter, there, thin);
      };
    };
    qint64 revision = 1;
    standIns.clear();
    std::vector<QRectF> arrived;
    for (const QLineF& line : c.finished) arrived.push_back(boundsOf(line));
    cache.advanceRevisionByRestyling("doc", ++revision, arrived, items);
    changeLines(scene, cache, c.changed, revision);
    for (const QLineF& line : c.added) {
      scene.lines.push_back(line);
      const auto added = [&, line](QPainter& painter, const QRectF& area) {
        if (!boundsOf(line).intersects(area)) return;
        ++painted;
        drawLines(painter, {line});
      };
      const auto detached = [line](const QRectF& area) -> CanvasTileCache::DetachedLay {
        return boundsOf(line).intersects(area) ? linesLay({line}) : CanvasTileCache::DetachedLay();
      };
      cache.advanceRevisionByAdding("doc", ++revision, {boundsOf(line)}, added, detached);
    }
    painted = 0;
    const QImage nextFrame = tiledAndDirect(cache, scene, revision, visible).first;
    int mostPainted = painted;
    if (c.changed.empty() && c.added.empty()) EXPECT_TRUE(nextFrame == withStandIns);

    CanvasTileCache afresh([] {});
    paintUntilRasterised(afresh, scene, visible, 4);
    const QImage whole = tiledAndDirect(afresh, scene, 1, visible).first;
    QImage laid = nextFrame;
    QElapsedTimer waited;
    waited.start();
    while (laid != whole && waited.elapsed() < 20000) {
      processFor(3);
      painted = 0;
      laid = tiledAndDirect(cache, scene, revision, visible).first;
      mostPainted = std::max(mostPainted, painted);
    }
    EXPECT_TRUE(laid == whole);
    EXPECT_LE(mostPainted, c.mostPaintedPerFrame);
    EXPECT_GT(workerLayings, 0);
    EXPECT_EQ(cache.debugImageCount(), 4);
  }
}

// The short strokes of the left of the square taken out of the tiles and
// given back unchanged, as by a selection let go without an edit, and one
// stroke added on the right: the scene at each revision.
struct ReturningScene {
  static bool taken(const QLineF& line) { return line.p1().x() < 300; }

  Lines at(qint64 revision) const {
    Lines lines = all;
    if (revision != 1) std::erase_if(lines, taken);
    if (revision == 3) lines.push_back(added);
    return lines;
  }
  // Every region where two revisions may differ.
  std::vector<QRectF> changed() const {
    std::vector<QRectF> rects{boundsOf(added)};
    for (const QLineF& line : all)
      if (taken(line)) rects.push_back(boundsOf(line));
    return rects;
  }

  Lines all = shortStrokes(1024, 1024);
  QLineF added{700, 700, 760, 730};
};

// A revision that returns shows the images its tiles showed at once, with
// no item painted directly, whether the tiles were laid without the items
// meanwhile or not; a tile that moved past it is laid again.
TEST(CanvasTileCache, ARevisionThatReturnsShowsItsEarlierImagesAtOnce) {
  const struct {
    const char* name;
    std::vector<qint64> revisions;
    bool laidBetween;
    bool paintsDirectly;
  } cases[] = {
      {"given back before a frame", {2, 1}, false, false},
      {"given back after the tiles were laid without them", {2, 1}, true, false},
      {"taken out again", {2, 1, 2}, true, false},
      {"given back after a stroke was added", {2, 3, 1}, true, true},
  };
  const QRectF visible(0, 0, 1023, 1023);
  const ReturningScene returning;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene{returning.at(1)};
    int painted = 0;
    scene.painter = countingPainter(painted);
    CanvasTileCache cache([] {});
    paintUntilRasterised(cache, scene, visible, 4);
    ASSERT_EQ(cache.debugImageCount(), 4);
    for (std::size_t step = 0; step < c.revisions.size(); ++step) {
      const qint64 revision = c.revisions[step];
      scene.lines = returning.at(revision);
      cache.advanceRevision("doc", revision, returning.changed());
      if (step + 1 < c.revisions.size() && c.laidBetween) mostPaintedUntilLaid(cache, scene, visible, revision, painted);
    }
    const qint64 last = c.revisions.back();
    painted = 0;
    const auto [tiled, direct] = tiledAndDirect(cache, scene, last, visible);
    EXPECT_EQ(painted > 0, c.paintsDirectly) << painted;
    mostPaintedUntilLaid(cache, scene, visible, last, painted);
    EXPECT_EQ(painted, 0);
    const auto [laid, _] = tiledAndDirect(cache, scene, last, visible);
    const QRect shown = visible.toRect();
    for (const QImage& image : {tiled, laid}) {
      const auto [average, opposite] = differenceOf(image.copy(shown), direct.copy(shown));
      EXPECT_LT(average, c.paintsDirectly ? 6.0 : 0.05);
      EXPECT_EQ(opposite, 0);
    }
  }
}

// The earlier images kept beside the tiles on screen go under memory
// pressure, the tiles stay.
TEST(CanvasTileCache, EarlierImagesGoUnderMemoryPressure) {
  const QRectF visible(0, 0, 1023, 1023);
  const ReturningScene returning;
  Scene scene{returning.at(1)};
  int painted = 0;
  scene.painter = countingPainter(painted);
  CanvasTileCache cache([] {});
  paintUntilRasterised(cache, scene, visible, 4);
  const qint64 tilesAlone = cache.debugBytes();
  scene.lines = returning.at(2);
  cache.advanceRevision("doc", 2, returning.changed());
  mostPaintedUntilLaid(cache, scene, visible, 2, painted);
  EXPECT_GT(cache.debugBytes(), tilesAlone);

  const qint64 released = cache.releaseOffscreenResourcesForMemoryPressure();
  EXPECT_GT(released, 0);
  EXPECT_EQ(cache.debugTileCount(), 4);
  EXPECT_EQ(cache.debugBytes(), tilesAlone);

  scene.lines = returning.at(1);
  cache.advanceRevision("doc", 1, returning.changed());
  painted = 0;
  tiledAndDirect(cache, scene, 1, visible);
  EXPECT_GT(painted, 0);
}

TEST(CanvasTileCache, VisibleTilesOutliveTheBudgetAndOffscreenOnesGoFirst) {
  // A few strokes in every cell: the 97 tiles cost their bytes, not much
  // painting.
  Scene scene{diagonalStrokes(97 * 512, 512, 256)};
  CanvasTileCache cache([] {});
  const QRectF all(0, 0, 97 * 512 - 1, 511);
  paintUntilRasterised(cache, scene, all, 97);
  processFor(5);
  EXPECT_EQ(cache.debugTileCount(), 97);
  EXPECT_GT(cache.debugBytes(), CanvasTileCache::maxBytes);

  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  // The next recording, here of another surface, evicts the one tile that
  // left the view.
  Scene other{{QLineF(0, 0, 10, 10)}};
  {
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(512, 0, 96 * 512 - 1, 511));
    cache.paintScene<QLineF>(painter, 1.0, other.painter, other.lay, other.query, 1, "other", QRectF(0, 0, 100, 100));
  }
  processFor(5);
  EXPECT_EQ(cache.debugTileCount(), 97);

  const qint64 before = cache.debugBytes();
  const qint64 released = [&] {
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(512, 0, 511, 511));
    painter.end();
    return cache.releaseOffscreenResourcesForMemoryPressure();
  }();
  EXPECT_GT(released, 0);
  EXPECT_EQ(cache.debugBytes(), before - released);
  EXPECT_EQ(cache.debugTileCount(), 1);
}

TEST(CanvasTileCache, EmptyCellsAndInvalidation) {
  Scene scene{};
  CanvasTileCache cache([] {});
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 1000, 1000));
  EXPECT_EQ(cache.debugTileCount(), 0);
  cache.invalidateRegions("doc", {});
  scene.lines = {QLineF(10, 10, 100, 100)};
  cache.invalidateRegions("doc", {QRectF(0, 0, 200, 200)});
  cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 1000, 1000));
  EXPECT_EQ(cache.debugPreviewCount(), 1);
  painter.end();
  cache.dispose();
  EXPECT_EQ(cache.releaseOffscreenResourcesForMemoryPressure(), 0);
}

TEST(CanvasTileCache, ALateRasterAfterDisposeChangesNothing) {
  int changes = 0;
  CanvasTileCache cache([&] { ++changes; });
  Scene scene{diagonalStrokes(512, 512)};
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 500, 500));
  }
  cache.dispose();
  processFor(50);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(cache.debugImageCount(), 0);
}

TEST(CanvasTileCache, AFirstPaintCoversTheViewWithAPreviewAndRecordsCellsLater) {
  Scene scene{diagonalStrokes(1024, 1024)};
  int previewPaints = 0;
  const std::function<void(QPainter&, const Lines&)> preview = [&](QPainter& painter, const Lines& lines) {
    ++previewPaints;
    drawLines(painter, lines);
  };
  CanvasTileCache cache([] {});
  QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 1000, 1000), preview);
  }
  EXPECT_EQ(cache.debugPreviewCount(), 1);
  EXPECT_EQ(cache.debugTileCount(), 1);
  EXPECT_GT(previewPaints, 0);
  // Recording has a time budget per frame: a loaded machine may need more
  // than one later frame to record both cells.
  for (int frame = 0; frame < 20 && cache.debugTileCount() < 3; ++frame) {
    processFor(20);
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 1000, 1000), preview);
  }
  EXPECT_EQ(cache.debugTileCount(), 3);  // the preview and two recorded cells
}

// Each cell takes longer to record than a frame may spend, and no worker
// makes an image meanwhile: the frames the cache asks for on the turns after
// one that left cells unrecorded record the rest, as after a zoom, so that
// the frame shown next records none.
TEST(CanvasTileCache, CellsAFrameHadNoTimeForAreRecordedOnTheTurnsAfterItWhileWorkersAreBusy) {
  Scene scene{diagonalStrokes(1024, 1024)};
  scene.lay = [](const Lines& lines) {
    QThread::msleep(3);
    return linesLay(lines);
  };
  bool frameWanted = false;
  CanvasTileCache cache([&] { frameWanted = true; });
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  const auto paintFrame = [&] {
    frameWanted = false;
    QPainter painter(&target);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 1023, 1023));
  };
  tk::test::HeldPoolWorkers held;
  paintFrame();
  ASSERT_EQ(cache.debugPreviewCount(), 1);
  paintFrame();
  for (int turn = 0; turn < 200 && cache.debugTileCount() < 5; ++turn) {
    processFor(2);
    if (frameWanted) paintFrame();
  }
  EXPECT_EQ(cache.debugTileCount(), 5);  // the preview and the four cells
  EXPECT_EQ(cache.debugImageCount(), 0);
}

// Laid at the scale a view had before its zoom, cells recorded meanwhile
// would be recorded and laid again once the zoom's scale comes.
TEST(CanvasTileCache, CellsRecordedBeforeAZoomsScaleComesAreRecordedOnce) {
  Scene scene{diagonalStrokes(512, 512)};
  int cellRecords = 0;
  scene.lay = [&](const Lines& lines) {
    ++cellRecords;
    return linesLay(lines);
  };
  const std::function<void(QPainter&, const Lines&)> preview = drawLines;
  const CanvasTileCache::ItemLay<QLineF> previewLay = linesLay;
  bool frameWanted = true;
  CanvasTileCache cache([&] { frameWanted = true; });
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QElapsedTimer timer;
  timer.start();
  while ((cache.debugImageCount() < 4 || cache.debugPreviewCount() > 0) && timer.elapsed() < 60000) {
    if (std::exchange(frameWanted, false)) {
      QPainter painter(&target);
      cache.paintScene<QLineF>(painter, 2.0, scene.painter, scene.lay, scene.query, 1, "doc", QRectF(0, 0, 511, 511),
                               preview, {}, previewLay);
    }
    processFor(2);
  }
  EXPECT_EQ(cache.debugImageCount(), 4);
  EXPECT_EQ(cellRecords, 4);
}

// Sixteen cells of strokes to record: a frame records two at most, or one
// when recording it took the frame's time, and the frames after it record
// the rest.
TEST(CanvasTileCache, AFrameRecordsTwoTilesAtMostWithinItsTime) {
  const struct {
    const char* name;
    int recordingMs;
    int mostPerFrame;
  } cases[] = {
      {"quick recordings", 0, CanvasTileCache::maxRecordsPerFrame},
      {"recordings that take the frame's time", 3, 1},
  };
  const QRectF visible(0, 0, 2047, 2047);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene{shortStrokes(2048, 2048)};
    int recorded = 0;
    scene.lay = [&](const Lines& lines) {
      ++recorded;
      QThread::msleep(c.recordingMs);
      return linesLay(lines);
    };
    CanvasTileCache cache([] {});
    const auto formalTiles = [&] { return cache.debugTileCount() - cache.debugPreviewCount(); };
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    int most = 0, frames = 0;
    QElapsedTimer waited;
    waited.start();
    while (formalTiles() < 16 && waited.elapsed() < 60000) {
      recorded = 0;
      {
        QPainter painter(&target);
        cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", visible);
      }
      most = std::max(most, recorded);
      ++frames;
      processFor(3);
    }
    EXPECT_EQ(formalTiles(), 16);
    EXPECT_EQ(most, c.mostPerFrame);
    EXPECT_GE(frames, 16 / c.mostPerFrame);
    paintUntilRasterised(cache, scene, visible, 16);
    expectShownAsDirectPainting(cache, scene, 1, visible);
  }
}

// Where no tile shows the scene yet, a frame paints a few items itself, and
// leaves ground of more than it may paint to the images workers lay of it.
TEST(CanvasTileCache, AFramePaintsFewItemsItselfAndLeavesManyToWorkers) {
  const struct {
    const char* name;
    Lines lines;
    bool paintsThem;
    int cellsWithStrokes;
  } cases[] = {
      {"a few strokes", shortStrokes(320, 320), true, 1},
      {"more strokes than a frame paints", shortStrokes(1024, 1024, 16), false, 4},
  };
  const QRectF visible(0, 0, 1023, 1023);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.lines.size() > CanvasTileCache::maxDirectItemsPerFrame, !c.paintsThem);
    Scene scene{c.lines};
    int painted = 0;
    scene.painter = countingPainter(painted);
    CanvasTileCache cache([] {});
    const auto [first, direct] = tiledAndDirect(cache, scene, 1, visible);
    EXPECT_EQ(painted > 0, c.paintsThem);
    EXPECT_EQ(first == direct, c.paintsThem);
    paintUntilRasterised(cache, scene, visible, c.cellsWithStrokes);
    expectShownAsDirectPainting(cache, scene, 1, visible);
  }
}

TEST(CanvasTileCache, PreviewsMergedWhilePanningShowWhatDirectPaintingShows) {
  Scene scene{diagonalStrokes(3000, 600)};
  CanvasTileCache cache([] {});
  cache.setInteractionActive(true);
  QImage frame(600, 600, QImage::Format_ARGB32_Premultiplied);
  std::vector<int> previews;
  QRectF visible;
  for (int step = 0; step < 12; ++step) {
    visible = QRectF(step * 150, 0, 600, 600);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    painter.translate(-visible.left(), 0);
    cache.paintScene<QLineF>(painter, 1.0, scene.painter, scene.lay, scene.query, 1, "doc", visible);
    painter.end();
    previews.push_back(cache.debugPreviewCount());
    processFor(10);
  }
  // The fifth visible preview merges them into one.
  EXPECT_EQ(previews[3], 4);
  EXPECT_EQ(previews[4], 1);
  QImage direct(frame.size(), frame.format());
  direct.fill(Qt::white);
  {
    QPainter painter(&direct);
    painter.translate(-visible.left(), 0);
    drawLines(painter, scene.lines);
  }
  const auto [average, opposite] = differenceOf(frame, direct);
  EXPECT_LT(average, 6.0);
  EXPECT_LT(opposite, frame.width() * frame.height() / 1000);
}

TEST(CanvasTileCache, NormalisesCoverageIntoDisjointRectangles) {
  using C = CanvasTileCache;
  EXPECT_EQ(C::_normalizeCoverage({QRectF(0, 0, 10, 10), QRectF(10, 0, 10, 10)}, 1, false),
            std::vector<QRectF>{QRectF(0, 0, 20, 10)});
  EXPECT_EQ(C::_normalizeCoverage({QRectF(0, 0, 10, 10), QRectF(5, 5, 10, 10)}, 1, false),
            (std::vector<QRectF>{QRectF(0, 0, 5, 10), QRectF(5, 0, 5, 15), QRectF(10, 5, 5, 10)}));
  EXPECT_EQ(C::_snapRectOutwardToPhysicalPixels(QRectF(QPointF(0.3, 0.3), QPointF(1.2, 1.2)), 2),
            QRectF(0, 0, 1.5, 1.5));
}

TEST(CanvasTileRects, SubtractsHolesAboveBelowLeftRight) {
  const auto pieces = canvas_tile_rects::subtractRects(QRectF(0, 0, 10, 10), {QRectF(2, 2, 2, 2)});
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], QRectF(0, 0, 10, 2));
  EXPECT_EQ(pieces[1], QRectF(0, 4, 10, 6));
  EXPECT_EQ(pieces[2], QRectF(0, 2, 2, 2));
  EXPECT_EQ(pieces[3], QRectF(4, 2, 6, 2));
}

}  // namespace
