/*
 * Checks how a content id is turned into a file name and back, and how tall a canvas must be to
 * hold its items. The height checks pass one kind of item at a time, so each expected number comes
 * from a single stroke, picture or tape. The stroke and the picture are then altered in place to
 * show when they stop counting.
 */
#include "utils/card_canvas_file_name.h"
#include "utils/card_canvas_render_bounds.h"

#include "support/test_strokes.h"

#include <gtest/gtest.h>

namespace {

TEST(CardCanvasFileName, ParsesAndRemapsOnlyCardCanvasNames) {
  // Ids that contain the prefix or suffix must survive the round trip, so parsing may strip each
  // just once. The empty id has to come back as a value, not as nullopt.
  for (const QString& id : {QString("c1"), QString("__card_canvas__x"), QString("x.canvas"), QString()})
    EXPECT_EQ(CardCanvasFileName::tryParseContentId(CardCanvasFileName::fromContentId(id)), id);
  EXPECT_EQ(CardCanvasFileName::tryParseContentId("notes.canvas"), std::nullopt);
  EXPECT_EQ(CardCanvasFileName::tryParseContentId("__card_canvas__"), std::nullopt);

  const QHash<QString, QString> map{{"old", "new"}};
  EXPECT_EQ(CardCanvasFileName::remapIfCardCanvas("__card_canvas__old.canvas", map), "__card_canvas__new.canvas");
  EXPECT_EQ(CardCanvasFileName::remapIfCardCanvas("__card_canvas__other.canvas", map), "__card_canvas__other.canvas");
  // "old" is a key in the map, but a name without the prefix is left alone.
  EXPECT_EQ(CardCanvasFileName::remapIfCardCanvas("old.pdf", map), "old.pdf");
}

TEST(CardCanvasRenderBounds, FitsTheHeightToTheLowestVisibleCanvasItem) {
  DrawPath old = tk::test::makeStroke({.width = 2, .offsetX = 10, .offsetY = 20});
  old.width = 0;
  old.height = 0;
  // The box runs from 16 before the offset to 17 past it: 10 - 16 = -6 and 10 + 17 = 27.
  EXPECT_EQ(CardCanvasRenderBounds::drawPathBounds(old), QRectF(QPointF(-6, 4), QPointF(27, 37)));

  const QSizeF current(127, 105.83);
  EXPECT_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {}, {}, {}, {}),
            QSizeF(127, CardCanvasRenderBounds::minimumHeight));
  auto low = std::make_shared<DrawPath>(tk::test::makeStroke({.width = 2, .offsetY = 60}));
  low->height = 4;
  // 60 + 4 plus a margin of 16 gives 80, below the current 105.83, so fitting can also shrink the
  // canvas.
  EXPECT_DOUBLE_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {}, {low}, {}, {}).height(), 80);
  low->visable = false;
  EXPECT_DOUBLE_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {}, {low}, {}, {}).height(),
                   CardCanvasRenderBounds::minimumHeight);

  TextOrPictureInfoFields fields;
  fields.type = EDrawType::picture;
  fields.positionType = EPositionType::canvas;
  fields.offsetY = 100;
  fields.height = 30;
  TextOrPictureInfo text = TextOrPictureInfo::fromData(fields);
  // 100 + 30 / 2 = 115: offsetY acts as the vertical centre here, and no margin is added.
  EXPECT_DOUBLE_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {text}, {}, {}, {}).height(), 115);
  text.positionType = EPositionType::pdfPage;
  EXPECT_DOUBLE_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {text}, {}, {}, {}).height(),
                   CardCanvasRenderBounds::minimumHeight);

  Tape tape{};
  tape.start = {0, 50};
  tape.end = {40, 60};
  tape.width = 8;
  // The lower end plus half the tape width: 60 + 8 / 2 = 64.
  EXPECT_DOUBLE_EQ(CardCanvasRenderBounds::resolveAutoFitSize(current, {}, {}, {}, {tape}).height(), 64);
}

}  // namespace
