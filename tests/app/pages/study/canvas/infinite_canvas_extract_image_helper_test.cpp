/*
 * Renders rectangles of a canvas to JPEG through the helper and checks the decoded picture: its
 * size, what is drawn in it, and that neither bands nor absent stroke outlines change the result
 * beyond a small tolerance. strokeAcross() and wave() make the ink, render() gives the helper's
 * picture and laidInOnePiece() a reference from a single painter. Distances are in millimetres,
 * and resolveFrame() settles the scale to pixels. Finished outlines are kept outside the picture,
 * so a stroke whose outline was built earlier no longer counts as new.
 */
#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"

#include "folira/drawpath/channel_difference.h"
#include "folira/drawpath/missing_geometry_builder.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "folira/drawpath/stroke_renderer.h"
#include "utils/draw_path_info_of.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage render(QRectF rect, InfiniteCanvasExtractImageHelper::Content content = {}) {
  const auto bytes = QCoro::waitFor(InfiniteCanvasExtractImageHelper::renderRectExtractJpgBytes(rect, std::move(content)));
  if (!bytes) return {};
  return QImage::fromData(*bytes, "JPG");
}

std::shared_ptr<DrawPath> strokeAcross(double y) {
  return std::make_shared<DrawPath>(DrawPath::Init{
      .id = "s", .studySetId = "set", .filePathName = "c.canvas", .layerId = "layer", .pageNumber = 1,
      .brushType = EBrushType::ballPoitPen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 2,
      .opacity = 255, .points = StrokePointList::make({{0, 0, 1}, {100, 0, 1}}), .positionType = EPositionType::canvas,
      .offsetXOfPage = 0, .offsetYOfPage = y, .width = 100, .height = 0, .strokeAlgorithmVersion = 0,
      .traceCalmness = 0.4, .creationTime = QDateTime::currentDateTime(),
      .lastUpdateTime = QDateTime::currentDateTime()});
}

// Waves stand in four columns 22 mm apart and in rows 2.5 mm apart. Index 5 is in column 1, row 1,
// so it starts at (22, 2.5). As a wave is 6 mm high, neighbouring rows overlap, which is where a
// wrong laying order would show.
std::shared_ptr<DrawPath> wave(int index) {
  std::vector<StrokePoint> points;
  for (int i = 0; i < 40; ++i) points.push_back({i * 0.5, 3 + 3 * std::sin(i * 0.3 + index), 0.4 + (i % 5) * 0.15});
  auto stroke = strokeAcross(0);
  return std::make_shared<DrawPath>(stroke->copyWith({.id = QStringLiteral("w%1").arg(index),
                                                       .color = index % 3 ? 0xFF202080 : 0xFF000000,
                                                       .baseStrokeWidth = 0.8,
                                                       .points = StrokePointList::make(std::move(points)),
                                                       .offsetXOfPage = (index % 4) * 22.0,
                                                       .offsetYOfPage = (index / 4) * 2.5,
                                                       .width = 20,
                                                       .height = 6}));
}

// The strokes laid by one painter over the whole picture, as the JPEG
// decodes.
QImage laidInOnePiece(QRectF rect, const DrawPathList& strokes) {
  const auto frame = InfiniteCanvasExtractImageHelper::resolveFrame(rect);
  QImage image(frame.pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // Scaling comes first so that the translation after it is in millimetres and puts the frame's
  // corner on pixel (0, 0); the other way round it would shift by pixels.
  painter.scale(frame.pixelsPerMillimetre, frame.pixelsPerMillimetre);
  painter.translate(-frame.rect.topLeft());
  std::vector<DrawPathInfo> infos;
  std::vector<StrokeGeometryGenerator::FinishedPtr> kept;
  for (const auto& stroke : strokes) {
    infos.push_back(drawPathInfoOf(*stroke));
    // The two lists run in step: entry i here belongs to stroke i in infos.
    kept.push_back(StrokeGeometryGenerator::keptFinished(StrokeGeometryGenerator::finishedKey(infos.back())));
  }
  std::vector<InkShapePtr> shapes;
  for (InkShape& shape : StrokeRenderer::finishedSegmentShapes(infos, kept, frame.pixelsPerMillimetre))
    shapes.push_back(std::make_shared<const InkShape>(std::move(shape)));
  StrokeRenderer::paintShapes(painter, shapes);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  // Encoded at the helper's own quality, so JPEG loss falls on both pictures alike and is not
  // taken for a drawing difference.
  writer.setQuality(InfiniteCanvasExtractImageHelper::jpegQuality);
  writer.write(image);
  return QImage::fromData(bytes, "JPG");
}

int darkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++dark;
  return dark;
}

TEST(InfiniteCanvasExtractImageHelperTest, ThePictureSizeFollowsTheRectangleAndAlwaysHoldsAllOfIt) {
  struct Case {
    QRectF rect;
    QSize pixels;
  };
  // The small areas get 4 or 5 pixels per millimetre and the 1000 mm wide one gets 1. A long side
  // stops at 4096: 20 by 1000 is scaled by 4.096, giving a width of 81.92, and 8000 by 100 by
  // 0.512, giving a height of 51.2. These round up to 82 and 52, so no strip of the area is lost.
  for (const Case& c : std::vector<Case>{{{0, 0, 100, 50}, {400, 200}},
                                         {{0, 0, 40, 40}, {200, 200}},
                                         {{0, 0, 1000, 10}, {1000, 10}},
                                         // Tall: drawn smaller so its bottom is in the picture too.
                                         {{0, 0, 20, 1000}, {82, 4096}},
                                         {{0, 0, 8000, 100}, {4096, 52}},
                                         // Degenerate: the millimetre at the origin.
                                         {{5, 5, 0, 0}, {5, 5}}}) {
    const auto frame = InfiniteCanvasExtractImageHelper::resolveFrame(c.rect);
    EXPECT_EQ(frame.pixels, c.pixels) << c.rect.width() << " x " << c.rect.height();
    EXPECT_LE(frame.rect.width() * frame.pixelsPerMillimetre, InfiniteCanvasExtractImageHelper::maxEdge + 1e-9);
    EXPECT_LE(frame.rect.height() * frame.pixelsPerMillimetre, InfiniteCanvasExtractImageHelper::maxEdge + 1e-9);
  }
  const QImage empty = render({10, 10, 100, 50});
  ASSERT_FALSE(empty.isNull());
  EXPECT_EQ(empty.size(), QSize(400, 200));
  EXPECT_EQ(darkPixels(empty), 0) << "an empty area is white";
}

TEST(InfiniteCanvasExtractImageHelperTest, ItemsInsideAreDrawnAndAMissingPictureIsLeftOut) {
  QTemporaryDir folder;
  InfiniteCanvasExtractImageHelper::Content content{.strokes = {strokeAcross(25), strokeAcross(500)},
                                                    .studySetFolder = folder.path()};
  // The folder is empty, so this file cannot be found; the render still has to succeed with its
  // strokes.
  content.objects.push_back(TextOrPictureInfo::fromData({.id = "p", .studySetId = "set", .filePathName = "c.canvas",
                                                         .layerId = "layer", .type = EDrawType::picture,
                                                         .data = "pictures/missing.png",
                                                         .positionType = EPositionType::canvas, .offsetX = 50,
                                                         .offsetY = 25, .width = 40, .height = 20}));
  const QImage image = render({0, 0, 100, 50}, content);
  ASSERT_EQ(image.size(), QSize(400, 200));
  // The stroke at 25 mm crosses the middle row; the far one is outside.
  EXPECT_LT(qGray(image.pixel(50, 100)), 100);
  EXPECT_GT(qGray(image.pixel(50, 20)), 200);
  // At 4 pixels per millimetre the near stroke covers about 400 by 8, or 3200 pixels, so 300 is a
  // loose floor.
  EXPECT_GT(darkPixels(image), 300);
}

// The picture is laid in bands side by side; strokes across their edges
// must come out as one painter lays them.
TEST(InfiniteCanvasExtractImageHelperTest, StrokesAcrossTheBandsAreLaidAsInOnePiece) {
  DrawPathList strokes;
  for (int i = 0; i < 120; ++i) strokes.push_back(wave(i));
  // The second rectangle starts at a fraction of a millimetre, so the strokes fall differently
  // against the band edges.
  for (const QRectF rect : {QRectF(0, 0, 80, 80), QRectF(3.3, 1.7, 60, 75)}) {
    const QImage banded = render(rect, {.strokes = strokes});
    const QImage whole = laidInOnePiece(rect, strokes);
    ASSERT_EQ(banded.size(), whole.size());
    EXPECT_LE(largestChannelDifference(banded, whole), 2) << rect.left();
    // Two blank pictures would agree as well, so there must be ink.
    EXPECT_GT(darkPixels(banded), 1000);
  }
}

// Strokes new to the picture are laid from their pieces and nothing is kept
// for them; the picture of their kept outlines differs only at the edges,
// where overlapping pieces lay a little more ink.
TEST(InfiniteCanvasExtractImageHelperTest, StrokesNewToThePictureComeOutAsTheirKeptOutlinesDo) {
  for (const QRectF rect : {QRectF(0, 0, 80, 80), QRectF(0, 0, 400, 400)}) {
    DrawPathList strokes;
    std::vector<DrawPathInfo> infos;
    for (int i = 0; i < 120; ++i) {
      // The rectangle's width is part of the id, as in new-80-5 and new-400-5. Outlines built for
      // the first rectangle are kept, and with equal ids the second one's strokes would not be
      // new.
      strokes.push_back(std::make_shared<DrawPath>(
          wave(i)->copyWith({.id = QStringLiteral("new-%1-%2").arg(rect.width()).arg(i)})));
      infos.push_back(drawPathInfoOf(*strokes.back()));
    }
    const QImage fresh = render(rect, {.strokes = strokes});
    // Has to come before buildAsync(), which makes these outlines; it shows that rendering left
    // none behind.
    for (const DrawPathInfo& stroke : infos) ASSERT_FALSE(StrokeGeometryGenerator::hasFinished(stroke));
    QCoro::waitFor(MissingGeometryBuilder::buildAsync(infos));
    const QImage kept = render(rect, {.strokes = strokes});
    ASSERT_EQ(fresh.size(), kept.size());
    double inkOfFresh = 0;
    double inkOfKept = 0;
    for (int y = 0; y < kept.height(); ++y) {
      for (int x = 0; x < kept.width(); ++x) {
        // Ink is the sum of darkness, 0 for white and 255 for black, so a few lighter or darker
        // edge pixels hardly move the ratio.
        inkOfFresh += 255 - qGray(fresh.pixel(x, y));
        inkOfKept += 255 - qGray(kept.pixel(x, y));
      }
    }
    EXPECT_NEAR(inkOfFresh / inkOfKept, 1, 0.05) << rect.width();
  }
}

}  // namespace
