/*
 * Covers the resolver that turns stored rows into what a review shows: card titles and blocks, the
 * mind map around the reviewed card, and the document preview with its layers and extracts. The
 * builders at the top fill rows with fixed values, so a test sets just the fields its rule depends
 * on. For document and canvas content, the rows are first grouped by ReviewDocumentSources::group,
 * and the resolver then reads strokes, extracts and settings from that grouping. The card details
 * are passed in separately.
 */
#include "services/review_content_resolver.h"

#include "utils/card_canvas_file_name.h"

#include <gtest/gtest.h>

namespace {

MindMap reviewMap(QString id, bool isMaster = false) {
  MindMap m;
  m.id = std::move(id);
  m.name = m.id + "-name";
  m.isMaster = isMaster;
  return m;
}

// The creation time is equal for all nodes built here, so it decides no order unless a test
// changes it. Note that y comes before x: the trailing arguments 1, 5 mean sort index 1 and y 5.
MindMapNode reviewNode(QString id, QString mapId, std::optional<QString> cardId, std::optional<QString> parentId = {},
                 qint64 sortIndex = 0, double y = 0, double x = 0) {
  MindMapNode n;
  n.id = std::move(id);
  n.mindMapId = std::move(mapId);
  n.cardId = std::move(cardId);
  n.parentId = std::move(parentId);
  n.sortIndex = sortIndex;
  n.positionX = x;
  n.positionY = y;
  n.creationTime = QDateTime::fromMSecsSinceEpoch(1000);
  return n;
}

DocCardContent reviewContent(QString id, EPickType type, QString file = "doc.pdf") {
  DocCardContent c;
  c.id = std::move(id);
  c.studysetId = "set";
  c.type = type;
  c.filePathName = std::move(file);
  return c;
}

// The one box serves as the bounds and as both the first and last character rectangle, as for a
// piece on a single line.
TextExtractData reviewTextPiece(qint64 page, QRectF box) {
  TextExtractData piece;
  piece.text = "ab";
  piece.bounds = {box};
  piece.pageNumber = page;
  piece.firstCharRect = box;
  piece.lastChartRect = box;
  return piece;
}

// The colour differs from the 0xFFE5E7EB that a node without card details gets, so a test can tell
// a card's own colour from the fallback.
std::shared_ptr<const DocCardWithDetail> reviewCard(QString id, std::vector<DocCardContent> contents,
                                              QStringList title = {}) {
  auto detail = std::make_shared<DocCardWithDetail>();
  detail->card.id = std::move(id);
  detail->card.title = std::move(title);
  detail->card.color = 0xFF112233;
  for (auto& c : contents) detail->contents.push_back(std::make_shared<DocCardContentEx>(std::move(c)));
  return detail;
}

DocumentLayer reviewLayer(QString id, qint64 sortIndex, bool visible = true) {
  return {.id = std::move(id), .studySetId = "set", .filePathName = "doc.pdf", .name = "L", .sortIndex = sortIndex,
          .isVisible = visible, .isLocked = false};
}

// Carries no points, so tests using it can check where a stroke ends up, by id, file, layer and
// page, but not its shape.
std::shared_ptr<DrawPath> reviewStroke(QString id, QString layerId, qint64 page = 1) {
  DrawPath::Init init{.id = std::move(id), .studySetId = "set", .filePathName = "doc.pdf", .layerId = std::move(layerId),
                      .pageNumber = page, .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000,
                      .baseStrokeWidth = 1, .opacity = 255, .points = nullptr, .positionType = EPositionType::pdfPage,
                      .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 0, .height = 0};
  return std::make_shared<DrawPath>(std::move(init));
}

const ReviewContentResolver& reviewResolver() { return ReviewContentResolver::instance(); }

TEST(ReviewContentResolverTest, PreferredNodeFollowsMasterMapThenMapOrderThenSortIndexThenCreation) {
  struct Case {
    const char* name;
    std::vector<MindMap> maps;
    std::vector<MindMapNode> nodes;
    QString expectedFocus;
  };
  auto at = [](MindMapNode n, qint64 sortIndex, qint64 created) {
    n.sortIndex = sortIndex;
    n.creationTime = QDateTime::fromMSecsSinceEpoch(created);
    return n;
  };
  // The losing node is listed first in each case, so simply taking the first node would fail them
  // all. The rules are tried in rank order: in the sort index case the loser has the earlier
  // creation time, 1 against 9, and must still lose.
  const std::vector<Case> cases{
      {"master map wins", {reviewMap("m1"), reviewMap("m2", true)}, {reviewNode("a", "m1", "c"), reviewNode("b", "m2", "c")}, "b"},
      {"earlier map wins", {reviewMap("m1"), reviewMap("m2")}, {reviewNode("b", "m2", "c"), reviewNode("a", "m1", "c")}, "a"},
      {"missing map ranks last", {reviewMap("m1")}, {reviewNode("x", "gone", "c"), reviewNode("a", "m1", "c")}, "a"},
      {"lower sort index wins", {reviewMap("m1")}, {at(reviewNode("a", "m1", "c"), 5, 1), at(reviewNode("b", "m1", "c"), 2, 9)}, "b"},
      {"earlier creation wins", {reviewMap("m1")}, {at(reviewNode("a", "m1", "c"), 1, 9), at(reviewNode("b", "m1", "c"), 1, 3)}, "b"},
  };
  for (const Case& test : cases) {
    // The card details are left empty, since the choice of the focused node must not depend on
    // them.
    const auto preview = reviewResolver().resolveAnswerMindMapPreview(test.maps, test.nodes, {}, "c");
    ASSERT_TRUE(preview) << test.name;
    EXPECT_EQ(preview->focusedNodeId, test.expectedFocus) << test.name;
  }
}

TEST(ReviewContentResolverTest, AnswerAndContextIdsComeFromTheNodeItsParentSiblingsAndChildren) {
  const std::vector<MindMap> maps{reviewMap("m")};
  // Siblings are listed out of order on purpose of the sort checks: n and s2 share sort index 1
  // and creation time, so y decides, 3 before 5.
  const std::vector<MindMapNode> nodes{
      reviewNode("p", "m", "cp"),
      reviewNode("s2", "m", "cs2", "p", 1, 5),
      reviewNode("n", "m", "c", "p", 1, 3),
      reviewNode("s1", "m", "cs1", "p", 0),
      reviewNode("k1", "m", "ck", "n", 0),
      reviewNode("k2", "m", "ck", "n", 1),
      reviewNode("k3", "m", std::nullopt, "n", 2),
  };
  // Takes the card itself, then the cards of its child nodes. k1 and k2 both hold ck, which
  // appears once, and k3 has no card and is passed over.
  EXPECT_EQ(reviewResolver().resolveAnswerCardIdsFromFlatNodes(maps, nodes, "c"), (QStringList{"c", "ck"}));
  // The order is parent, then the siblings with the node in its place among them, then the
  // children.
  EXPECT_EQ(reviewResolver().resolveMindMapPreviewCardIdsFromFlatNodes(maps, nodes, "c"),
            (QStringList{"cp", "cs1", "c", "cs2", "ck"}));
  // A card that no node refers to still yields itself, so the caller has a card to show.
  EXPECT_EQ(reviewResolver().resolveAnswerCardIdsFromFlatNodes(maps, nodes, "lonely"), QStringList{"lonely"});
  EXPECT_EQ(reviewResolver().resolveMindMapPreviewCardIdsFromFlatNodes(maps, nodes, "lonely"), QStringList{"lonely"});

  const auto preview = reviewResolver().resolveAnswerMindMapPreview(maps, nodes, {{"c", reviewCard("c", {}, {"T"})}}, "c");
  ASSERT_TRUE(preview);
  QStringList order;
  // Nodes are not merged by card as the ids above are: k1 and k2 both stay, and so does k3 without
  // a card.
  for (const auto& n : preview->nodes) order << n.id;
  EXPECT_EQ(order, (QStringList{"p", "s1", "n", "s2", "k1", "k2", "k3"}));
  EXPECT_FALSE(preview->nodes[0].parentId);
  EXPECT_EQ(preview->nodes[2].parentId, QString("p"));
  EXPECT_TRUE(preview->nodes[2].isFocused);
  EXPECT_EQ(preview->nodes[2].title, QString("T"));
  EXPECT_EQ(preview->nodes[2].color, 0xFF112233u);
  // Node p has a card id but no details were passed for it, so it gets the fallback colour and no
  // title.
  EXPECT_EQ(preview->nodes[0].color, 0xFFE5E7EBu);
  EXPECT_FALSE(preview->nodes[0].title);
  // Unlike p, node k3 has no card id at all, and that case gets a fixed title.
  EXPECT_EQ(preview->nodes[6].title, QString("未关联卡片"));
}

TEST(ReviewContentResolverTest, RootNodeContextIsTheNodeAndItsChildren) {
  // The node called other has no parent either, yet it is left out: two roots of one map do not
  // count as siblings.
  const std::vector<MindMapNode> nodes{reviewNode("n", "m", "c"), reviewNode("k", "m", "ck", "n"), reviewNode("other", "m", "co")};
  EXPECT_EQ(reviewResolver().resolveMindMapPreviewCardIdsFromFlatNodes({reviewMap("m")}, nodes, "c"), (QStringList{"c", "ck"}));
}

TEST(ReviewContentResolverTest, TitlesAndBlocks) {
  // Blank titles are dropped before joining, so no stray separator remains in front of A.
  EXPECT_EQ(buildReviewCardTitle(*reviewCard("c", {}, {"  ", "A", "B"})), QString("A / B"));
  EXPECT_FALSE(buildReviewCardTitle(*reviewCard("c", {}, {" ", ""})));

  auto typed = reviewContent("t", EPickType::textInput);
  typed.pickText = "typed";
  // Typed text has no extract data to take character styles from, so the block carries plain text.
  const auto typedBlock = buildReviewResolvedContentBlock(typed);
  ASSERT_TRUE(typedBlock);
  EXPECT_EQ(typedBlock->type, ReviewResolvedBlockType::text);
  EXPECT_TRUE(typedBlock->styledCharacters.empty());

  // Text and picture path hold nothing but spaces, which counts as empty, so there is no block to
  // show.
  auto blank = reviewContent("b", EPickType::rectangleExtract);
  blank.pickText = "  ";
  blank.extractPicture = " ";
  EXPECT_FALSE(buildReviewResolvedContentBlock(blank));
  // A canvas gives a block even with no text or picture, and the block still has a size.
  const auto canvas = buildReviewResolvedContentBlock(reviewContent("cv", EPickType::canvas));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->type, ReviewResolvedBlockType::canvas);
  EXPECT_TRUE(canvas->canvasSize);

  auto picture = reviewContent("p", EPickType::rectangleExtract);
  picture.extractPicture = "pic.png";
  // The two rectangles are 100 wide and 50 and 100 high. The expected ratio is 100 / (50 + 100) =
  // 0.667, so the gap between them does not count; with it the height would be 160 and the ratio
  // 0.625.
  picture.rectExtractData = {{{{1, {0, 0}, 100, 50}, {1, {0, 60}, 100, 100}}, 1}};
  const auto pictureBlock = buildReviewResolvedContentBlock(picture);
  ASSERT_TRUE(pictureBlock);
  EXPECT_EQ(pictureBlock->type, ReviewResolvedBlockType::image);
  EXPECT_NEAR(*pictureBlock->imageAspectRatio, 0.667, 0.001);
  // Without rectangles there is no height to divide by, so the result is empty.
  EXPECT_FALSE(resolveReviewImageAspectRatio(reviewContent("none", EPickType::rectangleExtract)));
}

class ReviewDocumentSceneTest : public ::testing::Test {
 protected:
  // Groups the rows at the moment of the call, so a test must fill them before. The first card is
  // the reviewed one, and any others follow as answer cards.
  std::shared_ptr<const ReviewDocumentPreview> resolve(std::vector<std::shared_ptr<const DocCardWithDetail>> cards) {
    return reviewResolver().resolveAnswerDocumentPreview(cards, ReviewDocumentSources::group(rows));
  }

  ReviewDocumentSources::Rows rows;
};

// Layers come out topmost first: the fallback layer, then high with sort index 5, then low with 0.
// An empty visible layer is kept, while a hidden one goes together with its strokes.
TEST_F(ReviewDocumentSceneTest, HiddenLayersDropOutAndUnknownLayersGoToAFallbackLayerOnTop) {
  auto anchor = reviewContent("a", EPickType::textExtract);
  anchor.textExtractData = {reviewTextPiece(1, {10, 10, 20, 10})};
  auto other = reviewContent("o", EPickType::rectangleExtract);
  other.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  rows.contents = {anchor, other};
  rows.layers = {reviewLayer("low", 0), reviewLayer("high", 5), reviewLayer("hidden", 9, false)};
  // Stroke h belongs to a known but hidden layer and disappears; u names a layer with no row and
  // must survive in the fallback layer. On layer low, s2 is listed first but lies on page 2, so s1
  // has to come out ahead of it.
  rows.strokes = {reviewStroke("s2", "low", 2), reviewStroke("s1", "low", 1), reviewStroke("h", "hidden"), reviewStroke("u", "missing")};

  const auto preview = resolve({reviewCard("c", {anchor})});
  ASSERT_TRUE(preview);
  // No document row was given, and the preview is built all the same, with this flag telling the
  // difference.
  EXPECT_FALSE(preview->documentExists);
  EXPECT_EQ(preview->anchor.type, ReviewDocumentAnchorType::textExtract);
  ASSERT_EQ(preview->scene.layers.size(), 3u);
  EXPECT_EQ(preview->scene.layers[0].name, QString("图层"));
  EXPECT_EQ(preview->scene.layers[0].drawPaths.size(), 1u);
  EXPECT_TRUE(preview->scene.layers[1].drawPaths.empty());
  ASSERT_EQ(preview->scene.layers[2].drawPaths.size(), 2u);
  EXPECT_EQ(preview->scene.layers[2].drawPaths[0].id(), QString("s1"));
  ASSERT_EQ(preview->scene.extracts.size(), 2u);
  EXPECT_TRUE(preview->scene.extracts[0].isAnchor);
  // The anchor is drawn filled to stand out from the other extracts of the document, which get a
  // border alone.
  EXPECT_EQ(preview->scene.extracts[0].displayStyle, EExtractDisplayStyle::borderFill);
  EXPECT_FALSE(preview->scene.extracts[1].isAnchor);
  EXPECT_EQ(preview->scene.extracts[1].displayStyle, EExtractDisplayStyle::border);
  // This is the background used when the file has no canvas config row.
  EXPECT_EQ(preview->scene.backgroundStyle, InfiniteCanvasBackgroundStyle::lightDot);
}

TEST_F(ReviewDocumentSceneTest, TheAnchorComesFromTheReviewedCardOnly) {
  auto childExtract = reviewContent("x", EPickType::rectangleExtract);
  childExtract.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  auto typed = reviewContent("t", EPickType::textInput);
  typed.pickText = "t";
  // The child card has a usable extract, but the reviewed card has only typed text, so no preview
  // may be built from the child.
  EXPECT_FALSE(resolve({reviewCard("c", {typed}), reviewCard("child", {childExtract})}));
  EXPECT_FALSE(resolve({}));
}

TEST_F(ReviewDocumentSceneTest, DocumentFieldsAreCopiedWhenTheRowExists) {
  auto anchor = reviewContent("a", EPickType::rectangleExtract);
  anchor.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  // The spaces around the alias are trimmed by displayName, as checked below.
  StudyDocument document{.studysetId = "set", .filePathName = "doc.pdf", .aliasName = "  Alias ", .type = DocumentType::pdf,
                         .position = "[]", .kuotuLeft = 30, .kuotuRight = 4};
  rows.documents = {document};
  rows.canvasConfigs = {{"set", "doc.pdf", InfiniteCanvasBackgroundStyle::squareGrid}};
  const auto preview = resolve({reviewCard("c", {anchor})});
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->documentExists);
  EXPECT_EQ(preview->kuotuLeft, 30);
  EXPECT_EQ(preview->displayName(), QString("Alias"));
  EXPECT_EQ(preview->scene.backgroundStyle, InfiniteCanvasBackgroundStyle::squareGrid);
}

TEST_F(ReviewDocumentSceneTest, ResolveContentBuildsAllFourParts) {
  auto anchor = reviewContent("a", EPickType::rectangleExtract);
  anchor.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  anchor.extractPicture = "cut.png";
  const auto reviewed = reviewCard("c", {anchor}, {"Q"});
  const auto child = reviewCard("ck", {}, {"Child"});
  // The rows are empty here, so the anchor of the document preview can come only from the reviewed
  // card's own contents.
  const auto sources = ReviewDocumentSources::group(rows);
  const ReviewTapeGroups tapes;
  // The reviewed card is given twice, by itself for the question and as the first answer card, so
  // the child is at index 1. Tapes and sources are passed as pointers and must live until
  // resolveContent returns.
  ReviewContentResolver::Inputs inputs{reviewed, {reviewed, child}, {},     {reviewMap("m")},
                                       {reviewNode("n", "m", "c"), reviewNode("k", "m", "ck", "n")}, &tapes, &sources};
  const ReviewResolvedContent resolved = reviewResolver().resolveContent(inputs);
  EXPECT_EQ(resolved.questionPreview.title, QString("Q"));
  ASSERT_EQ(resolved.answerCardPreviews.size(), 2u);
  EXPECT_EQ(resolved.answerCardPreviews[1].title, QString("Child"));
  ASSERT_TRUE(resolved.mindMapPreview);
  EXPECT_EQ(resolved.mindMapPreview->nodes.size(), 2u);
  ASSERT_TRUE(resolved.documentPreview);
  EXPECT_EQ(resolved.documentPreview->anchorContentId, QString("a"));
}

}  // namespace

namespace {

TEST_F(ReviewDocumentSceneTest, OneGroupingOfTheStudySetServesEveryCard) {
  auto first = reviewContent("a", EPickType::rectangleExtract, "one.pdf");
  first.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  auto second = reviewContent("b", EPickType::rectangleExtract, "two.pdf");
  second.rectExtractData = {{{{1, {0, 0}, 5, 5}}, 1}};
  rows.contents = {first, second};
  // The builder puts strokes on doc.pdf, so the file is changed afterwards. Layer l has no row,
  // which sends both strokes to the fallback layer and gives each preview exactly one layer.
  auto inOne = reviewStroke("s1", "l");
  inOne->filePathName = "one.pdf";
  auto inTwo = reviewStroke("s2", "l");
  inTwo->filePathName = "two.pdf";
  rows.strokes = {inOne, inTwo};
  const ReviewDocumentSources sources = ReviewDocumentSources::group(rows);
  // One entry for each file that has strokes.
  ASSERT_EQ(sources.strokes.size(), 2);
  for (const auto& [content, stroke] : {std::pair{first, QString("s1")}, std::pair{second, QString("s2")}}) {
    const auto preview = reviewResolver().resolveAnswerDocumentPreview({reviewCard("c", {content})}, sources);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->scene.layers.size(), 1u);
    ASSERT_EQ(preview->scene.layers[0].drawPaths.size(), 1u);
    EXPECT_EQ(preview->scene.layers[0].drawPaths[0].id(), stroke);
    // The extract of the other file must not show, although both are in the same grouping.
    EXPECT_EQ(preview->scene.extracts.size(), 1u);
    EXPECT_EQ(preview->scene.layers[0].drawPaths[0].stroke.get(), (stroke == "s1" ? inOne : inTwo).get())
        << "the stored stroke itself, not a copy";
  }
}

}  // namespace

namespace {

TEST_F(ReviewDocumentSceneTest, AMindMapNodesCardCanvasComesWithItsOwnStrokesOnly) {
  // The content itself has an empty file name; its strokes are found under the name derived from
  // its id, cv.
  const QString canvasFile = CardCanvasFileName::fromContentId("cv");
  auto onCanvas = reviewStroke("ink", "l");
  onCanvas->filePathName = canvasFile;
  // This stroke shares the layer id but lies on doc.pdf, so it would show up if strokes were
  // matched by layer alone.
  auto onPdf = reviewStroke("page-ink", "l");
  rows.strokes = {onCanvas, onPdf};
  const auto sources = ReviewDocumentSources::group(rows);
  const auto reviewed = reviewCard("c", {reviewContent("cv", EPickType::canvas, "")}, {"Q"});
  const std::vector<MindMap> maps{reviewMap("m")};
  const std::vector<MindMapNode> nodes{reviewNode("n", "m", "c")};
  // The sources are an optional last argument. Without them, as checked at the end, the canvas
  // block is still there but has no canvas content.
  const auto preview = reviewResolver().resolveAnswerMindMapPreview(maps, nodes, {{"c", reviewed}}, "c", &sources);
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->nodes.size(), 1u);
  ASSERT_EQ(preview->nodes[0].blocks.size(), 1u);
  const auto& canvas = preview->nodes[0].blocks[0].canvasContent;
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->filePathName, canvasFile);
  ASSERT_EQ(canvas->scene.layers.size(), 1u);
  ASSERT_EQ(canvas->scene.layers[0].drawPaths.size(), 1u);
  EXPECT_EQ(canvas->scene.layers[0].drawPaths[0].id(), QString("ink"));
  EXPECT_FALSE(reviewResolver().resolveAnswerMindMapPreview(maps, nodes, {{"c", reviewed}}, "c")->nodes[0].blocks[0]
                   .canvasContent)
      << "without the set's rows there is nothing to paint";
}

}  // namespace
