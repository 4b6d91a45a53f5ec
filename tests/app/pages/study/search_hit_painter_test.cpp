#include "pages/study/search_hit_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QColor paintedOver(QColor page, bool current, bool dark) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(page);
  QPainter painter(&image);
  SearchHitPainter::paint(painter, QPointF(5, 5), {{{QRectF(0, 0, 10, 10)}, current}}, dark);
  painter.end();
  return image.pixelColor(10, 10);
}

TEST(SearchHitPainterTest, TheCurrentHitIsOrangeOthersYellowMultipliedInLightAndScreenedInDark) {
  // Multiplied over white: the hit's colour at half strength.
  const QColor current = paintedOver(Qt::white, true, false);
  const QColor other = paintedOver(Qt::white, false, false);
  EXPECT_NEAR(current.red(), 255, 2);
  EXPECT_NEAR(current.green(), 203, 3);
  EXPECT_NEAR(other.green(), 245, 3);
  EXPECT_LT(current.blue(), other.blue() + 5);
  // Black text stays black under a multiplied hit and lightens when screened.
  EXPECT_EQ(paintedOver(Qt::black, false, false), QColor(Qt::black));
  EXPECT_GT(paintedOver(Qt::black, false, true).red(), 100);
  // Outside the rectangles nothing changes.
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  SearchHitPainter::paint(painter, QPointF(5, 5), {{{QRectF(0, 0, 10, 10)}, true}}, false);
  painter.end();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

}  // namespace
