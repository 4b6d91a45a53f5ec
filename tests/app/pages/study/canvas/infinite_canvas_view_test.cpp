/*
 * Drives an infinite canvas view through pointer gestures and checks what it stores, paints,
 * selects, extracts and offers. Gestures are given in canvas millimetres, turned into screen
 * points and handed straight to the view's pointer handlers; the outcome is then read back from
 * the database, from the view's interaction state or from the pixels of a rendered image. The base
 * fixture holds the stores, controllers and view, and derived fixtures add selection helpers, card
 * and mind map stores, or leave out the commands. Data and fakes the view should find at its start
 * are put in place before open(), and a tool is chosen before the gesture that uses it.
 */
#include "pages/study/canvas/infinite_canvas_view.h"

#include "../../../../../tools/canvas_view_controllers.h"
#include "../../../../../tools/pdf_view_scene.h"
#include "../../command/fake_glyph_controller.h"
#include "../../command/registered_fake.h"
#include "app/database/test_database.h"
#include "controllers/auto_extract_style_controller.h"
#include "controllers/continuous_extract_controller.h"
#include "controllers/document_view_matrix.h"
#include "controllers/document_zoom_overlay_controller.h"
#include "controllers/draw_controller.h"
#include "controllers/infinite_canvas_controller_impl.h"
#include "controllers/laser_pointer_controller.h"
#include "controllers/mind_map_controller_impl.h"
#include "controllers/pdf_card_controller_impl.h"
#include "controllers/realtime_beautify_controller.h"
#include "database/db_helper.h"
#include "controllers/tape_controller_impl.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/tape_repos.h"
#include "folira/drawpath/laid_stroke_count.h"
#include "folira/drawpath/segment_geometry_loader.h"
#include "folira/drawpath/stroke_geometry_generator.h"
#include "pages/command/command_manager.h"
#include "pages/study/canvas/infinite_canvas_pointer_dispatcher.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/command_toolbar_overlay.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/study/study_detail_notice.h"
#include "support/bound_eraser_key.h"
#include "support/empty_system_clipboard.h"
#include "support/fake_document_controller.h"
#include "support/one_layer_controller.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"
#include "toolkit/async/detach.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/clipboard/clipboard_tape_payload.h"
#include "utils/draw_path_info_of.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using Phase = DrawingPointerEvent::Phase;

// The file path name the test canvas goes by. Strokes and tapes read back are filtered by it, so
// tapes, boxes and glyphs built by hand must carry it too.
constexpr auto kScope = "c.canvas";

// Keeps a list of the matrices the view asks to have saved and serves a matrix the test chooses.
// The two are separate on purpose of use: what is saved never becomes what is loaded.
class SavingDocuments : public FakeDocumentController {
 public:
  using FakeDocumentController::FakeDocumentController;

  // Appends in call order and leaves `stored` alone. A view closed and opened again therefore
  // starts at the matrix the test set, whatever was saved in between, which keeps images of the
  // two views comparable pixel by pixel.
  QCoro::Task<void> saveMatrixSnapshotAsync(QString filePathName, QTransform matrix) override {
    saved.emplace_back(filePathName, matrix);
    co_return;
  }
  // Gives the same answer for whatever path is asked. An empty value stands for a canvas with no
  // stored view.
  std::optional<QTransform> getMatrix(const QString&) const override { return stored; }
  std::vector<std::pair<QString, QTransform>> saved;
  std::optional<QTransform> stored;
};

// A workspace with real stroke, tape and command stores over a temporary
// database, and a canvas of 600 × 400 showing canvas (0, 0) in its middle
// at 2 pixels per millimetre.
class InfiniteCanvasViewTest : public ::testing::Test {
 protected:
  // The members named here are built in the order of their declaration, not of this list: the
  // study set and the documents exist by the time the controllers take them.
  explicit InfiniteCanvasViewTest(bool withCommands = true) : controllers(scene.studySet, documents, withCommands) {
    // The stroke settings load asynchronously. Values set before the load has ended could be
    // replaced by the loaded ones, so the wait has to come before the lines below.
    wait(scene.strokes->settingsLoadedAsync());
    // Finger mode lets a mouse or a touch write, and drag() sends a mouse unless told otherwise.
    // In stylus mode the same drag would store nothing.
    scene.strokes->drawMode.set(DrawMode::finger);
    // Both pens get the same red and width because the tests use either. The red, (213, 0, 0),
    // passes the thresholds in redPixels().
    scene.strokes->penSetting.color.set(0xFFD50000);
    scene.strokes->penSetting.strokeWidth.set(2);
    scene.strokes->ballPointPenSetting.color.set(0xFFD50000);
    scene.strokes->ballPointPenSetting.strokeWidth.set(2);
    // Qt applies the factors from left to right: the scene offset is taken off, millimetres become
    // pixels, then the origin moves to the middle. Canvas (10, 5) lands at (10 × 2 + 300, 5 × 2 +
    // 200) = (320, 210), and the view spans -150 to 150 mm across and -100 to 100 mm down.
    documents->stored = QTransform::fromTranslate(-InfiniteCanvasController::sceneOffset,
                                                  -InfiniteCanvasController::sceneOffset) *
                        QTransform::fromScale(2, 2) * QTransform::fromTranslate(300, 200);
  }
  ~InfiniteCanvasViewTest() override {
    // The view may still save its matrix while it closes, so it goes while the controllers and
    // stores are there.
    view.reset();
  }

  void open(bool dark = false) {
    // The new view is built before the assignment destroys an earlier one. A test that wants the
    // old view gone first, as when it compares a fresh start, calls view.reset() before open().
    view = std::make_unique<InfiniteCanvasView>(InfiniteCanvasView::Params{.filePathName = kScope});
    view->setPalette(AppTheme::palette(dark));
    view->resize(600, 400);
    view->show();
    // Being ready is not enough for the helpers: global() needs the view's matrix, so the wait
    // also covers its registration with the canvas controller.
    waitUntil([&] { return view->isReady() && canvases->getViewportMatrix(kScope, 0); }, 10000);
  }
  // The canvas point's place on screen.
  QPointF global(QPointF canvas) const { return *view->_canvasToGlobal(canvas); }
  void send(Phase phase, PointerKind kind, QPointF canvas, int id = 1) { sendAt(phase, kind, global(canvas), id); }
  // At a screen point, which stays where it is when the canvas moves.
  void sendAt(Phase phase, PointerKind kind, QPointF at, int id = 1) {
    // The event carries the point twice, in the view's coordinates and on the screen, and both
    // must name the same spot. A release reports no button held.
    const DrawingPointerEvent event{kind, phase, 1, id, view->mapFromGlobal(at), at, 1, 0, 1,
                                    phase == Phase::up ? Qt::NoButton : Qt::LeftButton, DrawingPointerEvent::now()};
    // The handlers are called directly rather than through Qt's event delivery. The tool is read
    // at the press, so a test that changes tools in mid-gesture does so after this call.
    if (phase == Phase::down) view->_handlePointerDown(event, canvases->currentTool.value());
    if (phase == Phase::move) view->_handlePointerMove(event);
    // The release handler is a coroutine that may go on to the stores. Waiting for it here lets a
    // test read the database as soon as the gesture returns.
    if (phase == Phase::up) wait(view->_handlePointerUp(event));
    if (phase == Phase::cancel) view->_handlePointerCancel(event);
  }
  void drag(QPointF from, QPointF to, PointerKind kind = PointerKind::mouse, int steps = 20) {
    // Both ends are turned into screen points before the press. If the gesture pans the canvas,
    // later moves still follow the intended straight line on screen instead of chasing the moving
    // canvas.
    const QPointF start = global(from);
    const QPointF end = global(to);
    sendAt(Phase::down, kind, start);
    // The moves divide the way evenly and the last one lies on the end point. With 4 steps from x
    // = -60 to 60, the press is at -60 and the moves are at -30, 0, 30 and 60; the release repeats
    // 60.
    for (int i = 1; i <= steps; ++i) sendAt(Phase::move, kind, start + (end - start) * double(i) / steps);
    sendAt(Phase::up, kind, end);
  }
  // The draw object the view paints for a stored stroke.
  static DrawPathInfo painted(const DrawPath& stroke) {
    // Geometry is looked up through this draw object, so it needs the scene offset as its origin
    // shift to stand for the stroke as the view paints it.
    return drawPathInfoOf(stroke, {.originShift = QPointF(InfiniteCanvasController::sceneOffset,
                                                          InfiniteCanvasController::sceneOffset)});
  }
  // Geometry kept for the stroke, moved along from its source rather than
  // built on the workers.
  static bool tookSourceGeometry(const DrawPath& stroke) {
    // Two conditions tell the cases apart: the geometry exists, and the loader that collects the
    // workers' results never delivered it. A stroke whose geometry is still missing gives false as
    // well.
    return StrokeGeometryGenerator::hasFinished(painted(stroke)) &&
           !SegmentGeometryLoader::instance().deliveredBefore(painted(stroke));
  }
  void waitForGeometry(const DrawPath& stroke) {
    // Tests that expect a moved or pasted stroke to take over its source's geometry wait here
    // first, since there is nothing to take over until the source's own has been built.
    waitUntil([&] { return StrokeGeometryGenerator::hasFinished(painted(stroke)); }, 20000);
  }
  DrawPathList stored() {
    // Reads the database afresh at each call rather than a controller's memory, so it shows what
    // was really stored. The list covers the study set and is then cut down to this canvas.
    DrawPathList strokes = wait(DrawPathRepos().getListByStudysetAsync(scene.studySet.id));
    std::erase_if(strokes, [](const auto& stroke) { return stroke->filePathName != kScope; });
    return strokes;
  }
  std::vector<Tape> storedTapes() {
    // Like stored(), a fresh read cut down to this canvas. Callers that take front() rely on a
    // tape being there.
    std::vector<Tape> tapes = wait(TapeRepos().getListByStudysetAsync(scene.studySet.id));
    std::erase_if(tapes, [](const Tape& tape) { return tape.filePathName != kScope; });
    return tapes;
  }
  // Pixels of the red ink in a box of canvas millimetres.
  int redPixels(const QImage& shot, const QRectF& canvasBox) {
    // Works in device pixels: the box goes from millimetres to view coordinates and is then
    // multiplied by the image's ratio. A box 10 mm wide is 20 pixels wide at ratio 1 and 40 at
    // ratio 2, so counts grow about fourfold between the two.
    const double dpr = shot.devicePixelRatio();
    const QRectF box(view->mapFromGlobal(global(canvasBox.topLeft())) * dpr,
                     view->mapFromGlobal(global(canvasBox.bottomRight())) * dpr);
    int hits = 0;
    for (int y = int(box.top()); y < int(box.bottom()); ++y)
      for (int x = int(box.left()); x < int(box.right()); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // On white, a pixel covered by a share a of the red ink has green and blue near 255 × (1 -
        // a). Staying below 120 takes a above about 0.53, so faint antialiased edges are not
        // counted.
        if (c.red() > 150 && c.green() < 120 && c.blue() < 120) ++hits;
      }
    return hits;
  }
  QImage shoot(double dpr) {
    // The image has the view's size times the ratio, 1200 × 800 for a 600 × 400 view at 2. With
    // the ratio set on it, render() goes on drawing in the view's own coordinates.
    QImage image(view->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    view->render(&image);
    return image;
  }
  // The tiles, and the stroke geometry the workers build for them, come in
  // over a few frames.
  QImage settledShot(double dpr = 1) {
    waitUntil(
        [&] {
          // The repaint comes before the check because painting is what asks for missing geometry.
          // A count read without it could be zero simply because no frame had asked yet.
          view->repaint();
          return SegmentGeometryLoader::instance().buildingCount() == 0;
        },
        20000);
    // A count of zero means no outline is being built, not that tiles already show the last ones.
    // Twenty more frames, 20 ms apart, leave some 400 ms for them to be taken in.
    for (int i = 0; i < 20; ++i) {
      view->repaint();
      QTest::qWait(20);
    }
    return shoot(dpr);
  }

  // A glyph on the canvas filling the box.
  BeautifiedHandwritingGlyph canvasGlyph(QString text, QRgb color, double fontSize, QRectF box, double radian = 0) {
    // The offsets are the glyph's centre, not its corner: a box from (48, -52), 24 by 24, is
    // stored at (60, -40). The id is the same at each call, so one canvas should hold just one
    // such glyph.
    const QDateTime now = QDateTime::currentDateTime();
    return {.id = "g", .groupId = "group", .studySetId = scene.studySet.id, .filePathName = kScope,
            .layerId = "layer", .pageNumber = 1, .positionType = EPositionType::canvas, .text = std::move(text),
            .fontFamily = "NotoSansSC", .fontSize = fontSize, .lineHeight = 1, .color = color,
            .offsetX = box.center().x(), .offsetY = box.center().y(), .width = box.width(), .height = box.height(),
            .radian = radian, .creationTime = now, .lastUpdateTime = now};
  }

  // Declared first because the members below are built from its study set. Members go in reverse
  // order, so the stores outlive the controllers and the view.
  pdf_view_scene::Scene scene{{.strokes = 0}};
  RegisteredFake<DocumentLayerController, OneLayerController> layers;
  std::shared_ptr<SavingDocuments> documents = std::make_shared<SavingDocuments>(scene.studySet);
  pdf_view_scene::CanvasViewControllers controllers;
  // References into `controllers`, not owners of their own. They must be declared after it and
  // follow whatever it holds.
  const std::shared_ptr<CommandManager>& commands = controllers.commands;
  const std::shared_ptr<InfiniteCanvasControllerImpl>& canvases = controllers.canvases;
  // Declared last, so that even without an explicit reset it is destroyed before what it uses.
  std::unique_ptr<InfiniteCanvasView> view;
};

// On exit the views go after the database has closed: a view that did not
// move since it was opened or stored must not write then.
TEST_F(InfiniteCanvasViewTest, ItOpensAtTheStoredMatrixAndWritesNothingAtDisposalUnlessItMovedUnstored) {
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored view" : "default view");
    if (!stored) documents->stored.reset();
    // Saves are counted per round, so the list is emptied before each view opens.
    documents->saved.clear();
    open();
    if (stored) EXPECT_EQ(view->viewMatrix(), *documents->stored);
    EXPECT_EQ(canvases->getConfig(kScope)->backgroundStyle, InfiniteCanvasBackgroundStyle::lightDot);
    view->_handlePointerDown({}, std::nullopt);  // no tool: ignored
    view.reset();
    // The controller outlives the view, so a matrix left registered would describe a view that no
    // longer exists.
    EXPECT_FALSE(canvases->getViewportMatrix(kScope, 0)) << "the view removes its registration";
    EXPECT_TRUE(documents->saved.empty());
  }
  // A pan still under the finger when the view goes is kept.
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  // In stylus mode a finger pans whatever the tool, which makes this touch a pan and not a stroke.
  // No release is sent: the save has to come from the closing of the view.
  scene.strokes->drawMode.set(DrawMode::stylus);
  sendAt(Phase::down, PointerKind::touch, global({0, 0}));
  sendAt(Phase::move, PointerKind::touch, global({0, 0}) + QPointF(40, 0));
  // Copied before the reset, as the matrix cannot be asked for once the view is gone.
  const QTransform panned = view->viewMatrix();
  view.reset();
  ASSERT_EQ(documents->saved.size(), 1u);
  EXPECT_EQ(documents->saved.back().second, panned);
}

TEST_F(InfiniteCanvasViewTest, AStoredMatrixOutsideTheZoomRangeGivesTheInitialView) {
  // A zoom of 100 is out of range. The view discards the whole matrix instead of clamping it: zoom
  // falls back to 1 and canvas (0, 0) goes to the middle of 600 × 400, at (300, 200).
  documents->stored = QTransform::fromScale(100, 100);
  open();
  EXPECT_EQ(view->viewMatrix().map(InfiniteCanvasController::canvasToScene({0, 0})), QPointF(300, 200));
  EXPECT_DOUBLE_EQ(InfiniteCanvasController::zoomOf(view->viewMatrix()), 1.0);
}

TEST_F(InfiniteCanvasViewTest, AMouseStrokeInFingerModeIsStoredInCanvasMillimetres) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  drag({-40, -20}, {40, 20});
  const DrawPathList strokes = stored();
  ASSERT_EQ(strokes.size(), 1u);
  const DrawPath& stroke = *strokes.front();
  EXPECT_EQ(stroke.positionType, EPositionType::canvas);
  EXPECT_EQ(stroke.filePathName, kScope);
  EXPECT_EQ(stroke.layerId, "layer");
  EXPECT_EQ(stroke.brushType, EBrushType::ballPoitPen);
  // The stroke is kept as the top left corner of its points' box plus points relative to that
  // corner. From (-40, -20) to (40, 20) this gives the offset (-40, -20), a size of 80 × 40 and a
  // first point at x = 0.
  EXPECT_NEAR(stroke.offsetXOfPage, -40, 1e-6);
  EXPECT_NEAR(stroke.offsetYOfPage, -20, 1e-6);
  EXPECT_NEAR(stroke.width, 80, 1e-6);
  EXPECT_NEAR(stroke.height, 40, 1e-6);
  EXPECT_EQ(stroke.pointList()->front().x, 0);
  EXPECT_FALSE(view->interaction().liveStrokeId) << "the preview goes once the stroke is stored";
  const QImage shot = settledShot();
  EXPECT_GT(redPixels(shot, QRectF(-10, -10, 20, 20)), 20) << "the stored stroke is painted";
}

// Tiles first lay new strokes as stand-ins while workers build their
// outlines; at rest they show what a canvas opened with the outlines at hand
// shows.
TEST_F(InfiniteCanvasViewTest, StrokesBuiltOnWorkersAreLaidAtRestAsWithTheirGeometryAtHand) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  // Eight strokes in four rows. Within a row the second starts where the drawing hand left off at
  // another slope, so the tiles receive new ink several times over instead of in one go.
  for (int row = 0; row < 4; ++row) {
    const double y = -60 + row * 30;
    drag({-120, y}, {-40, y + 20}, PointerKind::mouse, 30);
    drag({-20, y + 20}, {120, y - 10}, PointerKind::mouse, 30);
  }
  const QImage arrived = settledShot();
  const QImage arrivedAt2 = settledShot(2);
  EXPECT_GT(redPixels(arrived, QRectF(-120, -60, 240, 120)), 200);
  // The view and its tiles go, while the outlines built so far remain at hand. The second view can
  // lay them at once, and its images must equal the first one's exactly at both ratios.
  view.reset();
  open();
  EXPECT_EQ(settledShot(), arrived);
  EXPECT_EQ(settledShot(2), arrivedAt2);
}

TEST_F(InfiniteCanvasViewTest, WhichPointersWriteAndWhichPanFollowTheDrawMode) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  scene.strokes->drawMode.set(DrawMode::stylus);
  // The mouse is tried first with the view at rest, so that the pan checked below can come only
  // from the finger.
  drag({-40, 0}, {40, 0}, PointerKind::mouse);
  EXPECT_TRUE(stored().empty()) << "a mouse is ignored in stylus mode";
  const QTransform before = view->viewMatrix();
  // The touch goes 20 mm right and 10 mm down, which at 2 pixels per millimetre is 40 and 20
  // pixels. A pan by hand moves the matrix by just that, with no change of scale.
  drag({0, 0}, {20, 10}, PointerKind::touch);
  EXPECT_TRUE(stored().empty());
  EXPECT_NEAR(view->viewMatrix().dx() - before.dx(), 40, 1e-6) << "a finger pans by hand";
  EXPECT_NEAR(view->viewMatrix().dy() - before.dy(), 20, 1e-6);
  ASSERT_FALSE(documents->saved.empty());
  EXPECT_EQ(documents->saved.back().second, view->viewMatrix()) << "the pan is saved";
}

// The pen's live stroke is kept from frame to frame: each frame shows all
// of it as it grew, on any device, and nothing of it once it is cancelled.
TEST_F(InfiniteCanvasViewTest, APenStrokeShowsWholeWhileItGrowsAndGoesWhenCancelled) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  // The two boxes cover x from -42 to -12 and from 12 to 42. The first run of moves ends at x = 0,
  // so the right box must still be empty then.
  const QRectF start(-42, -4, 30, 8), end(12, -4, 30, 8);
  send(Phase::down, PointerKind::mouse, {-40, 0});
  for (double x = -38; x <= 0; x += 2) send(Phase::move, PointerKind::mouse, {x, 0});
  for (const double dpr : {1.0, 2.0}) {
    const QImage shot = shoot(dpr);
    EXPECT_GT(redPixels(shot, start), 20) << dpr;
    EXPECT_EQ(redPixels(shot, end), 0) << dpr;
  }
  for (double x = 2; x <= 40; x += 2) send(Phase::move, PointerKind::mouse, {x, 0});
  // The ratios come in reverse here. Ratio 2 is painted twice running, with the stroke grown in
  // between, and then the ratio drops to 1, so both a kept image that grows and one that must
  // change its scale are exercised.
  for (const double dpr : {2.0, 1.0}) {
    const QImage shot = shoot(dpr);
    EXPECT_GT(redPixels(shot, start), 20) << dpr;
    EXPECT_GT(redPixels(shot, end), 20) << dpr;
  }
  send(Phase::cancel, PointerKind::mouse, {40, 0});
  // A cancel has to remove the preview already on screen, not merely stop it growing, so the whole
  // stretch it covered is searched.
  EXPECT_EQ(redPixels(shoot(1), start.united(end)), 0);
  EXPECT_TRUE(stored().empty());
}

TEST_F(InfiniteCanvasViewTest, ASecondFingerDiscardsTheStrokeAndItsMovesAreIgnoredUntilAllAreUp) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  send(Phase::down, PointerKind::touch, {0, 0}, 1);
  send(Phase::move, PointerKind::touch, {10, 0}, 1);
  // The second finger drops the stroke at its press, before either finger moves again. The first
  // finger stays down and its later move and release must neither revive the stroke nor store it.
  send(Phase::down, PointerKind::touch, {0, 20}, 2);
  EXPECT_FALSE(view->interaction().liveStrokeId);
  send(Phase::move, PointerKind::touch, {20, 0}, 1);
  send(Phase::up, PointerKind::touch, {20, 0}, 1);
  send(Phase::up, PointerKind::touch, {0, 20}, 2);
  EXPECT_TRUE(stored().empty());
}

TEST_F(InfiniteCanvasViewTest, ChangingTheToolWhileDrawingAbandonsTheStroke) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  send(Phase::down, PointerKind::mouse, {0, 0});
  send(Phase::move, PointerKind::mouse, {10, 5});
  // The change comes between two moves. The rest of the gesture still arrives with the marker
  // chosen, yet it must not finish the pen's stroke or begin one of the marker's.
  canvases->setCurrentTool(InfiniteCanvasToolType::marker);
  send(Phase::move, PointerKind::mouse, {20, 5});
  send(Phase::up, PointerKind::mouse, {20, 5});
  EXPECT_TRUE(stored().empty());
}

TEST_F(InfiniteCanvasViewTest, APartialEraseCutsAStrokeInTwoAndUndoBringsItBackInOneStep) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  drag({-60, 0}, {60, 0});
  // The id and creation time are copied out now, since the erase replaces the stroke by pieces
  // with ids of their own.
  const QString original = stored().front()->id;
  const QDateTime created = stored().front()->creationTime;
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  // The eraser crosses the horizontal stroke at its middle, x = 0, leaving one piece on each side.
  drag({0, -20}, {0, 20});
  const DrawPathList pieces = stored();
  ASSERT_EQ(pieces.size(), 2u);
  for (const auto& piece : pieces) {
    EXPECT_NE(piece->id, original);
    EXPECT_EQ(piece->creationTime, created) << "a piece keeps the cut stroke's creation time";
    EXPECT_EQ(piece->color, 0xFFD50000u);
  }
  // A single undo has to remove both pieces and restore the cut stroke under its old id. Were the
  // cut stored as separate steps, one undo would leave a mixture.
  EXPECT_TRUE(wait(commands->commandUndoAsync()));
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored().front()->id, original);
}

TEST_F(InfiniteCanvasViewTest, TheWholeEraserTakesAStrokeWhosePointsItReaches) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  // Four steps put points at x = -60, -30, 0, 30 and 60. This mode looks for points within its
  // reach, so the spacing decides which of the passes below erases.
  drag({-60, 0}, {60, 0}, PointerKind::mouse, 4);
  drag({-60, 40}, {60, 40}, PointerKind::mouse, 4);
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::whole);
  // With a radius of 3, a pass at x = -15 reaches from -18 to -12 and meets no point, while the
  // pass at x = 0 goes right over one.
  scene.strokes->eraserSetting.eraserRadius.set(3);
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  // Between two points of the first stroke, 30 mm apart: only the ink
  // passes there, no point.
  drag({-15, -10}, {-15, 10}, PointerKind::mouse, 10);
  EXPECT_EQ(stored().size(), 2u);
  drag({0, -10}, {0, 10}, PointerKind::mouse, 10);
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_NEAR(stored().front()->offsetYOfPage, 40, 1e-6);
}

TEST_F(InfiniteCanvasViewTest, AStrokeOnALockedFixedLayerIsRefusedWithTheHint) {
  // The fixture's layer controller is taken out and the locked one put in before the view is made,
  // so that the view works with this one from its start.
  tk::Container::instance().remove<DocumentLayerController>(true);
  class LockedLayer : public OneLayerController {
   public:
    // Answers for whatever id is asked and reads the two flags at each call. The test can thus
    // turn the same layer from locked to hidden while the view stays open.
    std::optional<DocumentLayer> getLayerById(const QString&, const QString& id) const override {
      return DocumentLayer{.id = id, .sortIndex = 0, .isVisible = !hidden, .isLocked = locked};
    }
    bool locked = true;
    bool hidden = false;
  };
  auto locked = std::make_shared<LockedLayer>();
  tk::Container::instance().put<DocumentLayerController>(locked);
  // The view is built by hand because open() gives no layer id. With one given, strokes go to that
  // layer and its state decides whether they are accepted.
  view = std::make_unique<InfiniteCanvasView>(InfiniteCanvasView::Params{.filePathName = kScope, .fixedLayerId = "fixed"});
  view->resize(600, 400);
  view->show();
  waitUntil([&] { return view->isReady(); }, 10000);
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  drag({0, 0}, {30, 0});
  EXPECT_TRUE(stored().empty());
  ASSERT_TRUE(locked->interactionHint.value());
  EXPECT_EQ(locked->interactionHint.value()->message, InfiniteCanvasView::lockedLayerHint);
  locked->locked = false;
  // The lock is lifted at the same time, so the second refusal is due to the hidden state alone
  // and must carry its own message.
  locked->hidden = true;
  drag({0, 10}, {30, 10});
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(locked->interactionHint.value()->message, InfiniteCanvasView::hiddenLayerHint);
}

TEST_F(InfiniteCanvasViewTest, ATapeIsLaidCoveredSnapsToHorizontalAndATapRevealsIt) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::tape);
  // 3° above horizontal.
  drag({0, 0}, {50, -50 * std::tan(3 * M_PI / 180)});
  auto tapes = storedTapes();
  ASSERT_EQ(tapes.size(), 1u);
  EXPECT_TRUE(tapes.front().isVisual);
  EXPECT_EQ(tapes.front().coordinateSpace, EPositionType::canvas);
  EXPECT_NEAR(tapes.front().end.y(), 0, 1e-6) << "laid exactly horizontal";
  drag({0, 20}, {1, 20});
  EXPECT_EQ(storedTapes().size(), 1u) << "a drag under 2 mm lays nothing";
  // A press and release on the same spot, inside the tape laid along y = 0. The uncovered state is
  // stored after the release, hence the wait on the database.
  send(Phase::down, PointerKind::mouse, {25, 0});
  send(Phase::up, PointerKind::mouse, {25, 0});
  waitUntil([&] { return !storedTapes().front().isVisual; }, 5000);
}

TEST_F(InfiniteCanvasViewTest, TheEraserCutsATapeInTwo) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::tape);
  drag({-50, 0}, {50, 0});
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  // The eraser crosses the 100 mm tape at its middle, which leaves a tape on either side.
  drag({0, -10}, {0, 10});
  EXPECT_EQ(storedTapes().size(), 2u);
}

// A slanting band reaches beyond its segment's box by half its width: an
// eraser that grazes its corner there trims it, one passing beside leaves it.
TEST_F(InfiniteCanvasViewTest, TheEraserTrimsASlantingTapeItGrazesAndLeavesOneItPassesBy) {
  const QDateTime now = QDateTime::currentDateTime();
  const Tape slanting{.id = QStringLiteral("slanting"), .studySetId = scene.studySet.id, .filePathName = kScope,
                      .layerId = QString(), .pageNumber = 1, .style = ETextureStyle::solid, .color = 0xFFE5C9F5,
                      .width = 6, .coordinateSpace = EPositionType::canvas, .start = QPointF(0, 0),
                      .end = QPointF(40, 40), .creationTime = now, .lastUpdateTime = now, .isVisual = true};
  // Stored before open(), and with a width and slope set by hand, so that the distances below are
  // exact.
  wait(scene.tapes->addTapesAsync({slanting}));
  open();
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  scene.strokes->eraserSetting.eraserRadius.set(2);
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  // Unit vectors along the 45° tape and at right angles to it. A distance from the band's edge is
  // the multiple of `across` less 3, half of the width of 6.
  const QPointF along(M_SQRT1_2, M_SQRT1_2);
  const QPointF across(-M_SQRT1_2, M_SQRT1_2);
  // Beside the middle, 2.5 mm off the band's edge.
  const QPointF beside = along * 20 + across * 5.5;
  // The point lies 5.5 - 3 = 2.5 mm off the edge, beyond the eraser's radius of 2. The drag is
  // only 0.1 mm long, so it comes no closer.
  drag(beside, beside + along * 0.1);
  ASSERT_EQ(storedTapes().size(), 1u);
  EXPECT_EQ(storedTapes().front().start, QPointF(0, 0)) << "left whole";
  // 1 mm before the start and 1.5 mm off the edge: 1.8 mm from the corner.
  const QPointF grazing = along * -1 + across * 4.5;
  // The nearest ink is the corner, 1 mm along and 1.5 mm across: √(1 + 2.25) ≈ 1.8, within the
  // radius of 2. The segment's own box starts at x = 0, so a test against that box grown by too
  // little would miss this.
  drag(grazing, grazing + along * 0.1);
  const auto tapes = storedTapes();
  ASSERT_EQ(tapes.size(), 1u);
  EXPECT_GT(tapes.front().start.x(), 0) << "trimmed at its start";
  EXPECT_EQ(tapes.front().end, QPointF(40, 40));
}

TEST_F(InfiniteCanvasViewTest, CtrlAndTheWheelZoomAboutThePointerAndTheViewIsSaved) {
  open();
  const QPointF at(150, 100);
  // The scene point under the pointer, taken before the zoom. Mapping it through the new matrix
  // must give the same place in the view again.
  const QPointF sceneUnder = view->viewMatrix().inverted().map(at);
  // One notch of the wheel is 120. It multiplies the zoom by e^0.5 ≈ 1.65, which takes 2 to about
  // 3.30.
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.get(), &wheel);
  EXPECT_NEAR(InfiniteCanvasController::zoomOf(view->viewMatrix()), 2 * std::exp(0.5), 1e-9);
  const QPointF stays = view->viewMatrix().map(sceneUnder);
  EXPECT_NEAR(stays.x(), at.x(), 1e-6);
  EXPECT_NEAR(stays.y(), at.y(), 1e-6);
  ASSERT_FALSE(documents->saved.empty());
  EXPECT_EQ(documents->saved.back().second, view->viewMatrix());
}

TEST_F(InfiniteCanvasViewTest, TheLaserTrailFadesAndGoes) {
  open();
  auto laser = tk::Container::instance().find<LaserPointerController>();
  // A short life keeps the test brief, yet the trace must outlast the drag: its points are read
  // directly after the release.
  laser->durationSeconds.set(0.2);
  canvases->setCurrentTool(InfiniteCanvasToolType::laserPointer);
  drag({0, 0}, {40, 0}, PointerKind::mouse, 5);
  ASSERT_EQ(view->interaction().laserTraces->size(), 1u);
  // One point from the press and five from the moves. The release repeats the last place and adds
  // none.
  EXPECT_EQ(view->interaction().laserTraces->front().points.size(), 6u);
  waitUntil([&] { return view->interaction().laserTraces->empty(); }, 3000);
}

TEST_F(InfiniteCanvasViewTest, TheCanvasIsShownInTheLightAndDarkThemes) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  drag({-60, -30}, {60, 30});
  canvases->setCurrentTool(InfiniteCanvasToolType::tape);
  drag({-60, 40}, {60, 40});
  for (const bool dark : {false, true}) {
    // The palette changes on the same open view, so tiles laid for the earlier theme have to be
    // replaced. The shot taken before saving gives them time to settle.
    view->setPalette(AppTheme::palette(dark));
    settledShot();
    tk::test::saveShotsAtEachRatio(*view, dark ? QStringLiteral("infinite_canvas_dark")
                                                : QStringLiteral("infinite_canvas_light"));
  }
  const QImage light = settledShot(2);
  EXPECT_GT(redPixels(light, QRectF(-5, -5, 10, 10)), 40);
}

TEST_F(InfiniteCanvasViewTest, TextBoxesPicturesAndGlyphsOfTheCanvasArePaintedInTheirBoxes) {
  // Registered before open(), with its glyph already in place, so that the view finds it at its
  // start.
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  glyphs->glyphs[kScope].push_back(canvasGlyph(QStringLiteral("永"), 0xFFD50000, 20, QRectF(48, -52, 24, 24)));
  // Builds a text box's placement from its centre. At (-60, -40) and 60 × 16 the box runs from
  // (-90, -48) to (-30, -32), which is the area searched for red below.
  const auto onCanvas = [&](QString id, double x, double y, double width, double height) {
    return TextOrPictureInfo::CharsPlacement{.id = std::move(id), .studySetId = scene.studySet.id,
                                             .filePathName = kScope, .layerId = "layer", .pageNumber = 1,
                                             .offsetX = x, .offsetY = y, .width = width, .height = height,
                                             .positionType = EPositionType::canvas};
  };
  wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromChars(
      {{QStringLiteral("WWWW 永永"), TextStyle{.fontSize = 12.0, .color = 0xFFD50000}}},
      onCanvas("text", -60, -40, 60, 16))));
  wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromData(
      {.id = "picture", .studySetId = scene.studySet.id, .filePathName = kScope, .layerId = "layer",
       .pageNumber = 1, .type = EDrawType::picture, .data = QStringLiteral("pictures/p0.png"),
       .positionType = EPositionType::canvas, .offsetX = 0, .offsetY = 40, .width = 64, .height = 42})));
  open();
  // The picture is decoded apart from painting. Without this wait the shot could show the canvas
  // before the picture is there.
  waitUntil([&] { return PdfExImageCache::instance().decodedSize(scene.folder + "/pictures/p0.png").has_value(); },
            5000);
  const QImage shot = settledShot();
  EXPECT_GT(redPixels(shot, QRectF(-90, -48, 60, 16)), 30) << "the text box's characters";
  // The box ends at y = -32 and this strip starts 2 mm lower, at -30, so red here would be text
  // that ran out of the box.
  EXPECT_EQ(redPixels(shot, QRectF(-90, -30, 60, 10)), 0) << "clipped to its box";
  EXPECT_GT(redPixels(shot, QRectF(48, -52, 24, 24)), 20) << "the glyph";
  // The picture is 64 mm wide about x = 0 and so reaches x = 32. Its centre must differ from the
  // white canvas, while x = 40, 8 mm past its edge, must still be white.
  const QPoint pictureCentre = view->mapFromGlobal(global({0, 40})).toPoint();
  EXPECT_NE(shot.pixelColor(pictureCentre), QColor(Qt::white)) << "the picture";
  const QPoint besidePicture = view->mapFromGlobal(global({40, 40})).toPoint();
  EXPECT_EQ(shot.pixelColor(besidePicture), QColor(Qt::white));
  for (const bool dark : {false, true}) {
    view->setPalette(AppTheme::palette(dark));
    settledShot();
    tk::test::saveShotsAtEachRatio(*view, dark ? QStringLiteral("infinite_canvas_objects_dark")
                                                : QStringLiteral("infinite_canvas_objects_light"));
  }
}

TEST_F(InfiniteCanvasViewTest, AStraightRunHeldStillBecomesAnEvenlySteppedLevelLine) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  send(Phase::down, PointerKind::mouse, {-40, 0});
  // The run climbs just 1 mm over 80, less than 1°, so it counts both as straight and as near
  // enough to horizontal to snap. No release follows yet: the hold is what straightens it.
  for (int i = 1; i <= 20; ++i) send(Phase::move, PointerKind::mouse, {-40 + 4.0 * i, 0.05 * i});
  waitUntil([&] { return view->interaction().straightLineActive; }, 5000);
  EXPECT_EQ(view->interaction().straightLineSnapAxis, StraightLineSnapAxis::horizontal);
  // Released at y = 1, where the pointer really is. The stored line must stay level all the same,
  // not bend towards the release.
  send(Phase::up, PointerKind::mouse, {40, 1});
  const DrawPathList strokes = stored();
  ASSERT_EQ(strokes.size(), 1u);
  const auto& points = strokes.front()->pointList()->points();
  // 80 mm at 2 pixels a millimetre: a point every 8 pixels.
  ASSERT_EQ(points.size(), 21u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, 4.0 * double(i), 1e-6);
    EXPECT_NEAR(points[i].y, 0, 1e-9) << "snapped level";
    EXPECT_EQ(points[i].pressure, 1);
  }
}

TEST_F(InfiniteCanvasViewTest, ARunThatIsNotStraightIsNeverStraightened) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  send(Phase::down, PointerKind::mouse, {-40, 0});
  // The points jump 30 mm between y = 15 and -15, far from a straight line. The level run that
  // follows checks that a rejected stroke stays rejected even when its latest part is straight.
  for (int i = 1; i <= 20; ++i) send(Phase::move, PointerKind::mouse, {-40 + 4.0 * i, i % 2 ? 15.0 : -15.0});
  for (int i = 1; i <= 10; ++i) send(Phase::move, PointerKind::mouse, {40 + 4.0 * i, 0});
  EXPECT_TRUE(view->interaction().straightLineRejected);
  // Waiting past the hold time gives a hold timer that was wrongly running the chance to fire
  // before the state is checked.
  QTest::qWait(InfiniteCanvasView::straightLineHoldMs + 200);
  EXPECT_FALSE(view->interaction().straightLineActive);
  send(Phase::up, PointerKind::mouse, {80, 0});
  ASSERT_EQ(stored().size(), 1u);
  // A press and 30 moves make up the gesture, so a stroke stored as written has more than 21
  // points.
  EXPECT_GT(stored().front()->pointList()->size(), 21u) << "stored as written";
}

TEST_F(InfiniteCanvasViewTest, APenPressedAndHeldStillErasesAndThePenComesBackOnRelease) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  drag({-60, 0}, {60, 0});
  ASSERT_EQ(stored().size(), 1u);
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::whole);
  // Finger mode: a finger counts as a full press.
  send(Phase::down, PointerKind::touch, {0, 2});
  waitUntil([&] { return canvases->currentTool.value() == InfiniteCanvasToolType::eraser; }, 5000);
  EXPECT_FALSE(view->interaction().liveStrokeId) << "the stroke begun is dropped";
  // The same gesture goes on as an eraser and reaches the stroke. Its release both stores the
  // erasure and gives the pen back, so a tool set during the hold does not outlive it.
  send(Phase::move, PointerKind::touch, {0, 1});
  send(Phase::up, PointerKind::touch, {0, 1});
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(canvases->currentTool.value(), InfiniteCanvasToolType::ballPointPen);
}

TEST_F(InfiniteCanvasViewTest, APenThatMovesOnBeforeTheHoldEndsKeepsWriting) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  send(Phase::down, PointerKind::touch, {0, 0});
  // A move of 10 mm is well over a resting tremble. The wait below then runs past the hold time to
  // show that the pending change of tool was called off.
  send(Phase::move, PointerKind::touch, {10, 0});
  QTest::qWait(InfiniteCanvasView::pressureEraserHoldMs + 200);
  EXPECT_EQ(canvases->currentTool.value(), InfiniteCanvasToolType::ballPointPen);
  send(Phase::up, PointerKind::touch, {10, 0});
  EXPECT_EQ(stored().size(), 1u);
}

// Writes down the writing notices it is sent.
class WritingNotices : public RealtimeBeautifyController {
 public:
  QCoro::Task<> setEnabledAsync(bool) override { co_return; }
  QCoro::Task<> setFontFamilyAsync(QString) override { co_return; }
  QCoro::Task<> setFontSizeAsync(double) override { co_return; }
  QCoro::Task<> setCharSpacingAsync(double) override { co_return; }
  QCoro::Task<> setUnifySizeAndSpacingAsync(bool) override { co_return; }
  QCoro::Task<> saveSettingsAsync() override { co_return; }
  void notifyWritingStarted(const QString& filePathName) override { notices << "started " + filePathName; }
  void notifyWritingEnded(const QString& filePathName) override { notices << "ended " + filePathName; }

  QStringList notices;
};

TEST_F(InfiniteCanvasViewTest, EachPenStrokeTellsRealtimeBeautificationOnceThatItBeganAndOnceThatItEnded) {
  // Put in place before open(), so the view's notices reach this object from the first stroke on.
  RegisteredFake<RealtimeBeautifyController, WritingNotices> realtime;
  open();
  // The complete list expected of a gesture. Comparing whole lists catches a missing notice, a
  // doubled one and a wrong order alike.
  const QStringList once{QString("started ") + kScope, QString("ended ") + kScope};
  // Three ways a stroke can end: stored, discarded by a second finger, and dropped when the pen
  // turns into an eraser. Whoever was told of the start must be told of the end in each.
  const std::pair<const char*, std::function<void()>> gestures[] = {
      {"a stored stroke", [&] { drag({-40, 0}, {40, 0}); }},
      {"a stroke a second finger discards",
       [&] {
         send(Phase::down, PointerKind::touch, {0, 0}, 1);
         send(Phase::move, PointerKind::touch, {10, 0}, 1);
         send(Phase::down, PointerKind::touch, {0, 20}, 2);
         send(Phase::up, PointerKind::touch, {10, 0}, 1);
         send(Phase::up, PointerKind::touch, {0, 20}, 2);
       }},
      {"a pen held still until it erases",
       [&] {
         send(Phase::down, PointerKind::touch, {0, 40});
         waitUntil([&] { return canvases->currentTool.value() == InfiniteCanvasToolType::eraser; }, 5000);
         send(Phase::up, PointerKind::touch, {0, 40});
       }},
  };
  for (const InfiniteCanvasToolType tool : {InfiniteCanvasToolType::pen, InfiniteCanvasToolType::marker}) {
    for (const auto& [name, gesture] : gestures) {
      // Chosen again before each gesture, so that one gesture's tool never carries over into the
      // next. The notices are cleared only after that, keeping out whatever the change might send.
      canvases->setCurrentTool(tool);
      realtime->notices.clear();
      gesture();
      EXPECT_EQ(realtime->notices, once) << name << " " << int(tool);
    }
  }
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  realtime->notices.clear();
  drag({-40, 60}, {40, 60});
  EXPECT_TRUE(realtime->notices.isEmpty()) << "the eraser writes nothing";
}

// Can make a deletion fail on demand: an empty result reports that no glyph was deleted, and the
// glyphs stay as they were. With the flag off, the deletion works as in the base class.
class RefusingGlyphs : public FakeGlyphController {
 public:
  QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> deleteGlyphsAsync(QString filePathName,
                                                                         QStringList ids) override {
    if (refuseDeletes) co_return {};
    co_return co_await FakeGlyphController::deleteGlyphsAsync(std::move(filePathName), std::move(ids));
  }
  bool refuseDeletes = false;
};

TEST_F(InfiniteCanvasViewTest, AStylusScribbleOverAGlyphDeletesItInsteadOfStoringAStroke) {
  RegisteredFake<BeautifiedHandwritingController, RefusingGlyphs> glyphs;
  glyphs->glyphs[kScope].push_back(canvasGlyph("A", 0xFF000000, 16, QRectF(-10, -10, 20, 20)));
  open();
  scene.strokes->drawMode.set(DrawMode::stylus);
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  const auto scribble = [&](double y) {
    // Goes from x = -20 to 20, back, and across again. These three passes over the glyph, which
    // spans -10 to 10, make the gesture a scribble rather than a line.
    send(Phase::down, PointerKind::stylus, {-20, y});
    for (const double x : {-10.0, 0.0, 10.0, 20.0, 10.0, 0.0, -10.0, -20.0, -10.0, 0.0, 10.0, 20.0})
      send(Phase::move, PointerKind::stylus, {x, y});
    send(Phase::up, PointerKind::stylus, {20, y});
  };
  glyphs->refuseDeletes = true;
  // Refused first: the glyph survives and the user is told, but the scribble must not turn up as
  // ink in its place.
  scribble(0);
  EXPECT_EQ(glyphs->idsOf(kScope), QStringList{"g"});
  EXPECT_TRUE(stored().empty()) << "the scribble is not stored";
  const auto* notice = view->window()->findChild<StudyDetailNotice*>();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text(), ToolDraw::strikeDeleteFailedMessage) << "the failed delete says so";
  glyphs->refuseDeletes = false;
  // The same movement 60 mm lower meets no glyph and is an ordinary stroke. It stays the one
  // stored stroke while the next scribble deletes the glyph.
  scribble(60);
  EXPECT_EQ(stored().size(), 1u) << "away from the glyph it is a stroke";
  scribble(0);
  EXPECT_TRUE(glyphs->idsOf(kScope).isEmpty());
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(glyphs->idsOf(kScope), QStringList{"g"}) << "one undo step brings it back";
}

TEST_F(InfiniteCanvasViewTest, TheEraserHidesAGlyphItPassesAndDeletesItOnRelease) {
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  // The glyph is 20 wide and 10 high before its quarter turn, so it occupies -5 to 5 across and
  // -10 to 10 down on the canvas.
  glyphs->glyphs[kScope].push_back(canvasGlyph("A", 0xFF000000, 16, QRectF(-10, -5, 20, 10), M_PI / 2));
  open();
  scene.strokes->eraserSetting.eraserMode.set(EraserMode::partial);
  scene.strokes->eraserSetting.eraserRadius.set(2);
  canvases->setCurrentTool(InfiniteCanvasToolType::eraser);
  // Turned upright, the glyph reaches 10 mm above its centre and 5 beside.
  send(Phase::down, PointerKind::mouse, {9, 0});
  EXPECT_TRUE(glyphs->glyphs[kScope].front().isVisible) << "beside the turned box";
  send(Phase::move, PointerKind::mouse, {0, -9});
  EXPECT_FALSE(glyphs->glyphs[kScope].front().isVisible) << "hidden while the gesture lasts";
  // Hiding changes only what is shown and the deletion waits for the release. A cancel can
  // therefore bring the glyph back without an undo step.
  send(Phase::cancel, PointerKind::mouse, {0, -9});
  EXPECT_TRUE(glyphs->glyphs[kScope].front().isVisible) << "a cancel shows it again";
  drag({0, -9}, {0, 9});
  EXPECT_TRUE(glyphs->idsOf(kScope).isEmpty());
  EXPECT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(glyphs->idsOf(kScope), QStringList{"g"});
}

// A canvas selection: the lasso, taps, the frame's drags, the tool bar's
// actions and restyling, each stored as one undo step.
class InfiniteCanvasSelectionTest : public InfiniteCanvasViewTest {
 protected:
  // No test reads a clipboard some other process owns.
  const tk::test::EmptySystemClipboard clipboard;
  // Leaves the pen chosen, so a test picks its next tool afterwards. Four steps are enough, as the
  // selection tests need only simple strokes.
  void line(QPointF from, QPointF to) {
    canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
    drag(from, to, PointerKind::mouse, 4);
  }
  void lassoAround(const QRectF& box) {
    canvases->setCurrentTool(InfiniteCanvasToolType::lasso);
    // The lasso closes itself: its end lies away from its start, or the
    // quick gesture would be a tap.
    const std::vector<QPointF> corners{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    // Follows three sides of the box with five moves each and is released at the bottom left
    // corner. The fourth side is the one the lasso closes by itself.
    send(Phase::down, PointerKind::mouse, corners.front());
    for (std::size_t i = 1; i < corners.size(); ++i)
      for (int step = 1; step <= 5; ++step)
        send(Phase::move, PointerKind::mouse, corners[i - 1] + (corners[i] - corners[i - 1]) * step / 5.0);
    send(Phase::up, PointerKind::mouse, corners.back());
  }
  Tape canvasTape(QString id, QPointF start, QPointF end, double width = 5) {
    const QDateTime now = QDateTime::currentDateTime();
    return {.id = std::move(id), .studySetId = scene.studySet.id, .filePathName = kScope, .layerId = QString(),
            .pageNumber = 1, .style = ETextureStyle::solid, .color = 0xFFE5C9F5, .width = width,
            .coordinateSpace = EPositionType::canvas, .start = start, .end = end, .creationTime = now,
            .lastUpdateTime = now, .isVisual = true};
  }
  QStringList toolbarLabels() {
    // The bar appears some time after the selection is made. When none has come by the end of the
    // wait, the empty list makes the caller's comparison fail instead of dereferencing null.
    waitUntil([&] { return view->selectionToolbar() != nullptr; }, 2000);
    return view->selectionToolbar() ? view->selectionToolbar()->labels() : QStringList();
  }
  const _InfiniteCanvasInteractionState& selection() { return view->interaction(); }
  static QString textOf(const TextOrPictureInfo& box) {
    QString text;
    for (const StyledCharacter& character : box.combineChars) text += character.char_;
    return text;
  }
  // A wait with a bound: a task stuck on a store or a clipboard fails the
  // test instead of holding the suite.
  void settle(QCoro::Task<void> task) {
    // Shared between the test and the running task. If the wait gives up first, the task can still
    // set the flag later without writing to memory that is gone.
    const auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes its state as arguments: a coroutine's arguments live
    // in its own frame, while the captures of this temporary lambda would be gone at its first
    // suspension.
    tk::detach([](QCoro::Task<void> task, std::shared_ptr<bool> done) -> QCoro::Task<void> {
      co_await std::move(task);
      *done = true;
    }(std::move(task), done), QStringLiteral("a selection test step"));
    waitUntil([&] { return *done; }, 5000);
    // Leaves only this helper when it fails. The calling test carries on, with the failure
    // recorded.
    ASSERT_TRUE(*done);
  }
  std::shared_ptr<DrawPath> storedStroke(const QString& id) {
    // Looks through a fresh read of the database. The result is null for an id that is not stored,
    // and callers that dereference it at once expect the stroke to exist.
    for (const auto& stroke : stored())
      if (stroke->id == id) return stroke;
    return nullptr;
  }
};

TEST_F(InfiniteCanvasSelectionTest, TheLassoTakesTheStrokesItEnclosesAndATwoPointLassoChangesNothing) {
  open();
  line({-20, 0}, {20, 0});
  line({-20, 20}, {20, 20});
  line({-20, 80}, {20, 80});
  // The box spans y from -10 to 30 and so holds the strokes at 0 and 20, but not the one at 80.
  lassoAround(QRectF(-30, -10, 60, 40));
  EXPECT_EQ(selection()._tempSelectedPaths.size(), 2u);
  EXPECT_EQ(selection().tempSelectedPathIds.size(), 2);
  ASSERT_TRUE(selection()._selectionBounds);
  // The strokes' box grown by half of (width + 6 points).
  const double grow = (2 + 6) * 25.4 / 72 / 2;
  EXPECT_LT(selection()._selectionBounds->top(), -grow + 0.5);
  EXPECT_EQ(toolbarLabels(), (QStringList{"复制", "样式", "删除"}));
  for (const bool dark : {false, true}) {
    view->setPalette(AppTheme::palette(dark));
    settledShot();
    tk::test::saveShotsAtEachRatio(*view, dark ? QStringLiteral("infinite_canvas_selection_dark")
                                                : QStringLiteral("infinite_canvas_selection_light"));
  }
  // Two points far apart enclose nothing: the selection stays.
  canvases->setCurrentTool(InfiniteCanvasToolType::lasso);
  // A single step gives the lasso just two distinct points. It is too long for a tap, which would
  // let the selection go, and has no area to select anything with.
  drag({60, 60}, {90, 60}, PointerKind::mouse, 1);
  EXPECT_EQ(selection()._tempSelectedPaths.size(), 2u);
}

TEST_F(InfiniteCanvasSelectionTest, AMoveIsStoredAsOneStepWhenTheSelectionIsLetGoAndUndoPutsItBack) {
  open();
  line({-20, 0}, {20, 0});
  const auto before = stored().front();
  // The stroke's geometry must be finished before the move, as the check further down expects it
  // to be carried along and not built anew.
  waitForGeometry(*before);
  lassoAround(QRectF(-30, -10, 60, 20));
  // The length is noted after the drawing and the lasso, so the one step counted later is the
  // move's.
  const auto steps = commands->undoListLength();
  drag({0, 0}, {30, 10});
  // The drag changes only the selection's own copies. Until the selection is let go the database
  // keeps the old place, which the next check confirms.
  EXPECT_TRUE(view->isSelectionDirty());
  EXPECT_NEAR(storedStroke(before->id)->offsetXOfPage, before->offsetXOfPage, 1e-9) << "nothing stored mid-way";
  // A lasso tap on empty canvas lets the selection go.
  send(Phase::down, PointerKind::mouse, {100, 100});
  send(Phase::up, PointerKind::mouse, {100, 100});
  // Storing goes on after the tap has returned. An empty selection is the sign that it is done, so
  // the undo list and the database are read only after this.
  waitUntil([&] { return !selection().hasSelectedElements(); }, 5000);
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  EXPECT_NEAR(storedStroke(before->id)->offsetXOfPage, before->offsetXOfPage + 30, 1e-6);
  EXPECT_NEAR(storedStroke(before->id)->offsetYOfPage, before->offsetYOfPage + 10, 1e-6);
  EXPECT_TRUE(tookSourceGeometry(*storedStroke(before->id))) << "its ink shows at once where it was let go";
  EXPECT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_NEAR(storedStroke(before->id)->offsetXOfPage, before->offsetXOfPage, 1e-6);
}

TEST_F(InfiniteCanvasSelectionTest, TheFramesOfADragOfSelectedStrokesLayNoneOfThem) {
  open();
  for (int row = 0; row < 6; ++row) line({-40, -20.0 + row * 6}, {40, -17.0 + row * 6});
  lassoAround(QRectF(-50, -30, 100, 50));
  ASSERT_EQ(selection()._tempSelectedPaths.size(), 6u);
  // Lets all earlier laying finish before the counter is read, so that any rise during the drag
  // belongs to the drag's own frames.
  settledShot();
  const qint64 laid = strokesLaidOnThisThread();
  const QPointF start = global({0, 0});
  sendAt(Phase::down, PointerKind::mouse, start);
  for (int i = 1; i <= 40; ++i) {
    // Each move is followed by a repaint, to make sure every step really gets a frame of its own
    // instead of being merged with the next.
    sendAt(Phase::move, PointerKind::mouse, start + QPointF(i * 6, i));
    view->repaint();
  }
  EXPECT_EQ(strokesLaidOnThisThread(), laid) << "every frame moved the one image";
  // The drag covers 240 by 40 pixels, or 120 by 20 mm, so ink from -40 to 40 now lies from 80 to
  // 160. The counter is compared first because this shot paints the view once more.
  EXPECT_GT(redPixels(shoot(1), QRectF(80, -20, 100, 40)), 200) << "the ink is shown where it was dragged";
  sendAt(Phase::up, PointerKind::mouse, start + QPointF(240, 40));
}

// Let go unchanged, a selection gives the tiles back the images they showed
// before it: no frame lays its strokes again.
TEST_F(InfiniteCanvasSelectionTest, ASelectionLetGoUnchangedLaysNoStrokeAgain) {
  open();
  for (int row = 0; row < 6; ++row) line({-40, -20.0 + row * 6}, {40, -17.0 + row * 6});
  const QImage before = settledShot();
  lassoAround(QRectF(-50, -30, 100, 50));
  ASSERT_EQ(selection()._tempSelectedPaths.size(), 6u);
  // Brings the tiles without the selected strokes to rest before counting starts. What is measured
  // is the way back alone.
  settledShot();
  const qint64 laid = strokesLaidOnThisThread();
  send(Phase::down, PointerKind::mouse, {100, 100});
  send(Phase::up, PointerKind::mouse, {100, 100});
  waitUntil([&] { return !selection().hasSelectedElements(); }, 5000);
  const QImage after = settledShot();
  // An equal image alone would not prove this, as strokes laid again look the same. The counter
  // tells the two apart.
  EXPECT_EQ(strokesLaidOnThisThread(), laid);
  EXPECT_TRUE(after == before);
}

// Late in a long session the outlines of strokes drawn long ago have left
// the geometry cache: tiles that lay such strokes again, a whole tile or the
// area a selection leaves, lay them from their pieces, the same area within
// antialiasing, instead of uniting them again on the frame that needs them.
TEST_F(InfiniteCanvasSelectionTest, TilesLayStrokesWhoseOutlinesLeftTheCacheFromTheirPieces) {
  open();
  // The empty canvas with its dots. It serves later to tell, pixel by pixel, where the ink has
  // left the background untouched.
  const QImage blank = settledShot();
  // Longer than a preview lays as they are.
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  drag({-40, 30}, {0, -30}, PointerKind::mouse, 40);
  drag({40, 30}, {0, -30}, PointerKind::mouse, 40);
  // Taken by the lasso below, which reaches no point of the other two: they
  // only cross its bounds.
  drag({-5, -2}, {5, 2}, PointerKind::mouse, 40);
  const QImage built = settledShot();
  const DrawPathList strokes = stored();
  // Fills the cache with 10,001 other entries so that the strokes' outlines are pushed out. The
  // assertions at the end confirm that they have gone; without them a cache that kept the outlines
  // would make the checks below pass for nothing.
  const auto evictOutlines = [&] {
    DrawPathInfo::Fields filler = painted(*strokes.front()).fields();
    // One small geometry is built once and adopted under each filler id. Only the number of
    // entries matters here, so building thousands would waste time.
    const StrokeGeometryGenerator::FinishedPtr small =
        StrokeGeometryGenerator::buildFinishedGeometry(filler.points->points(), {}, 1, QColor(Qt::black).rgba());
    for (int i = 0; i < 10001; ++i) {
      filler.id = QStringLiteral("filler-%1").arg(i);
      StrokeGeometryGenerator::adoptFinished(DrawPathInfo(filler), small);
    }
    for (const auto& stroke : strokes) ASSERT_FALSE(StrokeGeometryGenerator::hasFinished(painted(*stroke)));
  };
  const auto anyOutlineBuilt = [&] {
    return std::any_of(strokes.begin(), strokes.end(),
                       [&](const auto& stroke) { return StrokeGeometryGenerator::hasFinished(painted(*stroke)); });
  };

  evictOutlines();
  // The old view's tiles have to go too, or they would be shown again and nothing would be laid
  // from the pieces.
  view.reset();
  open();
  const QImage pieces = settledShot();
  EXPECT_FALSE(anyOutlineBuilt()) << "tiles laid whole";
  // Untouched and wholly inked pixels stay, within a level; only edge pixels
  // may take a little more ink where overlapping pieces both reach.
  const auto near = [](QRgb a, QRgb b) {
    // The largest difference over the three colour channels, with one level allowed for rounding.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) <= 1;
  };
  const QRgb inked = qRgb(0xD5, 0, 0);
  int edgePixels = 0;
  for (int y = 0; y < built.height(); ++y) {
    for (int x = 0; x < built.width(); ++x) {
      const QRgb outline = built.pixel(x, y);
      const bool untouched = outline == blank.pixel(x, y);
      // Two kinds of pixel have a definite expected value: background nobody painted, and full ink
      // of (213, 0, 0). The rest are antialiased edges and are merely counted.
      if (untouched || outline == inked) {
        EXPECT_TRUE(near(pieces.pixel(x, y), outline)) << x << ", " << y;
      } else {
        ++edgePixels;
      }
    }
  }
  // Makes sure the strokes had edge pixels at all. With none, the comparison above would have
  // covered an image without antialiasing.
  EXPECT_GT(edgePixels, 0);

  // Laying the tiles may have filled the cache differently, so the outlines are pushed out again
  // before the second case, where only the area left by a selection is laid.
  evictOutlines();
  lassoAround(QRectF(-8, -4, 16, 8));
  ASSERT_EQ(selection()._tempSelectedPaths.size(), 1u);
  settledShot();
  EXPECT_FALSE(anyOutlineBuilt()) << "the area the selection left";
}

TEST_F(InfiniteCanvasSelectionTest, ASecondPointerDuringAMovePutsEveryElementBack) {
  wait(scene.tapes->addTapesAsync({canvasTape("t", {-10, 10}, {10, 10})}));
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 30));
  ASSERT_EQ(selection().tempSelectedTapes.size(), 1u);
  const QRectF frame = *selection()._selectionBounds;
  const double strokeX = selection()._tempSelectedPaths.front()->offsetXOfPage;
  send(Phase::down, PointerKind::mouse, {0, 2});
  // Five moves of 4 mm carry everything 20 mm to the right, taking the tape's start from x = -10
  // to 10.
  for (int i = 1; i <= 5; ++i) send(Phase::move, PointerKind::mouse, {i * 4.0, 2});
  EXPECT_NEAR(selection().tempSelectedTapes.front().start.x(), 10, 1e-6) << "the tape follows the drag";
  // A different kind and id of pointer, pressed while the first is still down. The move is undone
  // at this press, without a release, so the elements and the frame must be back directly
  // afterwards.
  send(Phase::down, PointerKind::touch, {40, 40}, 2);
  EXPECT_NEAR(selection().tempSelectedTapes.front().start.x(), -10, 1e-6);
  EXPECT_NEAR(selection()._tempSelectedPaths.front()->offsetXOfPage, strokeX, 1e-9);
  EXPECT_EQ(*selection()._selectionBounds, frame);
  EXPECT_FALSE(view->isSelectionDirty()) << "nothing is left to store";
}

TEST_F(InfiniteCanvasSelectionTest, TheRotateHandleTurnsTheStrokesAboutTheFrameKeepingTheirPressures) {
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 20));
  const QRectF frame = *selection()._selectionBounds;
  const auto original = selection()._tempSelectedPaths.front();
  // The handle sits 28 screen pixels above the frame. Dividing by the display scale turns that
  // into millimetres: 14 mm at 2 pixels per millimetre.
  const QPointF handle(frame.center().x(), frame.top() - 28 / view->_effectiveCanvasDisplayScale());
  const double radius = frame.center().y() - handle.y();
  // From straight above the centre to straight right of it is a quarter turn clockwise, so the
  // rotation ends at π/2. The pointer cuts across instead of following the arc; the angle at the
  // end is what counts.
  drag(handle, frame.center() + QPointF(radius, 0), PointerKind::mouse, 10);
  EXPECT_NEAR(selection()._selectionRotation, M_PI / 2, 1e-3);
  const auto& turned = *selection()._tempSelectedPaths.front();
  // After a quarter turn the stroke's width and height have changed places. The points are
  // compared one by one because turning must neither drop nor resample them.
  EXPECT_NEAR(turned.width, original->height, 0.01);
  EXPECT_NEAR(turned.height, original->width, 0.01);
  ASSERT_EQ(turned.pointList()->size(), original->pointList()->size());
  for (std::size_t i = 0; i < turned.pointList()->size(); ++i)
    EXPECT_EQ((*turned.pointList())[i].pressure, (*original->pointList())[i].pressure);
  EXPECT_TRUE(view->isSelectionDirty());
}

TEST_F(InfiniteCanvasSelectionTest, ACornerDraggedPastTheOppositeOneStopsAtTheSmallestFrame) {
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 20));
  const QRectF frame = *selection()._selectionBounds;
  // The press is half a millimetre inside the corner, near enough to take its handle. The drag
  // ends 20 mm beyond the opposite corner, where an unlimited resize would turn the frame inside
  // out.
  drag(frame.bottomRight() - QPointF(0.5, 0.5), frame.topLeft() - QPointF(20, 20), PointerKind::mouse, 10);
  const QRectF small = *selection()._selectionBounds;
  EXPECT_GT(small.width(), 0);
  // The shorter side stops at 30 screen pixels.
  EXPECT_NEAR(std::min(small.width(), small.height()) * view->_effectiveCanvasDisplayScale(), 30, 0.01);
  EXPECT_NEAR(small.left(), frame.left(), 1e-6) << "the opposite corner stays";
}

TEST_F(InfiniteCanvasSelectionTest, DeletingStrokesAndATapeIsOneStepThatUndoBringsBack) {
  wait(scene.tapes->addTapesAsync({canvasTape("t", {-10, 10}, {10, 10})}));
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 30));
  const auto steps = commands->undoListLength();
  // Passes the bar's label straight to its handler. Strokes and tapes live in separate stores, yet
  // the deletion must add a single undo step for both.
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("删除")));
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(storedTapes().empty());
  EXPECT_FALSE(selection().hasSelectedElements());
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  EXPECT_TRUE(wait(commands->commandUndoAsync()));
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(storedTapes().size(), 1u);
}

TEST_F(InfiniteCanvasSelectionTest, CopiesCarryEachItemsCentreAgainstTheFrameCentre) {
  wait(scene.tapes->addTapesAsync({canvasTape("a", {5, 10}, {15, 10}), canvasTape("b", {25, 10}, {35, 10})}));
  open();
  lassoAround(QRectF(0, 0, 40, 20));
  ASSERT_EQ(selection().tempSelectedTapes.size(), 2u);
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  const auto* tapes = dynamic_cast<const ClipboardTapePayload*>(Clipboard::objectPayload().get());
  ASSERT_NE(tapes, nullptr);
  // The tapes' centres are (10, 10) and (30, 10) and the frame's centre is (20, 10), which gives
  // the offsets -10 and 10 across. A paste can then place each item around any point.
  EXPECT_EQ(tapes->offsets, (ClipboardOffsets{{-10, 0}, {10, 0}}));
  EXPECT_TRUE(selection().hasSelectedElements()) << "the selection stays";

  line({-60, -40}, {-20, -40});
  lassoAround(QRectF(-70, -50, 60, 20));
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  const auto* strokes = dynamic_cast<const ClipboardDrawPathPayload*>(Clipboard::objectPayload().get());
  ASSERT_NE(strokes, nullptr);
  ASSERT_EQ(strokes->offsets.size(), 1u);
  const QPointF centre = ClipboardPayloadFactory::centreOf(strokes->drawPaths.front());
  // The offset is the stroke's centre less the frame's centre, so taking both from the stroke's
  // centre must leave nothing.
  EXPECT_NEAR((centre - strokes->offsets.front() - selection()._selectionBounds->center()).manhattanLength(), 0, 1e-6);
}

TEST_F(InfiniteCanvasSelectionTest, RestylingIsShownLiveCancelPutsItBackAndConfirmStoresOneStep) {
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 20));
  // Copied by value, so the restyling below cannot change what the cancelled state is compared
  // with.
  const auto before = *selection()._tempSelectedPaths.front();
  settle(view->_startStyleEditing());
  ASSERT_NE(view->stylePanel(), nullptr);
  EXPECT_EQ(view->selectionToolbar(), nullptr);
  view->_applySelectionStrokeWidth(4);
  view->_applySelectionColor(0xFF00AA00);
  EXPECT_EQ(selection()._tempSelectedPaths.front()->color, 0xFF00AA00u);
  // Cancelling must restore the colour and the width together and leave the selection clean, or
  // letting it go later would store a change the user had given up.
  view->_cancelStyleEditing();
  EXPECT_EQ(selection()._tempSelectedPaths.front()->color, before.color);
  EXPECT_EQ(selection()._tempSelectedPaths.front()->baseStrokeWidth, before.baseStrokeWidth);
  EXPECT_FALSE(view->isSelectionDirty());

  // Noted after the cancelled round. The confirmed width and colour count as one step although
  // they were applied one after the other.
  const auto steps = commands->undoListLength();
  settle(view->_startStyleEditing());
  view->_applySelectionStrokeWidth(4);
  view->_applySelectionColor(0xFF00AA00);
  settle(view->_confirmStyleEditingAsync());
  EXPECT_EQ(view->stylePanel(), nullptr);
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  EXPECT_EQ(storedStroke(before.id)->color, 0xFF00AA00u);
  EXPECT_EQ(storedStroke(before.id)->baseStrokeWidth, 4);
}

TEST_F(InfiniteCanvasSelectionTest, ATapSelectsTheTapeUnderItFramedAlongItsLength) {
  wait(scene.tapes->addTapesAsync({canvasTape("t", {0, 0}, {30, 0})}));
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  send(Phase::down, PointerKind::mouse, {15, 0});
  // A tap with the pen on the tape's middle. The pen would normally leave a dot, but the tape
  // under the tap takes precedence.
  send(Phase::up, PointerKind::mouse, {15, 0});
  ASSERT_EQ(selection().tempSelectedTapeIds, QSet<QString>{"t"});
  EXPECT_EQ(selection()._selectionBounds->center(), QPointF(15, 0));
  EXPECT_DOUBLE_EQ(selection()._selectionBounds->width(), 30);
  EXPECT_DOUBLE_EQ(selection()._selectionRotation, 0);
  EXPECT_EQ(toolbarLabels(), (QStringList{"翻转", "复制", "删除"}));
  EXPECT_TRUE(stored().empty()) << "the tap laid no dot";
  // Turning the tape over is stored at once and also reaches the selected copy. If the copy stayed
  // behind, letting the selection go could bring the old state back.
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("翻转")));
  EXPECT_FALSE(storedTapes().front().isVisual);
  EXPECT_FALSE(selection().tempSelectedTapes.front().isVisual);
}

TEST_F(InfiniteCanvasSelectionTest, ATextToolTapTypesABoxWhoseTopLeftIsTheTapAndAnEmptyOneStoresNothing) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::text);
  send(Phase::down, PointerKind::mouse, {-40, -30});
  send(Phase::up, PointerKind::mouse, {-40, -30});
  ASSERT_NE(view->textEditor(), nullptr);
  view->textEditor()->close();
  // Lets work queued by the closing run first, so that a box stored late would be seen by the
  // check below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(scene.objects->getDocumentDrawInfo(kScope).empty()) << "an editor closed empty stores nothing";

  send(Phase::down, PointerKind::mouse, {-40, -30});
  send(Phase::up, PointerKind::mouse, {-40, -30});
  ASSERT_NE(view->textEditor(), nullptr);
  QTest::keyClicks(view->textEditor(), "Ab");
  view->textEditor()->close();
  waitUntil([&] { return !scene.objects->getDocumentDrawInfo(kScope).empty(); }, 5000);
  const auto objects = scene.objects->getDocumentDrawInfo(kScope);
  ASSERT_EQ(objects.size(), 1u);
  const TextOrPictureInfo& box = objects.front()->textOrPictureInfo;
  EXPECT_EQ(box.positionType, EPositionType::canvas);
  // A box is stored by its centre, so half of its size is taken off to find the corner. That
  // corner must be the tapped point, whatever size the text gave the box.
  EXPECT_NEAR(box.offsetX - box.width / 2, -40, 1e-6);
  EXPECT_NEAR(box.offsetY - box.height / 2, -30, 1e-6);
  EXPECT_EQ(textOf(box), "Ab");

  // Selected by a tap and tapped again, it opens; emptied, it goes in one step.
  canvases->setCurrentTool(InfiniteCanvasToolType::lasso);
  // A plain copy of the centre. The two taps on it do different things: the first selects the box,
  // the second opens it for typing.
  const QPointF inside(box.offsetX, box.offsetY);
  send(Phase::down, PointerKind::mouse, inside);
  send(Phase::up, PointerKind::mouse, inside);
  ASSERT_EQ(selection().tempSelectedObjectIds.size(), 1);
  send(Phase::down, PointerKind::mouse, inside);
  send(Phase::up, PointerKind::mouse, inside);
  waitUntil([&] { return view->textEditor() != nullptr; }, 2000);
  ASSERT_NE(view->textEditor(), nullptr);
  // Four rounds for two characters: the surplus presses meet an empty box and change nothing.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(view->textEditor(), Qt::Key_End);
    QTest::keyClick(view->textEditor(), Qt::Key_Backspace);
  }
  // Read while the editor is still open, because the closing is what removes the emptied box and
  // adds the step.
  const auto steps = commands->undoListLength();
  view->textEditor()->close();
  waitUntil([&] { return scene.objects->getDocumentDrawInfo(kScope).empty(); }, 5000);
  EXPECT_TRUE(scene.objects->getDocumentDrawInfo(kScope).empty());
  EXPECT_EQ(commands->undoListLength(), steps + 1);
}

TEST_F(InfiniteCanvasSelectionTest, ABoundLetterTypedIntoACanvasBoxIsStoredAndRunsNoShortcut) {
  open();
  tk::test::BoundEraserKey keys(*view);
  canvases->setCurrentTool(InfiniteCanvasToolType::text);
  send(Phase::down, PointerKind::mouse, {-40, -30});
  send(Phase::up, PointerKind::mouse, {-40, -30});
  ASSERT_NE(view->textEditor(), nullptr);
  // The text holds the bound letter, in "note". While the box is being typed into, that key must
  // produce the letter and leave the tool alone.
  ASSERT_TRUE(keys.typeInto(*view->textEditor(), "Road note"));
  EXPECT_TRUE(keys.runs().isEmpty()) << keys.runs().join(", ").toStdString();
  view->textEditor()->close();
  waitUntil([&] { return !scene.objects->getDocumentDrawInfo(kScope).empty(); }, 5000);
  const auto objects = scene.objects->getDocumentDrawInfo(kScope);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(textOf(objects.front()->textOrPictureInfo), "Road note");
  EXPECT_EQ(canvases->currentTool.value(), InfiniteCanvasToolType::text);
  // With the editor closed the same key must work again. Without this check, a shortcut that had
  // stopped working altogether would pass the test.
  keys.pressE();
  EXPECT_EQ(keys.runs(), QStringList{tk::test::BoundEraserKey::eraserRun}) << "the key is the eraser's again";
}

// The mind map forwards its taps to the view past the open editor.
TEST_F(InfiniteCanvasSelectionTest, ATextTapThatReachesTheViewBesideAnOpenBoxStoresItAndOpensNoOther) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::text);
  send(Phase::down, PointerKind::mouse, {-40, -30});
  send(Phase::up, PointerKind::mouse, {-40, -30});
  ASSERT_NE(view->textEditor(), nullptr);
  QTest::keyClicks(view->textEditor(), "Ab");
  // The tap is sent to the view itself while the first box is still open. It acts as the end of
  // that box, storing it at its own place, and is used up by this.
  send(Phase::down, PointerKind::mouse, {60, 40});
  send(Phase::up, PointerKind::mouse, {60, 40});
  waitUntil([&] { return !scene.objects->getDocumentDrawInfo(kScope).empty(); }, 5000);
  EXPECT_EQ(view->textEditor(), nullptr) << "no second box opened";
  const auto objects = scene.objects->getDocumentDrawInfo(kScope);
  ASSERT_EQ(objects.size(), 1u);
  const TextOrPictureInfo& box = objects.front()->textOrPictureInfo;
  EXPECT_NEAR(box.offsetX - box.width / 2, -40, 1e-6) << "stored where it was typed";
  EXPECT_EQ(textOf(box), "Ab");
}

TEST_F(InfiniteCanvasSelectionTest, CopiedStrokesArePastedAroundAnEmptyLassoTapAsOneStep) {
  open();
  line({-20, 0}, {20, 0});
  ASSERT_EQ(stored().size(), 1u);
  // The paste is expected to take over the source's geometry, so that geometry has to be finished
  // before the copy.
  waitForGeometry(*stored().front());
  lassoAround(QRectF(-30, -10, 60, 20));
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  // A tap beside lets the selection go and offers to paste; a second tap
  // closes the offer.
  send(Phase::down, PointerKind::mouse, {60, 60});
  send(Phase::up, PointerKind::mouse, {60, 60});
  waitUntil([&] { return view->pasteToolbar() != nullptr; }, 2000);
  ASSERT_NE(view->pasteToolbar(), nullptr);
  EXPECT_EQ(view->pasteToolbar()->labels(), QStringList{"粘贴"});
  // Counted after the offer has appeared, so the step added belongs to the paste and not to
  // letting the selection go.
  const auto steps = commands->undoListLength();
  view->pasteToolbar()->tap("粘贴");
  waitUntil([&] { return stored().size() == 2; }, 5000);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(commands->undoListLength(), steps + 1);
  for (const auto& stroke : stored()) {
    // Tells the copy from the original by its left edge: the original starts at x = -20, the copy
    // at 60 - 20 = 40.
    if (stroke->offsetXOfPage < 0) continue;
    EXPECT_NEAR(ClipboardPayloadFactory::centreOf(*stroke).x(), 60, 0.01) << "centred on the tap";
    EXPECT_EQ(stroke->positionType, EPositionType::canvas);
    EXPECT_TRUE(tookSourceGeometry(*stroke)) << "its ink shows at once";
  }
  // Workers lay the copy into the tiles that were shown: at rest, the
  // pixels of tiles laid afresh.
  const QImage pasted = settledShot();
  // The stores keep both strokes while the view's tiles are lost. The new view starts at the same
  // matrix, so the two images can be compared pixel by pixel.
  view.reset();
  open();
  EXPECT_TRUE(settledShot() == pasted);
  send(Phase::down, PointerKind::mouse, {80, -60});
  send(Phase::up, PointerKind::mouse, {80, -60});
  waitUntil([&] { return view->pasteToolbar() != nullptr; }, 2000);
  send(Phase::down, PointerKind::mouse, {80, -60});
  send(Phase::up, PointerKind::mouse, {80, -60});
  EXPECT_EQ(view->pasteToolbar(), nullptr) << "a second tap closes the offer";
}

TEST_F(InfiniteCanvasSelectionTest, APasteOfferGoesWhenTheViewIsHiddenBehindAnotherTab) {
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 20));
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  send(Phase::down, PointerKind::mouse, {60, 60});
  send(Phase::up, PointerKind::mouse, {60, 60});
  waitUntil([&] { return view->pasteToolbar() != nullptr; }, 2000);
  ASSERT_NE(view->pasteToolbar(), nullptr);
  // Hiding is what the view sees when another tab covers it. The offer must be gone by the time
  // hide() returns, so there is no wait.
  view->hide();
  EXPECT_EQ(view->pasteToolbar(), nullptr);
}

TEST_F(InfiniteCanvasSelectionTest, TextAndPictureTapsOnEmptyCanvasOfferToPasteBesideWhatTheyOpen) {
  open();
  line({-20, 0}, {20, 0});
  lassoAround(QRectF(-30, -10, 60, 20));
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("复制")));
  canvases->setCurrentTool(InfiniteCanvasToolType::text);
  const QPointF tap(60, 40);
  send(Phase::down, PointerKind::mouse, tap);
  send(Phase::up, PointerKind::mouse, tap);
  ASSERT_NE(view->textEditor(), nullptr) << "the tap still opens a box";
  ASSERT_NE(view->pasteToolbar(), nullptr);
  const QRect shown = view->textEditor()->footprint();
  // The footprint is in the editor's own coordinates and is moved into the window's, where the
  // bar's geometry is measured. Comparing them unmapped would say nothing about an overlap.
  const QRect editor(view->textEditor()->mapTo(view->window(), shown.topLeft()), shown.size());
  EXPECT_FALSE(view->pasteToolbar()->barGeometry().intersects(editor)) << "clear of the box and its style toolbar";
  tk::test::saveShotsAtEachRatio(*view, "canvas_text_paste_offer_light");
  // Closing the box has to take the offer with it. Otherwise the bar would remain beside a box
  // that is no longer there.
  view->textEditor()->close();
  EXPECT_EQ(view->pasteToolbar(), nullptr) << "the offer goes with the box";
  view->setPalette(AppTheme::palette(true));
  send(Phase::down, PointerKind::mouse, tap);
  send(Phase::up, PointerKind::mouse, tap);
  ASSERT_NE(view->pasteToolbar(), nullptr);
  tk::test::saveShotsAtEachRatio(*view, "canvas_text_paste_offer_dark");
  view->textEditor()->close();

  send(Phase::down, PointerKind::mouse, tap);
  send(Phase::up, PointerKind::mouse, tap);
  ASSERT_NE(view->pasteToolbar(), nullptr);
  // The paste is chosen while an empty box is still open. The box closes and stores no text, so
  // just the strokes arrive.
  view->pasteToolbar()->tap("粘贴");
  waitUntil([&] { return stored().size() == 2; }, 5000);
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(view->textEditor(), nullptr) << "the paste takes the empty box's place";
  EXPECT_TRUE(scene.objects->getDocumentDrawInfo(kScope).empty());

  // A picture tap whose file dialog is left without a choice offers to paste.
  canvases->setCurrentTool(InfiniteCanvasToolType::picture);
  // Set before the tap, because the tap does not return until the file dialog is closed. The timer
  // fires while the dialog is open and dismisses it; without it the test would hang there.
  QTimer::singleShot(200, [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
  });
  send(Phase::down, PointerKind::mouse, {-60, 40});
  send(Phase::up, PointerKind::mouse, {-60, 40});
  EXPECT_NE(view->pasteToolbar(), nullptr);
}

TEST_F(InfiniteCanvasSelectionTest, APressHeldOnALockedPictureSelectsItToBeUnlockedAndAShortOneDoesNothing) {
  wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromData(
      {.id = "picture", .studySetId = scene.studySet.id, .filePathName = kScope, .layerId = "layer",
       .pageNumber = 1, .type = EDrawType::picture, .data = QStringLiteral("pictures/p0.png"),
       .positionType = EPositionType::canvas, .offsetX = 0, .offsetY = 0, .width = 40, .height = 30,
       .isLocked = true})));
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  send(Phase::down, PointerKind::mouse, {0, 0});
  // Released after 300 ms, short of the second a hold takes. The 900 ms that follow carry the
  // total to 1.2 s after the press, so a timer left running by the release would have shown
  // itself.
  QTest::qWait(300);
  send(Phase::up, PointerKind::mouse, {0, 0});
  QTest::qWait(900);
  EXPECT_FALSE(selection().hasSelectedElements()) << "released before the second";
  EXPECT_TRUE(stored().empty()) << "and no dot";

  send(Phase::down, PointerKind::mouse, {0, 0});
  // The selection has to come while the button is still down, hence the wait before the release.
  // The release must not let it go again.
  waitUntil([&] { return selection().hasSelectedElements(); }, 3000);
  send(Phase::up, PointerKind::mouse, {0, 0});
  ASSERT_EQ(selection().tempSelectedObjectIds, QSet<QString>{"picture"});
  // A locked picture offers unlocking and nothing else, so it cannot be copied or deleted until it
  // is unlocked.
  EXPECT_EQ(toolbarLabels(), QStringList{"解锁"});
  settle(view->_handleSelectionToolbarTapAsync(QStringLiteral("解锁")));
  EXPECT_FALSE(scene.objects->getDrawInfo(kScope, "picture")->isLocked);
}

class InfiniteCanvasViewWithoutCommandsTest : public InfiniteCanvasViewTest {
 protected:
  // Asks the base fixture for controllers without commands. The rest of the setup is the same,
  // which leaves the missing commands as the only cause of a stroke not being stored.
  InfiniteCanvasViewWithoutCommandsTest() : InfiniteCanvasViewTest(false) {}
};

TEST_F(InfiniteCanvasViewWithoutCommandsTest, AStrokeThatCannotBeStoredEndsItsPreview) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::pen);
  // The release ends in a failure to store. The preview must go all the same, or ink would stay on
  // screen that exists nowhere else.
  drag({0, 0}, {30, 0});
  EXPECT_FALSE(view->interaction().liveStrokeId);
  EXPECT_TRUE(stored().empty());
}

TEST(InfiniteCanvasViewFailureTest, AFailedStartShowsAnErrorWithARetry) {
  // Uses neither fixture, as it needs a canvas whose start fails. It therefore registers its own
  // controllers and must take them out again at the end.
  pdf_view_scene::Scene scene{{.strokes = 0}};
  auto documents = std::make_shared<FakeDocumentController>();
  documents->studySet = scene.studySet;
  auto& container = tk::Container::instance();
  container.put<DocumentController>(documents);
  auto canvases = std::make_shared<InfiniteCanvasControllerImpl>(scene.studySet, documents);
  container.put<InfiniteCanvasController>(canvases);
  // The database refuses to insert a canvas configuration, which the first start of a new canvas
  // needs. The failure thus comes from the real store and not from a stub.
  wait(tk::test::database()->execute("CREATE TRIGGER refuse BEFORE INSERT ON InfiniteCanvasConfigs BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END"));
  {
    // Lives in a block of its own, so that the view is destroyed before the controllers are
    // removed below.
    InfiniteCanvasView view({.filePathName = kScope});
    view.resize(400, 300);
    view.show();
    waitUntil([&] { return view.hasLoadFailed(); }, 10000);
    auto* retry = view.findChild<QPushButton*>(QStringLiteral("infinite_canvas_retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    // The trigger is dropped before the click, so the retry runs the same start again with nothing
    // in its way. The same view has to become ready and clear its failed state.
    wait(tk::test::database()->execute("DROP TRIGGER refuse"));
    retry->click();
    waitUntil([&] { return view.isReady(); }, 10000);
    EXPECT_FALSE(view.hasLoadFailed());
  }
  container.remove<InfiniteCanvasController>(true);
  container.remove<DocumentController>(true);
}

TEST(InfiniteCanvasPointerDispatcherTest, ACanvasDetachesOnlyTheSlotsItStillOwns) {
  InfiniteCanvasPointerDispatcher dispatcher;
  int hidden = 0, cleared = 0, downs = 0;
  // The order of the arguments matters and both have the same shape: the first clears the mind
  // map's selection, the second hides its tool bar.
  dispatcher.setMindMapToolbarCallbacks([&] { ++cleared; }, [&] { ++hidden; });
  // Only the addresses are used, as the marks by which the dispatcher knows its owners. The values
  // are never read.
  int older = 0, newer = 0;
  dispatcher._attach(&older, {.onPointerDown = [&](const DrawingPointerEvent&) { ++downs; }});
  // Takes over the slots from the older owner. Adding 10 instead of 1 makes the sum tell who was
  // called: 10 is the newer one alone, 1 the older one, 11 both.
  dispatcher._attach(&newer, {.onPointerDown = [&](const DrawingPointerEvent&) { downs += 10; }});
  // The older canvas goes after it has been replaced, as when a new view is built before the old
  // one is destroyed. Its detaching must not empty slots that are no longer its own.
  dispatcher._detach(&older);
  dispatcher.dispatchPointerDown({});
  EXPECT_EQ(downs, 10) << "the older canvas leaves the newer one's slots";
  dispatcher._detach(&newer);
  // With nobody attached, a press goes nowhere: the count stays at 10 and there is no canvas
  // selection to report.
  dispatcher.dispatchPointerDown({});
  EXPECT_EQ(downs, 10);
  EXPECT_FALSE(dispatcher.hasCanvasSelection());
  // The last owner's detaching treats the host's two callbacks differently. Hiding the tool bar
  // still reaches the host, clearing the selection does not.
  dispatcher.hideMindMapToolbar();
  dispatcher.clearMindMapSelection();
  EXPECT_EQ(hidden, 1) << "the host's hide-toolbar callback stays";
  EXPECT_EQ(cleared, 0) << "its clear-selection callback goes";
}

}  // namespace

// Canvas extraction over a card store, a mind map and continuous
// extraction: rectangles drawn with the extraction tool, their bars and the
// cards they make.
class InfiniteCanvasExtractTest : public InfiniteCanvasViewTest {
 protected:
  // Registers the card, mind map and continuous extraction controllers before a test calls open(),
  // and loads their stores. The extraction tool is chosen here on the canvas controller and is
  // still the current one when the view opens.
  InfiniteCanvasExtractTest() {
    auto& container = tk::Container::instance();
    // Replaces the hook by one that does nothing, so the map's diagnostics leave no trace in a
    // test.
    maps->memoryDiagnostics = [](const QString&, const tk::Json&) {};
    container.put<PdfCardController>(cards);
    container.put<MindMapController>(maps);
    continuous = container.put(std::make_shared<ContinuousExtractController>());
    wait(cards->initAsync());
    wait(maps->initAsync());
    canvases->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  }
  ~InfiniteCanvasExtractTest() override {
    // The view goes first, then the pending commands are waited for, and only then are the
    // controllers removed: both may still use the card and map stores.
    view.reset();
    if (commands) wait(commands->waitForPendingCommandsAsync());
    auto& container = tk::Container::instance();
    container.remove<ContinuousExtractController>(true);
    container.remove<MindMapController>(true);
    container.remove<PdfCardController>(true);
  }
  // No test reads a clipboard some other process owns.
  const tk::test::EmptySystemClipboard clipboard;
  static qint64 count(const QString& table) {
    // COUNT(*) gives one row even for an empty table, so front() is there to read. The table name
    // is joined into the query as it stands, so it should come from the tests' own text.
    return wait(wait(DBHelper::instance().database())->query("SELECT COUNT(*) AS n FROM " + table))
        .front()
        .at("n")
        .get<qint64>();
  }
  // Extract pictures are files next to the database rows. Listing them shows whether undo or a
  // resize leaves one behind.
  QStringList jpegsInFolder() const { return QDir(scene.folder).entryList({"*.jpg"}, QDir::Files); }
  // Until the stores, the frames after them and the bars they show are done.
  void settle() {
    // Goes round several times because one stage sets off the next: a finished command changes the
    // stores, the next frame sees that, and a bar follows. Each round waits for commands, paints
    // and lets events run for 20 ms.
    for (int i = 0; i < 6; ++i) {
      if (commands) wait(commands->waitForPendingCommandsAsync());
      view->repaint();
      QTest::qWait(20);
    }
  }
  QStringList barNames() {
    // Settles before reading, so a call whose result is ignored also serves as a wait for the bar.
    // No bar gives an empty list.
    settle();
    QStringList names;
    if (const auto* bar = view->extractToolbar())
      for (const auto& command : bar->commands()) names << command.name;
    return names;
  }
  void tapBar(const ToolbarCommand& command) {
    ASSERT_TRUE(view->extractToolbar());
    view->extractToolbar()->tap(command);
    settle();
  }
  void tapColor(int index) {
    ASSERT_TRUE(view->extractToolbar());
    // A copy of the list, kept so that the iterator below stays good while the tap replaces the
    // bar. The name hides the fixture's command manager inside this function.
    const auto commands = view->extractToolbar()->commands();
    // Colours follow each other without a gap in the bar, so the index counts on from the first
    // command that has one. It must stay below the number of colours shown, which is four in these
    // tests.
    const auto first = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.color.has_value(); });
    ASSERT_NE(first, commands.end());
    tapBar(*(first + index));
  }
  // No button is squeezed below the width it was made with, so no label is cut.
  static void expectEveryButtonWhole(const CommandToolbarOverlay& bar) {
    // Adds up the widths plus a one-pixel gap after each button, then takes off the last gap.
    // Three buttons of 40 give 3 × 41 - 1 = 122, which the bar's own width must match.
    int width = 0;
    for (const QPushButton* button : bar.findChildren<QPushButton*>()) {
      EXPECT_EQ(button->width(), button->minimumWidth()) << button->accessibleName().toStdString();
      width += button->width() + 1;
    }
    EXPECT_EQ(width - 1, bar.barGeometry().width());
  }
  std::shared_ptr<PdfCardControllerImpl> cards = std::make_shared<PdfCardControllerImpl>(scene.studySet);
  std::shared_ptr<MindMapControllerImpl> maps = std::make_shared<MindMapControllerImpl>(scene.studySet);
  std::shared_ptr<ContinuousExtractController> continuous;
};

TEST_F(InfiniteCanvasExtractTest, ARectangleWaitsUnderItsBarOnlyWhenItIsAtLeastEightMillimetresEachWay) {
  open();
  struct Case {
    QPointF from, to;
    std::optional<QRectF> pending;
  };
  // The second case draws the first backwards and must give the same rectangle with positive
  // sides. The third is exactly 8 mm each way and still counts; the fourth is long enough in one
  // direction but only 7.9 mm in the other.
  const Case cases[] = {{{-40, -30}, {40, 30}, QRectF(-40, -30, 80, 60)},
                        {{40, 30}, {-40, -30}, QRectF(-40, -30, 80, 60)},
                        {{0, 0}, {8, 8}, QRectF(0, 0, 8, 8)},
                        {{0, 0}, {7.9, 50}, std::nullopt}};
  for (const Case& c : cases) {
    // A stylus draws at once, whereas a mouse would have to be held still first. The view stays
    // open from case to case, so the last one also shows that too small a rectangle leaves the
    // previous one no longer pending.
    drag(c.from, c.to, PointerKind::stylus);
    const auto pending = view->pendingExtractRect();
    ASSERT_EQ(pending.has_value(), c.pending.has_value());
    if (!pending) continue;
    EXPECT_NEAR(pending->left(), c.pending->left(), 1e-6);
    EXPECT_NEAR(pending->top(), c.pending->top(), 1e-6);
    EXPECT_NEAR(pending->width(), c.pending->width(), 1e-6);
    EXPECT_NEAR(pending->height(), c.pending->height(), 1e-6);
    EXPECT_EQ(barNames(), QStringList({"胶带", "颜色", "颜色", "颜色", "颜色", "复制"}));
  }
  EXPECT_EQ(count("DocCards"), 0);
}

TEST_F(InfiniteCanvasExtractTest, AMouseHeldStillStartsARectangleAndOneMovedOnBeforeThatPans) {
  open();
  const QTransform before = view->viewMatrix();
  // Sent without a pause, so the movement comes before the hold has ended and the mouse pans.
  drag({0, 0}, {30, 20}, PointerKind::mouse, 10);
  EXPECT_FALSE(view->pendingExtractRect());
  EXPECT_NE(view->viewMatrix(), before) << "a quick drag pans";
  const QPointF start = global({0, 0});
  sendAt(Phase::down, PointerKind::mouse, start);
  // Longer than the hold, with the pointer still. From then on the same movement draws a
  // rectangle.
  QTest::qWait(650);
  const QPointF end = global({30, 20});
  for (int i = 1; i <= 10; ++i) sendAt(Phase::move, PointerKind::mouse, start + (end - start) * i / 10.0);
  // Read after the moves and compared after the release. The end point was worked out before the
  // moves, so the width of 30 mm below also depends on the canvas having stayed in place.
  const QTransform held = view->viewMatrix();
  sendAt(Phase::up, PointerKind::mouse, end);
  EXPECT_EQ(view->viewMatrix(), held) << "the held press draws instead";
  ASSERT_TRUE(view->pendingExtractRect());
  EXPECT_NEAR(view->pendingExtractRect()->width(), 30, 1e-6);
}

TEST_F(InfiniteCanvasExtractTest, AColourMakesOneCardContentNodeAndPictureThatOneUndoTakesAway) {
  open();
  canvases->setCurrentTool(InfiniteCanvasToolType::ballPointPen);
  // Puts some ink inside the later rectangle, so that the extract covers something drawn.
  drag({-30, 0}, {30, 10});
  canvases->setCurrentTool(InfiniteCanvasToolType::autoExtract);
  // The map may already hold nodes after loading, so the test compares with this number and not
  // with zero.
  const qint64 nodes = count("MindMapNodes");
  drag({-40, -30}, {40, 30}, PointerKind::stylus);
  ASSERT_EQ(barNames().size(), 6);
  // Read before the tap, because using a colour moves it to the front of the view's palette, as
  // checked further down.
  const QRgb chosen = kExtractPaletteColors[2];
  tapColor(2);
  EXPECT_EQ(count("DocCards"), 1);
  EXPECT_EQ(count("DocCardContents"), 1);
  EXPECT_EQ(count("MindMapNodes"), nodes + 1);
  const auto content = cards->selectedContent();
  ASSERT_TRUE(content);
  EXPECT_EQ(content->content.filePathName, kScope);
  EXPECT_EQ(content->content.type, EPickType::rectangleExtract);
  EXPECT_EQ(content->content.color, chosen);
  EXPECT_EQ(PdfCardControllerImpl::getCanvasRectExtractRect(content->content), QRectF(-40, -30, 80, 60));
  // The content remembers how the canvas was seen when it was made, written as text. Reading it
  // back must give the view's matrix exactly.
  EXPECT_EQ(DocumentViewMatrix::fromText(content->content.position, kScope), view->viewMatrix());
  ASSERT_EQ(jpegsInFolder(), QStringList{content->content.extractPicture});
  // The rectangle of 80 × 60 mm becomes 400 × 300 pixels, 5 per millimetre, whatever the zoom of 2
  // on screen.
  EXPECT_EQ(QImage(scene.folder + "/" + content->content.extractPicture).size(), QSize(400, 300));
  EXPECT_FALSE(view->pendingExtractRect());
  EXPECT_EQ(view->extractPaletteColors().front(), chosen) << "the used colour leads";
  EXPECT_EQ(barNames(), QStringList({"连续摘录", "样式", "颜色", "颜色", "颜色", "颜色", "复制", "删除"}));

  // One undo has to cover the card, its content, the map node and the picture file, although they
  // are kept in different places. The bar goes as well, since nothing is selected any more.
  ASSERT_TRUE(wait(commands->commandUndoAsync()));
  settle();
  EXPECT_EQ(count("DocCards"), 0);
  EXPECT_EQ(count("MindMapNodes"), nodes);
  EXPECT_TRUE(jpegsInFolder().isEmpty()) << "no stray picture";
  EXPECT_FALSE(view->extractToolbar());
}

TEST_F(InfiniteCanvasExtractTest, TheExtractBarsShowEveryButtonWholeInANarrowViewInBothThemes) {
  for (const bool dark : {false, true}) {
    const QString theme = dark ? "dark" : "light";
    open(dark);
    // Narrower than the width open() sets, which puts pressure on the bar's layout: squeezed
    // buttons would fall below their minimum width.
    view->resize(380, 400);
    settle();
    // The extract made in the first round is still stored in the second, so each theme draws its
    // rectangle at a height of its own.
    const double top = dark ? 60 : -30;
    drag({-40, top}, {40, top + 30}, PointerKind::stylus);
    ASSERT_EQ(barNames().size(), 6);
    expectEveryButtonWhole(*view->extractToolbar());
    tk::test::saveShotsAtEachRatio(*view, "canvas_extract_pending_bar_" + theme);
    tapColor(0);
    ASSERT_EQ(barNames().value(0), "连续摘录");
    expectEveryButtonWhole(*view->extractToolbar());
    tk::test::saveShotsAtEachRatio(*view, "canvas_extract_selected_bar_" + theme);
  }
}

TEST_F(InfiniteCanvasExtractTest, ACornerResizesTheSelectedExtractAndContinuousExtractionAppendsToItsCard) {
  open();
  drag({-40, -30}, {40, 30}, PointerKind::stylus);
  // Called for the wait it contains: the bar must be there before a colour is tapped.
  barNames();
  tapColor(0);
  const auto card = cards->selectedCard();
  ASSERT_TRUE(card);
  // Only the id is kept to find the content again. Its rectangle changes with the resize, so that
  // is read from the store's map afterwards.
  const QString contentId = cards->selectedContent()->content.id;
  const QString picture = cards->selectedContent()->content.extractPicture;
  // A mouse on a corner handle drags it at once.
  drag({40, 30}, {60, 50}, PointerKind::mouse, 10);
  settle();
  ASSERT_TRUE(cards->contentMap().contains(contentId));
  EXPECT_EQ(PdfCardControllerImpl::getCanvasRectExtractRect(cards->contentMap().at(contentId)->content),
            QRectF(-40, -30, 100, 80));
  // A tap elsewhere lets it go; a tap on it picks it again.
  drag({150, 150}, {150, 150}, PointerKind::mouse, 1);
  settle();
  EXPECT_FALSE(cards->selectedContent());
  drag({0, 0}, {0, 0}, PointerKind::mouse, 1);
  settle();
  ASSERT_TRUE(cards->selectedContent());
  EXPECT_EQ(cards->selectedContent()->content.id, contentId);
  // From here on a finished rectangle goes to the selected card at once. No colour is tapped after
  // the next drag, and it still ends as a stored content.
  tapBar({QStringLiteral("连续摘录"), std::nullopt});
  ASSERT_TRUE(continuous->isActive());
  drag({-100, 80}, {-60, 110}, PointerKind::stylus);
  settle();
  // The number of cards stays at one while the contents rise to two, which shows that the
  // rectangle was added to the card and did not start another.
  EXPECT_EQ(count("DocCards"), 1);
  EXPECT_EQ(count("DocCardContents"), 2);
  EXPECT_EQ(cards->cardMap().at(card->card.id)->contents.size(), 2u);
  EXPECT_EQ(barNames(), QStringList({"删除"})) << "the appended extract is picked";
  EXPECT_FALSE(view->extractToolbar()->hasBarrier());
  // One picture for each content: the resized extract must not have left its earlier picture in
  // the folder.
  EXPECT_EQ(jpegsInFolder().size(), 2) << picture.toStdString();
  continuous->stop();
}
