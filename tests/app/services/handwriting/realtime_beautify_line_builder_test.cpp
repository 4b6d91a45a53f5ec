/*
 * Checks how one recognized line becomes placed glyphs and when it continues an earlier beautified
 * line. The builder holds the settings and the stored glyphs; buildLine adds the text, the strokes
 * and the glyphs of the current run. It looks for a reference line to the left, then picks a
 * layout by whether there is one, whether characters and strokes agree in number, and whether
 * sizes are unified. The helpers place strokes and reference lines at known edges, so the
 * distances in the tests can be worked out by hand.
 */
#include "services/handwriting/realtime_beautify_line_builder.h"

#include "app/services/handwriting/handwriting_strokes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Builder = RealtimeBeautifyLineBuilder;
using Glyphs = Builder::Glyphs;

// The two settings differ only in the last flag, so a different layout can come from nothing else.
const RealtimeBeautifyLineSettings separate{"NotoSansSC", 20, 1, false};
const RealtimeBeautifyLineSettings unified{"NotoSansSC", 20, 1, true};

// A glyph of an earlier beautified line: a square box of the given size.
BeautifiedHandwritingGlyph glyph(const QString& group, double centreX, double centreY, double size = 10) {
  // The font size stays 16 whatever the box size, which lets a test tell an inherited size from
  // the 20 in the settings.
  return {.id = group + QString::number(centreX), .groupId = group, .studySetId = "s", .filePathName = "a.pdf",
          .layerId = "l", .pageNumber = 1, .positionType = EPositionType::pdfPage, .text = "字",
          .fontFamily = "NotoSansSC", .fontSize = 16, .lineHeight = 1, .color = 0xFF000000, .offsetX = centreX,
          .offsetY = centreY, .width = size, .height = size, .radian = 0};
}

// A line of glyphs from left to right ending at `right`, centred on y.
Glyphs referenceLine(const QString& group, double right, double y, double size = 10) {
  // With size 10 the centres lie 25, 15 and 5 left of `right`, so the boxes touch and the line
  // spans 30.
  return {glyph(group, right - 2.5 * size, y, size), glyph(group, right - 1.5 * size, y, size),
          glyph(group, right - 0.5 * size, y, size)};
}

// Vertical strokes `size` high, one every `step` from `left`, centred on y.
DrawPathList strokes(int count, double left, double y, double size = 10, double step = 12) {
  DrawPathList line;
  for (int i = 0; i < count; ++i) {
    // The ink is half as wide as `size` and centred in its cell: with left 100 and size 10 the
    // first stroke covers x 102.5 to 107.5.
    const double x = left + i * step + size / 2;
    line.push_back(lineStroke(QString::number(i), x - size / 4, y - size / 2, x + size / 4, y + size / 2));
  }
  return line;
}

// Where the glyphs stand and how large they are: ids and groups are new each time.
std::vector<std::tuple<QString, double, double, double, double, double>> placesOf(const Glyphs& glyphs) {
  std::vector<std::tuple<QString, double, double, double, double, double>> places;
  for (const auto& g : glyphs) places.emplace_back(g.text, g.offsetX, g.offsetY, g.width, g.height, g.fontSize);
  return places;
}

// The layouts called directly need their strokes in the order buildLine lays them out in. The
// stable sort keeps strokes with the same left edge as given.
DrawPathList sortedByLeft(DrawPathList line) {
  std::stable_sort(line.begin(), line.end(), [](const auto& a, const auto& b) {
    return Builder::_resolvePathRect(*a).left() < Builder::_resolvePathRect(*b).left();
  });
  return line;
}

// Calls buildLine and the layout expected for the case with the same input, and compares the
// places. This pins the choice of layout, not the numbers it yields.
TEST(RealtimeBeautifyLineBuilderTest, EachCaseOfCountsReferenceAndSettingHasItsOwnLayout) {
  using Layout = std::function<Glyphs(const Builder&, const DrawPathList&, const QString&,
                                      const std::optional<_RealtimeBeautifyReferenceLine>&)>;
  const auto characters = [](const QString& text) {
    QStringList split;
    for (const QChar c : text) split << QString(c);
    return split;
  };
  // Dereferences the reference line, so it may serve only cases that have one; the ASSERT on
  // has_value() guards this.
  const Layout aligned = [&](const Builder& b, const DrawPathList& s, const QString& t, const auto& r) {
    return b._buildAlignedGlyphsForLine(s, characters(t), *r);
  };
  const Layout unifiedLayout = [&](const Builder& b, const DrawPathList& s, const QString& t, const auto&) {
    return b._buildUnifiedGlyphsForLine(s, characters(t));
  };
  const Layout adaptive = [&](const Builder& b, const DrawPathList& s, const QString& t, const auto&) {
    return b._buildAdaptiveGlyphsForLine(s, characters(t));
  };
  const Layout alignedFallback = [](const Builder& b, const DrawPathList& s, const QString& t, const auto& r) {
    return b._buildAlignedFallbackGlyphsForLine(s, t, *r);
  };
  const Layout unifiedFallback = [](const Builder& b, const DrawPathList& s, const QString& t, const auto&) {
    return b._buildUnifiedFallbackGlyphsByRatio(s, t);
  };
  const Layout fallback = [](const Builder& b, const DrawPathList& s, const QString& t, const auto&) {
    return b._buildFallbackGlyphsForLine(s, t);
  };
  const struct {
    const char* name;
    int strokeCount;
    bool withReference;
    RealtimeBeautifyLineSettings settings;
    Layout expected;
  } cases[] = {
      {"counts agree, a line to continue", 3, true, separate, aligned},
      {"counts agree, sizes unified", 3, false, unified, unifiedLayout},
      {"counts agree, sizes free", 3, false, separate, adaptive},
      {"one stroke, one character, sizes free", 1, false, separate, adaptive},
      {"counts differ, a line to continue", 2, true, unified, alignedFallback},
      {"counts differ, sizes unified", 2, false, unified, unifiedFallback},
      {"counts differ, sizes free", 2, false, separate, fallback},
  };
  for (const auto& c : cases) {
    const QString text = c.strokeCount == 1 ? QStringLiteral("永") : QStringLiteral("永和九");
    // The earlier line ends at 98 and the first stroke begins at 102.5 on the same level, close
    // enough to be continued.
    const Glyphs stored = c.withReference ? referenceLine("earlier", 98, 105) : Glyphs{};
    const Builder builder(c.settings, stored);
    const DrawPathList line = strokes(c.strokeCount, 100, 105);
    const auto reference = builder._findPreviousReferenceLine({}, sortedByLeft(line));
    ASSERT_EQ(reference.has_value(), c.withReference) << c.name;
    const Glyphs built = builder.buildLine(text, line, {});
    // Without this, two empty results would pass as equal.
    ASSERT_FALSE(built.empty()) << c.name;
    EXPECT_EQ(placesOf(built), placesOf(c.expected(builder, sortedByLeft(line), text, reference))) << c.name;
  }
}

TEST(RealtimeBeautifyLineBuilderTest, ATextOfOnlyBreaksAndSpacesGivesNoGlyphs) {
  const Builder builder(separate, {});
  // Nothing is left once breaks and spaces are gone. The next line has a character but no stroke
  // to place it on.
  EXPECT_TRUE(builder.buildLine(QStringLiteral(" \r\n \n"), strokes(2, 100, 105), {}).empty());
  EXPECT_TRUE(builder.buildLine(QStringLiteral("永"), {}, {}).empty());
}

TEST(RealtimeBeautifyLineBuilderTest, ALineStartingInsideTheEarlierOneContinuesItOnlyWithinTheTolerance) {
  // Both lines 10 high: the tolerance is max(0.18 × 10, 4) = 4.
  const Builder builder(separate, referenceLine("earlier", 100, 105));
  // The earlier line ends at 100. Starting 5 inside it exceeds the tolerance of 4, starting 3
  // inside does not; to the right, a gap of 2 continues the line and a gap of 17 is too far.
  const struct {
    double left;
    bool continues;
  } cases[] = {{100 - 5, false}, {100 - 3, true}, {100 + 2, true}, {100 + 17, false}};
  for (const auto& c : cases) {
    // Strokes of exactly the reference's height and level.
    DrawPathList line{handwritingStroke("a", {{c.left, 100, 0.5}, {c.left + 6, 110, 0.5}})};
    EXPECT_EQ(builder._findPreviousReferenceLine({}, line).has_value(), c.continues) << c.left;
  }
}

TEST(RealtimeBeautifyLineBuilderTest, TheNearestLineIsContinuedAndAnEqualDistanceKeepsTheFirstFound) {
  // The line starts at 102, so the stored line ending at 100 is 2 away. The run's lines lie at
  // 105.5 instead of 105, which tells in the first check which of the two was chosen.
  const DrawPathList line{handwritingStroke("a", {{102, 100, 0.5}, {108, 110, 0.5}})};
  // The store's glyphs are considered before those of the run.
  const Builder builder(separate, referenceLine("stored", 100, 105));
  const Glyphs sameDistance = referenceLine("run", 100, 105.5, 10);
  EXPECT_EQ(builder._findPreviousReferenceLine(sameDistance, line)->bounds.center().y(), 105)
      << "a tie within 0.001 whose right edge is not further right leaves the first line";
  // The distance is 1.9995, within 0.001 of 2 and so still a tie, which the right edge then
  // decides.
  const Glyphs slightlyNearer = referenceLine("run", 100.0005, 105.5, 10);
  EXPECT_NEAR(builder._findPreviousReferenceLine(slightlyNearer, line)->bounds.right(), 100.0005, 1e-9)
      << "a line nearer by less than 0.001 but further right is continued";
  // Ends at 99 and is 3 away, so the stored line wins on distance alone.
  const Glyphs farther = referenceLine("run", 99, 105.5, 10);
  EXPECT_EQ(builder._findPreviousReferenceLine(farther, line)->bounds.right(), 100);
}

TEST(RealtimeBeautifyLineBuilderTest, AContinuedLineStartsRightOfTheEarlierOneAtItsLevelAndSize) {
  const Builder builder(unified, referenceLine("earlier", 100, 105));
  // The strokes are centred on 108, 3 below the earlier line, and must be pulled up to its level.
  const Glyphs built = builder.buildLine(QStringLiteral("永和"), strokes(2, 104, 108), {});
  ASSERT_EQ(built.size(), 2u);
  for (const auto& g : built) {
    EXPECT_EQ(g.fontSize, 16) << "the earlier line's size, whatever the setting says";
    EXPECT_EQ(g.offsetY, 105) << "the earlier line's level";
    EXPECT_GT(g.offsetX - g.width / 2, 100 - 1e-9);
  }
  // The new glyphs form one group of their own; continuing a line does not join its group.
  EXPECT_EQ(built[0].groupId, built[1].groupId);
  EXPECT_NE(built[0].groupId, QStringLiteral("earlier"));
}

TEST(RealtimeBeautifyLineBuilderTest, FontSizesFollowTheStrokesWithinTheirBounds) {
  const Builder builder(separate, {});
  // The estimate is held between 8 and 40: a target height of 1 would ask for less, one of 1000
  // for more.
  EXPECT_EQ(builder._estimateFontSizeForTargetHeight(0xFF000000, QString(), 1), 8);
  EXPECT_EQ(builder._estimateFontSizeForTargetHeight(0xFF000000, QStringLiteral("永"), 1000), 40);
  EXPECT_EQ(builder._estimateFontSizeForTargetHeight(0xFF000000, QString(), 30),
            builder._estimateFontSizeForTargetHeight(0xFF000000, QStringLiteral("中"), 30))
      << "an empty text measures 中";
  // The strokes are 10 and 50 high but both centred on y 105, so the font sizes must differ while
  // the level is the same.
  const DrawPathList line{lineStroke("short", 100, 100, 104, 110), lineStroke("tall", 120, 80, 124, 130)};
  const Glyphs built = builder.buildLine(QStringLiteral("永和"), line, {});
  ASSERT_EQ(built.size(), 2u);
  EXPECT_LT(built[0].fontSize, built[1].fontSize) << "the taller stroke gets the larger size";
  EXPECT_DOUBLE_EQ(built[1].offsetY, 105) << "each glyph on its own stroke";
}

}  // namespace
