/*
 * Covers the mind map preview in three layers: the computed card layout, the matrix that fits it
 * into a view, and the widget that paints both. Layout and fit are called directly and compared
 * with exact numbers. The widget tests show a window, wait until the matrix is no longer the
 * identity, which marks the first fit, and then read the scale or the painted pixels.
 */
#include "pages/review/review_mind_map_preview_view.h"

#include "support/eventually.h"
#include "support/screenshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

ReviewMindMapNodePreview reviewMapNode(QString id, std::optional<QString> parentId, QPointF position, double width,
                                 QRgb color, QString title, bool focused = false) {
  ReviewMindMapNodePreview node;
  node.id = std::move(id);
  node.parentId = std::move(parentId);
  node.position = position;
  node.width = width;
  // Fixed font sizes leave the title, the width and the blocks as what can make one card taller
  // than another.
  node.titleTextFontSize = 6;
  node.contentTextFontSize = 5;
  node.color = color;
  node.title = std::move(title);
  node.isFocused = focused;
  return node;
}

ReviewResolvedContentBlock mapTextBlock(QString text) {
  ReviewResolvedContentBlock block;
  // The id has to be copied before the text is moved into the block two lines below; in the other
  // order it would be empty.
  block.contentId = text;
  block.type = ReviewResolvedBlockType::text;
  block.text = std::move(text);
  return block;
}

std::shared_ptr<ReviewMindMapPreview> reviewFamily() {
  auto preview = std::make_shared<ReviewMindMapPreview>();
  preview->focusedNodeId = "focus";
  // The siblings are listed out of order on purpose: their y values are 90, 10 and -50, so the
  // layout has to sort them by position. Other tests reach the parent as nodes[0] and the focus as
  // nodes[2], so the order of this list must stay.
  preview->nodes = {reviewMapNode("parent", std::nullopt, {0, 0}, 50, 0xFFFDE68A, "细胞"),
                    reviewMapNode("sib-b", "parent", {300, 90}, 60, 0xFFBFDBFE, "叶绿体"),
                    reviewMapNode("focus", "parent", {300, 10}, 70, 0xFFBBF7D0, "线粒体", true),
                    reviewMapNode("sib-a", "parent", {300, -50}, 60, 0xFFBFDBFE, "细胞核"),
                    reviewMapNode("kid-1", "focus", {500, 0}, 55, 0xFFFECACA, "嵴"),
                    reviewMapNode("kid-2", "focus", {500, 40}, 55, 0xFFFECACA, "基质")};
  preview->nodes[2].blocks = {mapTextBlock("produces ATP")};
  return preview;
}

TEST(ReviewMindMapPreviewViewTest, ParentSiblingsAndChildrenStandInColumnsAroundTheFocus) {
  const auto preview = reviewFamily();
  const auto layout = ReviewMindMapPreviewView::_buildCanvasLayout(*preview);
  const auto* parent = layout.find("parent");
  const auto* focus = layout.find("focus");
  const auto* first = layout.find("sib-a");
  const auto* last = layout.find("sib-b");
  const auto* kid = layout.find("kid-1");
  ASSERT_TRUE(parent && focus && first && last && kid);
  EXPECT_DOUBLE_EQ(parent->cardRect.left(), 80);
  EXPECT_DOUBLE_EQ(parent->cardRect.center().y(), focus->cardRect.center().y());
  // The columns add up from the left: 80, plus the parent's width of 50, plus the gap gives about
  // 147.64 for the focus. The children follow at 147.64 + 70 + 17.64, about 235.28.
  EXPECT_DOUBLE_EQ(focus->cardRect.left(), 80 + 50 + 17.638888888888886);
  EXPECT_LT(first->cardRect.top(), focus->cardRect.top());
  EXPECT_LT(focus->cardRect.top(), last->cardRect.top());
  EXPECT_NEAR(focus->cardRect.top() - first->cardRect.bottom(), 7.055555555555555, 1e-9);
  EXPECT_DOUBLE_EQ(kid->cardRect.left(), focus->cardRect.left() + 70 + 17.638888888888886);
  // This child has a title but no blocks, so the focus with its text block must come out taller.
  const auto* bare = layout.find("kid-2");
  EXPECT_GT(focus->cardRect.height(), bare->cardRect.height());
}

TEST(ReviewMindMapPreviewViewTest, ANodeWithoutTitleOrBlocksHasTheBareHeight) {
  ReviewMindMapPreview preview;
  preview.focusedNodeId = "n";
  preview.nodes = {reviewMapNode("n", std::nullopt, {0, 0}, 40, 0xFFE5E7EB, "", true)};
  // The helper stores a title even when it is given an empty string, so the optional has to be
  // cleared to get a node with no title at all.
  preview.nodes[0].title.reset();
  const auto layout = ReviewMindMapPreviewView::_buildCanvasLayout(preview);
  EXPECT_DOUBLE_EQ(layout.nodes[0].cardRect.height(), 4.2333333333333325 + 1.411111111111111);
}

TEST(ReviewMindMapPreviewViewTest, AFrameParentDrawsAFrameAndNoConnectors) {
  auto preview = reviewFamily();
  preview->nodes[0].branchStyle = BranchStyle::frame;
  const auto layout = ReviewMindMapPreviewView::_buildCanvasLayout(*preview);
  const auto* parent = layout.find("parent");
  ASSERT_TRUE(parent);
  EXPECT_TRUE(parent->isFrame());
  // As a frame, the parent's outer rectangle encloses the focus card instead of standing in a
  // column beside it.
  EXPECT_TRUE(parent->outerRect.contains(layout.find("focus")->cardRect));
}

TEST(ReviewMindMapPreviewViewTest, TheFitIsClampedBetweenOneTwentiethAndTwoAndAHalf) {
  const QSizeF view(600, 400);
  // The fit leaves 24 pixels on each side, as the third rectangle shows: (600 - 48) / 276 = 2 and
  // (400 - 48) / 176 = 2. By the same sum a width of 100000 asks for about 0.0055 and is raised to
  // 0.05, while the 10 by 5 rectangle asks for over 50 and is held at 2.5.
  EXPECT_DOUBLE_EQ(ReviewMindMapPreviewView::fitMatrix(QRectF(80, 80, 100000, 50), view).m11(), 0.05);
  EXPECT_DOUBLE_EQ(ReviewMindMapPreviewView::fitMatrix(QRectF(80, 80, 10, 5), view).m11(), 2.5);
  const QTransform centred = ReviewMindMapPreviewView::fitMatrix(QRectF(80, 80, 276, 176), view);
  EXPECT_NEAR(centred.m11(), 2, 1e-9);
  EXPECT_NEAR(centred.map(QPointF(80 + 138, 80 + 88)).x(), 300, 1e-9);
}

TEST(ReviewMindMapPreviewViewTest, TheViewFitsOnceAndShowsTheFamily) {
  QWidget window;
  window.resize(640, 420);
  auto* view = new ReviewMindMapPreviewView(reviewFamily(), std::nullopt, &window);
  view->resize(640, 420);
  window.show();
  EXPECT_TRUE(tk::test::eventually([&] { return !view->matrix().isIdentity(); }, "the fit"));
  const double fitted = view->matrix().m11();
  EXPECT_GE(fitted, ReviewMindMapPreviewView::minFitScale);
  tk::test::saveShotsAtEachRatio(window, "review_mind_map_family");

  // A title change keeps the user's view; the nodes' places are what refits.
  auto retitled = reviewFamily();
  retitled->nodes[2].title = "新标题";
  view->setPreview(retitled, std::nullopt);
  // Gives the event loop time to run a refit, so that an unwanted one would show in the scale.
  QTest::qWait(20);
  EXPECT_DOUBLE_EQ(view->matrix().m11(), fitted);
}

TEST(ReviewMindMapPreviewViewTest, HugeAndTinyContentAreFittedAtTheClamps) {
  // In a 480 wide view the 40000 wide node would need a scale near 0.01, and the 8 wide one would
  // allow about 54, so both end at a clamp.
  for (const auto& [width, scale, name] : {std::tuple{40000.0, 0.05, "huge"}, std::tuple{8.0, 2.5, "tiny"}}) {
    auto preview = std::make_shared<ReviewMindMapPreview>();
    preview->focusedNodeId = "n";
    preview->nodes = {reviewMapNode("n", std::nullopt, {0, 0}, width, 0xFFBBF7D0, "节点", true)};
    QWidget window;
    window.resize(480, 320);
    auto* view = new ReviewMindMapPreviewView(preview, std::nullopt, &window);
    view->resize(480, 320);
    window.show();
    EXPECT_TRUE(tk::test::eventually([&] { return !view->matrix().isIdentity(); }, "the fit"));
    EXPECT_DOUBLE_EQ(view->matrix().m11(), scale) << name;
    tk::test::saveShotsAtEachRatio(window, QStringLiteral("review_mind_map_%1").arg(name));
  }
}

// An unfocused node whose one block is a card canvas holding a blue
// rectangle extract over its left half.
std::shared_ptr<ReviewMindMapPreview> canvasNode(bool withContent) {
  auto preview = std::make_shared<ReviewMindMapPreview>();
  preview->focusedNodeId = "n";
  preview->nodes = {reviewMapNode("n", std::nullopt, {0, 0}, 90, 0xFFBBF7D0, "画布卡片")};
  ReviewResolvedContentBlock block;
  block.contentId = "cv";
  block.type = ReviewResolvedBlockType::canvas;
  block.canvasSize = QSizeF(120, 60);
  // Without content canvasContent stays unset, which gives the baseline picture that the blue
  // pixels are compared with.
  if (withContent) {
    auto canvas = std::make_shared<ReviewDocumentPreview>();
    canvas->scene.backgroundStyle = InfiniteCanvasBackgroundStyle::pureWhite;
    ReviewDocumentExtractPreview extract;
    extract.type = EPickType::rectangleExtract;
    extract.color = 0xFF1E40FF;
    extract.displayStyle = EExtractDisplayStyle::fill;
    extract.rectExtractData = {{{{1, {5, 5}, 50, 50}}, 1}};
    canvas->scene.extracts = {extract};
    block.canvasContent = canvas;
  }
  preview->nodes[0].blocks = {block};
  return preview;
}

int bluePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The comparison adds 0 or 1. The node's own green, 0xBBF7D0, does not count, since its blue
      // is only 21 above its red and lies below its green.
      count += c.blue() > c.red() + 30 && c.blue() > c.green() + 20;
    }
  return count;
}

TEST(ReviewMindMapPreviewViewTest, ACardCanvasIsPaintedInsideItsBlock) {
  // Indexed by the bool of the loop: 0 holds the count without content, 1 the count with it.
  int painted[2] = {};
  for (const bool withContent : {false, true}) {
    QWidget window;
    window.resize(480, 320);
    auto* view = new ReviewMindMapPreviewView(canvasNode(withContent), std::nullopt, &window);
    view->resize(480, 320);
    window.show();
    ASSERT_TRUE(tk::test::eventually([&] { return !view->matrix().isIdentity(); }, "the fit"));
    QTest::qWait(20);
    painted[withContent] = bluePixels(view->grab().toImage());
    if (withContent) tk::test::saveShotsAtEachRatio(window, "review_mind_map_card_canvas");
  }
  EXPECT_EQ(painted[0], 0) << "without its content the canvas area stays empty";
  EXPECT_GT(painted[1], painted[0] + 2000) << "the canvas's extract is painted in its block";
}

TEST(ReviewMindMapPreviewViewTest, WithoutNodesTheViewSaysSo) {
  // A null preview is valid input and leads to the message label, not to an empty view.
  ReviewMindMapPreviewView view(nullptr, std::nullopt);
  view.show();
  const auto* message = view.findChild<QLabel*>("review_mind_map_message");
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), QString("当前卡片未关联脑图节点"));
}

}  // namespace
