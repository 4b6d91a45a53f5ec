#include "utils/canvas_night_mode.h"

#include "folira/drawpath/stroke_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(CanvasNightMode, InvertsLightnessAndKeepsHueAndAlpha) {
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(Qt::black, true), QColor(Qt::white));
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(Qt::white, true), QColor(Qt::black));
  const QColor midRed = QColor::fromHslF(0.0f, 1.0f, 0.5f);
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(midRed, true).rgba(), midRed.rgba());
  const QColor halfNavy(0, 0, 128, 128);
  const QColor inverted = CanvasNightMode::invertCanvasColor(halfNavy, true);
  EXPECT_EQ(inverted.alpha(), 128);
  EXPECT_NEAR(inverted.lightnessF(), 1 - halfNavy.lightnessF(), 0.005);
  EXPECT_EQ(inverted.hslHue(), halfNavy.hslHue());
  EXPECT_EQ(CanvasNightMode::invertCanvasColor(halfNavy, false), halfNavy);
}

TEST(CanvasNightMode, InvertedInkShowsLightOnTheDarkCanvas) {
  // A host in night mode fills its draw objects with inverted colours and
  // the renderer draws them as given.
  const auto points = StrokePointList::make({{20, 25.5, 1}, {180, 25.5, 1}});
  auto strokeIn = [&](QColor color) {
    return DrawPathInfo({.id = QStringLiteral("ink"), .color = color, .points = points, .width = 6, .version = 1});
  };
  auto render = [&](QColor background, QColor ink) {
    QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    StrokeRenderer().renderStrokes(painter, {strokeIn(ink)});
    return image;
  };
  const QColor navy(20, 30, 90);
  const QImage day = render(Qt::white, navy);
  const QImage night = render(QColor(0xFF050505), CanvasNightMode::invertCanvasColor(navy, true));
  EXPECT_EQ(day.pixelColor(100, 25), navy);
  const QColor shown = night.pixelColor(100, 25);
  EXPECT_GT(shown.lightnessF(), 0.7);
  EXPECT_EQ(shown.hslHue(), navy.hslHue());
  EXPECT_EQ(night.pixelColor(100, 45), QColor(0xFF050505));
}

}  // namespace
