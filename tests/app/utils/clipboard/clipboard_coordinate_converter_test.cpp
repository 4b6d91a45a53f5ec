/*
 * Converts clipboard payloads between PDF page space, in points, and canvas space, in millimetres,
 * where 72 points are 25.4 mm. Each check builds a payload from the two helpers, converts it
 * through the base type and casts the result back to its concrete type to read the numbers.
 * Positions, sizes, paste offsets and font sizes scale, while stroke widths and pressure do not.
 */
#include "utils/clipboard/clipboard_coordinate_converter.h"

#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_text_payload.h"

#include <gtest/gtest.h>

namespace {

// The width and height are passed apart from the points, so a test can build a stroke whose stored
// size is zero although its points cover an area.
DrawPath strokeOn(EPositionType space, std::vector<StrokePoint> points, double width, double height) {
  return DrawPath(DrawPath::Init{
      .id = "s", .studySetId = "set", .filePathName = "notes.pdf", .layerId = "layer", .pageNumber = 1,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 0.5,
      .opacity = 255, .points = StrokePointList::make(std::move(points)), .positionType = space, .offsetXOfPage = 72,
      .offsetYOfPage = 36, .width = width, .height = height});
}

TextOrPictureInfo textOn(EPositionType space) {
  // One character has a font size and the other has none, so a conversion has to handle both
  // within the same text.
  return TextOrPictureInfo::fromChars({{"A", TextStyle{.fontSize = 24.0}}, {"b", TextStyle{}}},
                                      {.id = "t", .studySetId = "set", .filePathName = "notes.pdf",
                                       .layerId = "layer", .offsetX = 72, .offsetY = 72, .width = 144, .height = 36,
                                       .positionType = space});
}

TEST(ClipboardCoordinateConverterTest, PageItemsLandOnACanvasAtTheirSizeInMillimetres) {
  auto selection = std::make_shared<ClipboardSelectionPayload>();
  selection->drawPaths.push_back(strokeOn(EPositionType::pdfPage, {{0, 0, 0.5}, {72, 144, 1}}, 72, 144));
  selection->drawPathOffsets.push_back({-36, 0});
  selection->drawObjects.push_back(textOn(EPositionType::pdfPage));
  // The payload keeps parallel lists: this entry and the offset below belong to the object just
  // added, and nullopt stands for no picture bytes.
  selection->drawObjectPictureBytes.push_back(std::nullopt);
  selection->drawObjectOffsets.push_back({0, 72});
  const auto converted = std::dynamic_pointer_cast<const ClipboardSelectionPayload>(
      ClipboardCoordinateConverter::convert(selection, EPositionType::canvas));
  // The cast gives null if the conversion returned another payload type, so the test stops here
  // before reading through the pointer.
  ASSERT_TRUE(converted);
  const DrawPath& stroke = converted->drawPaths.front();
  EXPECT_EQ(stroke.positionType, EPositionType::canvas);
  // The second point was (72, 144): 72 * 25.4 / 72 = 25.4 and 144 * 25.4 / 72 = 50.8.
  EXPECT_DOUBLE_EQ(stroke.pointList()->points()[1].x, 25.4);
  EXPECT_DOUBLE_EQ(stroke.pointList()->points()[1].y, 50.8);
  EXPECT_EQ(stroke.pointList()->points()[1].pressure, 1);
  EXPECT_DOUBLE_EQ(stroke.offsetXOfPage, 25.4);
  EXPECT_EQ(stroke.baseStrokeWidth, 0.5) << "widths are millimetres in both spaces";
  // Paste offsets are scaled like positions and keep their sign: -36 points become -12.7 mm.
  EXPECT_DOUBLE_EQ(converted->drawPathOffsets.front().x(), -12.7);
  const TextOrPictureInfo& text = converted->drawObjects.front();
  EXPECT_DOUBLE_EQ(text.width, 50.8);
  ASSERT_EQ(text.eachChars.size(), 2u);
  // 24 * 25.4 / 72 = 8.4667, so the text keeps its size relative to the scaled box.
  EXPECT_DOUBLE_EQ(*text.eachChars[0].style.fontSize, 8.466666666666665);
  EXPECT_FALSE(text.eachChars[1].style.fontSize) << "a character without a size keeps none";
  EXPECT_DOUBLE_EQ(converted->drawObjectOffsets.front().y(), 25.4);
  EXPECT_DOUBLE_EQ(selection->drawPaths.front().offsetXOfPage, 72) << "the payload itself stays";
}

TEST(ClipboardCoordinateConverterTest, ItemsAlreadyInTheTargetSpaceKeepTheirNumbers) {
  auto strokes = std::make_shared<ClipboardDrawPathPayload>(
      std::vector<DrawPath>{strokeOn(EPositionType::canvas, {{0, 0, 1}, {10, 5, 1}}, 10, 5)},
      ClipboardOffsets{{3, 4}});
  const auto same = std::dynamic_pointer_cast<const ClipboardDrawPathPayload>(
      ClipboardCoordinateConverter::convert(strokes, EPositionType::canvas));
  ASSERT_TRUE(same);
  // The stroke is already in canvas space, so 72 stays 72; scaling it again would give 25.4.
  EXPECT_EQ(same->drawPaths.front().offsetXOfPage, 72);
  EXPECT_EQ(same->offsets.front(), QPointF(3, 4));
  const auto text = std::make_shared<ClipboardTextPayload>("plain");
  // This compares shared pointers: plain text has nothing to scale, and the same payload object is
  // handed back.
  EXPECT_EQ(ClipboardCoordinateConverter::convert(text, EPositionType::canvas), text);
  const auto back = std::dynamic_pointer_cast<const ClipboardDrawPathPayload>(
      ClipboardCoordinateConverter::convert(strokes, EPositionType::pdfPage));
  // In the other direction 10 mm become about 28.35 points. The small tolerance allows for
  // floating-point rounding.
  EXPECT_NEAR(back->drawPaths.front().pointList()->points()[1].x, 10 * 72 / 25.4, 1e-9);
}

TEST(ClipboardCoordinateConverterTest, AStrokeWithoutASizeGetsItsPointsBox) {
  auto strokes = std::make_shared<ClipboardDrawPathPayload>(
      std::vector<DrawPath>{strokeOn(EPositionType::pdfPage, {{72, 72, 1}, {144, 216, 1}}, 0, 0)}, ClipboardOffsets{});
  const auto converted = std::dynamic_pointer_cast<const ClipboardDrawPathPayload>(
      ClipboardCoordinateConverter::convert(strokes, EPositionType::canvas));
  const DrawPath& stroke = converted->drawPaths.front();
  EXPECT_NEAR(stroke.width, 25.4, 1e-9);
  EXPECT_NEAR(stroke.height, 50.8, 1e-9);
  // The first point moves from 72 to 0 because the points are now counted from the corner of their
  // own box.
  EXPECT_NEAR(stroke.pointList()->points()[0].x, 0, 1e-9);
}

}  // namespace
