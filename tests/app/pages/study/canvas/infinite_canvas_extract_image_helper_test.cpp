#include "pages/study/canvas/infinite_canvas_extract_image_helper.h"

#include <QCoroTask>
#include <QImage>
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
  EXPECT_GT(darkPixels(image), 300);
}

}  // namespace
