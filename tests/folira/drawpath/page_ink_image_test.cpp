#include "folira/drawpath/page_ink_image.h"

#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/channel_difference.h"
#include "folira/drawpath/ink_workers.h"
#include "folira/drawpath/laid_stroke_count.h"
#include "support/eventually.h"
#include "support/held_pool_workers.h"
#include "support/placement_never_rests.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

const QRectF kPage(0, 0, 160, 110);

std::vector<StrokePoint> wave(int count, double phase) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) {
    points.push_back({i * 1.1, 7 * std::sin(i * 0.13 + phase), 0.4 + 0.5 * std::abs(std::sin(i * 0.1 + phase))});
  }
  return points;
}

DrawPathInfo stroke(const QString& id, qint64 algorithm, QPointF offset, QColor colour = QColor(20, 30, 90),
                    bool marker = false, qint64 version = 1, int points = 70) {
  // Each call makes other points: the id tells them apart, as it does a
  // stroke's points everywhere else (segment geometry is kept by id).
  static int serial = 0;
  return DrawPathInfo({.id = id + u'#' + QString::number(serial + 1),
                       .strokeAlgorithmVersion = algorithm,
                       .color = colour,
                       .points = StrokePointList::make(wave(points, ++serial)),
                       .offset = offset,
                       .width = marker ? 6 : 2.2,
                       .version = version,
                       .isMarker = marker});
}

// With its geometry built, as a stroke just drawn has it.
DrawPathInfo ready(DrawPathInfo stroke) {
  if (stroke.strokeAlgorithmVersion() >= 1) {
    FountainStrokeGeometry::attachFinished(
        *stroke.points(), StrokeRenderer::fountainKey(stroke), stroke.traceCalmness(), stroke.width(), stroke.scale(),
        FountainStrokeGeometry::buildFinished(stroke.points()->points(), stroke.traceCalmness(), stroke.width(),
                                              stroke.scale()));
  }
  return stroke;
}

std::vector<DrawPathInfo> page() {
  return {stroke("marker", 0, {15, 30}, QColor(250, 220, 40), true), stroke("f1", 2, {10.3, 20.7}),
          stroke("f2", 2, {30.1, 55.45}, QColor(150, 20, 20)), stroke("s1", 0, {12.6, 80.2}),
          stroke("f3", 1, {70.2, 35.9})};
}

// A page view: the page at 1.7 view pixels per unit, scrolled by a fraction
// of a pixel, on a screen of the given pixel ratio.
using Paint = std::function<void(QPainter&)>;

QImage inkView(qreal pixelRatio, const Paint& paint, double zoom = 1.7) {
  QImage image((QSizeF(280, 190) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(QColor(250, 245, 230));
  QPainter painter(&image);
  painter.translate(3.37, 2.61);
  painter.scale(zoom, zoom);
  paint(painter);
  return image;
}

// What the ink image shows: the strokes clipped to the device pixels its
// page touches.
QImage direct(const std::vector<DrawPathInfo>& strokes, qreal pixelRatio, double zoom = 1.7) {
  return inkView(
      pixelRatio,
      [&](QPainter& p) {
        const QTransform device = p.deviceTransform();
        p.setClipRect(device.inverted().mapRect(QRectF(device.mapRect(kPage).toAlignedRect())));
        StrokeRenderer().renderStrokes(p, strokes);
      },
      zoom);
}

// Paints until the backing is laid at the view's placement with every
// stroke's geometry.
QImage settled(PageInkImage& ink, qreal pixelRatio, double zoom = 1.7) {
  QElapsedTimer timer;
  timer.start();
  QImage image;
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    image = inkView(pixelRatio, [&](QPainter& p) { ink.paint(p); }, zoom);
  } while ((!ink.paintedExactly() || ink.isRasterising() || FountainGeometryLoader::instance().pendingCount() > 0) &&
           timer.elapsed() < 20000);
  return image;
}

// Paints until a frame shows ink.
QImage firstInkedFrame(PageInkImage& ink, qreal pixelRatio) {
  const QImage paper = inkView(pixelRatio, [](QPainter&) {});
  QImage first = paper;
  QElapsedTimer timer;
  timer.start();
  while (first == paper && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    first = inkView(pixelRatio, [&](QPainter& p) { ink.paint(p); });
  }
  return first;
}

TEST(PageInkImage, PaintsWhatDirectPaintingGivesAtRestAfterEachChange) {
  using Change = std::function<void(std::vector<DrawPathInfo>&)>;
  const std::pair<const char*, Change> changes[] = {
      {"at rest", [](std::vector<DrawPathInfo>&) {}},
      // Over the right edge of the page.
      {"a stroke added", [](auto& strokes) { strokes.push_back(stroke("added", 2, {90.4, 70.3})); }},
      // Over other fountain ink, under segment ink, over a marker.
      {"a stroke added over ink", [](auto& strokes) { strokes.push_back(ready(stroke("over", 2, {10.9, 21.2}))); }},
      {"a stroke added under segment ink",
       [](auto& strokes) { strokes.push_back(ready(stroke("under", 1, {12.9, 80.6}, QColor(20, 160, 40)))); }},
      {"a marker added",
       [](auto& strokes) { strokes.push_back(ready(stroke("marker2", 0, {16, 31}, QColor(60, 220, 250), true))); }},
      // Far from the ink the backing holds so far, in both of its images.
      {"a stroke added apart", [](auto& strokes) { strokes.push_back(ready(stroke("apart", 2, {3.4, 98.1}, {}, false, 1, 5))); }},
      {"a marker added apart",
       [](auto& strokes) { strokes.push_back(ready(stroke("marker3", 0, {140.2, 6.6}, QColor(250, 120, 40), true, 1, 8))); }},
      {"a stroke erased", [](auto& strokes) { strokes.erase(strokes.begin() + 1); }},
      {"the markers erased",
       [](auto& strokes) { std::erase_if(strokes, [](const DrawPathInfo& stroke) { return stroke.isMarker(); }); }},
      {"a stroke moved",
       [](auto& strokes) {
         DrawPathInfo::Fields fields = strokes[1].fields();
         fields.offset += QPointF(31.3, 12.2);
         fields.version = 2;
         strokes[1] = DrawPathInfo(fields);
       }},
      // Too much to lay again on the spot: the changed bands are laid on
      // workers and pasted in.
      {"every stroke moved",
       [](auto& strokes) {
         for (DrawPathInfo& stroke : strokes) {
           DrawPathInfo::Fields fields = stroke.fields();
           fields.offset += QPointF(-4.3, 17.9);
           fields.version += 1;
           stroke = DrawPathInfo(fields);
         }
       }},
  };
  for (const qreal pixelRatio : {1.0, 1.25, 2.0}) {
    std::vector<DrawPathInfo> strokes = page();
    PageInkImage ink(kPage, [] {});
    ink.setStrokes(strokes);
    for (const auto& [name, change] : changes) {
      change(strokes);
      ink.setStrokes(strokes);
      const QImage backed = settled(ink, pixelRatio);
      EXPECT_TRUE(ink.paintedExactly()) << name << " at " << pixelRatio;
      EXPECT_LE(largestChannelDifference(backed, direct(strokes, pixelRatio)), 3) << name << " at " << pixelRatio;
    }
  }
}

// Too many to paint one by one before the first backing: its segment ink is
// laid as stand-ins, the geometry built on workers, not while the page opens.
TEST(PageInkImage, SegmentInkOfAHeavilyInkedPageShowsStandInsUntilWorkersHaveBuiltIt) {
  std::vector<DrawPathInfo> strokes;
  for (int i = 0; i < 600; ++i) {
    strokes.push_back(stroke(QStringLiteral("s%1").arg(i), 0, {3.0 + i % 20 * 7.6, 8.0 + i / 20 * 3.3},
                             QColor(20, 30, 90), false, 1, 6));
  }
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(strokes);
  const QImage first = firstInkedFrame(ink, 1);
  const QImage painted = direct(strokes, 1);
  EXPECT_GT(largestChannelDifference(first, painted), 3);
  EXPECT_LE(largestChannelDifference(settled(ink, 1), painted), 3);
}

// A page handed over with more strokes than one frame indexes: indexed on a
// worker while the page shows what it had, then laid as painting them
// directly gives, whatever is handed over meanwhile.
TEST(PageInkImage, AHeavilyInkedPageHandedOverPaintsAsDirectPaintingDoesOnceIndexed) {
  const auto many = [](const QString& prefix, double shift) {
    std::vector<DrawPathInfo> strokes;
    for (int i = 0; i < 1100; ++i) {
      strokes.push_back(stroke(prefix + QString::number(i), i % 5 == 0 ? 0 : 2,
                               {3.0 + i % 25 * 6.1 + shift, 6.0 + i / 25 * 2.3}, QColor(20, 30, 90), false, 1, 6));
    }
    return strokes;
  };
  using Handover = std::function<std::vector<DrawPathInfo>(PageInkImage&)>;
  const std::pair<const char*, Handover> handovers[] = {
      {"handed over",
       [&](PageInkImage& ink) {
         auto strokes = many("a", 0);
         ink.setStrokes(strokes);
         return strokes;
       }},
      {"handed over again before it was indexed",
       [&](PageInkImage& ink) {
         ink.setStrokes(many("b", 0));
         auto strokes = many("c", 1.7);
         ink.setStrokes(strokes);
         return strokes;
       }},
      // Their stand-ins give way as the loader comes to them.
      {"handed over with some strokes built already",
       [&](PageInkImage& ink) {
         auto strokes = many("e", 0.6);
         for (std::size_t i = 0; i < strokes.size(); i += 7) strokes[i] = ready(strokes[i]);
         ink.setStrokes(strokes);
         return strokes;
       }},
      {"a stroke appended before it was indexed",
       [&](PageInkImage& ink) {
         auto strokes = many("d", 0);
         ink.setStrokes(strokes);
         const DrawPathInfo added = ready(stroke("added", 2, {40.2, 30.1}, QColor(150, 20, 20)));
         ink.appendStrokes({added});
         strokes.push_back(added);
         return strokes;
       }},
  };
  for (const auto& [name, handover] : handovers) {
    PageInkImage ink(kPage, [] {});
    ink.setStrokes(page());
    settled(ink, 1.25);
    // An index built before the handover returns would arrive at once.
    tk::test::HeldPoolWorkers workers(InkWorkers::pool());
    const std::vector<DrawPathInfo> strokes = handover(ink);
    EXPECT_TRUE(ink.isRasterising()) << name;
    workers.release();
    EXPECT_LE(largestChannelDifference(settled(ink, 1.25), direct(strokes, 1.25)), 3) << name;
    EXPECT_TRUE(ink.paintedExactly()) << name;
  }
}

// A page handed over whose strokes all have their geometry, as one opened
// again from the mesh cache, is laid once with it: its first inked frame is
// already what direct painting gives, never its stand-ins.
TEST(PageInkImage, AHandedOverPageWithItsGeometryShowsItInItsFirstInkedFrame) {
  std::vector<DrawPathInfo> strokes;
  for (int i = 0; i < 1100; ++i) {
    strokes.push_back(ready(stroke("built" + QString::number(i), 2, {3.0 + i % 25 * 6.1, 6.0 + i / 25 * 2.3},
                                   QColor(20, 30, 90), false, 1, 6)));
  }
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(strokes);
  EXPECT_LE(largestChannelDifference(firstInkedFrame(ink, 1.25), direct(strokes, 1.25)), 3);
}

// A page handed over asks for all its strokes at once; they are queued a
// slice at a time, so one whose geometry is made meanwhile is left out.
TEST(PageInkImage, GeometryAskedForAllAtOnceArrivesOnceForEachStrokeStillWithoutIt) {
  FountainGeometryLoader& loader = FountainGeometryLoader::instance();
  std::vector<DrawPathInfo> strokes;
  for (int i = 0; i < 2500; ++i) {
    strokes.push_back(stroke(QStringLiteral("all") + QString::number(i), 2, {3.0 + i % 25 * 6.1, 6.0 + i / 25 * 1.1},
                             QColor(20, 30, 90), false, 1, 6));
  }
  std::map<QString, int> arrivals;
  const auto listening = loader.listen([&](const std::vector<DrawPathInfo>& built, const auto&) {
    for (const DrawPathInfo& s : built) ++arrivals[s.id()];
  });
  std::vector<QString> foundBuilt;
  loader.requestAll(strokes, [&](const std::vector<DrawPathInfo>& built) {
    for (const DrawPathInfo& s : built) foundBuilt.push_back(s.id());
  });
  EXPECT_EQ(loader.pendingCount(), strokes.size());
  const DrawPathInfo madeMeanwhile = ready(strokes.back());
  QElapsedTimer timer;
  timer.start();
  while (loader.pendingCount() > 0 && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  EXPECT_EQ(arrivals.count(madeMeanwhile.id()), 0u);
  EXPECT_EQ(foundBuilt, std::vector<QString>{madeMeanwhile.id()});
  EXPECT_EQ(arrivals.size(), strokes.size() - 1);
  EXPECT_TRUE(std::all_of(arrivals.begin(), arrivals.end(), [](const auto& arrival) { return arrival.second == 1; }));
  EXPECT_TRUE(std::all_of(strokes.begin(), strokes.end(), &StrokeRenderer::hasFinishedFountainGeometry));
}

// Fountain strokes without their geometry, spread over the page.
std::vector<DrawPathInfo> unbuiltStrokes(int count) {
  std::vector<DrawPathInfo> strokes;
  for (int i = 0; i < count; ++i) {
    strokes.push_back(stroke(QStringLiteral("u%1").arg(i), 2, {4.0 + i % 10 * 14.2, 6.0 + i / 10 * 9.7},
                             QColor(20, 30, 90), false, 1, 12));
  }
  return strokes;
}

// A backing laid of the strokes' stand-ins, with all their geometry come
// in since and not laid yet.
void layStandInsAndLetGeometryArrive(PageInkImage& ink, const std::vector<DrawPathInfo>& strokes) {
  {
    tk::test::HeldPoolWorkers workers(InkWorkers::pool());
    ink.setStrokes(strokes);
    inkView(1, [&](QPainter& p) { ink.paint(p); });
  }
  QElapsedTimer timer;
  timer.start();
  while ((ink.isRasterising() || FountainGeometryLoader::instance().pendingCount() > 0) && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void waitWhileRasterising(PageInkImage& ink) {
  QElapsedTimer timer;
  timer.start();
  while (ink.isRasterising() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Geometry comes in batch by batch; what came before a paint is laid by one
// patch on workers, the stand-ins showing meanwhile, and the UI thread lays
// no stroke for it.
TEST(PageInkImage, ArrivedGeometryIsLaidByOnePatchOnWorkersWhileTheStandInsShow) {
  for (const int count : {3, 100}) {
    const std::vector<DrawPathInfo> strokes = unbuiltStrokes(count);
    PageInkImage ink(kPage, [] {});
    layStandInsAndLetGeometryArrive(ink, strokes);
    const qint64 laidBefore = strokesLaidOnThisThread();
    {
      tk::test::HeldPoolWorkers workers(InkWorkers::pool());
      const QImage meanwhile = inkView(1, [&](QPainter& p) { ink.paint(p); });
      EXPECT_TRUE(ink.isRasterising()) << count;
      EXPECT_GT(largestChannelDifference(meanwhile, inkView(1, [](QPainter&) {})), 3) << "stand-ins show, " << count;
    }
    waitWhileRasterising(ink);
    const QImage laid = inkView(1, [&](QPainter& p) { ink.paint(p); });
    EXPECT_EQ(strokesLaidOnThisThread(), laidBefore) << count;
    EXPECT_TRUE(ink.paintedExactly()) << count;
    EXPECT_FALSE(ink.isRasterising()) << count;
    EXPECT_LE(largestChannelDifference(laid, direct(strokes, 1)), 3) << count;
  }
}

// A stroke moved while a patch is laid is laid again on the spot; the
// patch, laid from where it was, must neither bring it back there nor
// cover where it went.
TEST(PageInkImage, APatchReturningAfterAStrokeMovedInItsRegionShowsTheStrokeOnlyWhereItWent) {
  std::vector<DrawPathInfo> strokes = unbuiltStrokes(30);
  PageInkImage ink(kPage, [] {});
  layStandInsAndLetGeometryArrive(ink, strokes);
  {
    tk::test::HeldPoolWorkers workers(InkWorkers::pool());
    inkView(1, [&](QPainter& p) { ink.paint(p); });
    ASSERT_TRUE(ink.isRasterising());
    DrawPathInfo::Fields fields = strokes[12].fields();
    fields.offset += QPointF(9.1, 31.7);
    fields.version += 1;
    strokes[12] = ready(DrawPathInfo(fields));
    ink.setStrokes(strokes);
    inkView(1, [&](QPainter& p) { ink.paint(p); });
  }
  waitWhileRasterising(ink);
  const QImage laid = inkView(1, [&](QPainter& p) { ink.paint(p); });
  EXPECT_TRUE(ink.paintedExactly());
  EXPECT_LE(largestChannelDifference(laid, direct(strokes, 1)), 3);
}

TEST(PageInkImage, OneChangedStrokeIsLaidAgainOnTheSpotWithoutAWorker) {
  std::vector<DrawPathInfo> strokes = page();
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(strokes);
  settled(ink, 1);
  strokes.push_back(stroke("added", 0, {90.4, 70.3}));
  ink.setStrokes(strokes);
  inkView(1, [&](QPainter& p) { ink.paint(p); });
  EXPECT_TRUE(ink.paintedExactly());
  EXPECT_FALSE(ink.isRasterising());
}

TEST(PageInkImage, AppendedStrokesPaintAsTheWholeListDoes) {
  for (const qreal pixelRatio : {1.0, 2.0}) {
    std::vector<DrawPathInfo> strokes = page();
    PageInkImage ink(kPage, [] {});
    ink.setStrokes(strokes);
    settled(ink, pixelRatio);
    // One on free paper, one over fountain ink and under nothing, then a
    // segment stroke over the first.
    const std::vector<std::vector<DrawPathInfo>> commits = {
        {ready(stroke("free", 2, {95.2, 10.4}))},
        {ready(stroke("over", 2, {11.2, 21.3}, QColor(20, 160, 40))), stroke("seg", 0, {96.1, 11.9})}};
    for (const auto& added : commits) {
      strokes.insert(strokes.end(), added.begin(), added.end());
      ink.appendStrokes(added);
      const QImage painted = inkView(pixelRatio, [&](QPainter& p) { ink.paint(p); });
      EXPECT_TRUE(ink.paintedExactly()) << pixelRatio;
      EXPECT_LE(largestChannelDifference(painted, direct(strokes, pixelRatio)), 3) << pixelRatio;
    }
  }
}

TEST(PageInkImage, AZoomDrawsTheBackingTransformedUntilItIsLaidAgainAtRest) {
  const std::vector<DrawPathInfo> strokes = page();
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(strokes);
  settled(ink, 1);
  ink.setInteractionActive(true);
  const QImage zooming = inkView(1, [&](QPainter& p) { ink.paint(p); }, 2.3);
  EXPECT_FALSE(ink.paintedExactly());
  EXPECT_FALSE(ink.isRasterising());
  const QImage zoomedDirect = direct(strokes, 1, 2.3);
  // Resampled, not missing: the difference stays at the edges.
  int inkedAlike = 0, inked = 0;
  for (int y = 0; y < zooming.height(); ++y) {
    for (int x = 0; x < zooming.width(); ++x) {
      if (zoomedDirect.pixel(x, y) == zoomedDirect.pixel(0, 0)) continue;
      ++inked;
      inkedAlike += zooming.pixel(x, y) != zooming.pixel(0, 0);
    }
  }
  EXPECT_GT(inkedAlike, inked * 8 / 10);
  ink.setInteractionActive(false);
  EXPECT_LE(largestChannelDifference(settled(ink, 1, 2.3), zoomedDirect), 3);
}

// Only the inked parts of the backing are drawn: a transformed frame of a
// page inked in its middle shows there what it shows when ink in the
// page's corners spreads those parts over the whole backing.
TEST(PageInkImage, ATransformedFrameDrawsTheInkedPartsAsTheWholeBacking) {
  const std::vector<DrawPathInfo> middle = {ready(stroke("marker", 0, {40.6, 30.2}, QColor(250, 220, 40), true, 1, 30)),
                                            ready(stroke("f", 2, {35.3, 40.9}, QColor(150, 20, 20), false, 1, 40))};
  std::vector<DrawPathInfo> corners = middle;
  for (const QPointF at : {QPointF(1.2, 1.4), QPointF(152.3, 104.8)}) {
    corners.push_back(ready(stroke("corner", 2, at, {}, false, 1, 3)));
    corners.push_back(ready(stroke("corner-marker", 0, at, QColor(60, 220, 250), true, 1, 3)));
  }
  for (const qreal pixelRatio : {1.0, 2.0}) {
    const auto zoomed = [&](const std::vector<DrawPathInfo>& strokes) {
      PageInkImage ink(kPage, [] {});
      ink.setStrokes(strokes);
      settled(ink, pixelRatio);
      ink.setInteractionActive(true);
      const QImage frame = inkView(pixelRatio, [&](QPainter& p) { ink.paint(p); }, 2.3);
      EXPECT_FALSE(ink.paintedExactly());
      // Clear of the corners' ink.
      return frame.copy(QRectF(QPointF(40, 40) * pixelRatio, QSizeF(200, 140) * pixelRatio).toRect());
    };
    const QImage inkedParts = zoomed(middle);
    // Resampling from another corner may round a sub-pixel position the
    // other way: a step of one at most.
    EXPECT_LE(largestChannelDifference(inkedParts, zoomed(corners)), 1) << pixelRatio;
    int inked = 0;
    for (int y = 0; y < inkedParts.height(); ++y) {
      for (int x = 0; x < inkedParts.width(); ++x) inked += inkedParts.pixel(x, y) != inkedParts.pixel(0, 0);
    }
    EXPECT_GT(inked, 200 * pixelRatio * pixelRatio) << "the middle's ink is in view";
  }
}

// An animated zoom sets no interaction: its frames come too fast to lay a
// backing for each, so the backing is laid again once a zoom holds.
TEST(PageInkImage, AnAnimatedZoomLaysTheBackingAgainOnlyOnceAZoomHolds) {
  const std::vector<DrawPathInfo> strokes = page();
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(strokes);
  settled(ink, 1);
  for (const double zoom : {1.8, 1.9, 2.0, 2.1}) {
    inkView(1, [&](QPainter& p) { ink.paint(p); }, zoom);
    EXPECT_FALSE(ink.isRasterising()) << zoom;
  }
  EXPECT_LE(largestChannelDifference(settled(ink, 1, 2.1), direct(strokes, 1, 2.1)), 3);
  EXPECT_TRUE(ink.paintedExactly());
}

// Frames of a zoom in motion resample the backing quickly; the first frame
// that holds the zoom, after a pinch ends or an animation stops there, has
// a worker resample it smoothly, and the frames from then on are the smooth
// ones of a view that only ever held still at that zoom.
TEST(PageInkImage, TheFramesThatHoldAZoomAreSoonDrawnSmoothly) {
  const std::vector<DrawPathInfo> strokes = page();
  const auto frameAt = [](PageInkImage& ink, double zoom) {
    return inkView(1, [&](QPainter& p) { ink.paint(p); }, zoom);
  };
  const auto heldFrameAt = [&](PageInkImage& ink, double zoom) {
    frameAt(ink, zoom);
    EXPECT_TRUE(ink.isRasterising()) << "a worker resamples the backing";
    EXPECT_TRUE(tk::test::eventually([&] { return !ink.isRasterising(); }, "the resampled backing"));
    return frameAt(ink, zoom);
  };
  // The strokes' geometry is built once first. A backing laid while it
  // arrives is patched where it lands, a level or two off a fresh lay in a
  // few pixels; every view below is laid fresh from it.
  {
    PageInkImage first(kPage, [] {});
    first.setStrokes(strokes);
    settled(first, 1);
  }
  PageInkImage still(kPage, [] {});
  still.setStrokes(strokes);
  settled(still, 1);
  const QImage smooth = [&] {
    const tk::test::PlacementNeverRests heldOnly;
    frameAt(still, 2.3);
    return heldFrameAt(still, 2.3);
  }();
  for (const bool pinch : {true, false}) {
    PageInkImage ink(kPage, [] {});
    ink.setStrokes(strokes);
    settled(ink, 1);
    const tk::test::PlacementNeverRests heldOnly;
    ink.setInteractionActive(pinch);
    QImage moving;
    for (const double zoom : {1.9, 2.1, 2.3}) moving = frameAt(ink, zoom);
    // Fingers that hold still keep the gesture going.
    if (pinch) moving = frameAt(ink, 2.3);
    EXPECT_NE(moving, smooth) << pinch;
    ink.setInteractionActive(false);
    EXPECT_EQ(heldFrameAt(ink, 2.3), smooth) << pinch;
  }
}

TEST(PageInkImage, OverlaysAreDrawnOverTheInk) {
  PageInkImage ink(kPage, [] {});
  ink.setStrokes(page());
  settled(ink, 1);
  DrawPathInfo::Fields live = stroke("live", 2, {20, 20}, Qt::green).fields();
  live.isLive = true;
  bool lasso = false, eraser = false;
  const QImage image = inkView(1, [&](QPainter& p) {
    ink.paint(p, {.liveStrokes = {DrawPathInfo(live)},
                  .lassoPreview = [&](QPainter&) { lasso = true; },
                  .eraserTrail = [&](QPainter&) { eraser = true; }});
  });
  EXPECT_TRUE(lasso);
  EXPECT_TRUE(eraser);
  int green = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) green += image.pixel(x, y) == qRgb(0, 255, 0);
  }
  EXPECT_GT(green, 50);
}

// A host repaints only what liveRegion() names while strokes grow and end;
// its screen must still show what painting everything shows.
TEST(PageInkImage, RepaintingOnlyTheLiveRegionShowsWhatAFullPaintShows) {
  const QColor paper(250, 245, 230);
  for (const double ratio : {1.0, 2.0}) {
    PageInkImage ink(kPage, [] {});
    ink.setStrokes(page());
    const QImage rest = settled(ink, ratio);
    QImage screen = rest;
    screen.setDevicePixelRatio(1);
    const QTransform device = QTransform::fromScale(ratio, ratio).translate(3.37, 2.61).scale(1.7, 1.7);
    const auto frame = [&](const std::vector<DrawPathInfo>& live) {
      const QRegion changed = ink.liveRegion(live, device, screen.size());
      QPainter painter(&screen);
      painter.setClipRegion(changed);
      painter.fillRect(screen.rect(), paper);
      painter.setTransform(device);
      ink.paint(painter, {.liveStrokes = live});
    };
    auto fountain = StrokePointList::make(), segments = StrokePointList::make();
    const std::vector<StrokePoint> input = wave(160, 0.7);
    const auto live = [&](const char* id, qint64 algorithm, const std::shared_ptr<StrokePointList>& points,
                          QPointF offset) {
      return DrawPathInfo({.id = id, .strokeAlgorithmVersion = algorithm, .color = QColor(200, 40, 120),
                           .points = points, .offset = offset, .width = 2.2,
                           .version = qint64(points->size()), .isLive = true});
    };
    std::vector<DrawPathInfo> strokes;
    for (const StrokePoint& point : input) {
      fountain->append(point);
      segments->append(point);
      strokes = {live("live-fountain", 2, fountain, {8.2, 40.3}), live("live-segments", 0, segments, {5.1, 70.6})};
      frame(strokes);
    }
    const QImage full = inkView(ratio, [&](QPainter& p) { ink.paint(p, {.liveStrokes = strokes}); });
    EXPECT_LE(largestChannelDifference(screen, full), 3) << "while drawing at " << ratio;
    frame({});
    EXPECT_LE(largestChannelDifference(screen, rest), 3) << "after the strokes left at " << ratio;
  }
}

}  // namespace
