/*
 * Checks how tapes drawn on a document are carried over to the content of a review card. Text
 * content gets character ranges with a thickness, found by laying each tape over the character
 * boxes; picture content gets positions as fractions of the stacked extract pieces. The builders
 * make a tape, a content and a card around it, and reviewOnlyBlock sends them through
 * resolveCardPreview and hands back the single block. Input that cannot be mapped is skipped with
 * a logged warning, and the card keeps its content.
 */
#include "services/review_tape_resolver.h"

#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

Tape reviewTape(QString id, qint64 page, QPointF start, QPointF end, double width,
          EPositionType space = EPositionType::canvas, qint64 changedAt = 0) {
  return {.id = std::move(id), .studySetId = "set", .filePathName = "doc.pdf", .layerId = "l", .pageNumber = page,
          .style = ETextureStyle::solid, .color = 0xFF00FF00, .width = width, .coordinateSpace = space,
          .start = start, .end = end, .creationTime = QDateTime::fromMSecsSinceEpoch(0),
          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(changedAt), .isVisual = true};
}

// One text extract piece whose characters are the given boxes.
DocCardContent reviewTextExtract(std::vector<QRectF> boxes, std::optional<QString> text = std::nullopt) {
  DocCardContent c;
  c.id = "content";
  c.type = EPickType::textExtract;
  c.filePathName = "doc.pdf";
  TextExtractData piece;
  // One character for each box keeps the two lengths equal, which the resolver needs to turn box
  // indices into text positions. Passing another text breaks this on purpose.
  piece.text = QString(static_cast<qsizetype>(boxes.size()), QChar('x'));
  piece.charBounds = boxes;
  piece.bounds = boxes;
  piece.pageNumber = 1;
  c.textExtractData = {piece};
  c.pickText = text.value_or(piece.text);
  return c;
}

std::shared_ptr<const DocCardWithDetail> reviewCardOf(DocCardContent content) {
  auto detail = std::make_shared<DocCardWithDetail>();
  detail->card.id = "card";
  detail->contents.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
  return detail;
}

ReviewResolvedContentBlock reviewOnlyBlock(DocCardContent content, const std::vector<Tape>& tapes) {
  const auto preview = ReviewTapeResolver::instance().resolveCardPreview(reviewCardOf(std::move(content)), tapes);
  // ASSERT_EQ would not compile here, as it returns without a value. The check therefore only
  // records the failure, and the empty block below keeps front() from being called on an empty
  // list.
  EXPECT_EQ(preview.blocks.size(), 1u);
  return preview.blocks.empty() ? ReviewResolvedContentBlock{} : preview.blocks.front();
}

TEST(ReviewTapeResolverTest, ACharacterIsCoveredOnlyByMoreThanHalfOfItsBox) {
  struct Case {
    double width;
    bool covered;
  };
  // The tape runs along y = 2.5. At width 5 it covers y from 0 to 5, exactly half of the box,
  // which is not enough. At 5.02 it reaches 5.01 and covers 50.1 of 100.
  for (const Case test : {Case{5, false}, Case{5.02, true}}) {
    const auto block = reviewOnlyBlock(reviewTextExtract({{0, 0, 10, 10}}), {reviewTape("t", 1, {-5, 2.5}, {15, 2.5}, test.width)});
    EXPECT_EQ(block.textTapeOverlays.size(), test.covered ? 1u : 0u) << test.width;
  }
  // A box without height has no area of which a part could be covered, so it gets no overlay
  // although the tape runs across it.
  const auto flat = reviewOnlyBlock(reviewTextExtract({{0, 0, 10, 0}}), {reviewTape("t", 1, {-5, 0}, {15, 0}, 20)});
  EXPECT_TRUE(flat.textTapeOverlays.empty());
}

TEST(ReviewTapeResolverTest, CoveredIndicesCompressIntoHalfOpenRanges) {
  // The end is one past the last index, and a repeated index neither splits nor lengthens a range.
  EXPECT_EQ(ReviewTapeResolver::_compressCoveredIndices({3, 4, 4, 5, 9}),
            (std::vector<ReviewCharacterRange>{{3, 6}, {9, 10}}));
  EXPECT_TRUE(ReviewTapeResolver::_compressCoveredIndices({}).empty());

  std::vector<QRectF> boxes;
  for (int i = 0; i < 10; ++i) boxes.emplace_back(i * 10, 0, 10, 10);
  // Boxes 3, 4 and 5 span x from 30 to 60, just like the tape. Boxes 2 and 6 only meet it at its
  // ends and stay out of the range.
  const auto block = reviewOnlyBlock(reviewTextExtract(boxes), {reviewTape("t", 1, {30, 5}, {60, 5}, 12)});
  ASSERT_EQ(block.textTapeOverlays.size(), 1u);
  EXPECT_EQ(block.textTapeOverlays[0].ranges, (std::vector<ReviewCharacterRange>{{3, 6}}));
}

TEST(ReviewTapeResolverTest, ThicknessIsThePageWidthOverTheMedianHeightClamped) {
  struct Case {
    double characterHeight;
    double factor;
  };
  // With a single box the median is its own height. A pdfPage width of 10 comes to about 28.35 in
  // the units of the boxes: over 12 that is 2.362, over 100 it is 0.28 and is raised to 0.35, over
  // 5 it is 5.67 and is cut to 2.4.
  for (const Case test : {Case{12, 2.362}, Case{100, 0.35}, Case{5, 2.4}}) {
    const double h = test.characterHeight;
    const auto block = reviewOnlyBlock(reviewTextExtract({{0, 0, 10, h}}),
                                 {reviewTape("t", 1, {5, -1}, {5, h + 1}, 10, EPositionType::pdfPage)});
    ASSERT_EQ(block.textTapeOverlays.size(), 1u) << h;
    EXPECT_NEAR(block.textTapeOverlays[0].thicknessFactor, test.factor, 0.001) << h;
  }
}

TEST(ReviewTapeResolverTest, TextOverlaysFollowTheTapesOldestChangeFirst) {
  // The newer tape is passed first and lies on character 1, the older on character 0, so the
  // ranges show which tape came out first.
  const auto block = reviewOnlyBlock(reviewTextExtract({{0, 0, 10, 10}, {10, 0, 10, 10}}),
                               {reviewTape("new", 1, {10, 5}, {20, 5}, 12, EPositionType::canvas, 200),
                                reviewTape("old", 1, {0, 5}, {10, 5}, 12, EPositionType::canvas, 100)});
  ASSERT_EQ(block.textTapeOverlays.size(), 2u);
  EXPECT_EQ(block.textTapeOverlays[0].ranges.front().start, 0);
  EXPECT_EQ(block.textTapeOverlays[1].ranges.front().start, 1);
}

TEST(ReviewTapeResolverTest, MismatchedCharacterBoxesGiveNoOverlaysAndADiagnostic) {
  // The capture has to exist before the resolver runs, or the warning would be missed.
  tk::test::CapturedLog log;
  std::vector<QRectF> boxes(10, QRectF(0, 0, 10, 10));
  const auto block = reviewOnlyBlock(reviewTextExtract(boxes, QString(11, 'x')), {reviewTape("t", 1, {0, 5}, {10, 5}, 12)});
  EXPECT_TRUE(block.textTapeOverlays.empty());
  EXPECT_EQ(block.text, QString(11, 'x'));
  EXPECT_TRUE(log.warnings.join('\n').contains("复习文字胶带跳过：content=content 的 pickText 与逐字坐标长度不一致"));
}

TEST(ReviewTapeResolverTest, ATapeWithNonFiniteCoordinatesIsSkippedAndTheCardKeepsItsContent) {
  tk::test::CapturedLog log;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The good tape comes after the bad one, so its overlay proves that the loop goes on. The
  // warning has to name the skipped tape.
  const auto block = reviewOnlyBlock(reviewTextExtract({{0, 0, 10, 10}}),
                               {reviewTape("bad", 1, {nan, 5}, {10, 5}, 12), reviewTape("good", 1, {0, 5}, {10, 5}, 12)});
  EXPECT_EQ(block.textTapeOverlays.size(), 1u);
  EXPECT_TRUE(log.warnings.join('\n').contains("tape=bad"));
}

TEST(ReviewTapeResolverTest, ImageTapesMapThroughTheStackOfExtractPieces) {
  DocCardContent c;
  c.id = "content";
  c.type = EPickType::rectangleExtract;
  c.filePathName = "doc.pdf";
  c.extractPicture = "cut.png";
  // The pieces are stacked in order into a picture 200 wide and 100 + 50 = 150 high, so a point of
  // the second piece is shifted down by 100.
  c.rectExtractData = {{{{1, {40, 30}, 200, 100}}, 1}, {{{2, {60, 70}, 200, 50}}, 2}};
  const auto block = reviewOnlyBlock(c, {reviewTape("t", 2, {110, 95}, {210, 95}, 10), reviewTape("elsewhere", 3, {0, 0}, {10, 0}, 10)});
  ASSERT_EQ(block.tapeOverlays.size(), 1u);
  const ReviewTapeOverlay& overlay = block.tapeOverlays[0];
  // The start is 110 - 60 = 50 of 200 across and 95 - 70 + 100 = 125 of 150 down. The tape on page
  // 3 meets no piece and leaves no overlay.
  EXPECT_NEAR(overlay.start.x(), 0.25, 1e-4);
  EXPECT_NEAR(overlay.start.y(), 0.8333, 1e-4);
  EXPECT_NEAR(overlay.end.x(), 0.75, 1e-4);
  EXPECT_NEAR(overlay.end.y(), 0.8333, 1e-4);
  // The width is 10 over the height of 150, the shorter side of the stack.
  EXPECT_NEAR(overlay.widthFraction, 0.0667, 1e-4);
}

TEST(ReviewTapeResolverTest, ATallPictureMeasuresWidthsAgainstItsWidth) {
  DocCardContent c;
  c.id = "content";
  c.type = EPickType::rectangleExtract;
  c.filePathName = "doc.pdf";
  c.extractPicture = "cut.png";
  c.rectExtractData = {{{{1, {0, 0}, 100, 300}}, 1}};
  const auto block = reviewOnlyBlock(c, {reviewTape("t", 1, {10, 10}, {90, 10}, 10)});
  ASSERT_EQ(block.tapeOverlays.size(), 1u);
  // Here the width of 100 is the shorter side, so 10 gives 0.1; against the height it would be
  // 0.033.
  EXPECT_NEAR(block.tapeOverlays[0].widthFraction, 0.1, 1e-9);
}

}  // namespace
