/*
 * Drives the lasso tool over a PDF page with synthetic pointer events and checks the selection,
 * the stored items, the floating bar, the style panel and the undo list. The fixture registers
 * fake documents and layers with live lasso settings and a command manager in the shared
 * container, and show() then builds the view and the tool. Gestures given in page points go
 * through send() to the view, and the tests read the outcome from the tool's selection copies and
 * from the stores. A selection edit stays in the copies until the selection is let go, the tool is
 * left or the panel confirms, so tests wait for pending commands before they count undo steps or
 * read stored values.
 */
#include "pages/study/state_machine/tool_lasso.h"

#include "pages/study/state_machine/draw_object_transform_helpers.h"

#include "../../../../../tools/pdf_view_scene.h"
#include "../../command/fake_glyph_controller.h"
#include "../../command/registered_fake.h"
#include "controllers/lasso_controller.h"
#include "database/repos/draw_path_repos.h"
#include "pages/study/state_machine/lasso_style_color_slot.h"
#include "pages/study/state_machine/lasso_style_panel.h"
#include "pages/study/state_machine/tool_draw.h"
#include "pages/command/command_manager.h"
#include "pages/study/state_machine/lasso_style_color_dialog.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"
#include "support/empty_system_clipboard.h"
#include "support/stub_document_layer_controller.h"
#include "toolkit/channel/method_channel.h"
#include "utils/app_engine.h"
#include "utils/clipboard/clipboard.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_payload_factory.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using pdf_view_scene::wait;
using pdf_view_scene::waitUntil;
using LassoPhase = DrawingPointerEvent::Phase;

// Layers by id: "locked" is locked and the current one; pastes go to the
// writable layer when there is one.
class LockingLayers : public StubDocumentLayerController {
 public:
  // Read on every call, so a test can lock or unlock a layer between two gestures by changing the
  // set.
  bool isLayerLocked(const QString& layerId) const override { return locked.contains(layerId); }
  // Both ids are ignored: whatever layer is asked about counts as the current one.
  bool isCurrentLayer(const QString&, const QString&) const override { return true; }
  // Empty until a test sets writableLayer, so the tests that write or paste set it before they do
  // so.
  std::optional<QString> requireWritableLayerId(const QString&) override { return writableLayer; }
  QSet<QString> locked;
  std::optional<QString> writableLayer;
};

// A page view of the scene's PDF with its strokes, text box, picture and
// tapes, and a lasso as the current tool, driven by synthetic pointers.
class ToolLassoTest : public ::testing::Test {
 protected:
  // The container is shared by the whole process, so what is put here is taken out again in the
  // destructor. The settings are registered here rather than in show(), which lets a test change
  // them before the tool exists.
  ToolLassoTest() {
    auto& container = tk::Container::instance();
    documents = std::make_shared<FakeDocumentController>();
    StudyDocument document;
    document.filePathName = pdf_view_scene::Scene::filePathName;
    documents->opened = {document};
    documents->displayed = {document};
    container.put<DocumentController>(documents);
    container.put<DocumentLayerController>(layers);
    lassoSettings = container.put(std::make_shared<LassoController>());
    commands = container.put(std::make_shared<CommandManager>());
  }
  // The view goes first, and the tool is left while the controllers are still registered, because
  // leaving puts hidden items back and stores pending edits. A test may have emptied tool already,
  // hence the check. The controllers then go in the reverse of the order they were put in.
  ~ToolLassoTest() override {
    view.reset();
    if (tool) tool->leave();
    tool.reset();
    auto& container = tk::Container::instance();
    container.remove<CommandManager>(true);
    container.remove<LassoController>(true);
    container.remove<DocumentLayerController>(true);
    container.remove<DocumentController>(true);
  }

  // Must run before any gesture: it fills view and tool, which the other helpers dereference
  // unchecked. It can be called again for another theme once the previous tool and view have been
  // dropped.
  void show(bool dark = false) {
    view = scene.show(QSize(700, 900), dark);
    documents->viewers[pdf_view_scene::Scene::filePathName] = {scene.controller};
    tool = std::make_shared<ToolLasso>();
    scene.tools->setNewTool(tool);
    scene.shoot(*view);
    // Gestures wait until the controller reports selectable boxes, so that a lasso does not run
    // over a page whose content is still loading.
    waitUntil([&] { return !scene.controller->selectableRenderBoxes().empty(); }, 10000);
  }

  // Goes from page points to document coordinates and from there to global ones. The result is
  // dereferenced directly, so the page must already be laid out. Pages count from 1 here, while
  // layout().pageRects counts from 0.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }
  // The clock moves on 40 ms before each event, so times rise strictly and a down followed by an
  // up lasts 40 ms, which the tests use as a tap. The id tells simultaneous pointers apart.
  void send(LassoPhase phase, QPointF pagePoint, int id = 1, PointerKind kind = PointerKind::stylus) {
    clock += std::chrono::milliseconds(40);
    const QPointF global = onPage(pagePoint);
    view->handlePointer({kind, phase, 1, id, global, global, 1, 0, 1, Qt::NoButton, clock});
  }
  // A lasso through the corners of a page rectangle.
  void lasso(const QRectF& area) {
    // With 140 ms for each of the four corners and 40 ms for the release, the up comes 600 ms
    // after this down.
    send(LassoPhase::down, area.topLeft());
    // A lasso takes longer than a tap, even when it ends where it began.
    for (const QPointF& corner : {area.topRight(), area.bottomRight(), area.bottomLeft(), area.topLeft()}) {
      clock += std::chrono::milliseconds(100);
      send(LassoPhase::move, corner);
    }
    send(LassoPhase::up, area.topLeft());
    // Lets work queued by the gesture run, so the caller can look at the selection and the bar
    // straight away.
    QCoreApplication::processEvents();
  }
  // Moves in four equal steps, the last of them on the target: from y 300 to y 360 the moves land
  // on 315, 330, 345 and 360. The release repeats the target and adds no distance.
  void drag(QPointF from, QPointF to, int id = 1) {
    send(LassoPhase::down, from, id);
    for (int step = 1; step <= 4; ++step) send(LassoPhase::move, from + (to - from) * step / 4.0, id);
    send(LassoPhase::up, to, id);
    QCoreApplication::processEvents();
  }
  // Refers to the tool's own data, not to a snapshot, so a test copies a frame or a centre before
  // the gesture it wants to compare it with.
  const LassoToolData& data() const { return *tool->toolData(0); }
  // Strokes come first, then text boxes and pictures, then tapes, which matters where a test
  // compares the whole list. Glyphs are not listed; the glyph tests gather those themselves.
  QStringList selectedIds() const {
    QStringList ids;
    for (const auto& stroke : data().selection.drawPaths) ids << stroke->id;
    for (const auto& object : data().selection.textOrPictures) ids << object->textOrPictureInfo.id;
    for (const Tape& tape : data().selection.tapes) ids << tape.id;
    return ids;
  }
  // Looks in the page's store, not among the selection's copies, so it shows whether an edit has
  // been stored. A null result means the stroke is gone, which the deletion test relies on.
  std::shared_ptr<DrawPath> storedStroke(const QString& id) {
    for (const auto& stroke : scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1))
      if (stroke->id == id) return stroke;
    return nullptr;
  }
  // Commands finish asynchronously, and their follow-up work may still be queued, so both are run
  // out before undo steps or stored rows are read.
  void settleSaves() { wait(commands->waitForPendingCommandsAsync()); QCoreApplication::processEvents(); }
  // Writes a line with the pen tool, then takes the lasso up again.
  void penLine(QPointF from, QPointF to) {
    // The same lasso object is taken up again afterwards, so tool stays valid for the test. The
    // save is awaited before the switch, so the new stroke is in the store when the lasso next
    // looks.
    scene.tools->setNewTool(std::make_shared<ToolDraw>());
    drag(from, to);
    settleSaves();
    scene.tools->setNewTool(tool);
  }
  // The stored rows of the strokes the test wrote, read back from note.db.
  DrawPathList writtenRows() {
    DrawPathList found;
    // Asks the database through a new repository object, so a change held only in memory does not
    // show up. The scene's own strokes have ids beginning with "stroke-", and that prefix is what
    // sets them apart from written ones.
    for (const auto& stroke : wait(DrawPathRepos().getListByStudysetAsync(scene.studySet.id)))
      if (!stroke->id.startsWith("stroke-")) found.push_back(stroke);
    return found;
  }
  // Opens the panel without going through the bar's button. The reference holds only while the
  // panel is open; after a confirm or cancel it has to be fetched again.
  LassoStylePanel& openStylePanel() {
    EXPECT_TRUE(wait(tool->startStyleEditingAsync(view.get(), *scene.controller, 0)));
    return *tool->stylePanel();
  }
  void saveShot(QWidget& widget, const QString& name) {
    for (const int ratio : {1, 2}) {
      // The image has the widget's size times the ratio and is told that ratio, so painting stays
      // in widget units: a 700 by 900 view gives 1400 by 1800 pixels at ratio 2.
      QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::white);
      widget.render(&image);
      // The widget is rendered in either case; without the variable nothing is written to disk.
      const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
      if (!directory.isEmpty() && QDir().mkpath(directory))
        image.save(QDir(directory).filePath(QStringLiteral("%1_dpr%2.png").arg(name).arg(ratio)));
    }
  }

  // Declared first and so destroyed last: the view and the tool below work on what the scene owns.
  pdf_view_scene::Scene scene;
  std::shared_ptr<FakeDocumentController> documents;
  // Made by its initialiser, because the constructor body already registers it.
  std::shared_ptr<LockingLayers> layers = std::make_shared<LockingLayers>();
  std::shared_ptr<LassoController> lassoSettings;
  std::shared_ptr<CommandManager> commands;
  std::unique_ptr<PdfView> view;
  std::shared_ptr<ToolLasso> tool;
  // Event time, moved on by send() and lasso() alone. It does not follow real time, so a slow run
  // cannot turn a tap into a long press.
  std::chrono::microseconds clock{std::chrono::seconds(100)};
};

// The scene's first strokes lie in a row from (60, 120); the text box is
// centred on (420, 300), the picture on (430, 520), tapes at y 700 and 740.
const QRectF firstStrokes(50, 100, 100, 40);
// United with firstStrokes it spans x 50 to 460 and y 100 to 320, which takes in strokes and text
// box and leaves the picture further down the page out.
const QRectF textBox(400, 270, 60, 50);

TEST_F(ToolLassoTest, ALassoSelectsWhatItMeetsHidesTheStoredItemsAndOffersItsButtons) {
  show();
  lasso(firstStrokes.united(textBox));
  const QStringList ids = selectedIds();
  EXPECT_TRUE(ids.contains("stroke-0"));
  EXPECT_TRUE(ids.contains("text-0"));
  EXPECT_FALSE(ids.contains("picture-0"));
  // The stored stroke and text box are hidden while selected, since the tool paints copies of
  // them; otherwise both would be seen once the copies move.
  EXPECT_FALSE(storedStroke("stroke-0")->visable);
  EXPECT_FALSE(scene.objects->getPageDrawInfo(pdf_view_scene::Scene::filePathName, 1).front()->isVisable);
  ASSERT_TRUE(tool->isToolbarShowing());
  // With a text box in the mix the bar offers copying and deleting but no style button, which
  // strokes or glyphs on their own do get.
  EXPECT_EQ(tool->toolbar()->labels(), (QStringList{"复制", "删除"}));
  EXPECT_EQ(tool->toolbar()->barGeometry().width(), 97);
  tool->leave();
  EXPECT_TRUE(storedStroke("stroke-0")->visable) << "leaving shows every stored item again";
}

TEST_F(ToolLassoTest, PickSettingsLimitTheLassoButNotATap) {
  // Set before show(), so the limit is in force from the first gesture. The rectangle below covers
  // both the text box and the picture, and the text box is passed over because of this setting.
  wait(lassoSettings->setSelectTextAsync(false));
  show();
  lasso(QRectF(300, 250, 260, 360));
  EXPECT_EQ(selectedIds(), QStringList{"picture-0"});
  EXPECT_EQ(tool->toolbar()->labels(), (QStringList{"复制", "删除", "锁定"}));
  // A tap on an empty spot lets the picture go first, so the next tap picks afresh and does not
  // act on an existing selection.
  send(LassoPhase::down, {560, 900});
  send(LassoPhase::up, {560, 900});
  send(LassoPhase::down, {420, 300});
  send(LassoPhase::up, {420, 300});
  EXPECT_EQ(selectedIds(), QStringList{"text-0"});
}

TEST_F(ToolLassoTest, ATapOnATapeSelectsItAlongTheTape) {
  show();
  send(LassoPhase::down, {180, 700});
  send(LassoPhase::up, {180, 700});
  EXPECT_EQ(selectedIds(), QStringList{"tape-covered"});
  EXPECT_EQ(tool->toolbar()->labels(), (QStringList{"翻转", "复制", "删除"}));
  // Two buttons came to 97 and three come to 146, so a third button adds 49; both widths fit 49
  // times the number of buttons, less 1.
  EXPECT_EQ(tool->toolbar()->barGeometry().width(), 146);
  // For a single tape the frame follows the tape itself: its length becomes the width and its
  // direction the angle, here a level tape 240 long.
  EXPECT_NEAR(data().frame.width, 240, 1e-6);
  EXPECT_NEAR(data().frame.angle, 0, 1e-9);
  EXPECT_TRUE(scene.tapes->isUnVisible("tape-covered"));
}

// A beautified glyph of the scene's document, 40 units square, turned by 0.2.
BeautifiedHandwritingGlyph glyphAt(const QString& id, QPointF centre, QDateTime updated = QDateTime::currentDateTime()) {
  // The offsets name the glyph's centre, not its corner. The update time decides which of two
  // overlapping glyphs a tap takes.
  return BeautifiedHandwritingGlyph{.id = id, .groupId = "group", .filePathName = pdf_view_scene::Scene::filePathName,
                                    .layerId = "layer", .pageNumber = 1, .positionType = EPositionType::pdfPage,
                                    .text = "W", .fontFamily = "NotoSansSC", .fontSize = 30, .lineHeight = 1,
                                    .color = 0xFF1B5E20, .offsetX = centre.x(), .offsetY = centre.y(),
                                    .width = 40, .height = 40, .radian = 0.2, .lastUpdateTime = updated};
}

TEST_F(ToolLassoTest, GlyphsAreTakenByALassoAndByATapHiddenWhileSelectedAndMovedWithTheFrame) {
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
  // A reference into the fake's own list, so the lambdas below see what the tool changes there
  // later.
  auto& stored = glyphs->glyphs[pdf_view_scene::Scene::filePathName];
  // The first two are 40 wide with centres 10 apart, so they overlap for most of their width. The
  // third lies outside the lasso and must keep its visibility.
  stored = {glyphAt("older", {200, 450}, earlier), glyphAt("newer", {210, 450}, earlier.addSecs(30)),
            glyphAt("away", {500, 820}, earlier)};
  const auto selectedGlyphs = [&] {
    QStringList ids;
    for (const auto& glyph : data().selection.glyphs) ids << glyph.id;
    return ids;
  };
  // An id that is not in the store also gives false, the same as a hidden glyph.
  const auto shown = [&](const QString& id) {
    for (const auto& glyph : stored)
      if (glyph.id == id) return glyph.isVisible;
    return false;
  };
  show();
  lasso(QRectF(150, 400, 120, 100));
  EXPECT_EQ(selectedGlyphs(), (QStringList{"older", "newer"}));
  EXPECT_FALSE(shown("older")) << "the page shows the selection's copy instead";
  EXPECT_TRUE(shown("away"));
  EXPECT_EQ(tool->toolbar()->labels(), (QStringList{"复制", "样式", "删除"}));

  send(LassoPhase::down, {560, 900});
  send(LassoPhase::up, {560, 900});
  EXPECT_TRUE(shown("older")) << "an empty tap lets the selection go";
  // The point lies within both overlapping glyphs; "newer" was updated 30 seconds later and wins.
  send(LassoPhase::down, {212, 452});
  send(LassoPhase::up, {212, 452});
  ASSERT_EQ(selectedGlyphs(), QStringList{"newer"}) << "the newest glyph under the tap";
  // A single glyph lends the frame its own angle, so the frame is turned by the glyph's 0.2 and is
  // not an upright box around it.
  EXPECT_NEAR(data().frame.angle, 0.2, 1e-9);

  // Pressing inside the frame moves the selection. The glyph's centre goes down by 60, from 450 to
  // 510, and x stays as it was.
  drag({210, 450}, {210, 510});
  EXPECT_NEAR(data().selection.glyphs.front().offsetY, 510, 0.5);
  EXPECT_NEAR(data().selection.glyphs.front().offsetX, 210, 0.5);
  tool->leave();
  EXPECT_TRUE(shown("newer")) << "leaving shows every stored glyph again";
}

TEST_F(ToolLassoTest, AMoveIsPaintedFromOnePictureAndStoredAsOneUndoStepWhenLetGo) {
  show();
  lasso(firstStrokes.united(textBox));
  const QPointF before = *data().frame.center;
  const double strokeX = storedStroke("stroke-0")->offsetXOfPage;
  // The first paint records the strokes' picture, so the count is taken after it. A count taken
  // earlier would include that first recording and blame it on the move.
  view->repaint();
  const int recorded = tool->strokePictureRecordings();
  drag({420, 300}, {420, 360});
  view->repaint();
  EXPECT_EQ(tool->strokePictureRecordings(), recorded) << "the move replays the recorded picture";
  EXPECT_TRUE(data().selectionDirty);
  EXPECT_NEAR(data().frame.center->y() - before.y(), 60, 0.5);
  EXPECT_DOUBLE_EQ(storedStroke("stroke-0")->offsetYOfPage, 120) << "nothing is stored during the move";
  const auto undoSteps = commands->undoListLength();
  // Letting the selection go is what stores the move. The call starts the save without waiting for
  // it, so settleSaves() has to follow before the list is counted.
  tool->clearSelectionState(*scene.controller, 0);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  // The stroke goes from 120 to 180 and the text box below from 300 to 360, both by the 60 of the
  // drag, within the single undo step.
  EXPECT_NEAR(storedStroke("stroke-0")->offsetYOfPage, 180, 0.5);
  EXPECT_DOUBLE_EQ(storedStroke("stroke-0")->offsetXOfPage, strokeX);
  EXPECT_NEAR(scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, "text-0")->offsetY, 360, 0.5);
  EXPECT_TRUE(data().selection.isEmpty());
  wait(commands->commandUndoAsync());
  EXPECT_NEAR(storedStroke("stroke-0")->offsetYOfPage, 120, 0.5);
}

// A second contact cancels a running move instead of finishing it, so the frame must return
// exactly and not merely nearly.
TEST_F(ToolLassoTest, ASecondPointerPutsTheFrameBackWhereTheMoveBegan) {
  show();
  lasso(firstStrokes);
  const QPointF before = *data().frame.center;
  send(LassoPhase::down, {100, 120}, 1);
  // By now the frame has followed the pointer down by 80; the second down has to take all of that
  // back.
  send(LassoPhase::move, {100, 200}, 1);
  send(LassoPhase::down, {300, 300}, 2, PointerKind::stylus);
  EXPECT_EQ(*data().frame.center, before);
  // The releases after the cancel must not store or restart anything: the selection stays
  // unchanged and the tool returns to its resting state.
  send(LassoPhase::up, {100, 200}, 1);
  send(LassoPhase::up, {300, 300}, 2);
  EXPECT_FALSE(data().selectionDirty);
  EXPECT_EQ(data().state, LassoState::none);
}

TEST_F(ToolLassoTest, ResizeAndRotationChangeTheCopiesAsTheGeometryTells) {
  show();
  lasso(firstStrokes);
  const auto stroke = data().selection.drawPaths.front();
  // Copied as a number, since resizing changes the strokes the selection holds; those are fetched
  // again below for the same reason.
  const double width = stroke->baseStrokeWidth;
  // Drag the bottom-right corner away from the top-left one to double the frame.
  const QRectF frame = data().frame.rect();
  // The way back from onPage() for points read off the frame: the frame is in document
  // coordinates, so the page's corner is subtracted and the rest converted to page points, which
  // is what drag() takes.
  const auto pagePointOf = [&](QPointF document) {
    return *scene.controller->currentToDefault(document - scene.controller->layout().pageRects[0].topLeft(), 1);
  };
  // The top-left corner stays put and the bottom-right goes to twice its distance from it, so a
  // frame of 100 by 40 would become 200 by 80. The pen width grows by the same factor.
  drag(pagePointOf(frame.bottomRight()), pagePointOf(frame.topLeft() + (frame.bottomRight() - frame.topLeft()) * 2));
  EXPECT_NEAR(data().frame.width, frame.width() * 2, 0.5);
  EXPECT_NEAR(data().selection.drawPaths.front()->baseStrokeWidth, width * 2, width * 0.02);
  // Turn by a quarter about the centre with the rotate knob.
  const QRectF grown = data().frame.rect();
  const QPointF centre = grown.center();
  const QPointF knob = DrawObjectTransformHelpers::getRotateHandleCenter(grown, scene.controller->currentZoom());
  // The knob sits straight above the centre, so this is its distance from the centre. Dragging it
  // to the same distance on the right is a quarter turn, positive because y grows downwards.
  const double radius = centre.y() - knob.y();
  drag(pagePointOf(knob), pagePointOf(centre + QPointF(radius, 0)));
  EXPECT_NEAR(data().frame.angle, M_PI / 2, 0.01);
  // Turning rewrites the points relative to the first one and leaves the position to the stroke's
  // offset, so the first point has to be exactly zero.
  const auto& points = data().selection.drawPaths.front()->pointList()->points();
  EXPECT_DOUBLE_EQ(points.front().x, 0) << "a turned stroke starts at its origin";
  EXPECT_DOUBLE_EQ(points.front().y, 0);
}

TEST_F(ToolLassoTest, DeletingAMixIsOneUndoStepAndALockedLayerBlocksIt) {
  show();
  lasso(firstStrokes.united(textBox));
  // The selected items lie on the layer with this id. Deletion must then give false, change
  // nothing and leave a hint for the user.
  layers->locked.insert("layer");
  EXPECT_FALSE(wait(tool->deleteSelectionAsync(pdf_view_scene::Scene::filePathName, *scene.controller, 0)));
  EXPECT_TRUE(layers->interactionHint.value().has_value());
  layers->locked.clear();
  // Counted after the blocked attempt, so the difference of one belongs to the real deletion
  // alone, strokes and text box together.
  const auto undoSteps = commands->undoListLength();
  EXPECT_TRUE(wait(tool->deleteSelectionAsync(pdf_view_scene::Scene::filePathName, *scene.controller, 0)));
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  EXPECT_EQ(storedStroke("stroke-0"), nullptr);
  EXPECT_FALSE(scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, "text-0"));
  wait(commands->commandUndoAsync());
  EXPECT_NE(storedStroke("stroke-0"), nullptr);
  EXPECT_TRUE(scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, "text-0"));
}

TEST_F(ToolLassoTest, AnUndoDropsAnUnsavedMoveAndSaysSo) {
  show();
  // The unsaved move has no undo step of its own, so this stroke supplies one to take back. It is
  // a copy under another id, added before the lasso.
  wait(commands->commandAddDrawPathAsync({std::make_shared<DrawPath>(storedStroke("stroke-5")->copyWith({.id = QString("extra")}))}));
  lasso(firstStrokes);
  drag({100, 120}, {100, 200});
  ASSERT_TRUE(data().selectionDirty);
  // Takes back the added stroke, not the move. The stores change beneath the selection, so the
  // tool drops its copies, and the stroke is still at 120 because the move of 80 was never stored.
  wait(commands->commandUndoAsync());
  QCoreApplication::processEvents();
  EXPECT_TRUE(data().selection.isEmpty());
  EXPECT_DOUBLE_EQ(storedStroke("stroke-0")->offsetYOfPage, 120);
  EXPECT_EQ(layers->interactionHint.value()->message, "选区未保存的改动已放弃");
}

TEST_F(ToolLassoTest, ATapOnASelectedTextBoxEditsItAndLeavingKeepsWhatWasTyped) {
  show();
  send(LassoPhase::down, {420, 300});
  send(LassoPhase::up, {420, 300});
  ASSERT_EQ(selectedIds(), QStringList{"text-0"});
  // The first tap selected the box; a second one on the selected box opens the editor, which
  // appears once queued events have run.
  send(LassoPhase::down, {420, 300});
  send(LassoPhase::up, {420, 300});
  QCoreApplication::processEvents();
  ASSERT_TRUE(tool->isTextEditing());
  EXPECT_EQ(data().state, LassoState::textEditing);
  tool->textEditor()->controller().selectAll();
  tool->textEditor()->controller().insertText("typed");
  const auto undoSteps = commands->undoListLength();
  // Leaving the tool closes the editor and stores its text, so nothing typed is lost even without
  // an explicit close.
  tool->leave();
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  StyledCharacterList stored = scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, "text-0")->eachChars;
  QString text;
  for (const StyledCharacter& character : stored) text += character.char_;
  EXPECT_EQ(text, "typed");
  // With tool empty the destructor skips its own leave().
  tool.reset();
}

TEST_F(ToolLassoTest, AnEmptiedTextBoxIsDeletedAsOneUndoStep) {
  show();
  send(LassoPhase::down, {420, 300});
  send(LassoPhase::up, {420, 300});
  send(LassoPhase::down, {420, 300});
  send(LassoPhase::up, {420, 300});
  QCoreApplication::processEvents();
  ASSERT_TRUE(tool->isTextEditing());
  tool->textEditor()->controller().selectAll();
  tool->textEditor()->controller().deleteBackward();
  const auto undoSteps = commands->undoListLength();
  // Closing on empty text removes the box rather than storing a blank one. The selection goes with
  // it, since its only item no longer exists.
  tool->textEditor()->close();
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  EXPECT_FALSE(scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, "text-0"));
  EXPECT_TRUE(data().selection.isEmpty());
  EXPECT_EQ(data().state, LassoState::none);
}

TEST(LassoStyleEditTest, SharedWidthAndColourFollowTheirTolerances) {
  const auto strokeOf = [](double width, QRgb color) {
    return std::make_shared<DrawPath>(DrawPath::Init{.id = "s", .studySetId = "set", .filePathName = "doc",
                                                     .layerId = "layer", .pageNumber = 1, .brushType = EBrushType::pen,
                                                     .pathType = EPathType::path, .color = color,
                                                     .baseStrokeWidth = width, .opacity = 255,
                                                     .points = StrokePointList::make({{0, 0, 1}}),
                                                     .positionType = EPositionType::pdfPage});
  };
  struct Case {
    std::vector<double> widths;
    std::optional<double> shared;
  };
  // Widths 0.0005 apart count as shared, and the result is the first width, 1.0, not the mean;
  // 0.002 apart they do not. No strokes at all give no shared width.
  for (const Case& c : std::vector<Case>{{{1.0, 1.0005}, 1.0}, {{1.0, 1.002}, std::nullopt}, {{}, std::nullopt}}) {
    DrawPathList strokes;
    for (double width : c.widths) strokes.push_back(strokeOf(width, 0xFF000000));
    EXPECT_EQ(LassoStyleEdit::resolveSharedStrokeWidth(strokes), c.shared) << c.widths.size();
  }
  LassoDrawObject selection;
  selection.drawPaths = {strokeOf(1, 0xFF112233)};
  BeautifiedHandwritingGlyph glyph{};
  glyph.color = 0xFF112233;
  selection.glyphs = {glyph};
  EXPECT_EQ(LassoStyleEdit::resolveSharedSelectionColor(selection), QRgb(0xFF112233));
  // Colours have no tolerance: one step in the blue channel, 33 to 34, already means there is no
  // shared colour. Strokes and glyphs are compared together.
  selection.glyphs.front().color = 0xFF112234;
  EXPECT_EQ(LassoStyleEdit::resolveSharedSelectionColor(selection), std::nullopt);
  // The same tolerance decides what counts as a change: a difference of 0.0009 is ignored and
  // 0.002 is not.
  EXPECT_FALSE(LassoStyleEdit::hasDrawPathStyleChanged({strokeOf(1, 1)}, {strokeOf(1.0009, 1)}));
  EXPECT_TRUE(LassoStyleEdit::hasDrawPathStyleChanged({strokeOf(1, 1)}, {strokeOf(1.002, 1)}));
  EXPECT_TRUE(LassoStyleEdit::hasDrawPathStyleChanged({strokeOf(1, 1)}, {strokeOf(1, 2)}));
  EXPECT_TRUE(LassoStyleEdit::hasGlyphStyleChanged(selection.glyphs, {glyph}));
}

TEST_F(ToolLassoTest, ARestyleOfWrittenStrokesIsStoredAsOneUndoStepAndUndoneAsOne) {
  layers->writableLayer = "layer";
  show();
  // The pen's settings are awaited before they are set, so that a late load cannot put its own
  // values over them.
  wait(scene.strokes->settingsLoadedAsync());
  scene.strokes->penSetting.color.set(0xFF1A237E);
  scene.strokes->penSetting.strokeWidth.set(0.8);
  penLine({90, 600}, {200, 605});
  penLine({90, 625}, {200, 630});
  ASSERT_EQ(writtenRows().size(), 2u);
  // Covers x 70 to 230 and y 580 to 650, with both lines well inside. Only written strokes are
  // taken, so the bar offers the style button.
  lasso(QRectF(70, 580, 160, 70));
  ASSERT_EQ(tool->toolbar()->labels(), (QStringList{"复制", "样式", "删除"}));
  // A copy from before the panel opens. It tells which colour a slot should give and later shows
  // that restyling left the pen alone.
  const PaletteColors penPalette = scene.strokes->penSetting.paletteColors.value();
  tool->toolbar()->tap("样式");
  waitUntil([&] { return tool->stylePanel() != nullptr; }, 2000);
  LassoStylePanel& panel = *tool->stylePanel();
  EXPECT_EQ(panel.widthLabel()->text(), "粗细 0.8 mm");
  ASSERT_EQ(panel.colorSlots().size(), penPalette.size());
  EXPECT_TRUE(panel.colorSlots().front()->isChosen()) << "the strokes' shared colour is chosen";
  EXPECT_EQ(panel.colorSlots().front()->color(), QRgb(0xFF1A237E));

  // The slider counts hundredths of a millimetre, so 300 gives a width of 3.0.
  panel.widthSlider()->setValue(300);
  QTest::mouseClick(panel.colorSlots()[2], Qt::LeftButton);
  const QRgb picked = penPalette[2];
  for (const auto& stroke : data().selection.drawPaths) {
    EXPECT_DOUBLE_EQ(stroke->baseStrokeWidth, 3.0);
    EXPECT_EQ(stroke->color, picked);
  }
  EXPECT_TRUE(panel.colorSlots()[2]->isChosen());
  EXPECT_NEAR(writtenRows().front()->baseStrokeWidth, 0.8, 1e-9) << "nothing is stored while the panel is open";

  const auto undoSteps = commands->undoListLength();
  QTest::mouseClick(panel.confirmButton(), Qt::LeftButton);
  // The panel closes only after the confirm has run its course, so its disappearance is awaited
  // before the saves are.
  waitUntil([&] { return tool->stylePanel() == nullptr; }, 3000);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  for (const auto& row : writtenRows()) {
    EXPECT_DOUBLE_EQ(row->baseStrokeWidth, 3.0);
    EXPECT_EQ(row->color, picked);
  }
  EXPECT_EQ(scene.strokes->penSetting.paletteColors.value(), penPalette) << "the pen's own palette stays";
  wait(commands->commandUndoAsync());
  // The rows are read from the database, so the undo's own writes must be finished too.
  settleSaves();
  for (const auto& row : writtenRows()) {
    EXPECT_NEAR(row->baseStrokeWidth, 0.8, 1e-9);
    EXPECT_EQ(row->color, QRgb(0xFF1A237E));
  }
}

// Glyphs keep their size under the style panel: only their colour changes,
// stored through the glyph store as one undo step; cancelling brings the
// colour back.
TEST_F(ToolLassoTest, ARestyleOfGlyphsChangesOnlyTheirColourAsOneUndoStep) {
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  auto& stored = glyphs->glyphs[pdf_view_scene::Scene::filePathName];
  stored = {glyphAt("first", {200, 450}), glyphAt("second", {240, 450})};
  const auto storedColors = [&] {
    std::vector<QRgb> colors;
    for (const auto& glyph : stored) colors.push_back(glyph.color);
    return colors;
  };
  const auto selectedColors = [&] {
    std::vector<QRgb> colors;
    for (const auto& glyph : data().selection.glyphs) colors.push_back(glyph.color);
    return colors;
  };
  const std::vector<QRgb> green(2, 0xFF1B5E20);
  show();
  lasso(QRectF(150, 400, 140, 100));
  ASSERT_EQ(data().selection.glyphs.size(), 2u);
  ASSERT_TRUE(data().selection.drawPaths.empty());
  const PaletteColors penPalette = scene.strokes->penSetting.paletteColors.value();
  {
    // Scoped to this block, because cancelling closes the panel and the reference must not be used
    // after that.
    LassoStylePanel& panel = openStylePanel();
    EXPECT_FALSE(panel.widthSlider()->isEnabled()) << "glyphs alone have no width to change";
    EXPECT_TRUE(panel.colorSlots().front()->isChosen()) << "the glyphs' shared colour is chosen";
    QTest::mouseClick(panel.colorSlots()[2], Qt::LeftButton);
    // The copies change as soon as a slot is clicked, which is why cancelling has something to
    // restore.
    EXPECT_EQ(selectedColors(), std::vector<QRgb>(2, penPalette[2]));
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
  }
  EXPECT_EQ(selectedColors(), green) << "cancelling restores the glyphs";

  LassoStylePanel& panel = openStylePanel();
  // A different slot from the cancelled round, so a colour left over from that round could not
  // pass for this one.
  QTest::mouseClick(panel.colorSlots()[3], Qt::LeftButton);
  EXPECT_EQ(storedColors(), green) << "nothing is stored while the panel is open";
  const auto undoSteps = commands->undoListLength();
  QTest::mouseClick(panel.confirmButton(), Qt::LeftButton);
  waitUntil([&] { return tool->stylePanel() == nullptr; }, 3000);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  EXPECT_EQ(storedColors(), std::vector<QRgb>(2, penPalette[3]));
  for (const auto& glyph : stored) {
    EXPECT_DOUBLE_EQ(glyph.fontSize, 30);
    EXPECT_DOUBLE_EQ(glyph.width, 40);
  }
  // The glyphs are let go before the undo, so no selected copies stand between the store and what
  // is checked.
  tool->leave();
  wait(commands->commandUndoAsync());
  settleSaves();
  EXPECT_EQ(storedColors(), green);
}

// The style panel over a selection, at both pixel ratios and in both
// themes, kept as PNGs for a look.
TEST_F(ToolLassoTest, StylePanelScreenshots) {
  for (const bool dark : {false, true}) {
    show(dark);
    lasso(firstStrokes);
    LassoStylePanel& panel = openStylePanel();
    QTest::mouseClick(panel.colorSlots()[3], Qt::LeftButton);
    panel.widthSlider()->setValue(150);
    view->repaint();
    saveShot(*view, QStringLiteral("lasso_style_panel_%1").arg(dark ? "dark" : "light"));
    // Tool and view are dropped in each round so that show() can build new ones for the other
    // theme; after the last round the destructor finds both empty.
    tool->leave();
    tool.reset();
    view.reset();
  }
}

TEST_F(ToolLassoTest, CancellingARestyleRestoresItAndAnUnchangedConfirmStoresNothing) {
  show();
  lasso(firstStrokes);
  // The selection holds its strokes through shared pointers, so a plain copy of the list would
  // change along with the restyle. The deep copy keeps the original widths and colours.
  const DrawPathList before = data().selection.deepCopy().drawPaths;
  {
    LassoStylePanel& panel = openStylePanel();
    EXPECT_FALSE(panel.colorSlots().front()->isChosen()) << "strokes of two colours choose no slot";
    panel.widthSlider()->setValue(500);
    QTest::mouseClick(panel.colorSlots()[1], Qt::LeftButton);
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
  }
  const auto undoSteps = commands->undoListLength();
  ASSERT_EQ(data().selection.drawPaths.size(), before.size());
  EXPECT_FALSE(LassoStyleEdit::hasDrawPathStyleChanged(data().selection.drawPaths, before));
  EXPECT_FALSE(data().selectionDirty);
  EXPECT_EQ(tool->stylePanel(), nullptr);

  // Opens and confirms without touching anything. Old and new styles are compared, and with no
  // difference no command is issued.
  QTest::mouseClick(openStylePanel().confirmButton(), Qt::LeftButton);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps) << "an unchanged confirm stores nothing";

  LassoStylePanel& panel = openStylePanel();
  // The first click chooses the slot and recolours the strokes; a click on the slot already chosen
  // opens the colour dialog instead.
  QTest::mouseClick(panel.colorSlots()[1], Qt::LeftButton);
  EXPECT_EQ(tool->styleColorDialog(), nullptr);
  QTest::mouseClick(panel.colorSlots()[1], Qt::LeftButton);
  ASSERT_NE(tool->styleColorDialog(), nullptr) << "a second tap edits the chosen colour";
  // Closing with a colour accepts it. The slot then shows it fully opaque, so 12, 34 and 56 become
  // 0xFF123456.
  tool->styleColorDialog()->closeDialog(QColor(0x12, 0x34, 0x56));
  waitUntil([&] { return panel.colorSlots()[1]->color() == 0xFF123456; }, 2000);
  EXPECT_EQ(data().selection.drawPaths.front()->color, QRgb(0xFF123456));
  // A press beside the panel confirms and does not reach the page.
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
  waitUntil([&] { return tool->stylePanel() == nullptr; }, 3000);
  settleSaves();
  // The count dates from before the unchanged confirm, which added nothing, so the one step is
  // this restyle: slot click and dialog colour together.
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  EXPECT_EQ(storedStroke("stroke-0")->color, QRgb(0xFF123456));
  EXPECT_FALSE(data().selection.isEmpty()) << "the selection stays";
}

TEST_F(ToolLassoTest, ACopiedSelectionIsPastedAtAnEmptyTapAsOneUndoStep) {
  const tk::test::EmptySystemClipboard clipboard;
  layers->writableLayer = "layer";
  show();
  lasso(firstStrokes);
  const auto copied = data().selection.drawPaths.size();
  ASSERT_TRUE(wait(tool->copySelectionAsync(*scene.controller, 0)));
  // The first tap lets the selection go and closes its bar; the next offers pasting.
  send(LassoPhase::down, {300, 800});
  send(LassoPhase::up, {300, 800});
  QCoreApplication::processEvents();
  EXPECT_FALSE(tool->isToolbarShowing());
  send(LassoPhase::down, {300, 800});
  send(LassoPhase::up, {300, 800});
  waitUntil([&] { return tool->isToolbarShowing(); }, 2000);
  ASSERT_EQ(tool->toolbar()->labels(), QStringList{"粘贴"});
  const auto undoSteps = commands->undoListLength();
  const auto before = scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1).size();
  tool->toolbar()->tap("粘贴");
  // The tap on the bar gives nothing to wait on, so a longer undo list is the sign that the paste
  // has been carried out.
  waitUntil([&] { return commands->undoListLength() > undoSteps; }, 3000);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  DrawPathList pasted;
  for (const auto& stroke : scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1))
    if (!stroke->id.startsWith("stroke-")) pasted.push_back(stroke);
  ASSERT_EQ(pasted.size(), copied);
  EXPECT_EQ(scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1).size(), before + copied);
  // The pasted strokes are centred on the tap, not on the bar.
  QRectF box;
  for (const auto& stroke : pasted)
    for (const StrokePoint& point : stroke->pointList()->points())
      box |= QRectF(QPointF(stroke->offsetXOfPage + point.x, stroke->offsetYOfPage + point.y), QSizeF(1e-6, 1e-6));
  EXPECT_NEAR(box.center().x(), 300, 1);
  EXPECT_NEAR(box.center().y(), 800, 1);
  EXPECT_EQ(pasted.front()->layerId, "layer");
  wait(commands->commandUndoAsync());
  EXPECT_EQ(scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1).size(), before);
}

// Strokes copied on a canvas are millimetres: on a page they land at their
// size in points.
TEST_F(ToolLassoTest, StrokesCopiedOnACanvasArePastedOnAPageAtTheirSize) {
  const tk::test::EmptySystemClipboard clipboard;
  layers->writableLayer = "layer";
  show();
  // A level stroke 25.4 long, which is one inch in the canvas's millimetres.
  const DrawPath onCanvas({.id = "canvas-stroke", .studySetId = scene.studySet.id, .filePathName = "c.canvas",
                           .layerId = "layer", .pageNumber = 1, .brushType = EBrushType::pen,
                           .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 0.5, .opacity = 255,
                           .points = StrokePointList::make({{0, 0, 1}, {25.4, 0, 1}}),
                           .positionType = EPositionType::canvas, .offsetXOfPage = 100, .offsetYOfPage = 100,
                           .width = 25.4, .height = 0});
  // Put on the clipboard directly, without a selection to copy from. With nothing selected, the
  // very first tap offers pasting.
  wait(Clipboard::setObjectPayloadAsync(
      std::make_shared<ClipboardDrawPathPayload>(std::vector<DrawPath>{onCanvas}, ClipboardOffsets{{0, 0}})));
  send(LassoPhase::down, {300, 800});
  send(LassoPhase::up, {300, 800});
  waitUntil([&] { return tool->isToolbarShowing(); }, 2000);
  ASSERT_TRUE(tool->isToolbarShowing());
  const auto undoSteps = commands->undoListLength();
  tool->toolbar()->tap("粘贴");
  waitUntil([&] { return commands->undoListLength() > undoSteps; }, 3000);
  DrawPathList pasted;
  for (const auto& stroke : scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1))
    if (!stroke->id.startsWith("stroke-")) pasted.push_back(stroke);
  ASSERT_EQ(pasted.size(), 1u);
  const auto& stroke = *pasted.front();
  EXPECT_EQ(stroke.positionType, EPositionType::pdfPage);
  EXPECT_NEAR((*stroke.pointList())[1].x - (*stroke.pointList())[0].x, 72, 1e-6) << "an inch is 72 points";
  // The pasted stroke is 72 points long, so half of it is 36 and its offset must be 264 for the
  // middle to lie at 300.
  EXPECT_NEAR(stroke.offsetXOfPage + 36, 300, 1e-6) << "centred on the tap";
  // Only the geometry is converted; the pen width keeps its number.
  EXPECT_DOUBLE_EQ(stroke.baseStrokeWidth, 0.5);
}

// Glyphs copied with strokes are pasted beside them, where they lay about
// the strokes, as new glyphs of the writable layer; one undo takes all away.
TEST_F(ToolLassoTest, CopiedGlyphsArePastedWithTheStrokesAsOneUndoStep) {
  const tk::test::EmptySystemClipboard clipboard;
  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
  glyphs->glyphs[pdf_view_scene::Scene::filePathName] = {glyphAt("copied", {100, 120})};
  // Differs from the "layer" of the copied glyph, so the check below shows that the paste takes
  // the writable layer and does not keep the old one.
  layers->writableLayer = "written";
  show();
  lasso(firstStrokes);
  ASSERT_EQ(data().selection.glyphs.size(), 1u);
  // The glyph's place relative to the centre of the first selected stroke. The same difference is
  // measured after the paste, so it does not matter where the group as a whole lands.
  const QPointF glyphFromStroke = QPointF(100, 120) - ClipboardPayloadFactory::centreOf(*data().selection.drawPaths.front());
  ASSERT_TRUE(wait(tool->copySelectionAsync(*scene.controller, 0)));
  const auto* payload = dynamic_cast<const ClipboardSelectionPayload*>(Clipboard::objectPayload().get());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->glyphs.size(), 1u);
  EXPECT_EQ(payload->glyphOffsets.size(), 1u);

  // The first tap lets the copied selection go, the second opens the bar for pasting.
  for (int tap = 0; tap < 2; ++tap) {
    send(LassoPhase::down, {300, 800});
    send(LassoPhase::up, {300, 800});
    QCoreApplication::processEvents();
  }
  waitUntil([&] { return tool->isToolbarShowing(); }, 2000);
  ASSERT_EQ(tool->toolbar()->labels(), QStringList{"粘贴"});
  const auto undoSteps = commands->undoListLength();
  tool->toolbar()->tap("粘贴");
  waitUntil([&] { return commands->undoListLength() > undoSteps; }, 3000);
  settleSaves();
  EXPECT_EQ(commands->undoListLength(), undoSteps + 1);
  const auto& held = glyphs->glyphs[pdf_view_scene::Scene::filePathName];
  ASSERT_EQ(held.size(), 2u);
  // The fake's list held one glyph before, so the second and last is the pasted one.
  const BeautifiedHandwritingGlyph& pasted = held.back();
  EXPECT_NE(pasted.id, "copied");
  EXPECT_EQ(pasted.layerId, "written");
  EXPECT_TRUE(pasted.isVisible);
  EXPECT_EQ(pasted.color, QRgb(0xFF1B5E20));
  EXPECT_EQ(pasted.text, "W");
  std::shared_ptr<DrawPath> pastedStroke;
  for (const auto& stroke : scene.strokes->getPageDrawPath(pdf_view_scene::Scene::filePathName, 1))
    if (!pastedStroke && !stroke->id.startsWith("stroke-")) pastedStroke = stroke;
  ASSERT_NE(pastedStroke, nullptr);
  const QPointF placed = QPointF(pasted.offsetX, pasted.offsetY) - ClipboardPayloadFactory::centreOf(*pastedStroke);
  EXPECT_NEAR(placed.x(), glyphFromStroke.x(), 0.5);
  EXPECT_NEAR(placed.y(), glyphFromStroke.y(), 0.5);
  wait(commands->commandUndoAsync());
  EXPECT_EQ(glyphs->idsOf(pdf_view_scene::Scene::filePathName), QStringList{"copied"});
}

// The selection before and after a move and a rotation, at both pixel
// ratios and in both themes, kept as PNGs for a look.
TEST_F(ToolLassoTest, SelectionScreenshots) {
  for (const bool dark : {false, true}) {
    show(dark);
    // Reaches from y 100 to 780 and so takes in strokes, text box, picture and both tapes, giving
    // pictures with a selection of mixed kinds.
    lasso(QRectF(50, 100, 440, 680));
    const auto shoot = [&](const QString& name) {
      // The selected picture's copy is decoded on first paint.
      view->repaint();
      // Time for the decoding started by the repaint to finish, so the picture is there when the
      // view is rendered.
      QTest::qWait(400);
      for (const int ratio : {1, 2}) {
        QImage image(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        view->render(&image);
        const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
        if (!directory.isEmpty() && QDir().mkpath(directory))
          image.save(QDir(directory).filePath(QStringLiteral("lasso_%1_%2_dpr%3.png").arg(name, dark ? "dark" : "light").arg(ratio)));
      }
    };
    EXPECT_GE(selectedIds().size(), 5);
    shoot("selected");
    drag({300, 400}, {330, 380});
    shoot("moved");
    // Read after the move, because the knob has moved with the frame.
    const QRectF frame = data().frame.rect();
    const QPointF knob = DrawObjectTransformHelpers::getRotateHandleCenter(frame, scene.controller->currentZoom());
    const auto pagePointOf = [&](QPointF document) {
      return *scene.controller->currentToDefault(document - scene.controller->layout().pageRects[0].topLeft(), 1);
    };
    drag(pagePointOf(knob), pagePointOf(knob + QPointF(120, 20)));
    shoot("rotated");
    // Leaving shows the stored items again before the tool and the view are dropped for the next
    // theme.
    tool->leave();
    tool.reset();
    view.reset();
  }
}

}  // namespace
