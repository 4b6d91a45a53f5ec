/*
 * Checks how selected records become a clipboard payload and how pasted text becomes styled
 * characters. Each item's offset is its centre less an anchor point, kept in a list parallel to
 * the items. Canvas selections measure centres as they are, while page selections first pass them
 * through a caller's function that maps a page point to document coordinates. The payload must own
 * copies, since the selected strokes can change after the copy is made.
 */
#include "utils/clipboard/clipboard_payload_factory.h"

#include "support/test_strokes.h"

#include <gtest/gtest.h>

namespace {

using tk::test::sharedStroke;

// The tape's centre is the midpoint of start and end, so the tests choose these two points to set
// the expected offset.
Tape payloadTape(QPointF start, QPointF end, qint64 page = 1) {
  return {.id = "t",
          .studySetId = "set",
          .filePathName = "doc",
          .layerId = "layer",
          .pageNumber = page,
          .style = ETextureStyle::solid,
          .color = 0xFFFF0000,
          .width = 5,
          .start = start,
          .end = end,
          .isVisual = true};
}

BeautifiedHandwritingGlyph glyph(QPointF centre, qint64 page = 1) {
  return {.id = "g", .groupId = "group", .studySetId = "set", .filePathName = "doc", .layerId = "layer",
          .pageNumber = page, .positionType = EPositionType::pdfPage, .text = "字", .fontFamily = "NotoSansSC",
          .fontSize = 12, .lineHeight = 1.2, .color = 0xFF000000, .offsetX = centre.x(), .offsetY = centre.y(),
          .width = 12, .height = 12, .radian = 0};
}

// The tests expect the object's offset itself to count as its centre, without any half width or
// height added.
TextOrPictureInfo object(const QString& id, QPointF offset, qint64 page = 1) {
  return TextOrPictureInfo::fromChars({{"hi", TextStyle{}}},
                                      {.id = id, .pageNumber = page, .offsetX = offset.x(), .offsetY = offset.y()});
}

TEST(ClipboardPayloadFactoryTest, OffsetsAreItemCentresLessTheAnchor) {
  struct Case {
    const char* what;
    std::shared_ptr<DrawPath> stroke;
    QPointF offset;
  };
  // In the first case x runs from 2 to 10 and y from 1 to 9, so the middle is (6, 5). With the
  // stroke's offset that is (106, 205), and less the anchor (56, 155). The mean of the points
  // would have x near 5.33, so it cannot pass for the middle of the box.
  const Case cases[] = {
      {"points' box middle plus the stroke's offset",
       sharedStroke({.points = {{2, 1}, {10, 5}, {4, 9}}, .offsetX = 100, .offsetY = 200}), {106 - 50, 205 - 50}},
      {"a stroke without points sits at its offset", sharedStroke({.points = {}, .offsetX = 7, .offsetY = 8}),
       {7 - 50, 8 - 50}},
  };
  for (const Case& item : cases) {
    const auto payload = ClipboardPayloadFactory::buildCanvasSelectionPayload({50, 50}, {}, {}, {item.stroke}, {}, {});
    ASSERT_EQ(payload->drawPathOffsets.size(), 1u) << item.what;
    EXPECT_EQ(payload->drawPathOffsets[0], item.offset) << item.what;
  }

  // The two picture entries belong to the two objects by position, the second having none. With
  // the anchor at (10, 10), object a gives (20, 30), the glyph gives (-5, -4), and the tape's
  // midpoint (10, 20) gives (0, 10).
  const auto payload = ClipboardPayloadFactory::buildCanvasSelectionPayload(
      {10, 10}, {QByteArray("png"), std::nullopt}, {object("a", {30, 40}), object("b", {10, 10})}, {},
      {glyph({5, 6})}, {payloadTape({0, 0}, {20, 40})});
  EXPECT_EQ(payload->drawObjectOffsets, (ClipboardOffsets{{20, 30}, {0, 0}}));
  EXPECT_EQ(payload->drawObjectPictureBytes, (ClipboardPayloadFactory::PictureBytes{QByteArray("png"), std::nullopt}));
  EXPECT_EQ(payload->glyphOffsets, (ClipboardOffsets{{-5, -4}}));
  EXPECT_EQ(payload->tapeOffsets, (ClipboardOffsets{{0, 10}}));
}

TEST(ClipboardPayloadFactoryTest, PageSelectionsMeasureCentresInDocumentCoordinates) {
  // Pages stacked 1000 apart: page n starts at y = (n - 1) * 1000.
  const auto toDocument = [](QPointF point, qint64 page) { return point + QPointF(0, double(page - 1) * 1000); };
  // The anchor is already in document coordinates, at the top of page 2. The object on page 3 lies
  // at y = 2 + 2000, so its offset is 1002, while the glyph on page 1 lies above the anchor at 4 -
  // 1000 = -996.
  const auto payload = ClipboardPayloadFactory::buildSelectionPayload(
      {0, 1000}, {std::nullopt}, {object("o", {1, 2}, 3)},
      {sharedStroke({.position = EPositionType::pdfPage, .pageNumber = 2, .offsetX = 5, .offsetY = 5})},
      {glyph({3, 4}, 1)}, toDocument, {payloadTape({0, 0}, {0, 10}, 2)});
  EXPECT_EQ(payload->drawObjectOffsets, (ClipboardOffsets{{1, 1002}}));
  EXPECT_EQ(payload->drawPathOffsets, (ClipboardOffsets{{5, 5}}));
  EXPECT_EQ(payload->glyphOffsets, (ClipboardOffsets{{3, -996}}));
  EXPECT_EQ(payload->tapeOffsets, (ClipboardOffsets{{0, 5}}));
  // The records keep their own space and place.
  EXPECT_EQ(payload->drawObjects[0].pageNumber, 3);
  EXPECT_EQ(payload->drawObjects[0].offsetY, 2);
  EXPECT_EQ(payload->drawPaths[0].positionType, EPositionType::pdfPage);
}

TEST(ClipboardPayloadFactoryTest, ThePayloadHoldsCopiesNotTheSelectedRecords) {
  const auto stroke = sharedStroke({.id = "s1", .points = {{1, 1}}});
  const auto payload = ClipboardPayloadFactory::buildCanvasSelectionPayload({}, {}, {}, {stroke}, {}, {});
  // Both changes come after the payload was built, one to a field in place and one replacing the
  // whole record, so a payload that shared the stroke would show them.
  stroke->offsetXOfPage = 99;
  *stroke = stroke->copyWith({.points = StrokePointList::make()});
  EXPECT_EQ(payload->drawPaths[0].id, "s1");
  EXPECT_EQ(payload->drawPaths[0].offsetXOfPage, 0);
  EXPECT_EQ(payload->drawPaths[0].pointList()->size(), 1u);
}

TEST(ClipboardPayloadFactoryTest, EveryObjectNeedsItsPictureEntry) {
  // One object comes with an empty picture list. An object without a picture still needs an entry,
  // a nullopt, or the two lists could not be matched by index.
  EXPECT_THROW(ClipboardPayloadFactory::buildCanvasSelectionPayload({}, {}, {object("o", {})}, {}, {}, {}),
               std::invalid_argument);
}

TEST(ClipboardPayloadFactoryTest, PastedTextIsSplitByUserPerceivedCharacter) {
  struct Case {
    QString text;
    QStringList characters;
  };
  // One character may span several UTF-16 units: the emoji is a surrogate pair, the accented e is
  // a letter plus a combining mark, and the family is three emoji held together by joiners.
  // Splitting by QChar or by code point would break at least one of these.
  const Case cases[] = {
      {"ab", {"a", "b"}},
      {"", {}},
      {QString::fromUtf8("学册"), {QString::fromUtf8("学"), QString::fromUtf8("册")}},
      {QString::fromUtf8("😀x"), {QString::fromUtf8("😀"), "x"}},
      {QString::fromUtf8("e\u0301!"), {QString::fromUtf8("e\u0301"), "!"}},
      {QString::fromUtf8("👩‍👩‍👧"), {QString::fromUtf8("👩‍👩‍👧")}},
  };
  const TextStyle style{.fontSize = 14.0, .color = 0xFF336699};
  for (const Case& item : cases) {
    QStringList texts;
    for (const StyledCharacter& character : ClipboardPayloadFactory::buildCharsFromPlainText(item.text, style)) {
      texts.push_back(character.char_);
      EXPECT_EQ(character.style, style);
    }
    EXPECT_EQ(texts, item.characters);
  }
}

}  // namespace
