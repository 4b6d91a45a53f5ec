/*
 * Tests the layer panel together with a real DocumentLayerStore over the test database. The
 * fixture inserts three layers, loads them into the store and builds the panel on it; the tiles
 * appear later, so tests wait for them before touching any. Reordering is tested both by calling
 * the drop handler and by real long-press drags, and the outcome is read from the store. The
 * remaining tests cover adding a layer and fitting the rows to narrow widths.
 */
#include "pages/study/document_layer_panel.h"

#include "app/database/repos_test_fixture.h"
#include "controllers/document_layer_store.h"
#include "pages/study/document_layer_tile.h"
#include "support/eventually.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using tk::test::run;

const QString kDoc = QStringLiteral("a.pdf");

class DocumentLayerPanelTest : public ReposTest {
 protected:
  DocumentLayerPanelTest() {
    for (const char* id : {"a", "b", "c"}) {
      // Turns the letter into a sort position: a is 0, b is 1, c is 2, so the layers start in the
      // order a, b, c.
      const qint64 index = id[0] - 'a';
      EXPECT_TRUE(run(DocumentLayerRepos().insertAsync({.id = id, .studySetId = "set", .filePathName = kDoc, .name = id,
                                                        .sortIndex = index, .isVisible = true, .isLocked = false},
                                                       *database())));
    }
    // The rows have to be in the database before this load, and the load is finished before the
    // panel is created on the store.
    run(layers->ensureLayersLoadedAsync(kDoc));
    panel = new DocumentLayerPanel(&window, layers, kDoc, {});
  }
  // The order as the store has it, top layer first, independent of what the tiles show.
  QStringList order() {
    QStringList ids;
    for (const auto& layer : layers->getLayers(kDoc)) ids << layer.id;
    return ids;
  }
  ::testing::AssertionResult tilesShown() {
    // Tile a stands for all three. The tiles are not there right after construction, so this polls
    // for it.
    return tk::test::eventually([this] { return panel->tileOf("a") != nullptr; }, "the tiles of the layers");
  }
  // A panel tall enough for every tile and the room below the last.
  ::testing::AssertionResult shownWithTiles() {
    window.resize(400, 600);
    panel->setGeometry(0, 0, 300, 500);
    window.show();
    // The drag tests need real positions, so the window must be exposed before tiles are measured.
    if (!QTest::qWaitForWindowExposed(&window)) return ::testing::AssertionFailure() << "the window is not shown";
    return tilesShown();
  }

  // The store takes its collaborators as functions. Here they return no controllers and no
  // documents, which leaves the layers themselves as the only thing under test.
  std::shared_ptr<DocumentLayerStore> layers = std::make_shared<DocumentLayerStore>(
      StudySet{.id = "set", .name = "set", .dir = "set"},
      DocumentLayerStore::Collaborators{.drawController = [] { return nullptr; },
                                         .drawObjectController = [] { return nullptr; },
                                         .tapeController = [] { return nullptr; },
                                         .documents = []() -> QCoro::Task<std::vector<StudyDocument>> { co_return {}; },
                                         .refreshDocument = [](const QString&) {}});
  QWidget window;
  DocumentLayerPanel* panel = nullptr;
};

TEST_F(DocumentLayerPanelTest, DroppingATileBeforeOrAfterAnotherStoresTheNewOrder) {
  struct Case {
    LayerDropPreview drop;
    QString dragged;
    QStringList order;
  };
  // Only the first case changes anything: a goes behind c, giving b, c, a. In the second, a is
  // already before b; the third has no target; the fourth drops a on itself.
  const Case cases[] = {{{LayerDropMode::after, "c"}, "a", {"b", "c", "a"}},
                        {{LayerDropMode::before, "b"}, "a", {"a", "b", "c"}},
                        {{LayerDropMode::none, std::nullopt}, "c", {"a", "b", "c"}},
                        {{LayerDropMode::before, "a"}, "a", {"a", "b", "c"}}};
  for (const Case& c : cases) {
    run(panel->_handleDrop({LayerDropMode::before, "a"}, "a"));  // back to a, b, c
    // Writes the full starting order, since the cases share one store and the first leaves b, c, a
    // behind.
    run(layers->reorderLayersAsync(kDoc, {"a", "b", "c"}));
    run(panel->_handleDrop(c.drop, c.dragged));
    EXPECT_EQ(order(), c.order) << c.dragged.toStdString();
  }
}

TEST_F(DocumentLayerPanelTest, AddingShowsTheNewLayerOnTopMarkedCurrent) {
  ASSERT_TRUE(tilesShown());
  panel->findChild<QPushButton*>("layer_add")->click();
  // Four is the three layers of the fixture plus the new one. Its id is not known in advance, so
  // it is taken from the front of the list, which is the top.
  const auto addedIsCurrent = [&] {
    return layers->getLayers(kDoc).size() == 4 && layers->isCurrentLayer(kDoc, layers->getLayers(kDoc).front().id);
  };
  ASSERT_TRUE(tk::test::eventually(addedIsCurrent, "the added layer to be current"));
  const QString added = layers->getLayers(kDoc).front().id;
  // The store changes before the panel has built the tile, so the tile is awaited separately.
  ASSERT_TRUE(tk::test::eventually([&] { return panel->tileOf(added) != nullptr; }, "the tile of the added layer"));
  DocumentLayerTile* tile = panel->tileOf(added);
  EXPECT_NE(tile->findChild<QLabel*>("layer_current_pill"), nullptr);
  EXPECT_EQ(panel->tileOf("a")->findChild<QLabel*>("layer_current_pill"), nullptr);
  EXPECT_EQ(tile->look(), LayerTileLook::current);
}

}  // namespace

namespace {

TEST_F(DocumentLayerPanelTest, HoldingATileAndDraggingItBelowTheLastMovesItToTheBottom) {
  ASSERT_TRUE(shownWithTiles());
  DocumentLayerTile* dragged = panel->tileOf("a");
  DocumentLayerTile* bottom = panel->tileOf("c");
  ASSERT_TRUE(dragged && bottom);
  // A point 30 pixels below the lower edge of c, expressed in the coordinates of a, because the
  // tile that was pressed receives the whole gesture. It is computed before the lift, while the
  // tiles are at rest.
  const QPoint last = dragged->mapFromGlobal(bottom->mapToGlobal(QPoint(100, bottom->height() + 30)));
  const QPoint grab(100, dragged->height() / 2);
  QTest::mousePress(dragged, Qt::LeftButton, {}, grab);
  // The move counts as a drag only once the hold has lifted the tile, which the floating copy
  // shows.
  ASSERT_TRUE(tk::test::eventually([&] { return panel->findChild<QLabel*>("layer_lifted_copy") != nullptr; },
                                   "the long press to lift the tile"));
  QTest::mouseMove(dragged, last);
  QTest::mouseRelease(dragged, Qt::LeftButton, {}, last);
  EXPECT_TRUE(tk::test::eventually([&] { return order() == QStringList({"b", "c", "a"}); }, "the stored new order"))
      << order().join(",").toStdString();
}

TEST_F(DocumentLayerPanelTest, WhileATileIsDraggedTheOthersSlideAsideAroundTheSlotWhereItLands) {
  ASSERT_TRUE(shownWithTiles());
  DocumentLayerTile* dragged = panel->tileOf("a");
  DocumentLayerTile* middle = panel->tileOf("b");
  // The distance from one tile's top to the next, spacing included, so the drag is measured in
  // rows and not in fixed pixels.
  const int row = middle->y() - dragged->y();
  const QPoint grab(100, dragged->height() / 2);
  QTest::mousePress(dragged, Qt::LeftButton, {}, grab);
  ASSERT_TRUE(tk::test::eventually([&] { return panel->dropPlaceholder() != nullptr; }, "the long press to lift the tile"));
  QFrame* slot = panel->dropPlaceholder();
  EXPECT_EQ(dragged->height(), 0) << "the lifted tile leaves its room to the slot";
  const int middleAtRest = middle->y();
  // Half a row and a bit more down: the dragged centre passes below the middle tile's.
  QTest::mouseMove(dragged, grab + QPoint(0, row + row / 4));
  // Read straight after the move, before the animation has advanced. The tile is first placed
  // lower than it was and then slides up to its new place.
  const int middleAtStart = middle->y();
  EXPECT_GT(middleAtStart, middleAtRest) << "the tile slides up from below";
  // Waits for real travel of at least 60 pixels, not merely for the first step of the animation.
  ASSERT_TRUE(tk::test::eventually([&] { return middle->y() < slot->y() && middle->y() <= middleAtStart - 60; },
                                   "the tile to move above the slot"));
  EXPECT_LT(middle->y(), middleAtRest);
  tk::test::screenshot(window, "layer_drop_preview");
  // Released at the same point as the last move, so the stored order must match the preview: a
  // lands between b and c.
  QTest::mouseRelease(dragged, Qt::LeftButton, {}, grab + QPoint(0, row + row / 4));
  EXPECT_TRUE(tk::test::eventually([&] { return order() == QStringList({"b", "a", "c"}); }, "the stored new order"))
      << order().join(",").toStdString();
  EXPECT_TRUE(tk::test::eventually([&] { return panel->dropPlaceholder() == nullptr; }, "the drag to end"));
}

}  // namespace

namespace {

TEST_F(DocumentLayerPanelTest, EveryRowFitsThePanelWithItsButtonsAndNoSidewaysScrolling) {
  // A name too long for a row, which would push the buttons out or cause sideways scrolling if it
  // were not shortened.
  run(layers->renameLayerAsync(kDoc, "b", QStringLiteral("第二章 线性方程组与矩阵的秩的批注")));
  ASSERT_TRUE(tilesShown());
  window.resize(400, 700);
  window.show();
  // Tries the width the panel gets in a 1600 by 1000 area and a narrower one of 250.
  for (const int width : {DocumentLayerPanel::sizeFor(QSize(1600, 1000)).width(), 250}) {
    panel->setGeometry(0, 0, width, 560);
    ASSERT_TRUE(tk::test::eventually([&] { return panel->tileOf("b") && panel->tileOf("b")->isVisible(); }, "the rows"));
    // Lets the pending layout for the new width run before anything is measured.
    QCoreApplication::processEvents();
    auto* scroll = panel->findChild<QScrollArea*>();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << width;
    for (const char* id : {"a", "b", "c"}) {
      DocumentLayerTile* tile = panel->tileOf(id);
      const QWidget* more = tile->findChild<QWidget*>("layer_more");
      // The button's rectangle in viewport coordinates. It must lie wholly inside, so a button cut
      // off at the edge fails as well.
      const QRect shown = QRect(more->mapTo(scroll->viewport(), QPoint()), more->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << id << " at " << width;
    }
  }
  // The loop ended at 250, so the wider size is restored before the shortened name is checked.
  panel->setGeometry(0, 0, DocumentLayerPanel::sizeFor(QSize(1600, 1000)).width(), 560);
  QCoreApplication::processEvents();
  const auto* name = panel->tileOf("b")->findChild<QLabel*>("layer_name");
  // The name is cut at its end: the beginning stays, an ellipsis character closes it, and the
  // tooltip keeps the full text.
  EXPECT_TRUE(name->text().startsWith(QStringLiteral("第二章")) && name->text().endsWith(QChar(0x2026)))
      << name->text().toStdString();
  EXPECT_EQ(name->toolTip(), QStringLiteral("第二章 线性方程组与矩阵的秩的批注"));
}

}  // namespace
