#include "folira/drawpath/live_stroke_layer.h"

#include "folira/drawpath/channel_difference.h"
#include "folira/drawpath/fountain_opaque_vertices.h"
#include "folira/drawpath/fountain_stroke_geometry.h"
#include "folira/drawpath/stroke_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

namespace {

const QColor kPaper(250, 245, 230);

// A stroke that loops back over itself, so that its end crosses ink laid
// many frames before.
std::vector<StrokePoint> loop(int count) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < count; ++i) {
    const double t = i * 0.05;
    points.push_back({40 + i * 0.12 + 18 * std::cos(t), 30 + 14 * std::sin(t), 0.3 + 0.6 * std::abs(std::sin(t * 1.7))});
  }
  return points;
}

// The stroke with its first count points, the last predicted ones given.
DrawPathInfo live(const QString& id, const std::shared_ptr<StrokePointList>& points, int predicted,
                  QColor colour = QColor(20, 30, 90)) {
  return DrawPathInfo({.id = id,
                       .strokeAlgorithmVersion = 2,
                       .color = colour,
                       .points = points,
                       .offset = {3.3, 1.7},
                       .width = 1.6,
                       .version = qint64(points->size()),
                       .isLive = true,
                       .realPointCount = int(points->size()) - predicted});
}

QImage view(qreal pixelRatio, double zoom, const std::function<void(QPainter&)>& paint) {
  QImage image((QSizeF(230, 140) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(kPaper);
  QPainter painter(&image);
  painter.translate(2.37, 1.61);
  painter.scale(zoom, zoom);
  paint(painter);
  return image;
}

// The stroke's whole outline filled at once: the union of its polygons.
void paintWhole(QPainter& canvas, const DrawPathInfo& stroke) {
  FountainStrokeGeometry::buildLive(StrokeRenderer::fountainKey(stroke), *stroke.points(), stroke.traceCalmness(),
                                    stroke.width(), stroke.scale(), stroke.realPointCount());
  std::vector<VertexMeshPtr> meshes;
  FountainOpaqueVertices::append(FountainStrokeGeometry::lastPolygons()->polygons,
                                 FountainStrokeGeometry::strokeUnitsPerWorkingUnit(stroke.scale()), meshes);
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.translate(stroke.offset());
  for (const VertexMeshPtr& mesh : meshes) {
    for (const ColouredPath& part : mesh->fill()) canvas.fillPath(part.path, stroke.color());
  }
}

// Pixels where one image shows the paper and the other the ink: a shape
// apart, rather than an edge antialiased otherwise.
int solidPixelsApart(const QImage& a, const QImage& b, const QColor& ink) {
  const auto solid = [&](QRgb pixel) { return pixel == kPaper.rgb() || pixel == ink.rgb(); };
  int apart = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      apart += p != q && solid(p) && solid(q);
    }
  }
  return apart;
}

QImage paper(qreal pixelRatio) {
  return view(pixelRatio, 1, [](QPainter&) {});
}

TEST(LiveStrokeLayer, AGrowingStrokeLooksAsDrawnWholeInEveryFrame) {
  const std::vector<StrokePoint> input = loop(420);
  for (const qreal pixelRatio : {1.0, 1.25, 2.0}) {
    for (const int predicted : {0, 3}) {
      const QString id = QStringLiteral("grows-%1-%2").arg(pixelRatio).arg(predicted);
      LiveStrokeLayer layer;
      auto points = StrokePointList::make();
      for (std::size_t i = 0; i < input.size(); ++i) {
        // The prediction overshoots the turn, so that each frame takes back
        // the end of the last one.
        for (int k = 0; k < predicted && i > 0; ++k) points->removeLast();
        points->append(input[i]);
        for (int k = 1; k <= predicted; ++k) points->append({input[i].x + k * 0.9, input[i].y - k * 0.6, input[i].pressure});
        const DrawPathInfo stroke = live(id, points, predicted);
        const QImage layered = view(pixelRatio, 1.9, [&](QPainter& p) { layer.paint(p, {stroke}); });
        if (i % 60 != 59) continue;
        const QImage whole = view(pixelRatio, 1.9, [&](QPainter& p) { paintWhole(p, stroke); });
        EXPECT_LE(largestChannelDifference(layered, whole), 3) << i << " points at " << pixelRatio;
        // The renderer fills each polygon over the others, which darkens
        // their antialiased edges: views that draw the stroke through it
        // show it only that much bolder.
        const QImage rendered = view(pixelRatio, 1.9, [&](QPainter& p) {
          StrokeRenderer().renderStrokes(p, {stroke}, {.cacheStableStrokeBatch = false});
        });
        EXPECT_EQ(solidPixelsApart(layered, rendered, stroke.color()), 0) << i << " points at " << pixelRatio;
      }
    }
  }
}

TEST(LiveStrokeLayer, ACommittedOrCancelledStrokeLeavesTheLayer) {
  LiveStrokeLayer layer;
  auto points = StrokePointList::make(loop(80));
  view(1, 2, [&](QPainter& p) { layer.paint(p, {live("left", points, 0)}); });
  EXPECT_EQ(largestChannelDifference(view(1, 2, [&](QPainter& p) { layer.paint(p, {}); }), paper(1)), 0);
}

TEST(LiveStrokeLayer, LaysEverythingAgainAtANewTransformOrColour) {
  const std::vector<StrokePoint> input = loop(160);
  LiveStrokeLayer layer;
  auto points = StrokePointList::make(std::vector<StrokePoint>(input.begin(), input.begin() + 100));
  view(1, 2, [&](QPainter& p) { layer.paint(p, {live("again", points, 0)}); });
  for (std::size_t i = 100; i < input.size(); ++i) points->append(input[i]);
  const DrawPathInfo red = live("again", points, 0, QColor(200, 20, 20));
  const QImage layered = view(1.25, 2.3, [&](QPainter& p) { layer.paint(p, {red}); });
  const QImage whole = view(1.25, 2.3, [&](QPainter& p) { paintWhole(p, red); });
  EXPECT_LE(largestChannelDifference(layered, whole), 3);
}

}  // namespace
