/*
 * Feeds made-up pointer, key and input-method events into a PdfView and checks what the tool then
 * has selected, what state it is in and what reaches the object store. The fixture puts its fakes
 * into the shared container before it creates the tool, and each test calls show() before it turns
 * page points into screen points. A tap selects an object, a second tap on a text box opens its
 * editor, and a tap on an empty spot opens a new box. Saves finish after the gesture that caused
 * them, so most checks on stored records first wait for the value.
 */
#include "pages/study/state_machine/tool_single_draw_object_transform.h"

#include "../../../../../tools/pdf_view_scene.h"
#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/command/command_manager.h"
#include "pages/study/floating_tool_bar.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/text_editor_overlay.h"
#include "pages/study/state_machine/tool_add_text.h"
#include "support/bound_eraser_key.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/screenshot.h"
#include "support/stub_document_layer_controller.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TransformPhase = DrawingPointerEvent::Phase;
using pdf_view_scene::waitUntil;

// One visible layer, "layer", that holds the scene and may be locked.
class TransformWritableLayers : public StubDocumentLayerController {
 public:
  // Reads the same set as isLayerLocked, so a test that fills lockedLayers changes what is painted
  // and what is refused together.
  std::vector<DocumentLayer> getLayersForPaint(const QString& filePathName) const override {
    return {DocumentLayer{.id = "layer", .studySetId = {}, .filePathName = filePathName, .name = "layer",
                          .sortIndex = 0, .isVisible = true, .isLocked = lockedLayers.contains("layer")}};
  }
  bool isLayerLocked(const QString& layerId) const override { return lockedLayers.contains(layerId); }
  // Gives the layer even while it is locked; in this stub a lock shows only through the paint list
  // and isLayerLocked.
  std::optional<QString> requireWritableLayerId(const QString&) override { return QStringLiteral("layer"); }
  QSet<QString> lockedLayers;
};

class ToolSingleDrawObjectTransformTest : public ::testing::Test {
 protected:
  // The fakes must be in the container before the tool is created and handed to the scene. The
  // layout controller is looked up rather than put here, so it has to be registered by the time
  // this body runs.
  ToolSingleDrawObjectTransformTest() {
    auto& container = tk::Container::instance();
    commands = container.put(std::make_shared<CommandManager>());
    documents->studySet = scene.studySet;
    documents->displayed = {StudyDocument{.filePathName = pdf_view_scene::Scene::filePathName}};
    container.put<DocumentController>(documents);
    container.put<DocumentLayerController>(layers);
    wait(registeredLayout()->directoryAsync());
    tool = std::make_shared<ToolAddText>();
    scene.tools->setNewTool(tool);
  }
  // The tool goes first: the scene gets a plain ToolBase in its place, then the fixture drops its
  // own pointer. Only then do the controllers leave the container, so a tool that ends its work
  // during the switch can still find them.
  ~ToolSingleDrawObjectTransformTest() override {
    scene.tools->setNewTool(std::make_shared<ToolBase>());
    tool.reset();
    auto& container = tk::Container::instance();
    container.remove<DocumentLayerController>(true);
    container.remove<DocumentController>(true);
    container.remove<CommandManager>(true);
  }
  static std::shared_ptr<PdfLayoutController> registeredLayout() {
    return tk::Container::instance().find<PdfLayoutController>();
  }
  template <typename T>
  static T wait(QCoro::Task<T>&& task) {
    return pdf_view_scene::wait(std::move(task));
  }

  std::unique_ptr<PdfView> show(bool dark = false) {
    auto view = scene.show(QSize(640, 820), dark);
    documents->viewers[pdf_view_scene::Scene::filePathName] = {scene.controller};
    scene.shoot(*view);
    return view;
  }
  // Takes a point of page 1 through document coordinates to global ones. The result is
  // dereferenced without a check, so a view from show() has to exist first.
  QPointF onPage(QPointF point) const {
    return *scene.controller->documentToGlobal(scene.controller->defaultToDocument(point, 1));
  }
  // The same point fills both position fields, and the time comes from the caller, so the length
  // of a gesture does not depend on how fast the test runs.
  void send(PdfView& view, TransformPhase phase, QPointF at, qint64 ms, PointerKind kind = PointerKind::touch) {
    view.handlePointer({kind, phase, 1, 1, at, at, 1, 0, 1, Qt::NoButton, std::chrono::milliseconds(ms)});
  }
  // The release comes 50 ms after the press and the clock then moves on by 1000 ms. Two calls in a
  // row are thus 950 ms apart from release to press, and count as two single taps.
  void tap(PdfView& view, QPointF at) {
    send(view, TransformPhase::down, at, clock);
    send(view, TransformPhase::up, at, clock + 50);
    clock += 1000;
  }
  // Four moves cover the way in quarters: 60 pixels to the right gives moves at 15, 30, 45 and 60.
  // The last move already reaches the end, so the release adds no distance.
  void drag(PdfView& view, QPointF from, QPointF to) {
    send(view, TransformPhase::down, from, clock);
    for (int step = 1; step <= 4; ++step) send(view, TransformPhase::move, from + (to - from) * step / 4, clock + step * 50);
    send(view, TransformPhase::up, to, clock + 400);
    clock += 1000;
  }
  // Returns a copy of the record as it is at this moment, so a wait must call it again each time.
  // The id has to exist, since the result is dereferenced unchecked.
  TextOrPictureInfo stored(const QString& id) const {
    return *scene.objects->getDrawInfo(pdf_view_scene::Scene::filePathName, id);
  }
  // Skips hidden overlays, which may still be children of the view, and gives null when no editor
  // is showing.
  static TextEditorOverlay* openEditor(PdfView& view) {
    for (auto* overlay : view.findChildren<TextEditorOverlay*>())
      if (overlay->isVisible()) return overlay;
    return nullptr;
  }
  // An empty string stands for no selection, so tests can compare ids without testing the pointer
  // first.
  QString selectedId() const { return tool->selectedObject ? tool->selectedObject->textOrPictureInfo.id : QString(); }
  // The view at a device pixel ratio, as a high-density screen shows it.
  static QImage shot(PdfView& view, double ratio, const QString& name) {
    // Lets pending updates run first, so that the picture shows the state after the last event.
    QCoreApplication::processEvents();
    // The image has ratio times as many pixels each way: a view of 640 by 820 at ratio 2 gives
    // 1280 by 1640. Setting the same ratio on the image keeps the painting in the view's own
    // coordinates.
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    view.render(&image);
    // The file is written only when this variable names a directory that exists or can be made;
    // the image is returned either way.
    const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
    if (!directory.isEmpty() && QDir().mkpath(directory)) image.save(QDir(directory).filePath(name + ".png"));
    return image;
  }

  // Declared first, so it is destroyed last, after the tool and the fakes that the tests share
  // with it.
  pdf_view_scene::Scene scene;
  std::shared_ptr<CommandManager> commands;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<TransformWritableLayers> layers = std::make_shared<TransformWritableLayers>();
  std::shared_ptr<ToolSingleDrawObjectTransform> tool;
  qint64 clock = 0;
  // Both are page points at the centre of an object, which is also what offsetX and offsetY of a
  // record hold.
  const QPointF picture{430, 520};
  const QPointF text{420, 300};
};

TEST_F(ToolSingleDrawObjectTransformTest, ATapSelectsTheObjectWithItsToolBarAndATapBesideEndsTheSelection) {
  const auto view = show();
  tap(*view, onPage(picture));
  EXPECT_EQ(selectedId(), "picture-0");
  ASSERT_NE(tool->toolbarForTest(), nullptr);
  EXPECT_EQ(tool->toolbarForTest()->labels(), (QStringList{"复制", "删除", "锁定"}));
  EXPECT_TRUE(tool->toolbarForTest()->arrowUp()) << "below the picture while there is room";
  EXPECT_FALSE(scene.objects->getPageDrawInfo(pdf_view_scene::Scene::filePathName, 1).empty());
  EXPECT_FALSE(tool->selectedObject->isVisable) << "the stored picture is hidden while the tool paints its copy";

  tap(*view, onPage(text));
  EXPECT_EQ(selectedId(), "text-0");
  EXPECT_EQ(tool->toolbarForTest()->labels(), (QStringList{"复制", "删除"}));

  tap(*view, onPage({100, 780}));
  EXPECT_TRUE(selectedId().isEmpty());
  EXPECT_TRUE(tool->textEditorControllerForTest() == nullptr)
      << "a tap that ended a selection opens no new text box";
  EXPECT_TRUE(scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).front()->isVisable);
}

TEST_F(ToolSingleDrawObjectTransformTest, ADragMovesTheObjectInOneUndoStepAndAnUndoEndsTheSelection) {
  const auto view = show();
  tap(*view, onPage(picture));
  const double zoom = scene.controller->currentZoom();
  // Pointer positions are in screen pixels, so the distance is multiplied by the zoom. At zoom 1.5
  // the drag covers 90 by 45 pixels, and the record must still move by 60 by 30 points.
  drag(*view, onPage(picture), onPage(picture) + QPointF(60 * zoom, 30 * zoom));
  ASSERT_TRUE(waitUntil([&] { return std::abs(stored("picture-0").offsetX - (picture.x() + 60)) < 0.5; },
                        tk::test::kEventuallyDeadlineMs));
  EXPECT_NEAR(stored("picture-0").offsetY, picture.y() + 30, 0.5);
  EXPECT_EQ(selectedId(), "picture-0") << "selected again from the store";
  ASSERT_TRUE(waitUntil([&] { return tool->transformState == SingleObjectTransformState::none; },
                        tk::test::kEventuallyDeadlineMs));
  EXPECT_NE(tool->toolbarForTest(), nullptr);

  // A single undo has to bring back the starting place. Had each of the four moves been its own
  // step, this would take back only part of the way.
  wait(commands->commandUndoAsync());
  EXPECT_NEAR(stored("picture-0").offsetX, picture.x(), 0.01);
  EXPECT_TRUE(selectedId().isEmpty());
}

TEST_F(ToolSingleDrawObjectTransformTest, ACornerResizeKeepsTheOppositeCornerAndNeverGoesBelowTheSmallestSide) {
  const auto view = show();
  tap(*view, onPage(picture));
  const TextOrPictureInfo before = stored("picture-0");
  const double zoom = scene.controller->currentZoom();
  // sx and sy are -1 or 1 and choose the corner. Half the size is turned about the origin and then
  // added to the centre: an unturned 100 by 60 record at (430, 520) has its (-1, -1) corner at
  // (380, 490).
  const auto corner = [&](const TextOrPictureInfo& record, double sx, double sy) {
    const QPointF offset = DrawObjectTransformHelpers::rotatePoint(
        QPointF(sx * record.width / 2, sy * record.height / 2), {}, record.radian);
    return QPointF(record.offsetX, record.offsetY) + offset;
  };
  const QPointF topLeft = corner(before, -1, -1);
  // Pulls the bottom-right corner to one pixel from the top-left one, which would leave almost
  // nothing of the picture, so the lower limit has to take effect.
  drag(*view, onPage(corner(before, 1, 1)), onPage(topLeft) + QPointF(1, 1));
  ASSERT_TRUE(waitUntil([&] { return stored("picture-0").width < before.width - 1; }, tk::test::kEventuallyDeadlineMs));
  const TextOrPictureInfo after = stored("picture-0");
  const double smallest = DrawObjectTransformHelpers::minimumResizeSelectionExtent(zoom);
  // With uniform scaling the shorter side meets the limit first. At zoom 1 a picture of 120 by 60
  // would end as 60 by 30.
  EXPECT_NEAR(std::min(after.width, after.height), smallest, 0.5) << "clamped to 30 / zoom";
  EXPECT_NEAR(after.width / after.height, before.width / before.height, 0.01) << "uniform";
  const QPointF keptCorner = corner(after, -1, -1);
  EXPECT_NEAR(keptCorner.x(), topLeft.x(), 0.5);
  EXPECT_NEAR(keptCorner.y(), topLeft.y(), 0.5);
}

TEST_F(ToolSingleDrawObjectTransformTest, ATapOnASelectedTextBoxEditsItInPlaceAndTypedChineseIsStored) {
  const auto view = show();
  tap(*view, onPage(text));
  tap(*view, onPage(text));
  ASSERT_EQ(tool->transformState, SingleObjectTransformState::textEditing);
  auto* overlay = openEditor(*view);
  ASSERT_NE(overlay, nullptr);
  // Moves the caret to the end of the line, so that the committed text follows the existing
  // characters and can be found at the back of the record.
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QCoreApplication::sendEvent(overlay, &end);
  // This text is only being composed. The commit below replaces it, and the letters must not end
  // up in the record.
  QInputMethodEvent composing(QStringLiteral("zhongwen"), {});
  QCoreApplication::sendEvent(overlay, &composing);
  shot(*view, 1, "single_object_text_composing");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中文"));
  QCoreApplication::sendEvent(overlay, &commit);
  shot(*view, 2, "single_object_text_editing_dpr2");

  // Escape ends the editing and sets off the save, which the wait below looks for in the store.
  // The size is tested before back(), as back() on an empty list is undefined.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(overlay, &escape);
  ASSERT_TRUE(waitUntil(
      [&] { return stored("text-0").eachChars.size() > 0 && stored("text-0").eachChars.back().char_ == "文"; },
      tk::test::kEventuallyDeadlineMs));
  const TextOrPictureInfo edited = stored("text-0");
  EXPECT_EQ(edited.combineChars.size(), 2u) << "the typed characters joined the run of the style they followed";
  EXPECT_EQ(tool->transformState, SingleObjectTransformState::none);
}

TEST_F(ToolSingleDrawObjectTransformTest, ATapOnATurnedTextBoxPutsTheCaretUnderTheTap) {
  ASSERT_TRUE(wait(scene.objects->updateTransformAsync(QStringLiteral("text-0"), pdf_view_scene::Scene::filePathName, 1,
                                                       EPositionType::pdfPage, 44, text.x(), text.y(), M_PI, 220)));
  const auto view = show();
  // Half a turn about its centre: the first line runs leftwards along the
  // bottom of the box, so this is near its end, 200 points in from the start.
  const QPointF nearFirstLineEnd = text + QPointF(110 - 200, 22 - 10);
  tap(*view, onPage(nearFirstLineEnd));
  tap(*view, onPage(nearFirstLineEnd));
  ASSERT_EQ(tool->transformState, SingleObjectTransformState::textEditing);
  EXPECT_GT(tool->textEditorControllerForTest()->caret(), 10) << "not at the start, where a press outside the text lands";
}

TEST_F(ToolSingleDrawObjectTransformTest, AnEmptyTapOpensANewTextBoxAndClosingItEmptyCreatesNothing) {
  const auto view = show();
  const std::size_t count = scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).size();
  tap(*view, onPage({100, 760}));
  ASSERT_NE(tool->textEditorControllerForTest(), nullptr);
  EXPECT_EQ(*tool->textEditorControllerForTest()->editedSize(), QSizeF(200, 24));
  auto* overlay = openEditor(*view);
  overlay->close();
  // Gives a save that closing might have started a chance to run before the records are counted
  // again.
  QCoreApplication::processEvents();
  EXPECT_EQ(scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).size(), count);

  tap(*view, onPage({100, 760}));
  tool->textEditorControllerForTest()->insertText(QStringLiteral("新的"));
  openEditor(*view)->close();
  ASSERT_TRUE(waitUntil([&] {
    return scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).size() == count + 1;
  }, tk::test::kEventuallyDeadlineMs));
  const auto added = scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).back()->textOrPictureInfo;
  // Records hold the centre, so half the size is taken off to get the corner. A box still 200 by
  // 24 would be stored at (200, 772) for a tap at (100, 760).
  EXPECT_NEAR(added.offsetX - added.width / 2, 100, 0.5) << "the tapped point is the top-left corner";
  EXPECT_NEAR(added.offsetY - added.height / 2, 760, 0.5);
}

TEST_F(ToolSingleDrawObjectTransformTest, ABoundLetterTypedIntoAPageBoxIsStoredAndRunsNoShortcut) {
  const auto view = show();
  tk::test::BoundEraserKey keys(*view);
  const std::size_t count = scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).size();
  tap(*view, onPage({100, 760}));
  auto* overlay = openEditor(*view);
  ASSERT_NE(overlay, nullptr);
  // The text holds the letter e, which the helper has bound to the eraser; with the editor open it
  // must arrive as text and set off no run.
  ASSERT_TRUE(keys.typeInto(*overlay, "Road note"));
  EXPECT_TRUE(keys.runs().isEmpty()) << keys.runs().join(", ").toStdString();
  overlay->close();
  ASSERT_TRUE(waitUntil([&] {
    return scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).size() == count + 1;
  }, tk::test::kEventuallyDeadlineMs));
  // This local hides the fixture's stored() for the rest of the test, so the new record is read
  // straight from the store.
  QString stored;
  for (const StyledCharacter& character :
       scene.objects->getDocumentDrawInfo(pdf_view_scene::Scene::filePathName).back()->textOrPictureInfo.eachChars)
    stored += character.char_;
  EXPECT_EQ(stored, "Road note");
  EXPECT_EQ(commands->undoListLength(), 1) << "Ctrl+Z in the box undid nothing";
  keys.pressE();
  EXPECT_EQ(keys.runs(), QStringList{tk::test::BoundEraserKey::eraserRun}) << "the key is the eraser's again";
}

TEST_F(ToolSingleDrawObjectTransformTest, LeavingTheToolWhileEditingKeepsWhatWasTyped) {
  const auto view = show();
  tap(*view, onPage(text));
  tap(*view, onPage(text));
  ASSERT_NE(tool->textEditorControllerForTest(), nullptr);
  tool->textEditorControllerForTest()->insertText(QStringLiteral("!"));
  // The editor is still open here and nobody closes it, so the switch itself has to save the text.
  // The fixture's pointer keeps the old tool alive past the switch.
  scene.tools->setNewTool(std::make_shared<ToolBase>());
  ASSERT_TRUE(
      waitUntil([&] { return stored("text-0").eachChars.back().char_ == "!"; }, tk::test::kEventuallyDeadlineMs));
}

TEST_F(ToolSingleDrawObjectTransformTest, AnObjectOnALockedLayerIsNotSelected) {
  // Locked before the view is shown, so the lock already holds at the first paint and the first
  // tap.
  layers->lockedLayers.insert("layer");
  const auto view = show();
  tap(*view, onPage(picture));
  EXPECT_TRUE(selectedId().isEmpty());
}

// The parameter chooses the theme: true is dark.
class ToolSingleDrawObjectTransformShotTest : public ToolSingleDrawObjectTransformTest,
                                              public ::testing::WithParamInterface<bool> {};

TEST_P(ToolSingleDrawObjectTransformShotTest, ASelectedPictureShowsItsFrameHandlesAndToolBar) {
  const bool dark = GetParam();
  const auto view = show(dark);
  tap(*view, onPage(picture));
  ASSERT_NE(tool->toolbarForTest(), nullptr);
  // The condition never holds, so this is a plain wait of 200 ms, and its result is ignored on
  // purpose.
  waitUntil([] { return false; }, 200);
  const QString theme = dark ? "dark" : "light";
  const QImage one = shot(*view, 1, "single_object_picture_" + theme + "_dpr1");
  shot(*view, 2, "single_object_picture_" + theme + "_dpr2");
  const QRect bar = tool->toolbarForTest()->barGeometry();
  // At ratio 1 a pixel of the image is a unit of the view, so the bar's geometry can be used as
  // pixel positions directly.
  const QColor barColour = one.pixelColor(bar.left() + 20, bar.top() + 4);
  EXPECT_LT(barColour.lightness(), 80) << "the bar is dark in both themes";
  const QPointF center = *tool->selectionCenter;
  // Takes the top-left corner of the unturned frame and turns it about the centre. These are
  // document coordinates, which is why the next line has no page conversion.
  const QPointF corner = DrawObjectTransformHelpers::rotatePoint(
      center - QPointF(tool->selectionWidth / 2, tool->selectionHeight / 2), center, tool->selectionRotation);
  const QPoint handle = scene.controller->globalToLocal(*scene.controller->documentToGlobal(corner))->toPoint();
  // Looks at the 15 by 15 pixels around the corner. A pixel counts when its blue exceeds its red
  // by more than 60, so greys, whose channels are equal, never count, and at least 6 such pixels
  // are needed.
  int blue = 0;
  for (int y = -7; y <= 7; ++y)
    for (int x = -7; x <= 7; ++x) {
      const QColor pixel = one.pixelColor(handle + QPoint(x, y));
      if (pixel.blue() > pixel.red() + 60) ++blue;
    }
  EXPECT_GT(blue, 5) << "the blue outline of the top-left handle";
}

INSTANTIATE_TEST_SUITE_P(Themes, ToolSingleDrawObjectTransformShotTest, ::testing::Values(false, true));

}  // namespace
