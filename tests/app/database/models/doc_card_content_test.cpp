/*
 * Checks the map form of a card content, the values that reading it forgives or rejects, and how a
 * canvas card's size is found and written. The map and path tests start from content(), a
 * filled-in extract, then change one map entry or field and pass it to fromMap or a resolve
 * function. The size tests compare with default and minimum constants that are pinned to their
 * exact values first.
 */
#include "database/models/doc_card_content.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using tk::Json;

// The numbers fit together: the bounds run from x 1 to 4, and the two charBounds split them at x
// 2, one box for each letter of "ab". firstCharRect and lastChartRect repeat those two boxes, so a
// list read back in the wrong order disagrees with them.
DocCardContent content(EPickType type = EPickType::textExtract) {
  return DocCardContent{
      .id = "c1",
      .cardId = "card",
      .studysetId = "s",
      .type = type,
      .color = 0xFF00FF00u,
      .pickText = "ab",
      .position = "[]",
      .creationTime = QDateTime::fromMSecsSinceEpoch(99),
      .sortIndex = 3,
      .filePathName = "a.pdf",
      .textExtractData = {{.text = "ab",
                           .bounds = {QRectF(1, 2, 3, 4)},
                           .charBounds = {QRectF(1, 2, 1, 4), QRectF(2, 2, 2, 4)},
                           .pageNumber = 2,
                           .firstCharRect = QRectF(1, 2, 1, 4),
                           .lastChartRect = QRectF(2, 2, 2, 4)}},
      .includeHyperLinks = {"h"},
      .rectExtractData = {{.rect = {{.pageNumber = 2, .offset = QPointF(5, 6), .width = 7, .height = 8}},
                           .pageNumber = 2}},
  };
}

TEST(DocCardContent, MapFormReadsBackAndLeavesTheUnitColumnOut) {
  const auto map = content().toMap();
  EXPECT_FALSE(map.contains("coordinateUnitVersion"));
  // The list is stored as JSON text inside a string value, so key order and number form count
  // here: the width 7 has to come out as 7.0.
  EXPECT_EQ(map["rectExtractData"],
            R"([{"rect":[{"pageNumber":2,"offset":{"dx":5.0,"dy":6.0},"width":7.0,"height":8.0}],"pageNumber":2}])");
  EXPECT_TRUE(map["extractDisplayStyle"].is_null());
  const auto back = DocCardContent::fromMap(map);
  // The maps are compared instead of the objects, which covers every field that toMap writes in
  // one check.
  EXPECT_EQ(back.toMap(), map);
  EXPECT_EQ(back.textExtractData[0].charBounds.size(), 2u);
  EXPECT_EQ(back.textExtractData[0].lastChartRect, QRectF(2, 2, 2, 4));
}

TEST(DocCardContent, TolerancesOnRead) {
  auto map = content().toMap();
  // An entry without charBounds still reads, with an empty list in its place.
  map["textExtractData"] = R"([{"text":"a","bounds":[],"pageNumber":1,)"
                           R"("firstCharRect":{"top":0,"left":0,"width":1,"height":1},)"
                           R"("lastChartRect":{"top":0,"left":0,"width":1,"height":1}}])";
  map["styledTextJson"] = nullptr;
  EXPECT_TRUE(DocCardContent::fromMap(map).textExtractData[0].charBounds.empty());
  EXPECT_EQ(DocCardContent::fromMap(map).styledTextJson, "");

  // The integers 0 to 2 pick a style. Other numbers, the real 1.0 and null read as no style and do
  // not fail the row, unlike an unknown type below.
  const std::pair<Json, std::optional<EExtractDisplayStyle>> styles[] = {{0, EExtractDisplayStyle::borderFill},
                                                                         {1, EExtractDisplayStyle::fill},
                                                                         {2, EExtractDisplayStyle::border},
                                                                         {3, std::nullopt},
                                                                         {-1, std::nullopt},
                                                                         {1.0, std::nullopt},
                                                                         {nullptr, std::nullopt}};
  for (const auto& [stored, expected] : styles) {
    map["extractDisplayStyle"] = stored;
    EXPECT_EQ(DocCardContent::fromMap(map).extractDisplayStyle, expected) << stored.dump();
  }
  for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
           {"type", 4}, {"rectExtractData", "[1]"}, {"includeHyperLinks", "[1]"}, {"pickText", nullptr}}) {
    // Each case starts from a fresh map, so a throw can only come from the one key that was
    // changed.
    auto bad = content().toMap();
    bad[key] = value;
    EXPECT_ANY_THROW(DocCardContent::fromMap(bad)) << key;
  }
}

// For a canvas card the size comes from canvasSize, or else from width and height at the top
// level. An unusable width takes the fallback if that is finite, otherwise the default, while an
// unusable height takes the default. Then the minimums apply: {"width":200,"height":30} gives 200
// by 42.33, and a fallback of 0.5 becomes a width of 1. Other types ignore the position
// altogether.
TEST(DocCardContent, CanvasSizeResolveTable) {
  constexpr double W = 126.99999999999999;
  constexpr double H = 105.83333333333333;
  constexpr double minH = 42.33333333333333;
  // These compare doubles exactly, so 127.0 would not pass for the width. The QSizeF comparison
  // further down is approximate and could not show such a difference.
  EXPECT_EQ(kCardCanvasDefaultWidth, W);
  EXPECT_EQ(kCardCanvasDefaultHeight, H);
  EXPECT_EQ(kCardCanvasMinHeight, minH);
  struct Case {
    EPickType type;
    QString position;
    std::optional<double> fallback;
    QSizeF expected;
  } cases[] = {
      {EPickType::canvas, R"({"width":200,"height":30})", {}, {200, minH}},
      {EPickType::canvas, R"({"canvasSize":{"width":150.5,"height":80.0},"coordinateUnitVersion":1})", {}, {150.5, 80}},
      {EPickType::canvas, "", {}, {W, H}},
      {EPickType::canvas, "   ", 300.0, {300, H}},
      {EPickType::canvas, "not json", {}, {W, H}},
      {EPickType::canvas, "[1,2]", {}, {W, H}},
      {EPickType::canvas, R"({"canvasSize":5})", {}, {W, H}},
      {EPickType::canvas, R"({"width":0.2,"height":"tall"})", {}, {1, H}},
      {EPickType::canvas, R"({"height":50})", 0.5, {1, 50}},
      {EPickType::canvas, "", std::numeric_limits<double>::infinity(), {W, H}},
      {EPickType::textInput, R"({"canvasSize":{"width":150,"height":80}})", {}, {W, H}},
  };
  for (const auto& c : cases) {
    auto item = content(c.type);
    item.position = c.position;
    EXPECT_EQ(resolveCardCanvasContentSize(item, c.fallback), c.expected) << c.position.toStdString();
  }
}

// Numbers that are not finite become the defaults and small ones rise to the minimums before
// writing. So {0.5, infinity} is stored as 1.0 by 105.83, and {NaN, 10} as 126.99 by 42.33.
TEST(DocCardContent, CanvasSizeEncodingClamps) {
  EXPECT_EQ(encodeCardCanvasContentSize({0.5, std::numeric_limits<double>::infinity()}),
            R"({"canvasSize":{"width":1.0,"height":105.83333333333333}})");
  EXPECT_EQ(encodeCardCanvasContentSize({std::nan(""), 10}),
            R"({"canvasSize":{"width":126.99999999999999,"height":42.33333333333333}})");
  EXPECT_EQ(encodeCardCanvasContentSize({200, 300}), R"({"canvasSize":{"width":200.0,"height":300.0}})");
}

TEST(DocCardContent, ExtractPicturesStayInsideTheStudySet) {
  auto item = content(EPickType::rectangleExtract);
  item.extractPicture = "extracts/c1.png";
  EXPECT_EQ(item.resolveExtractPicturePath("/d/s"), QString("/d/s/extracts/c1.png"));
  // Two steps up from /d/s lead out of the study set directory, so the result is no path at all.
  item.extractPicture = "../../secret.png";
  EXPECT_EQ(item.resolveExtractPicturePath("/d/s"), std::nullopt);
}

}  // namespace
