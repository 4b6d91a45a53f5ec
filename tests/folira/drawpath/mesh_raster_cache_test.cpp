/*
 * Paints the same ink repeatedly and checks that repaints from kept images look like ink filled
 * afresh. The cache is a single instance shared by all tests, so they watch its byte count change
 * instead of expecting fixed values. The tests rely on a rhythm of three paints: the first fills,
 * the second makes the cache keep images, and the third can copy them. New placements, colours,
 * clips, child widgets and recorded pictures are then tried against that.
 */
#include "folira/drawpath/mesh_raster_cache.h"

#include "folira/drawpath/stroke_renderer.h"
#include "folira/drawpath/channel_difference.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QWidget>

#include <cmath>
#include <functional>

namespace {

// A wavy fountain stroke and a wavy segment stroke, each drawn with a point
// list of its own so that every test starts with fresh mesh lists.
std::vector<DrawPathInfo> ink(QColor color) {
  // Pressure varies along the wave, between 0.4 and 0.9, so the width of the ink changes too.
  std::vector<StrokePoint> wave;
  for (int i = 0; i < 80; ++i) {
    wave.push_back({i * 0.9, 6 * std::sin(i * 0.15), 0.4 + 0.5 * std::abs(std::sin(i * 0.1))});
  }
  auto stroke = [&](const QString& id, qint64 algorithm, QPointF offset) {
    return DrawPathInfo({.id = id,
                         .strokeAlgorithmVersion = algorithm,
                         .color = color,
                         .points = StrokePointList::make(wave),
                         .offset = offset,
                         .width = 2.5,
                         .version = 1});
  };
  // A new number for each call keeps the ids of one test apart from those of another.
  static int serial = 0;
  ++serial;
  return {stroke(QStringLiteral("fountain-%1").arg(serial), 2, {10.3, 20.7}),
          stroke(QStringLiteral("segment-%1").arg(serial), 0, {12.1, 40.45})};
}

using PainterSetup = std::function<void(QPainter&)>;

// The setup runs after the paper is filled and before the strokes are drawn, so a clip or
// transform affects the ink alone.
QImage render(const std::vector<DrawPathInfo>& strokes, const PainterSetup& setup, qreal pixelRatio = 1) {
  QImage image(QSize(200, 140) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(QColor(250, 245, 230));
  QPainter painter(&image);
  setup(painter);
  StrokeRenderer().renderStrokes(painter, strokes);
  return image;
}

// Takes the top left pixel as bare paper, so ink must not reach that corner.
int inkedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != image.pixel(0, 0);
  }
  return count;
}

TEST(MeshRasterCache, RepaintsFromKeptImagesMatchTheFilledInk) {
  struct Case {
    const char* name;
    QColor color;
    PainterSetup setup;
    qreal pixelRatio;
    // Opaque ink must match exactly; translucent ink may be off by one step in a channel.
    int tolerance;
  };
  const Case cases[] = {
      {"opaque, fractional zoom", QColor(20, 30, 90), [](QPainter& p) { p.scale(1.7, 1.7); }, 1, 0},
      {"translucent", QColor(200, 0, 0, 120), [](QPainter& p) { p.scale(1.3, 1.3); }, 1, 1},
      {"rotated", QColor(0, 90, 0), [](QPainter& p) { p.translate(60, -20); p.rotate(25); }, 1, 0},
      {"pixel ratio 2", QColor(20, 30, 90), [](QPainter& p) { p.translate(0.25, 0.5); }, 2, 0},
  };
  for (const Case& c : cases) {
    const auto strokes = ink(c.color);
    const QImage filled = render(strokes, c.setup, c.pixelRatio);
    // Read after the first paint and compared after the second, which is the one that has to add
    // images.
    const qint64 before = MeshRasterCache::instance().debugImageBytes();
    render(strokes, c.setup, c.pixelRatio);
    EXPECT_GT(MeshRasterCache::instance().debugImageBytes(), before) << c.name;
    const QImage copied = render(strokes, c.setup, c.pixelRatio);
    EXPECT_LE(largestChannelDifference(filled, copied), c.tolerance) << c.name;
    // Two blank images would also be equal, so this makes sure that there was ink to compare.
    EXPECT_GT(inkedPixels(filled), 400) << c.name;
  }
}

TEST(MeshRasterCache, ANewPlacementOrColourFillsAgain) {
  auto strokes = ink(QColor(20, 30, 90));
  const PainterSetup zoom = [](QPainter& p) { p.scale(1.5, 1.5); };
  // Three paints bring the strokes to the point of being copied at zoom 1.5 before the placement
  // changes.
  for (int i = 0; i < 3; ++i) render(strokes, zoom);
  const PainterSetup zoomedFurther = [](QPainter& p) { p.scale(1.6, 1.6); };
  const PainterSetup shiftedByHalfAPixel = [](QPainter& p) { p.translate(0.5, 0); p.scale(1.5, 1.5); };
  for (const PainterSetup& setup : {zoomedFurther, shiftedByHalfAPixel}) {
    // The reference is new ink with lists of its own, so nothing kept for the first strokes can
    // slip into it.
    EXPECT_EQ(render(strokes, setup), render(ink(QColor(20, 30, 90)), setup));
  }
  // Same meshes, another colour (a host switching night mode).
  std::vector<DrawPathInfo> recoloured;
  for (const DrawPathInfo& stroke : strokes) {
    DrawPathInfo::Fields fields = stroke.fields();
    fields.color = QColor(230, 225, 165);
    recoloured.emplace_back(std::move(fields));
  }
  // Two paints in the new colour come before the compared third, so a copy of the old colour would
  // show up at any stage.
  for (int i = 0; i < 2; ++i) render(recoloured, zoom);
  EXPECT_EQ(render(recoloured, zoom), render(ink(QColor(230, 225, 165)), zoom));
}

TEST(MeshRasterCache, InkOutsideTheClipIsLeftOutAndInsideItIsWhole) {
  const auto strokes = ink(QColor(20, 30, 90));
  const PainterSetup whole = [](QPainter& p) { p.scale(1.7, 1.7); };
  const QImage full = render(strokes, whole);
  // The upper half holds the fountain stroke only, the lower half the
  // segment stroke only.
  const PainterSetup upper = [](QPainter& p) { p.setClipRect(0, 0, 200, 60); p.scale(1.7, 1.7); };
  // The clip is set before the scale and so is in image pixels. Three rounds check it while
  // filling, while images are made and when they can be copied.
  for (int i = 0; i < 3; ++i) {
    const QImage clipped = render(strokes, upper);
    EXPECT_EQ(clipped.copy(0, 0, 200, 60), full.copy(0, 0, 200, 60));
    // Rendering no strokes gives the bare paper that the clipped half has to equal.
    EXPECT_EQ(clipped.copy(0, 60, 200, 80), render({}, upper).copy(0, 60, 200, 80));
  }
}

// A child widget that paints ink, away from its window's origin, so that
// its device coordinates are those of the window.
class InkWidget : public QWidget {
 public:
  InkWidget(std::vector<DrawPathInfo> strokes, QWidget* parent) : QWidget(parent), _strokes(std::move(strokes)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.scale(1.4, 1.4);
    StrokeRenderer().renderStrokes(painter, _strokes);
  }

 private:
  std::vector<DrawPathInfo> _strokes;
};

TEST(MeshRasterCache, WidgetsAwayFromTheirWindowsOriginRepaintWhole) {
  QWidget window;
  window.resize(360, 300);
  window.setStyleSheet(QStringLiteral("background: white"));
  // The window owns the widget as its parent and deletes it, hence no delete here.
  auto* canvas = new InkWidget(ink(QColor(20, 30, 90)), &window);
  canvas->setGeometry(130, 110, 200, 160);
  const QImage first = window.grab().toImage();
  const qint64 before = MeshRasterCache::instance().debugImageBytes();
  // The second paint is needed just for the images it adds; its picture is not looked at.
  window.grab();
  EXPECT_GT(MeshRasterCache::instance().debugImageBytes(), before);
  const QImage third = window.grab().toImage();
  EXPECT_GT(inkedPixels(first), 400);
  EXPECT_EQ(first, third);
}

TEST(MeshRasterCache, PicturesRecordVectorInk) {
  const auto strokes = ink(QColor(20, 30, 90));
  const PainterSetup zoom = [](QPainter& p) { p.scale(1.5, 1.5); };
  const QImage direct = render(strokes, zoom);
  const qint64 before = MeshRasterCache::instance().debugImageBytes();
  QPicture picture;
  for (int i = 0; i < 3; ++i) {
    // Each round records into an empty picture, and three rounds would be enough for images to be
    // kept if recording used them.
    picture = QPicture();
    QPainter recorder(&picture);
    StrokeRenderer().renderStrokes(recorder, strokes);
  }
  // An unchanged count shows that recording added no images to the cache.
  EXPECT_EQ(MeshRasterCache::instance().debugImageBytes(), before);
  // The zoom is applied at replay and was absent while recording, so ink recorded as pixels would
  // come out coarser than the direct paint.
  const QImage replayed = render({}, [&](QPainter& p) {
    zoom(p);
    p.drawPicture(0, 0, picture);
  });
  EXPECT_LE(largestChannelDifference(direct, replayed), 1);
}

}  // namespace
