/*
 * Checks how a card tile shows a canvas content when the workspace's controllers are registered,
 * so that a live read-only view is built instead of an empty box. The fixture's constructor draws
 * a real stroke through an editor view and stores a tape under the same canvas file name; that
 * name is what links them to the card's content. Each test then builds a tile over the card, finds
 * the view by its object name, lets it settle and reads pixels of the grabbed tile. Canvas
 * coordinates become tile pixels by multiplying with the view's scale and adding the view's origin
 * in the tile.
 */
#include "pages/study/cards/doc_card_tile.h"

#include "../../../../../tools/canvas_view_controllers.h"
#include "../../../../../tools/pdf_view_scene.h"
#include "../../command/registered_fake.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "database/repos/tape_repos.h"
#include "models/doc_card_with_detail.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_view.h"
#include "pages/study/cards/cards_view_palette.h"
#include "pages/study/cards/readonly_card_canvas.h"
#include "support/fake_document_controller.h"
#include "support/one_layer_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "utils/card_canvas_file_name.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using Phase = DrawingPointerEvent::Phase;

constexpr double canvasScale = CardCanvasPlaceholder::cardCanvasScale;
const QString contentId = QStringLiteral("drawn");

// A workspace over a temporary note.db with every controller a canvas view
// needs, and a card holding one canvas of 127 × 105.8 mm with a red line
// drawn across it and a covered tape below the line.
class DocCardTileCanvasTest : public ::testing::Test {
 protected:
  // The stroke and the tape must be stored before a test makes its tile, since the tile's view
  // reads them by file name. Member initializers have already run here, so the scene and the
  // controllers exist.
  DocCardTileCanvasTest() {
    // The settings have to be loaded before they are assigned, so that the load cannot come after
    // these values and replace them.
    wait(scene.strokes->settingsLoadedAsync());
    scene.strokes->drawMode.set(DrawMode::finger);
    scene.strokes->penSetting.color.set(0xFFD50000);
    scene.strokes->penSetting.strokeWidth.set(3);
    drawLine(QPointF(20, 30), QPointF(100, 30));
    const QDateTime now = QDateTime::currentDateTime();
    wait(scene.tapes->addTapesAsync({Tape{.id = "tape", .studySetId = scene.studySet.id,
                                          .filePathName = CardCanvasFileName::fromContentId(contentId),
                                          .layerId = "layer", .pageNumber = 1, .style = ETextureStyle::solid,
                                          .color = 0xFF00C853, .width = 12,
                                          .coordinateSpace = EPositionType::canvas, .start = QPointF(20, 70),
                                          .end = QPointF(100, 70), .creationTime = now, .lastUpdateTime = now,
                                          .isVisual = true}}));
    DocCardContent content{.id = contentId, .cardId = "card", .studysetId = scene.studySet.id,
                           .type = EPickType::canvas, .color = 0xFF2E7D32};
    // The size is stored in the content's position field. At the full scale 127 × 105.83 gives 360
    // × 300 pixels, the size the first test expects.
    content.position = encodeCardCanvasContentSize({127, 105.83333333333333});
    card->card.id = "card";
    card->card.studysetId = scene.studySet.id;
    card->contents = {std::make_shared<DocCardContentEx>(content)};
  }

  // Drawn with the pen on the card's canvas as the card editor shows it.
  void drawLine(QPointF from, QPointF to) {
    // Draws through the editor's own pointer handlers, so the stroke takes the same route as a
    // user's. The viewport is locked at the tile's scale and its matrix is not persisted, so
    // drawing leaves no scroll or zoom behind.
    InfiniteCanvasView editor({.filePathName = CardCanvasFileName::fromContentId(contentId), .viewportId = 7,
                               .studySetId = scene.studySet.id, .persistViewportMatrix = false,
                               .enableCanvasExtract = false, .lockViewport = true,
                               .lockedViewportScale = canvasScale});
    editor.resize(360, 300);
    editor.show();
    waitUntil([&] { return editor.isReady(); }, 10000);
    const auto send = [&](Phase phase, QPointF canvas) {
      // The conversion yields an optional that is dereferenced unchecked, which is why the view
      // has to be ready before the first event is sent.
      const QPointF global = *editor._canvasToGlobal(canvas);
      const DrawingPointerEvent event{PointerKind::mouse, phase, 1, 1, editor.mapFromGlobal(global), global, 1, 0, 1,
                                      phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
      if (phase == Phase::down) editor._handlePointerDown(event, InfiniteCanvasToolType::pen);
      if (phase == Phase::move) editor._handlePointerMove(event);
      // Only the release returns a task to wait for; press and move finish within the call.
      if (phase == Phase::up) wait(editor._handlePointerUp(event));
    };
    send(Phase::down, from);
    // Ten even steps: for the line from x 20 to x 100 each move advances 8 units, and the last one
    // lands on the end point where the release follows.
    for (int i = 1; i <= 10; ++i) send(Phase::move, from + (to - from) * i / 10.0);
    send(Phase::up, to);
    // The editor is destroyed when this function returns, so the command that stores the stroke
    // has to be finished first.
    wait(commands->waitForPendingCommandsAsync());
  }

  // The tile at that width once its canvas has come in and settled.
  QImage settledShot(DocCardTile& tile, InfiniteCanvasView& view) {
    waitUntil([&] { return view.isReady(); }, 10000);
    // Being ready does not mean everything is painted, so the view gets twenty repaints with at
    // least 20 ms of event handling after each, some 400 ms in all.
    for (int i = 0; i < 20; ++i) {
      view.repaint();
      QTest::qWait(20);
    }
    return tile.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Counts clearly red pixels with loose limits, so antialiased edges of the line still count. The
  // pen colour (213, 0, 0) passes, while the tape's green (0, 200, 83) fails on red and green.
  // QRect's bottom and right are inclusive, hence the <= in both loops.
  static int redPixels(const QImage& shot, const QRect& box) {
    int hits = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 120 && c.blue() < 120) ++hits;
      }
    return hits;
  }

  // The order of the members matters: the documents and controllers are built from the scene, and
  // the two references below them are bound to members of the controllers object.
  pdf_view_scene::Scene scene;
  RegisteredFake<DocumentLayerController, OneLayerController> layers;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>(scene.studySet);
  pdf_view_scene::CanvasViewControllers controllers{scene.studySet, documents};
  const std::shared_ptr<CommandManager>& commands = controllers.commands;
  const std::shared_ptr<InfiniteCanvasControllerImpl>& canvases = controllers.canvases;
  std::shared_ptr<DocCardWithDetail> card = std::make_shared<DocCardWithDetail>();
};

TEST_F(DocCardTileCanvasTest, ACanvasShowsItsStrokesAndItsTapesUncoveredOnTheCanvasBackground) {
  for (const bool dark : {false, true}) {
    QWidget host;
    host.setPalette(AppTheme::palette(dark));
    auto* tile = new DocCardTile(&host, card, [](const QString&) { return nullptr; }, scene.folder, nullptr);
    tile->resize(400, tile->heightForWidth(400));
    host.resize(tile->size());
    host.show();
    auto* view = tile->findChild<InfiniteCanvasView*>("study_card_canvas_view_" + contentId);
    ASSERT_NE(view, nullptr) << "a live canvas where its controllers are registered";
    EXPECT_TRUE(view->params().isReadOnly);
    EXPECT_TRUE(view->params().lockViewport);
    EXPECT_EQ(view->params().tapeCoveredOverride, std::optional<bool>(false));
    const QColor background = CardsViewPalette::of(*tile).canvasBackground;
    EXPECT_EQ(view->params().backgroundColor, std::optional<QColor>(background));
    EXPECT_NEAR(view->width(), 360, 1) << "2.83 pixels a millimetre";
    EXPECT_NEAR(view->height(), 300, 1);
    const QImage shot = settledShot(*tile, *view);
    tk::test::saveShotsAtEachRatio(*tile, dark ? "doc_card_tile_canvas_dark" : "doc_card_tile_canvas_light");
    // The shot is of the whole tile, so canvas points need the view's offset inside the tile
    // added.
    const QPoint origin = view->mapTo(tile, QPoint());
    // The box reaches from y 26 to y 34 in canvas units, centred on the line at y 30 and covering
    // its whole length from 20 to 100.
    EXPECT_GT(redPixels(shot, QRectF(QPointF(origin) + QPointF(20, 26) * canvasScale, QSizeF(80, 8) * canvasScale).toRect()), 100)
        << "the line, " << (dark ? "dark" : "light");
    // The point (60, 70) is the middle of the tape, so a covered tape would show its green there
    // and not the background.
    const QColor tapeMiddle = shot.pixelColor((QPointF(origin) + QPointF(60, 70) * canvasScale).toPoint());
    EXPECT_TRUE(tk::test::near(tapeMiddle.rgb(), background)) << "an uncovered tape is only outlined";
  }
}

// A tile 200 wide leaves 180 pixels for the canvas, half of its natural 360. Height and scale must
// halve with it, so the drawing is shrunk and not cropped.
TEST_F(DocCardTileCanvasTest, ACanvasWiderThanTheTileIsShrunkWhole) {
  QWidget host;
  auto* tile = new DocCardTile(&host, card, [](const QString&) { return nullptr; }, scene.folder, nullptr);
  tile->resize(200, tile->heightForWidth(200));
  host.resize(tile->size());
  host.show();
  auto* view = tile->findChild<InfiniteCanvasView*>("study_card_canvas_view_" + contentId);
  ASSERT_NE(view, nullptr);
  waitUntil([&] { return view->width() == 180; }, 5000);
  EXPECT_EQ(view->height(), 150) << "in proportion";
  const double shrunk = canvasScale * 180 / 360;
  EXPECT_NEAR(view->params().lockedViewportScale, shrunk, 1e-9);
  const QImage shot = settledShot(*tile, *view);
  const QPoint origin = view->mapTo(tile, QPoint());
  // The box covers canvas x 80 to 98, near the line's end at 100. At full scale x 80 would fall at
  // about 227 pixels, beyond the 180-pixel view, so red here shows that the drawing itself was
  // scaled.
  EXPECT_GT(redPixels(shot, QRectF(QPointF(origin) + QPointF(80, 26) * shrunk, QSizeF(18, 8) * shrunk).toRect()), 10)
      << "the line's far end still in view";
}

}  // namespace
