/*
 * These tests build small trees of nodes by hand, wrap them in a NodeTree and compare the
 * resulting rectangles and positions with sums worked out from the node sizes. Constructing the
 * NodeTree runs the layout, so children, branch style and collapse flags are set first, and a
 * change made afterwards needs a call to reposite. Expected values are written in terms of the
 * layout's own spacing constants, so they follow those constants if they change. Child ordering,
 * hiding on collapse and tree membership are checked the same way.
 */
#include "models/frame_layout.h"
#include "models/mind_algorithm.h"
#include "models/node_tree.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace mind_map_layout_test {

constexpr double kTolerance = 1e-9;
constexpr double D = MindAlgorithm::siblingDistance;
constexpr double G = MindAlgorithm::levelGap;
constexpr double P = FrameLayout::frameInset;

// The width goes into the record while the height is set on the node itself, so both are given
// here before any layout reads them.
std::shared_ptr<MindNode> node(const QString& id, double width = 88, double height = 30) {
  auto made = std::make_shared<MindNode>();
  made->record.id = id;
  made->record.width = width;
  made->height = height;
  return made;
}

// The explicit sort index fixes the sibling order, so layout tests don't depend on the clock.
void attach(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& child, qint64 sortIndex) {
  parent->addChild(parent, child, sortIndex);
}

TEST(MindNodeTest, NewChildrenTakeTheClockThenTheLargestPlusOneAndEqualIndexesGoByCreation) {
  auto root = node("r");
  auto a = node("a");
  auto b = node("b");
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  root->addChild(root, a);
  EXPECT_GE(a->record.sortIndex, before);
  root->addChild(root, b);
  // This holds however far the clock has moved between the two calls, because b follows its
  // sibling's index and not the time.
  EXPECT_EQ(b->record.sortIndex, a->record.sortIndex + 1);
  // Re-adding a child moves it to the end.
  root->addChild(root, a);
  EXPECT_EQ(root->children.back(), a);

  // The later node is attached first, so insertion order alone would leave it in front. With both
  // indexes at 5, only the creation time can put the early one first.
  auto early = node("early");
  auto late = node("late");
  early->record.creationTime = QDateTime::fromMSecsSinceEpoch(1000);
  late->record.creationTime = QDateTime::fromMSecsSinceEpoch(2000);
  auto parent = node("p");
  attach(parent, late, 5);
  attach(parent, early, 5);
  EXPECT_EQ(parent->children.front(), early);
}

TEST(MindNodeTest, CollapsingHidesTheDescendantsButKeepsTheNodeAndItsButton) {
  auto root = node("r");
  auto child = node("c");
  auto leaf = node("l");
  attach(root, child, 1);
  attach(child, leaf, 1);
  child->record.isCollapsedBranch = true;
  NodeTree tree(root, 0, 0);
  EXPECT_FALSE(child->isHidden());
  EXPECT_TRUE(leaf->isHidden());
  // The point is the centre of the leaf's own rectangle, so only its hidden state can make the hit
  // test fail.
  EXPECT_FALSE(leaf->isOverCard(leaf->rect().center()));
  EXPECT_FALSE(leaf->branchButtonRect());
  ASSERT_TRUE(child->branchButtonRect());
  // The button's centre lies 19.8 * 25.4 / 72 / 2 = 3.4925 to the right of the card's edge.
  EXPECT_NEAR(child->branchButtonRect()->center().x(), child->rect().right() + 19.8 * 25.4 / 72 / 2, kTolerance);
  EXPECT_FALSE(leaf->branchButtonRect());
  // Collapsing affects visibility only: r, c and l all stay in the tree's notes.
  EXPECT_EQ(tree.notes.size(), 3u);
}

TEST(NodeTreeTest, RefusesNodesOfOtherTreesAndRoots) {
  auto root = node("r");
  auto other = node("o");
  NodeTree tree(root, 0, 0);
  NodeTree second(other, 100, 0);
  EXPECT_FALSE(tree.addNote(other, node("x")));
  EXPECT_FALSE(tree.removeNote(root));
  EXPECT_TRUE(tree.addNote(root, node("y")));
  // Only the root and y are counted, so the refused calls changed nothing.
  EXPECT_EQ(tree.notes.size(), 2u);
}

TEST(MindAlgorithmTest, TreeLayoutTable) {
  // A lone root stays exactly where it is.
  auto lone = node("lone");
  NodeTree loneTree(lone, 12.5, -7.25);
  EXPECT_EQ(lone->position.x(), 12.5);
  EXPECT_EQ(lone->position.y(), -7.25);

  // One child: on the parent's line, G right of its right edge.
  auto parent = node("p", 60, 20);
  auto only = node("c", 40, 50);
  attach(parent, only, 1);
  NodeTree single(parent, 10, 20);
  EXPECT_NEAR(only->position.y(), 20, kTolerance);
  // A position holds the left edge in x and the vertical centre in y, which is why the parent's
  // full width is added here but no height above.
  EXPECT_NEAR(only->position.x(), 10 + 60 + G, kTolerance);

  // Two leaves of heights h1 and h2: centres (h1 + h2) / 2 + D apart.
  auto two = node("two");
  auto first = node("f", 88, 30);
  auto second = node("s", 88, 70);
  attach(two, first, 1);
  attach(two, second, 2);
  NodeTree pair(two, 0, 0);
  // Half of each card plus the gap: 15 + D + 35 = 50 + D.
  EXPECT_NEAR(second->position.y() - first->position.y(), (30 + 70) / 2.0 + D, kTolerance);
  EXPECT_NEAR(two->position.y(), 0, kTolerance);

  // A chain: the left edge is the sum of the ancestors' widths plus d × G.
  auto a = node("a", 50);
  auto b = node("b", 70);
  auto c = node("c2", 30);
  attach(a, b, 1);
  attach(b, c, 1);
  NodeTree chain(a, 5, 0);
  // The node's own width of 30 plays no part, giving 125 + 2 * G.
  EXPECT_NEAR(c->position.x(), 5 + 50 + 70 + 2 * G, kTolerance);
}

TEST(MindAlgorithmTest, TallSubtreePushesLaterSiblingsAndTheParentIsCentred) {
  auto root = node("r");
  auto shortOne = node("short", 88, 20);
  auto tall = node("tall", 88, 20);
  auto last = node("last", 88, 20);
  attach(root, shortOne, 1);
  attach(root, tall, 2);
  attach(root, last, 3);
  // Four cards of height 40 need far more room than the parent's 20, so the subtree and not the
  // card must decide the spacing of the siblings.
  for (int i = 0; i < 4; ++i) attach(tall, node("t" + QString::number(i), 88, 40), i);
  NodeTree tree(root, 0, 0);
  const double tallBottom = tall->children.back()->rect().bottom();
  EXPECT_GE(last->rect().top() - tallBottom, D - kTolerance);
  EXPECT_GE(tall->children.front()->rect().top() - shortOne->rect().bottom(), D - kTolerance);
  EXPECT_NEAR(root->position.y(), 0, kTolerance);
  EXPECT_NEAR(tall->position.y(), (tall->children.front()->position.y() + tall->children.back()->position.y()) / 2,
              kTolerance);
}

TEST(MindAlgorithmTest, CollapsedChildrenTakeNoRoom) {
  auto root = node("r");
  auto collapsed = node("c", 88, 20);
  auto next = node("n", 88, 20);
  attach(root, collapsed, 1);
  attach(root, next, 2);
  for (int i = 0; i < 5; ++i) attach(collapsed, node("h" + QString::number(i), 88, 60), i);
  collapsed->record.isCollapsedBranch = true;
  NodeTree tree(root, 0, 0);
  // Both cards are 20 high, so the centres are 10 + D + 10 apart, as for two leaves. The five
  // hidden cards of height 60 add nothing.
  EXPECT_NEAR(next->position.y() - collapsed->position.y(), 20 + D, kTolerance);
}

TEST(FrameLayoutTest, FrameTable) {
  // One child: one column below the card.
  auto frame = node("f", 88, 30);
  frame->record.branchStyle = BranchStyle::frame;
  auto child = node("c", 120, 40);
  attach(frame, child, 1);
  NodeTree one(frame, 10, 50);
  ASSERT_TRUE(frame->frameRect);
  // The child is wider than the card, 120 against 88, so it sets the width of the frame.
  EXPECT_NEAR(frame->rect().width(), 120 + 2 * P, kTolerance);
  // From top to bottom: inset, card of 30, header gap, child of 40, inset.
  EXPECT_NEAR(frame->rect().height(), 30 + 40 + 2 * P + FrameLayout::headerGap, kTolerance);
  // For a frame, rect() is the whole frame and cardRect() the card within it, so the position
  // given to the tree fixes the frame's left edge and centre line.
  EXPECT_NEAR(frame->rect().left(), 10, kTolerance);
  EXPECT_NEAR(frame->rect().center().y(), 50, kTolerance);
  EXPECT_NEAR(frame->cardRect().left(), 10 + P, kTolerance);
  EXPECT_NEAR(child->rect().top(), frame->cardRect().bottom() + FrameLayout::headerGap, kTolerance);

  // A collapsed frame is its card and 2P.
  frame->record.isCollapsedBranch = true;
  one.reposite();
  // With the child hidden, the card's 88 sets the width again, and the header gap drops out of the
  // height.
  EXPECT_NEAR(frame->rect().width(), 88 + 2 * P, kTolerance);
  EXPECT_NEAR(frame->rect().height(), 30 + 2 * P, kTolerance);

  // Without children a frame-style node is a plain card laid out as a tree.
  auto bare = node("bare");
  bare->record.branchStyle = BranchStyle::frame;
  NodeTree alone(bare, 0, 0);
  EXPECT_FALSE(bare->frameRect);
}

TEST(FrameLayoutTest, EqualChildrenGrowColumnsTowardsASquareInChildOrder) {
  auto frame = node("f", 40, 40);
  frame->record.branchStyle = BranchStyle::frame;
  std::vector<std::shared_ptr<MindNode>> children;
  for (int i = 0; i < 9; ++i) {
    children.push_back(node("c" + QString::number(i), 40, 40));
    attach(frame, children.back(), i);
  }
  NodeTree tree(frame, 0, 0);
  std::vector<double> columns;
  for (const auto& child : children) {
    // A left edge is recorded whenever it differs from the previous child's. Going back to an
    // earlier column would record it again, as in 0, 50, 0, and fail the sorted check below.
    if (columns.empty() || std::abs(columns.back() - child->rect().left()) > kTolerance) columns.push_back(child->rect().left());
  }
  EXPECT_GT(columns.size(), 1u);
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
  const QRectF r = frame->rect();
  // This passes while the height is above zero and less than twice the width.
  EXPECT_LT(std::abs(r.width() - r.height()), r.width());
}

TEST(FrameLayoutTest, TreeNodeInsideAFrameKeepsItsChildrenToItsRight) {
  auto frame = node("f");
  frame->record.branchStyle = BranchStyle::frame;
  auto inner = node("i", 50, 20);
  auto leaf = node("l", 30, 20);
  attach(frame, inner, 1);
  attach(inner, leaf, 1);
  NodeTree tree(frame, 0, 0);
  // Inside a frame the gap to a tree child comes from FrameLayout::treeChildOffset, not from the
  // level gap used in plain trees.
  EXPECT_NEAR(leaf->rect().left(), inner->rect().right() + FrameLayout::treeChildOffset, kTolerance);
  EXPECT_NEAR(leaf->rect().center().y(), inner->rect().center().y(), kTolerance);
  // The frame has to enclose grandchildren too, not just its direct children.
  EXPECT_TRUE(frame->rect().contains(leaf->rect()));
}

}  // namespace mind_map_layout_test
