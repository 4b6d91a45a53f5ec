/*
 * Checks a review card's preview from its input data down to painted pixels, together with the two
 * tape painters and the picture path resolver on their own. Small builders turn plain values into
 * resolved previews. The tests then mostly put a card into a shown window, look up its parts by
 * object name and count colours in a screenshot. Card and block ids become part of those object
 * names, so an id in the test data and the name searched for later must change together. Cards
 * made with new belong to a window on the stack, which deletes them when the test ends.
 */
#include "pages/review/review_study_card_preview.h"

#include "pages/review/review_picture_path.h"
#include "pages/review/review_tape_overlay_painter.h"
#include "pages/review/review_text_tape_painter.h"
#include "pages/widgets/versioned_file_image.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "utils/pdf_ex_paragraph.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const DocCardWithDetail> reviewCardWithId(QString id, QRgb color = 0xFF3B82F6) {
  auto detail = std::make_shared<DocCardWithDetail>();
  detail->card.id = std::move(id);
  detail->card.color = color;
  return detail;
}

ReviewResolvedContentBlock reviewTextBlock(QString id, QString text, std::vector<ReviewTextTapeOverlay> tapes = {}) {
  ReviewResolvedContentBlock block;
  block.contentId = std::move(id);
  block.type = ReviewResolvedBlockType::text;
  block.text = std::move(text);
  block.textTapeOverlays = std::move(tapes);
  return block;
}

// With an exclusive end, 0 to 12 spans the word Mitochondria and 21 to 24 spans ATP in the first
// test's sentence. The opaque amber is the same colour the pixel counts look for, so changing it
// here without changing them would break those checks.
ReviewTextTapeOverlay reviewTapeOver(int start, int end) {
  return {ETextureStyle::solid, 0xFFF59E0B, {{start, end}}, 1};
}

ReviewResolvedCardPreview reviewPreviewOf(std::shared_ptr<const DocCardWithDetail> card, std::optional<QString> title,
                                    std::vector<ReviewResolvedContentBlock> blocks) {
  return {std::move(card), std::move(title), std::move(blocks)};
}

// Scans the whole image and counts the pixels close to one colour. Callers compare the count with
// a generous bound, so small differences in fonts or text edges do not fail a test the way an
// exact image comparison would.
int reviewPixelsNear(const QImage& image, QColor color, int tolerance = 10) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (tk::test::near(image.pixel(x, y), color, tolerance)) ++count;
  return count;
}

TEST(ReviewStudyCardPreviewTest, ThreeTextTapesWithOneRevealedShowOneOutlineAndTwoCovers) {
  const QString text = QStringLiteral("Mitochondria produce ATP through oxidative phosphorylation in the inner membrane.");
  auto block = reviewTextBlock("b1", text, {reviewTapeOver(0, 12), reviewTapeOver(21, 24), reviewTapeOver(33, 44)});
  QWidget window;
  window.resize(420, 200);
  auto* layout = new QVBoxLayout(&window);
  // revealedTapeCount is 1, so the tape at index 0 counts as revealed and those at indexes 1 and 2
  // stay covered. suppressExpanded keeps the card in its collapsed form, although it is both a
  // question and the current card.
  auto* card = new ReviewStudyCardPreview({.preview = reviewPreviewOf(reviewCardWithId("c1"), QStringLiteral("细胞能量"), {block}),
                                           .isQuestion = true,
                                           .isCurrentCard = true,
                                           .suppressExpanded = true,
                                           .revealedTapeCount = 1,
                                           .badgeLabel = QStringLiteral("当前卡片")},
                                          &window);
  layout->addWidget(card);
  layout->addStretch();
  window.show();
  tk::test::saveShotsAtEachRatio(window, "review_card_three_tapes");
  const QImage shot = tk::test::screenshot(window, "review_card_three_tapes");
  EXPECT_GT(reviewPixelsNear(shot, QColor(0xF5, 0x9E, 0x0B)), 200) << "two covered strips";
  // The tolerance of 40 also counts outline pixels blended with the background, and an outline has
  // far fewer pixels than a filled strip, hence the lower bound of 20.
  EXPECT_GT(reviewPixelsNear(shot, QColor(0x44, 0x8A, 0xFF), 40), 20) << "one blue outline";
  const auto* badge = card->findChild<QLabel*>("review_card_badge");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), QString("当前卡片"));
}

TEST(ReviewStudyCardPreviewTest, ARangeThatWrapsGetsOneStripPerLine) {
  StyledCharacterList characters;
  TextStyle style;
  style.fontSize = 14;
  // One styled entry is added per QChar, so paragraph positions line up with offsets into the
  // plain text given to the painter.
  for (QChar c : QStringLiteral("alpha beta gamma delta epsilon zeta eta theta")) characters.emplace_back(QString(c), style);
  const auto paragraph = std::make_shared<PdfExParagraph>(characters, 90, false);
  // Guards the next check: if the text fitted on one line, a single box would be the right answer
  // and the failure would mislead.
  ASSERT_GT(paragraph->lineCount(), 1);
  ReviewTextTapePainter painter(paragraph, "alpha beta gamma delta epsilon zeta eta theta", {}, true, 0);
  // 0 to 30 runs from alpha to the end of epsilon. Where the lines break depends on the font, so
  // only a minimum of two boxes is required.
  EXPECT_GE(painter.rangeBoxes({0, 30}).size(), 2u);
  // A tape is covered when its index is not below the revealed count: with one revealed, index 1
  // is covered and index 0 is not. With the flag false, even index 3 with nothing revealed is
  // uncovered.
  EXPECT_TRUE(ReviewTextTapePainter::_isOverlayCovered(1, true, 1));
  EXPECT_FALSE(ReviewTextTapePainter::_isOverlayCovered(0, true, 1));
  EXPECT_FALSE(ReviewTextTapePainter::_isOverlayCovered(3, false, 0));

  const std::vector<ReviewTextTapeOverlay> tapes{reviewTapeOver(0, 5)};
  const ReviewTextTapePainter shown(paragraph, "alpha", tapes, true, 0);
  // An equal but separate painter must not ask for a repaint. Raising the revealed count from 0 to
  // 1, or moving the range's end from 5 to 4, must.
  EXPECT_FALSE(ReviewTextTapePainter(paragraph, "alpha", tapes, true, 0).shouldRepaint(shown));
  EXPECT_TRUE(ReviewTextTapePainter(paragraph, "alpha", tapes, true, 1).shouldRepaint(shown));
  EXPECT_TRUE(ReviewTextTapePainter(paragraph, "alpha", {reviewTapeOver(0, 4)}, true, 0).shouldRepaint(shown));
  const ReviewTapeOverlayPainter picture({{ETextureStyle::solid, 0xFF000000, {0, 0}, {1, 1}, 0.1}}, true, 0);
  // The tape lists are built separately, so this passes only if they are compared by value.
  EXPECT_FALSE(ReviewTapeOverlayPainter({{ETextureStyle::solid, 0xFF000000, {0, 0}, {1, 1}, 0.1}}, true, 0).shouldRepaint(picture));
  EXPECT_TRUE(ReviewTapeOverlayPainter({{ETextureStyle::solid, 0xFF000000, {0, 0}, {1, 1}, 0.1}}, false, 0).shouldRepaint(picture));
}

TEST(ReviewStudyCardPreviewTest, FirstBlockOnlyAndTheMapOfRevealedCounts) {
  const auto params = ReviewStudyCardPreview::Params{
      .preview = reviewPreviewOf(reviewCardWithId("c"), std::nullopt, {reviewTextBlock("a", "one"), reviewTextBlock("b", "two"), reviewTextBlock("c", "three")}),
      .isQuestion = true,
      .firstBlockOnly = true};
  // The card is never shown, so its block widgets must exist as soon as the constructor returns.
  ReviewStudyCardPreview card(params);
  EXPECT_FALSE(card.isExpanded());
  EXPECT_TRUE(card.findChild<QWidget*>("review_block_c_a"));
  // Of the three blocks only the first gets a widget. The name joins the card id c and the block
  // id b.
  EXPECT_FALSE(card.findChild<QWidget*>("review_block_c_b"));
}

TEST(ReviewStudyCardPreviewTest, PicturesOutsideTheStudySetFolderAreMissing) {
  tk::test::TemporaryDataDirectory directory;
  const QString folder = directory.path() + "/set";
  QDir().mkpath(folder);
  QImage red(20, 10, QImage::Format_RGB32);
  red.fill(Qt::red);
  red.save(folder + "/cut.png");
  // This file really exists one level above the set folder, so the refusals below cannot be put
  // down to a missing file.
  red.save(directory.path() + "/outside.png");
  // A plain name is joined to the folder, while an absolute path outside it, a climb through two
  // dots, or no folder at all gives no path. Names under assets/ are the exception: they map to
  // the Qt resource tree instead of the folder.
  EXPECT_EQ(ReviewPicturePath::resolve(folder, "cut.png"), folder + "/cut.png");
  EXPECT_FALSE(ReviewPicturePath::resolve(folder, directory.path() + "/outside.png"));
  EXPECT_FALSE(ReviewPicturePath::resolve(folder, "../outside.png"));
  EXPECT_FALSE(ReviewPicturePath::resolve(std::nullopt, "cut.png"));
  EXPECT_EQ(ReviewPicturePath::resolve(folder, "assets/covers/a.png"), QString(":/assets/covers/a.png"));

  ReviewResolvedContentBlock escaping;
  escaping.contentId = "img";
  escaping.type = ReviewResolvedBlockType::image;
  escaping.extractPicture = "../outside.png";
  // Copying keeps the image type, so the two blocks differ only in id, picture and tape.
  ReviewResolvedContentBlock inside = escaping;
  inside.contentId = "img2";
  inside.extractPicture = "cut.png";
  inside.tapeOverlays = {{ETextureStyle::solid, 0xFF10B981, {0.1, 0.5}, {0.9, 0.5}, 0.2}};
  QWidget window;
  window.resize(360, 460);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new ReviewStudyCardPreview({.preview = reviewPreviewOf(reviewCardWithId("c"), QStringLiteral("图片"), {escaping, inside}),
                                                .studySetDir = folder,
                                                .isQuestion = true,
                                                .suppressExpanded = true},
                                               &window));
  auto* child = new ReviewStudyCardPreview(
      {.preview = reviewPreviewOf(reviewCardWithId("k"), QStringLiteral("子卡"), {reviewTextBlock("t", "child")}),
       .badgeLabel = QStringLiteral("子卡片 1"),
       .hierarchyDepth = 1},
      &window);
  layout->addWidget(child);
  window.show();
  auto* missing = window.findChild<VersionedFileImage*>("review_card_image_img");
  auto* shown = window.findChild<VersionedFileImage*>("review_card_image_img2");
  ASSERT_TRUE(missing && shown);
  // Pictures load asynchronously. Until both loads end, neither the placeholder text nor
  // hasPicture is settled, so the checks below have to come after this wait.
  EXPECT_TRUE(tk::test::eventually([&] { return !missing->isLoading() && !shown->isLoading(); }, "the pictures"));
  EXPECT_EQ(missing->placeholderText(), QString("图片丢失！"));
  EXPECT_TRUE(shown->hasPicture());
  EXPECT_TRUE(window.findChild<QWidget*>("review_tape_overlay"));
  EXPECT_TRUE(child->findChild<QWidget*>("review_hierarchy_shell"));
  tk::test::saveShotsAtEachRatio(window, "review_card_pictures_and_child");
}

}  // namespace

namespace {

// With isQuestion and isCurrentCard both set and suppressExpanded left out, the card opens fully.
// The tape over ATP synthase, 0 to 12, must then leave no amber in the picture.
TEST(ReviewStudyCardPreviewTest, TheExpandedQuestionShowsItsBlocksUncoveredAndItsChildCardsInTheDarkThemeToo) {
  QWidget host;
  AppTheme::apply(host, true);
  host.resize(420, 420);
  auto* layout = new QVBoxLayout(&host);
  auto block = reviewTextBlock("b", "ATP synthase turns the proton gradient into ATP.", {reviewTapeOver(0, 12)});
  std::vector<ReviewResolvedCardPreview> children{
      reviewPreviewOf(reviewCardWithId("k1"), QStringLiteral("质子梯度"), {reviewTextBlock("k1b", "gradient")}),
      reviewPreviewOf(reviewCardWithId("k2"), QStringLiteral("合酶"), {reviewTextBlock("k2b", "synthase")})};
  // The violet card colour is far from the tape's amber, so it cannot add to the zero count
  // expected below.
  auto* card = new ReviewStudyCardPreview({.preview = reviewPreviewOf(reviewCardWithId("q", 0xFF8B5CF6), QStringLiteral("能量转换"), {block}),
                                           .isQuestion = true,
                                           .isCurrentCard = true,
                                           .childCards = children,
                                           .badgeLabel = QStringLiteral("当前卡片")},
                                          &host);
  layout->addWidget(card);
  layout->addStretch();
  host.show();
  EXPECT_TRUE(card->isExpanded());
  EXPECT_TRUE(card->findChild<QWidget*>("review_expanded_blocks"));
  QStringList badges;
  for (const auto* badge : card->findChildren<QLabel*>("review_card_badge")) badges << badge->text();
  // The children were given no badge labels, so the parent numbers them by position, starting at
  // 1. Comparing the whole list also fixes the order: the parent's badge first, then k1 and k2.
  EXPECT_EQ(badges, (QStringList{"当前卡片", "子卡片 1", "子卡片 2"}));
  EXPECT_TRUE(card->findChild<QWidget*>("review_child_card_q_k2"));
  const QImage shot = tk::test::screenshot(host, "review_card_expanded_dark");
  EXPECT_EQ(reviewPixelsNear(shot, QColor(0xF5, 0x9E, 0x0B)), 0) << "the expanded blocks show uncovered";
  tk::test::saveShotsAtEachRatio(host, "review_card_expanded_dark");
}

}  // namespace
