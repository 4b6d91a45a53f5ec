/*
 * Checks both ends of the exchange with the recognizer: the request built from a line of strokes,
 * and the reading of its replies. The request shifts points to the line's own origin, filters and
 * clamps them, and reports the area they cover. Replies are channel maps; a completed one gives
 * candidates, and one without that status becomes a PlatformException.
 */
#include "services/handwriting/glyphwell_line_request.h"

#include "app/services/handwriting/handwriting_strokes.h"
#include "services/handwriting/glyphwell.h"
#include "toolkit/channel/platform_exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<double> xsOf(const tk::ChannelValue& stroke) {
  std::vector<double> xs;
  for (const auto& point : stroke.value("points").get<tk::ChannelList>()) xs.push_back(*point.value("x").toNumber());
  return xs;
}

TEST(GlyphwellLineRequestTest, MovesTheLineToItsOriginAndMeasuresItsArea) {
  const auto request = GlyphwellLineRequest::fromLine(
      {lineStroke("a", 100, 20, 110, 30), lineStroke("b", 250, 25, 260, 26)});
  ASSERT_EQ(request.strokes.size(), 2u);
  // The shared origin is (100, 20), so x 250 becomes 150 and the space between the strokes is
  // kept. The area is 260 - 100 = 160 by 30 - 20 = 10.
  EXPECT_EQ(xsOf(request.strokes[0]), (std::vector<double>{0, 5, 10}));
  EXPECT_EQ(xsOf(request.strokes[1]), (std::vector<double>{150, 155, 160}));
  EXPECT_EQ(request.writingArea, QSizeF(160, 10));
}

TEST(GlyphwellLineRequestTest, DropsCrowdedAndBrokenPointsAndClampsThePressure) {
  const double nan = std::nan("");
  const auto request = GlyphwellLineRequest::fromLine(
      {handwritingStroke("same", {{5, 5, 0}, {5, 5, 2}, {5.05, 5, 2}, {5, 5.2, nan}}),
       handwritingStroke("broken", {{nan, 1, 1}, {1, INFINITY, 1}})});
  // The broken stroke has no finite point and vanishes as a whole. Of the four points lying within
  // about 0.2 of each other two remain; pressure 0 is raised to 0.01, and the other ends at the
  // upper bound 1.0.
  ASSERT_EQ(request.strokes.size(), 1u);
  const auto& points = request.strokes[0].value("points").get<tk::ChannelList>();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].value("pressure"), tk::ChannelValue(0.01));
  EXPECT_EQ(points[1].value("pressure"), tk::ChannelValue(1.0));
}

TEST(GlyphwellLineRequestTest, ALineWithoutPointsSendsNothingOverAUnitArea) {
  const auto request = GlyphwellLineRequest::fromLine({handwritingStroke("empty", {})});
  EXPECT_TRUE(request.strokes.empty());
  // An empty line has no extent, so the area falls back to 1 by 1 instead of zero.
  EXPECT_EQ(request.writingArea, QSizeF(1, 1));
}

TEST(GlyphwellRepliesTest, ACompletedReplyGivesItsTextUntrimmedOrNoCandidate) {
  const auto reply = [](const char* text) {
    return tk::ChannelValue(tk::ChannelMap{{"status", "completed"}, {"recognizedText", text}});
  };
  // Blank text gives no candidate, yet a usable text keeps its spaces.
  EXPECT_TRUE(Glyphwell::candidatesOf(reply("  \n")).empty());
  const auto candidates = Glyphwell::candidatesOf(reply(" 十 "));
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].recognizedText, " 十 ");
  EXPECT_EQ(candidates[0].wordIndex, -1);
}

TEST(GlyphwellRepliesTest, AReplyThatDidNotCompleteIsAPlatformError) {
  try {
    Glyphwell::candidatesOf(tk::ChannelValue());
    // Reached only if nothing was thrown; the catch form is used so that code and message can be
    // inspected.
    FAIL() << "a null reply was taken";
  } catch (const tk::PlatformException& error) {
    EXPECT_EQ(error.code(), "recognition_failed");
    EXPECT_EQ(error.message(), std::nullopt);
  }
  // The string "true" is not taken for the boolean.
  EXPECT_FALSE(Glyphwell::capabilitiesOf(tk::ChannelMap{{"supported", "true"}}).supported);
  EXPECT_EQ(Glyphwell::capabilitiesOf(tk::ChannelMap{{"supported", true}}).unavailableReason, std::nullopt);
}

}  // namespace
