// Line merging, colours and styles of extraction highlights.
#include "folira/widgets/extract_highlight_painter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

namespace {

using Painter = ExtractHighlightPainter;

// One row of the merge table: the character rectangles as passed in, and the lines expected back
// in output order. The name is printed when a row fails.
struct MergeCase {
  const char* name;
  std::vector<QRectF> input;
  std::vector<QRectF> merged;
};

// Rectangles join when they share a line and the gap between them is at most 0.75 heights. With
// height 10 the limit is 7.5, so a start at 17.5 after an end at 10 joins and 17.6 does not. The
// superscript spans y 6 to 12 and overlaps the line at 10 to 20 by 2 of its 6 units, a third, so
// it stays apart. Its neighbours still join across it, as their gap is 6, and it comes first
// because lines are ordered by their top.
TEST(ExtractHighlightPainterTest, CharacterRectanglesMergeIntoLines) {
  // NaN fails every ordered comparison, so a rectangle that holds one has to be dropped
  // explicitly, as the second row demands along with zero widths and negative heights.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<MergeCase> cases{
      {"one rectangle stays", {{10, 10, 5, 8}}, {{10, 10, 5, 8}}},
      {"only empty or broken ones", {{0, 0, 0, 10}, {0, 0, 10, -1}, {nan, 0, 5, 5}}, {}},
      {"a gap of 0.75 heights joins", {{0, 0, 10, 10}, {17.5, 0, 10, 10}}, {{0, 0, 27.5, 10}}},
      {"a slightly larger gap splits", {{0, 0, 10, 10}, {17.6, 0, 10, 10}}, {{0, 0, 10, 10}, {17.6, 0, 10, 10}}},
      {"overlapping characters join", {{0, 0, 10, 10}, {5, 1, 10, 10}}, {{0, 0, 15, 11}}},
      {"unsorted input comes out left to right", {{20, 0, 10, 10}, {0, 0, 10, 10}, {10, 0, 10, 10}},
       {{0, 0, 30, 10}}},
      {"a superscript overlapping by less than half is a line of its own",
       {{0, 10, 10, 10}, {10, 6, 6, 6}, {16, 10, 10, 10}},
       {{10, 6, 6, 6}, {0, 10, 26, 10}}},
      {"two lines top to bottom", {{0, 30, 10, 10}, {0, 0, 10, 10}, {10, 30, 10, 10}},
       {{0, 0, 10, 10}, {0, 30, 20, 10}}},
  };
  // QRectF compares approximately, so the sums behind edges such as 17.5 + 10 need not be exact to
  // the last bit.
  for (const MergeCase& c : cases) EXPECT_EQ(Painter::mergeTextHighlightRects(c.input), c.merged) << c.name;
}

// Selection makes the fill more opaque in both modes, from 184 to 232 in dark mode and from 150 to
// 210 in light mode. The input colour is fully opaque, so the lower alpha comes from the painter
// alone.
TEST(ExtractHighlightPainterTest, FillAlphaDependsOnModeAndSelection) {
  const QColor colour(200, 60, 60, 255);
  struct Case {
    bool dark;
    bool selected;
    int alpha;
  };
  for (const Case& c : {Case{true, true, 232}, Case{true, false, 184}, Case{false, true, 210}, Case{false, false, 150}})
    EXPECT_EQ(Painter::fillColor(colour, c.dark, c.selected).alpha(), c.alpha) << c.dark << c.selected;
  // In light mode the fill keeps its hue and lightness.
  EXPECT_EQ(Painter::fillColor(colour, false, false).rgb(), colour.rgb());
}

TEST(ExtractHighlightPainterTest, DarkModeRaisesLightnessToItsFloorOnly) {
  // Lightness 0.3 lies below all four floors, so each call has to land on its own floor. The first
  // flag lifts the floor from 0.76 to 0.84, and the second flag uses 0.90 and 0.95 instead.
  const QColor dark = QColor::fromHslF(0.6, 0.8, 0.3);
  EXPECT_NEAR(Painter::_boostColorForDarkMode(dark, false).lightnessF(), 0.76, 0.01);
  EXPECT_NEAR(Painter::_boostColorForDarkMode(dark, true).lightnessF(), 0.84, 0.01);
  EXPECT_NEAR(Painter::_boostColorForDarkMode(dark, false, true).lightnessF(), 0.90, 0.01);
  EXPECT_NEAR(Painter::_boostColorForDarkMode(dark, true, true).lightnessF(), 0.95, 0.01);
  // 0.97 is above even the highest floor of 0.95, so the lightness must pass through unchanged
  // while the alpha still takes the unselected dark value.
  const QColor light = QColor::fromHslF(0.6, 0.8, 0.97);
  EXPECT_NEAR(Painter::fillColor(light, true, false).lightnessF(), 0.97, 0.01);
  EXPECT_EQ(Painter::fillColor(light, true, false).alpha(), 184);
}

TEST(ExtractHighlightPainterTest, LightBordersAreDarkerAndKeepAlpha) {
  // The expected values fit a subtraction rather than a factor: 0.5 less 0.18 is 0.32, and 0.5
  // less 0.28 is 0.22. A lightness of 0.1 would go to -0.08 and is held at 0, where a factor of
  // 0.64 would have left 0.064.
  const QColor colour = QColor::fromHslF(0.3, 0.5, 0.5, 0.5);
  EXPECT_NEAR(Painter::borderColor(colour).lightnessF(), 0.32, 0.01);
  EXPECT_NEAR(Painter::borderColor(colour, false, true).lightnessF(), 0.22, 0.01);
  EXPECT_NEAR(Painter::borderColor(colour).alphaF(), 0.5, 0.01);
  EXPECT_NEAR(Painter::borderColor(QColor::fromHslF(0.3, 0.5, 0.1)).lightnessF(), 0.0, 0.01);
}

// Paints one highlight on a white 40 by 40 canvas. The rectangle covers x 10 to 30 and y 10 to 20,
// which leaves a margin of 10 or more on each side where an underline or outline can be seen apart
// from the fill.
QImage drawn(EExtractDisplayStyle style, bool text) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QRectF rect(10, 10, 20, 10);
  const QColor colour(0, 0, 255);
  if (text)
    Painter::drawTextHighlight(painter, rect, colour, style, 3, 2);
  else
    Painter::drawRectHighlight(painter, rect, colour, style, std::nullopt, false, false, 2);
  return image;
}

TEST(ExtractHighlightPainterTest, StylesFillUnderlineAndOutline) {
  struct Case {
    EExtractDisplayStyle style;
    bool text;
    bool filled;
    bool marked;  // underline or outline
  };
  const std::vector<Case> cases{
      {EExtractDisplayStyle::borderFill, true, true, true}, {EExtractDisplayStyle::fill, true, true, false},
      {EExtractDisplayStyle::border, true, false, true},    {EExtractDisplayStyle::borderFill, false, true, true},
      {EExtractDisplayStyle::fill, false, true, false},     {EExtractDisplayStyle::border, false, false, true},
  };
  for (const Case& c : cases) {
    const QImage image = drawn(c.style, c.text);
    const QPoint inside(20, 15);
    // Both probes lie outside the rectangle, so a fill alone cannot colour them. The underline is
    // looked for 3 pixels below the bottom edge at y 20, and the outline in the pixel just left of
    // x 10.
    const QPoint mark = c.text ? QPoint(20, 23) : QPoint(9, 15);
    EXPECT_EQ(image.pixelColor(inside) != QColor(Qt::white), c.filled) << int(c.style) << c.text;
    EXPECT_EQ(image.pixelColor(mark) != QColor(Qt::white), c.marked) << int(c.style) << c.text;
  }
}

TEST(ExtractHighlightPainterTest, DarkModeScreensUnlessABlendModeIsGiven) {
  // Fills the whole image with red and reads an inner pixel, which tells the blend mode from the
  // background it was laid on. Without a given mode, dark selects screening and light selects
  // multiplying.
  const auto paintOn = [](QColor background, std::optional<QPainter::CompositionMode> mode, bool dark) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    Painter::drawRectHighlight(painter, QRectF(0, 0, 4, 4), QColor(255, 0, 0), EExtractDisplayStyle::fill, mode, dark);
    painter.end();
    return image.pixelColor(1, 1);
  };
  // Screening never darkens white; multiplying keeps black black.
  EXPECT_EQ(paintOn(Qt::white, std::nullopt, true), QColor(Qt::white));
  EXPECT_EQ(paintOn(Qt::black, std::nullopt, false), QColor(Qt::black));
  // Plain source-over would tint white with the red fill, so a changed pixel proves that the given
  // mode replaced screening although dark mode is on.
  EXPECT_NE(paintOn(Qt::white, QPainter::CompositionMode_SourceOver, true), QColor(Qt::white));
}

}  // namespace
