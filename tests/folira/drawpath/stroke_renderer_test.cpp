#include "folira/drawpath/stroke_renderer.h"

#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "channel_difference.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <new>
#include <optional>

namespace {

// While set, the next allocation through operator new on this thread fails.
thread_local bool failNextAllocation = false;

}  // namespace

void* operator new(std::size_t size) {
  if (failNextAllocation) {
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

QImage render(const std::vector<DrawPathInfo>& strokes, QColor background = Qt::white, bool darkMode = false,
              bool preview = false) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  if (preview) {
    StrokeRenderer().renderFastPreview(painter, strokes, darkMode);
  } else {
    StrokeRenderer().renderStrokes(painter, strokes, {.darkMode = darkMode});
  }
  painter.end();
  return image;
}

std::shared_ptr<StrokePointList> line(double x0, double y0, double x1, double y1, int count = 2) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) {
    const double t = count == 1 ? 0 : double(i) / (count - 1);
    points.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 1});
  }
  return StrokePointList::make(std::move(points));
}

DrawPathInfo marker(const QString& id, std::shared_ptr<StrokePointList> points, QColor color, double width = 20) {
  return DrawPathInfo(
      {.id = id, .color = color, .points = std::move(points), .width = width, .version = 1, .isMarker = true});
}

DrawPathInfo pen(const QString& id, std::shared_ptr<StrokePointList> points, QColor color, qint64 algorithm = 0,
                 double width = 4) {
  return DrawPathInfo({.id = id,
                       .strokeAlgorithmVersion = algorithm,
                       .color = color,
                       .points = std::move(points),
                       .width = width,
                       .version = 1});
}

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

void expectColour(const QColor& actual, int r, int g, int b, int tolerance = 2) {
  EXPECT_NEAR(actual.red(), r, tolerance);
  EXPECT_NEAR(actual.green(), g, tolerance);
  EXPECT_NEAR(actual.blue(), b, tolerance);
}

TEST(StrokeRenderer, MarkersLieUnderPenInkWhateverTheListOrder) {
  // Multiplied over blue ink, yellow would turn it black: the pen stays blue
  // only because the marker is drawn first.
  const QImage image = render(
      {pen("pen", line(20, 50, 180, 50), Qt::blue), marker("marker", line(60, 50, 140, 50), QColor(255, 255, 0))});
  expectColour(at(image, 100, 50), 0, 0, 255);
  expectColour(at(image, 100, 57), 255, 255, 0);
  expectColour(at(image, 30, 50), 0, 0, 255);
  expectColour(at(image, 100, 80), 255, 255, 255);
}

TEST(StrokeRenderer, MarkersMultiplyAndScreenInTheDarkTheme) {
  const auto slanted = line(20, 20, 180, 80, 5);
  const QImage light = render({marker("m", slanted, QColor(255, 255, 0))}, QColor(200, 100, 50));
  expectColour(at(light, 100, 50), 200, 100, 0);
  const QImage dark = render({marker("m", slanted, QColor(200, 0, 0))}, QColor(0, 0, 100), true);
  expectColour(at(dark, 100, 50), 200, 0, 100);
}

TEST(StrokeRenderer, MarkerDotsAndStraightLinesAreFilledAreas) {
  const QImage dot = render({marker("dot", line(100, 50, 100, 50, 1), Qt::red)});
  expectColour(at(dot, 100, 50), 255, 0, 0);
  expectColour(at(dot, 100, 41), 255, 0, 0);
  expectColour(at(dot, 100, 38), 255, 255, 255);
  // A capsule: round beyond the end points, the full width between them.
  const QImage capsule = render({marker("capsule", line(60, 50, 140, 50, 4), Qt::red)});
  expectColour(at(capsule, 148, 50), 255, 0, 0);
  expectColour(at(capsule, 60, 41), 255, 0, 0);
  expectColour(at(capsule, 148, 58), 255, 255, 255);
  const auto area = StrokeRenderer::createOrthogonalMarkerAreaPath(marker("c", line(60, 50, 140, 50, 4), Qt::red));
  ASSERT_TRUE(area);
  EXPECT_EQ(area->boundingRect(), QRectF(50, 40, 100, 20));
  EXPECT_FALSE(StrokeRenderer::createOrthogonalMarkerAreaPath(marker("s", line(0, 0, 10, 10), Qt::red)));
  EXPECT_FALSE(StrokeRenderer::createOrthogonalMarkerAreaPath(marker("w", line(0, 0, 10, 0), Qt::red, NAN)));
}

TEST(StrokeRenderer, TranslucentInkIsLaidOnceOverTheWholeStroke) {
  // Overlapping tips and pieces must not darken where they overlap.
  const QColor halfBlack(0, 0, 0, 128);
  for (const bool live : {false, true}) {
    for (qint64 algorithm : {0, 2}) {
      std::vector<StrokePoint> points;
      for (int i = 0; i < 120; ++i) points.push_back({20 + i * 1.3, 50 + 10 * std::sin(i * 0.05), 1});
      DrawPathInfo::Fields fields = pen("half", StrokePointList::make(points), halfBlack, algorithm, 6).fields();
      fields.isLive = live;
      if (live) fields.realPointCount = 120;
      const QImage image = render({DrawPathInfo(fields)});
      std::vector<int> values;
      for (int i = 5; i < 115; i += 7) {
        const StrokePoint& p = points[i];
        values.push_back(at(image, int(std::lround(p.x)), int(std::lround(p.y))).red());
      }
      for (int value : values) EXPECT_NEAR(value, 127, 2) << "algorithm " << algorithm << " live " << live;
    }
  }
}

// A batch drawn once fills its strokes' kept outlines without packing them:
// it must lay what the packed batch lays, overlaps of one translucent colour
// laid once and a stroke of another colour in between laid on its own.
TEST(StrokeRenderer, ABatchDrawnOnceLaysThePixelsOfAStableBatch) {
  const QColor halfRed(255, 0, 0, 128);
  const QColor halfBlue(0, 0, 255, 128);
  const auto wavy = [](double y, double phase) {
    std::vector<StrokePoint> points;
    for (int i = 0; i < 60; ++i)
      points.push_back({10 + i * 3.0, y + 12 * std::sin(i * 0.4 + phase), 0.4 + (i % 5) * 0.2});
    return StrokePointList::make(std::move(points));
  };
  const struct {
    const char* name;
    std::vector<DrawPathInfo> strokes;
  } cases[] = {
      {"opaque", {pen("o1", wavy(40, 0), Qt::black), pen("o2", wavy(50, 1), Qt::darkGreen)}},
      {"translucent of one colour", {pen("t1", wavy(45, 0), halfRed), pen("t2", wavy(50, 2), halfRed)}},
      {"colours taking turns",
       {pen("a1", wavy(45, 0), halfRed), pen("a2", wavy(50, 1), halfBlue), pen("a3", wavy(55, 2), halfRed),
        pen("a4", wavy(50, 3), Qt::black)}},
      {"a single point", {pen("dot", line(100, 50, 100, 50, 1), Qt::black, 0, 9)}},
  };
  for (const auto& row : cases) {
    const auto paint = [&](bool stable) {
      QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.translate(3.37, 2.61);
      painter.scale(2.3, 2.3);
      StrokeRenderer().renderStrokes(painter, row.strokes, {.cacheStableStrokeBatch = stable, .rasterCache = false});
      painter.end();
      return image;
    };
    EXPECT_EQ(largestChannelDifference(paint(false), paint(true)), 0) << row.name;
  }
}

TEST(StrokeRenderer, FountainInkFollowsTheOffsetAndTheScale) {
  const DrawPathInfo stroke({.id = QStringLiteral("fountain"),
                             .strokeAlgorithmVersion = 2,
                             .scale = 2.834645669291339,
                             .color = Qt::darkGreen,
                             .points = line(0, 0, 100, 0, 60),
                             .offset = QPointF(50, 50),
                             .width = 8,
                             .version = 7});
  const QImage image = render({stroke});
  expectColour(at(image, 100, 50), 0, 128, 0);
  expectColour(at(image, 100, 53), 0, 128, 0);
  expectColour(at(image, 100, 56), 255, 255, 255);
  expectColour(at(image, 30, 50), 255, 255, 255);
}

// Finished fountain outlines are laid without their paths: the pixels are
// those of filling each outline's path, for outlines of one contour and of
// several, at scales and sub-pixel offsets of their own, mirrored, so small
// that strokes are a few pixels long, and turned (where the contours of an
// outline cannot be laid as one polygon).
TEST(StrokeRenderer, FinishedFountainInkLaysThePixelsOfItsOutlinePaths) {
  std::vector<InkShapePtr> shapes;
  std::vector<std::pair<VertexMeshList, QPointF>> outlines;
  std::size_t severalContours = 0;
  for (int i = 0; i < 12; ++i) {
    std::vector<StrokePoint> points;
    for (int k = 0; k < 50; ++k) {
      const double t = k * 0.24;
      // Every third stroke loops over itself, which leaves several contours.
      const double loop = i % 3 == 0 ? 4.5 : 2.2;
      points.push_back({t * 0.55 + loop * std::cos(t * 0.9 + i), 3.0 * std::sin(t * 0.9 + i) * std::cos(t * 0.13),
                        0.45 + 0.4 * std::abs(std::sin(t * 0.31 + i))});
    }
    const DrawPathInfo stroke({.id = QStringLiteral("f%1").arg(i),
                               .strokeAlgorithmVersion = 2,
                               .color = QColor(20, 20, 60),
                               .points = StrokePointList::make(std::move(points)),
                               .offset = QPointF(8 + (i % 4) * 12, 6 + (i / 4) * 9),
                               .width = 0.5 + 0.2 * i,
                               .version = 1});
    const FinishedFountainGeometry geometry =
        FountainStrokeGeometry::buildFinished(stroke.points()->points(), 0.3, stroke.width(), 1);
    for (const VertexMeshPtr& mesh : *geometry.vertices) severalContours += mesh->outline().ends().size() > 1;
    shapes.push_back(std::make_shared<const InkShape>(StrokeRenderer::finishedFountainShape(stroke, geometry.vertices)));
    outlines.emplace_back(geometry.vertices, stroke.offset());
  }
  EXPECT_GT(severalContours, 0u);
  const struct {
    const char* name;
    QTransform placed;
  } cases[] = {
      {"enlarged", QTransform(3.7, 0, 0, 3.7, 0.37, 0.61)},
      {"mirrored", QTransform(2.9, 0, 0, -2.9, 0.83, 118.27)},
      {"a few pixels a stroke", QTransform(0.41, 0, 0, 0.47, 3.13, 2.29)},
      {"turned", QTransform().translate(40.5, 0.25).rotate(17).scale(2.6, 2.6)},
  };
  for (const auto& row : cases) {
    const auto page = [&](const std::function<void(QPainter&)>& paint) {
      QImage image(230, 120, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setTransform(row.placed);
      paint(painter);
      return image;
    };
    const QImage laid = page([&](QPainter& p) { StrokeRenderer::paintShapes(p, shapes); });
    const QImage filled = page([&](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      for (const auto& [meshes, offset] : outlines) {
        p.save();
        p.translate(offset);
        for (const VertexMeshPtr& mesh : *meshes) p.fillPath(mesh->outline().path(), QColor(20, 20, 60));
        p.restore();
      }
    });
    EXPECT_EQ(largestChannelDifference(laid, filled), 0) << row.name;
    EXPECT_NE(laid, page([](QPainter&) {})) << row.name;
  }
}

TEST(StrokeRenderer, FastPreviewDrawsLongFountainStrokesAsThinnedSegments) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 100; ++i) points.push_back({10 + i * 1.8, 50 + 30 * std::sin(i * 0.08), 0.8});
  std::vector<StrokePoint> kept;
  for (int i = 0; i <= 96; i += 6) kept.push_back(points[i]);
  kept.push_back(points[99]);
  const QImage preview = render({pen("long", StrokePointList::make(points), Qt::black, 2)}, Qt::white, false, true);
  const QImage segments = render({pen("long-seg", StrokePointList::make(kept), Qt::black, 0)});
  EXPECT_EQ(preview, segments);

  const auto sixteen = StrokePointList::make(std::vector<StrokePoint>(points.begin(), points.begin() + 16));
  const QImage previewShort = render({pen("short", sixteen, Qt::black, 2)}, Qt::white, false, true);
  EXPECT_EQ(previewShort, render({pen("short", sixteen, Qt::black, 2)}));
}

// The stand-in shows until the workers hand the geometry over; from then
// on the stroke is laid exactly as when its geometry was built on the spot.
TEST(StrokeRenderer, DeferredSegmentInkStandsInUntilWorkersBuildItsGeometry) {
  std::vector<StrokePoint> wave;
  for (int i = 0; i < 40; ++i) wave.push_back({10 + i * 4.5, 50 + 25 * std::sin(i * 0.4), 0.4 + (i % 5) * 0.2});
  const auto points = StrokePointList::make(std::move(wave));
  // Names of this run alone: the process keeps built geometry by name, also
  // from an earlier run of this test.
  const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const DrawPathInfo direct = pen("segment-laid-directly-" + run, points, Qt::black);
  const DrawPathInfo deferred = pen("segment-built-on-workers-" + run, points, Qt::black);
  const auto renderDeferred = [](const DrawPathInfo& stroke) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    StrokeRenderer().renderStrokes(painter, {stroke}, {.cacheStableStrokeBatch = false, .deferSegmentGeometry = true});
    return image;
  };
  const QImage reference = render({direct});

  EXPECT_NE(renderDeferred(deferred), reference) << "the stand-in, not the outline";
  EXPECT_FALSE(StrokeGeometryGenerator::hasFinished(deferred));
  EXPECT_GT(SegmentGeometryLoader::instance().buildingCount(), 0u);
  QElapsedTimer timer;
  timer.start();
  while (SegmentGeometryLoader::instance().buildingCount() > 0 && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(StrokeGeometryGenerator::hasFinished(deferred));
  EXPECT_EQ(renderDeferred(deferred), reference);

  // Pushed out of the geometry cache by more strokes than it holds, the
  // stroke is laid where it is painted rather than asked for again, so that
  // a host showing that many strokes does not evict and re-lay without end.
  const StrokeGeometryGenerator::FinishedPtr small =
      StrokeGeometryGenerator::buildFinishedGeometry(line(0, 0, 1, 1)->points(), {}, 1, QColor(Qt::black).rgba());
  for (int i = 0; i < 10001; ++i)
    StrokeGeometryGenerator::adoptFinished(pen(QStringLiteral("filler-%1").arg(i), points, Qt::black), small);
  ASSERT_FALSE(StrokeGeometryGenerator::hasFinished(deferred));
  EXPECT_EQ(renderDeferred(deferred), reference);
  EXPECT_EQ(SegmentGeometryLoader::instance().buildingCount(), 0u);
}

// A host laying strokes once into an image of its own asks for the pieces of
// a stroke whose geometry left the cache since the workers built it: what
// the pieces lay, with nothing built on the spot or asked for again.
TEST(StrokeRenderer, InkOutOfTheGeometryCacheIsLaidFromItsPiecesWhenTheHostAsks) {
  std::vector<StrokePoint> wave;
  for (int i = 0; i < 40; ++i) wave.push_back({10 + i * 4.5, 50 + 25 * std::sin(i * 0.4), 0.4 + (i % 5) * 0.2});
  const auto points = StrokePointList::make(std::move(wave));
  const DrawPathInfo stroke = pen("segment-out-of-the-cache", points, Qt::black);
  const auto paint = [&](const std::function<void(QPainter&)>& lay) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(1.5, 1.5);
    lay(painter);
    return image;
  };
  const auto layDeferred = [&](std::optional<double> piecesPixelsPerUnit) {
    return [&stroke, piecesPixelsPerUnit](QPainter& painter) {
      StrokeRenderer().renderStrokes(painter, {stroke},
                                     {.cacheStableStrokeBatch = false, .deferSegmentGeometry = true,
                                      .piecesPixelsPerUnit = piecesPixelsPerUnit});
    };
  };
  paint(layDeferred(std::nullopt));
  QElapsedTimer timer;
  timer.start();
  while (SegmentGeometryLoader::instance().buildingCount() > 0 && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(SegmentGeometryLoader::instance().deliveredBefore(stroke));
  const StrokeGeometryGenerator::FinishedPtr small =
      StrokeGeometryGenerator::buildFinishedGeometry(line(0, 0, 1, 1)->points(), {}, 1, QColor(Qt::black).rgba());
  for (int i = 0; i < 10001; ++i)
    StrokeGeometryGenerator::adoptFinished(pen(QStringLiteral("filler-%1").arg(i), points, Qt::black), small);
  ASSERT_FALSE(StrokeGeometryGenerator::hasFinished(stroke));

  const QImage pieces = paint([&](QPainter& painter) {
    std::vector<InkShapePtr> shapes;
    for (InkShape& shape : StrokeRenderer::finishedSegmentShapes({stroke}, {}, 1.5))
      shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
    StrokeRenderer::paintShapes(painter, shapes);
  });
  EXPECT_EQ(paint(layDeferred(1.5)), pieces);
  EXPECT_FALSE(StrokeGeometryGenerator::hasFinished(stroke));
  EXPECT_EQ(SegmentGeometryLoader::instance().buildingCount(), 0u);
}

// Laid from its pieces, a segment stroke new to the renderer covers what its
// united outline covers: the pixels it fills wholly or leaves untouched are
// the same, and only an edge pixel may take more ink, where pieces that
// overlap both reach into it. Nothing is built or kept for it.
TEST(StrokeRenderer, ASegmentStrokeLaidFromItsPiecesDiffersFromItsOutlineOnlyAtTheEdge) {
  const auto wavy = [](int count, double step, double amplitude) {
    std::vector<StrokePoint> points;
    for (int i = 0; i < count; ++i)
      points.push_back({i * step, amplitude * std::sin(i * 0.3), 0.3 + (i % 7) * 0.1});
    return StrokePointList::make(std::move(points));
  };
  // Each point twice: steps of no length between them.
  const auto doubled = [](const std::shared_ptr<StrokePointList>& list) {
    std::vector<StrokePoint> points;
    for (const StrokePoint& p : list->points()) points.insert(points.end(), {p, p});
    return StrokePointList::make(std::move(points));
  };
  const auto zigzag = [] {
    std::vector<StrokePoint> points;
    for (int i = 0; i < 20; ++i) points.push_back({i * 2.0, (i % 2) * 10.0, 0.5 + (i % 3) * 0.25});
    return StrokePointList::make(std::move(points));
  };
  const struct {
    const char* name;
    std::shared_ptr<StrokePointList> points;
    double width;
    QColor colour;
    double pixelsPerUnit;
  } cases[] = {
      {"thinner than a pixel", wavy(100, 0.08, 1.5), 0.35, Qt::black, 1},
      // Its joins just under a quarter of a pixel, the widest left out.
      {"joins left out at their widest", wavy(100, 0.08, 1.5), 0.35, Qt::black, 1.55},
      {"handwriting at 5 pixels a unit", wavy(100, 0.08, 1.5), 0.35, Qt::black, 5},
      {"a wide stroke", wavy(60, 3, 12), 6, QColor(20, 20, 120), 1},
      {"translucent", wavy(60, 3, 12), 6, QColor(200, 20, 20, 120), 1},
      {"a single point", line(4, 4, 4, 4, 1), 5, Qt::black, 2},
      {"points repeated", doubled(wavy(60, 3, 12)), 6, QColor(20, 20, 120), 1},
      {"sharp bends", zigzag(), 4, Qt::black, 1},
      {"sharp bends of thin ink", zigzag(), 0.3, Qt::black, 2},
  };
  int index = 0;
  for (const auto& row : cases) {
    const auto paint = [&](const QString& id, bool build) {
      const DrawPathInfo stroke({.id = id, .color = row.colour, .points = row.points, .offset = {6, 16},
                                 .width = row.width, .version = 1});
      QImage image(400, 80, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.scale(row.pixelsPerUnit, row.pixelsPerUnit);
      if (build) {
        StrokeRenderer().renderStrokes(painter, {stroke}, {.cacheStableStrokeBatch = false, .rasterCache = false});
      } else {
        std::vector<InkShapePtr> shapes;
        for (InkShape& shape : StrokeRenderer::finishedSegmentShapes({stroke}, {}, row.pixelsPerUnit))
          shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
        StrokeRenderer::paintShapes(painter, shapes);
      }
      EXPECT_EQ(StrokeGeometryGenerator::hasFinished(stroke), build) << row.name;
      return image;
    };
    ++index;
    const QImage pieces = paint(QStringLiteral("pieces-%1").arg(index), false);
    const QImage outline = paint(QStringLiteral("outline-%1").arg(index), true);
    // A level either way: the outline's corners lie on a grid of their own.
    const auto near = [](QRgb a, QRgb b) {
      return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) <= 1;
    };
    const QRgb untouched = qRgb(255, 255, 255);
    const QRgb inked = QColor(row.colour.rgb()).rgb();
    double inkOfPieces = 0;
    double inkOfOutline = 0;
    for (int y = 0; y < outline.height(); ++y) {
      for (int x = 0; x < outline.width(); ++x) {
        const QRgb united = outline.pixel(x, y);
        const QRgb laid = pieces.pixel(x, y);
        inkOfPieces += 255 - qGray(laid);
        inkOfOutline += 255 - qGray(united);
        if (united == untouched) EXPECT_TRUE(near(laid, untouched)) << row.name << " at " << x << ", " << y;
        if (row.colour.alpha() == 255 && united == inked)
          EXPECT_TRUE(near(laid, inked)) << row.name << " at " << x << ", " << y;
        // Less only by what the raster engine rounds off each piece's share.
        EXPECT_GE(255 - qGray(laid), 255 - qGray(united) - 8) << row.name << " at " << x << ", " << y;
      }
    }
    ASSERT_GT(inkOfOutline, 0) << row.name;
    EXPECT_LE(inkOfPieces / inkOfOutline, 1.05) << row.name;
  }
}

// A pasted copy takes its source's outline moved along: it is laid at once,
// with no stand-in, exactly where the source's pixels would lie moved by the
// same distance. A copy whose points differ keeps waiting for its own.
TEST(StrokeRenderer, APastedCopyIsLaidWithItsSourcesGeometryMoved) {
  std::vector<StrokePoint> wave;
  for (int i = 0; i < 30; ++i) wave.push_back({i * 1.5, 6 * std::sin(i * 0.5), 0.3 + (i % 4) * 0.25});
  // Canvas strokes lie thousands of millimetres from the scene's origin.
  const QPointF sourceOffset(3530.25, 3540.5);
  const QPointF shift(12.5, 7.25);
  const auto stroke = [&](const QString& id, std::shared_ptr<StrokePointList> points, QPointF offset) {
    return DrawPathInfo({.id = id, .color = Qt::black, .points = std::move(points), .offset = offset, .width = 0.8,
                         .version = 7});
  };
  const DrawPathInfo source = stroke("paste-source", StrokePointList::make(wave), sourceOffset);
  // Copies hold lists of their own with the same points.
  const DrawPathInfo copy = stroke("paste-copy", StrokePointList::make(wave), sourceOffset + shift);
  wave.back().pressure += 0.1;
  const DrawPathInfo other = stroke("paste-other", StrokePointList::make(wave), sourceOffset + shift);
  // 4 pixels a millimetre: the shift is a whole 50 × 29 pixels.
  const auto lay = [&](const DrawPathInfo& info, QPointF origin) {
    QImage image(240, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(4, 4);
    painter.translate(-origin + QPointF(2, 10));
    StrokeRenderer().renderStrokes(painter, {info}, {.cacheStableStrokeBatch = false, .deferSegmentGeometry = true});
    return image;
  };
  EXPECT_FALSE(StrokeGeometryGenerator::adoptShifted(source, copy)) << "nothing kept for the source yet";
  StrokeGeometryGenerator::adoptFinished(source, StrokeGeometryGenerator::buildFinishedGeometry(
                                                     source.points()->points(), source.offset(), source.width(),
                                                     source.color().rgba()));
  ASSERT_TRUE(StrokeGeometryGenerator::adoptShifted(source, copy));
  EXPECT_FALSE(StrokeGeometryGenerator::adoptShifted(source, other));
  EXPECT_FALSE(StrokeGeometryGenerator::hasFinished(other));

  const QImage sourceImage = lay(source, sourceOffset);
  const QImage copyImage = lay(copy, sourceOffset + shift);
  EXPECT_LE(largestChannelDifference(copyImage, sourceImage), 1);
  QImage blank = copyImage;
  blank.fill(Qt::white);
  EXPECT_GT(largestChannelDifference(copyImage, blank), 200) << "ink, not an empty image";

  // The packed mesh of a copy, and of a copy of the copy, holds the
  // source's pairs moved one move after the other, each rounded to a float.
  const auto packed = [](const DrawPathInfo& info) {
    return StrokeGeometryGenerator::generateAllStrokesVertices({info}, false)->front()->positions();
  };
  const DrawPathInfo second =
      stroke("paste-copy-2", StrokePointList::make(source.points()->points()), sourceOffset + shift + shift);
  ASSERT_TRUE(StrokeGeometryGenerator::adoptShifted(copy, second));
  std::vector<float> moved = packed(source);
  ASSERT_FALSE(moved.empty());
  for (int move = 0; move < 2; ++move) {
    for (std::size_t i = 0; i + 1 < moved.size(); i += 2) {
      moved[i] = static_cast<float>(double(moved[i]) + shift.x());
      moved[i + 1] = static_cast<float>(double(moved[i + 1]) + shift.y());
    }
    EXPECT_EQ(packed(move == 0 ? copy : second), moved) << move;
  }
}

TEST(StrokeRenderer, RunningOutOfMemoryFailsTheRenderAndLeavesThePainterAsItWas) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.translate(7, 3);
  const std::vector<DrawPathInfo> strokes{pen("a", line(10, 50, 190, 50), Qt::black)};
  for (const bool preview : {false, true}) {
    failNextAllocation = true;
    bool rendered = true;
    EXPECT_NO_THROW(rendered = preview ? StrokeRenderer().renderFastPreview(painter, strokes)
                                       : StrokeRenderer().renderStrokes(painter, strokes));
    failNextAllocation = false;
    EXPECT_FALSE(rendered) << preview;
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(7, 3)) << preview;
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing)) << preview;
  }
  EXPECT_TRUE(StrokeRenderer().renderStrokes(painter, strokes));
}

}  // namespace
