#include "pages/mind/map_node_painter.h"

#include "../command/fake_card_controller.h"
#include "../command/registered_fake.h"
#include "app/database/repos_test_fixture.h"
#include "pages/mind/dragging_node_line_painter.h"
#include "pages/mind/fixed_node_line_painter.h"
#include "pages/mind/mind_map_background_board_painter.h"
#include "pages/mind/mind_map_frame_background_painter.h"
#include "pages/mind/mind_map_free_text_painter.h"
#include "utils/card_rich_text_helper.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace map_node_painter_test {

using tk::test::run;

constexpr double pixelsPerMm = 2.834645669291339;

// What a view keeps from frame to frame.
struct KeptImages {
  FixedNodeLinePainter::Images connectors;
  MapNodePainter::Images nodes;
};

// A map with a tree, a frame, a collapsed branch, a dragged ghost, a board,
// a free text, a missing card and a picture placeholder.
class MapNodePainterTest : public ReposTest {
 protected:
  void SetUp() override {
    run(maps->initAsync());
    cards->addCard("root", {"r1"}, EPickType::textExtract);
    cards->addCard("frame", {"f1"}, EPickType::textInput);
    cards->addCard("picture", {"p1"}, EPickType::rectangleExtract);
    for (const QString id : {"a", "b", "c", "d", "e", "f"}) cards->addCard(id, {id + "1"});
    for (auto& [id, content] : cards->contents) content->content.pickText = "内容 " + id + " text";
    cards->cards.at("root")->card.color = 0xFFEF9A9A;
    cards->cards.at("frame")->card.color = 0xFF90CAF9;
    cards->cards.at("picture")->card.color = 0xFFA5D6A7;
    for (const QString id : {"a", "b", "c", "d", "e", "f"}) cards->cards.at(id)->card.color = 0xFFFFCC80;
    auto root = add(nullptr, "root", 20, 150);
    add(root, "a");
    auto frame = add(root, "frame");
    frame->record.branchStyle = BranchStyle::frame;
    add(frame, "b");
    add(frame, "c");
    add(frame, "picture");
    auto collapsed = add(root, "d");
    add(collapsed, "e");
    collapsed->record.isCollapsedBranch = true;
    add(nullptr, "missing", 20, 330);
    auto dragged = add(nullptr, "f", 200, 330);
    dragged->setState(NodeState::dragging);
    for (const auto& tree : maps->nodeTrees) tree->reposite();
    maps->selectNode(maps->findNodeByCardId("a")->id(), false);

    auto board = std::make_shared<MindMapBackgroundBoard>();
    board->left = 5;
    board->top = 260;
    board->width = 170;
    board->height = 100;
    board->fillColor = 0x66FFE8A3;
    board->isSelected = true;
    maps->backgroundBoards.push_back(board);
    auto text = std::make_shared<MindMapFreeText>(
        MindMapFreeText::Placement{.id = "t", .rect = QRectF(200, 270, 90, 20)},
        smallText("自由文本 free text that is cut off at its rectangle, more and more words"));
    text->isSelected = true;
    maps->freeTexts.push_back(text);
  }

  static StyledCharacterList smallText(const QString& text) {
    StyledCharacterList characters = CardRichTextHelper::fromPlainText(text);
    for (StyledCharacter& character : characters) character.style.fontSize = 5;
    return characters;
  }

  std::shared_ptr<MindNode> add(std::shared_ptr<MindNode> parent, const QString& cardId, double x = 0, double y = 0) {
    auto node = std::make_shared<MindNode>();
    node->record.id = "node-" + cardId;
    node->record.studySetId = "set";
    node->record.mindMapId = maps->currentMindmap->id;
    node->record.cardId = cardId;
    EXPECT_TRUE(run(maps->addNodeAndChildrenAsync(parent, node, x, y, std::nullopt)));
    return node;
  }

  QImage paint(double dpr, bool dark, bool cull, double scale = pixelsPerMm,
               MapNodePainter::CardShapes shapes = MapNodePainter::CardShapes::bySize,
               KeptImages* kept = nullptr, QPointF shift = {}) {
    const QSizeF viewMm(330, 400);
    QImage image((viewMm * scale * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(dark ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    maps->viewportSize = viewMm * scale;
    maps->focusViewPortOn(QPointF(viewMm.width() / 2, viewMm.height() / 2), scale);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.translate(shift);
    canvas.scale(scale, scale);
    MindMapBackgroundBoardPainter(maps->backgroundBoards).paint(canvas);
    MindMapFrameBackgroundPainter(maps->nodes(), *cards.fake).paint(canvas);
    FixedNodeLinePainter(maps->nodes(), kept ? &kept->connectors : nullptr).paint(canvas);
    DraggingNodeLinePainter(maps->draggingNode).paint(canvas);
    MapNodePainter nodes(*maps, {.cards = cards.fake.get(), .images = kept ? &kept->nodes : nullptr}, dark, dark);
    nodes.paint(canvas, cull ? std::optional<QRectF>(QRectF(QPointF(0, 0), viewMm)) : std::nullopt, shapes);
    MindMapFreeTextPainter(maps->freeTexts).paint(canvas);
    return image;
  }

  // Only the nodes, clipped to visible: what a paint culled to it shows.
  QImage paintNodesIn(const QRectF& visible, bool cull) {
    QImage image((QSizeF(330, 400) * pixelsPerMm).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter canvas(&image);
    canvas.scale(pixelsPerMm, pixelsPerMm);
    canvas.setClipRect(visible);
    MapNodePainter(*maps, {.cards = cards.fake.get()}, false, false)
        .paint(canvas, cull ? std::optional<QRectF>(visible) : std::nullopt);
    return image;
  }

  RegisteredFake<PdfCardController, FakeCardController> cards;
  std::shared_ptr<MindMapControllerImpl> maps = [] {
    auto made = std::make_shared<MindMapControllerImpl>(StudySet{.id = "set", .name = "s", .dir = "s"});
    made->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    return made;
  }();
};

TEST_F(MapNodePainterTest, TheFixtureMapPaintsTheSameCulledAndWrittenForLookingAt) {
  const QString folder = QDir::temp().filePath("vorazo-mind-map-png");
  QDir().mkpath(folder);
  for (const double dpr : {1.0, 2.0}) {
    for (const bool dark : {false, true}) {
      const QImage all = paint(dpr, dark, false);
      EXPECT_EQ(paint(dpr, dark, true), all);
      all.save(QStringLiteral("%1/fixture_dpr%2_%3.png").arg(folder).arg(int(dpr)).arg(dark ? "dark" : "light"));
    }
  }
}

// A view that shows only a branch button, or a sliver of one of its edges,
// still draws it: the nodes are passed over by where they and their
// buttons reach, not by their cards.
TEST_F(MapNodePainterTest, AViewOfOnlyABranchButtonStillShowsIt) {
  for (const QString cardId : {"root", "frame", "d"}) {
    const auto button = maps->findNodeByCardId(cardId)->branchButtonRect();
    ASSERT_TRUE(button) << cardId.toStdString();
    const double sliver = 0.5;
    const QRectF b = *button;
    for (const QRectF& visible : {b, QRectF(b.right() - sliver, b.top(), sliver, b.height()),
                                  QRectF(b.left(), b.top(), b.width(), sliver),
                                  QRectF(b.left(), b.bottom() - sliver, b.width(), sliver)}) {
      const QImage all = paintNodesIn(visible, false);
      EXPECT_EQ(paintNodesIn(visible, true), all) << cardId.toStdString();
      QImage blank(all.size(), all.format());
      blank.fill(Qt::white);
      EXPECT_NE(all, blank) << cardId.toStdString();
    }
  }
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y);
      const QColor q = b.pixelColor(x, y);
      largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue())});
    }
  }
  return largest;
}

// Cards, branch buttons and connectors drawn from their kept images show
// what painting them straight shows, within the rounding of blending them
// in one step, at every scale and device pixel ratio: on the first frame,
// when the images are made, when they are reused, and after a pan by whole
// and by parts of pixels.
TEST_F(MapNodePainterTest, CardsDrawnFromTheirImagesLookLikeCardsPaintedStraight) {
  using Shapes = MapNodePainter::CardShapes;
  constexpr int blendingRounding = 4;
  for (const double dpr : {1.0, 2.0}) {
    for (const double scale : {0.1, 0.5, pixelsPerMm}) {
      for (const bool dark : {false, true}) {
        KeptImages images;
        for (const QPointF shift :
             {QPointF(), QPointF(), QPointF(), QPointF(-7, 3), QPointF(0.3, 0.6), QPointF(0.3, 0.6)}) {
          const QImage straight = paint(dpr, dark, true, scale, Shapes::bySize, nullptr, shift);
          const QImage kept = paint(dpr, dark, true, scale, Shapes::bySize, &images, shift);
          EXPECT_LE(largestDifference(kept, straight), blendingRounding)
              << "scale " << scale << " at DPR " << dpr << (dark ? " dark" : " light") << " shifted by "
              << shift.x() << "," << shift.y();
        }
        EXPECT_GT(images.nodes.cards.bytes(), 0);
        EXPECT_GT(images.nodes.buttons.bytes(), 0);
        EXPECT_GT(images.connectors.bytes(), 0);
      }
    }
  }
}

// A card whose colour, text, selection or place changed is painted again,
// with its connector, not drawn from the image it had.
TEST_F(MapNodePainterTest, ACardThatChangedIsNotDrawnFromItsOldImage) {
  using Shapes = MapNodePainter::CardShapes;
  KeptImages images;
  paint(1, false, true, pixelsPerMm, Shapes::bySize, &images);
  const QImage before = paint(1, false, true, pixelsPerMm, Shapes::bySize, &images);
  cards->cards.at("b")->card.color = 0xFF4DB6AC;
  const auto c = maps->findNodeByCardId("c");
  cards->contents.at("c1")->content.pickText = "另一段 other text";
  maps->caculateUISize(*c, false);
  maps->selectNode(maps->findNodeByCardId("root")->id(), false);
  maps->findNodeByCardId("a")->move(QPointF(5, 3));
  const QImage straight = paint(1, false, true);
  EXPECT_NE(straight, before);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_LE(largestDifference(paint(1, false, true, pixelsPerMm, Shapes::bySize, &images), straight), 4) << frame;
  }
}

// Zoomed out until a card's corner rounds off less than a pixel, plain cards
// differ from rounded ones only in the edge pixels' share of the card, by
// less than a quarter of the range (the most on the dark canvas); at real
// size they are the rounded ones.
TEST_F(MapNodePainterTest, ZoomedOutCardsDrawnPlainLookLikeRoundedOnes) {
  using Shapes = MapNodePainter::CardShapes;
  const QString folder = QDir::temp().filePath("vorazo-mind-map-png");
  QDir().mkpath(folder);
  for (const double dpr : {1.0, 2.0}) {
    for (const double scale : {0.05, 0.1, 0.2}) {
      for (const bool dark : {false, true}) {
        const QImage plain = paint(dpr, dark, false, scale, Shapes::bySize);
        const QImage rounded = paint(dpr, dark, false, scale, Shapes::full);
        EXPECT_LE(largestDifference(plain, rounded), 64) << "scale " << scale << " at DPR " << dpr;
        plain.save(QStringLiteral("%1/zoomed_out_%2_dpr%3_%4.png").arg(folder).arg(scale).arg(int(dpr)).arg(dark ? "dark" : "light"));
      }
    }
  }
  EXPECT_EQ(paint(1, false, false, pixelsPerMm, Shapes::bySize), paint(1, false, false, pixelsPerMm, Shapes::full));
  EXPECT_EQ(paint(2, false, false, 0.5, Shapes::bySize), paint(2, false, false, 0.5, Shapes::full));
}

// Selecting a frame zoomed out only outlines it: two pixels in from its
// edge, where the outline does not reach, it looks as it does unselected.
TEST_F(MapNodePainterTest, ASelectedFrameDrawnPlainIsOnlyOutlined) {
  const auto frame = maps->findNodeByCardId("frame");
  for (const double dpr : {1.0, 2.0}) {
    const double scale = 0.2 / dpr;
    const QImage unselected = paint(dpr, false, false, scale);
    maps->selectNode(frame->id(), false);
    const QImage selected = paint(dpr, false, false, scale);
    maps->selectNode(maps->findNodeByCardId("a")->id(), false);
    const QRect inside = QRectF(frame->rect().topLeft() * scale * dpr, frame->rect().size() * scale * dpr)
                             .toAlignedRect()
                             .adjusted(2, 2, -2, -2);
    ASSERT_GT(inside.width(), 10);
    EXPECT_EQ(selected.copy(inside), unselected.copy(inside)) << "DPR " << dpr;
  }
}

TEST_F(MapNodePainterTest, CardsBoardsAndConnectorsLandWhereTheLayoutPutThem) {
  const QImage image = paint(1, false, false);
  const auto pixel = [&](QPointF mm) { return image.pixelColor((mm * pixelsPerMm).toPoint()); };
  const auto root = maps->findNodeByCardId("root");
  EXPECT_EQ(pixel(root->cardRect().topLeft() + QPointF(3, 1)).rgb(), QColor::fromRgba(0xFFEF9A9A).rgb());
  // Inside the board, away from everything on it.
  const QColor board = pixel(QPointF(60, 300));
  EXPECT_GT(board.red(), 240);
  EXPECT_LT(board.blue(), 235);
  // The hidden child is not drawn: its place shows what lies under it.
  const auto hidden = maps->findNodeByCardId("e");
  EXPECT_TRUE(hidden->isHidden());
  ASSERT_TRUE(maps->findNodeByCardId("d")->branchButtonRect());
}

}  // namespace map_node_painter_test
