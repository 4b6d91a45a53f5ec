/*
 * Drives the extraction tool with pointer events over a picture and a text box on page 1, and
 * checks selecting, moving, resizing and editing them. A test aims at page points, turns them into
 * screen points with onPage, sends a gesture, and then compares two sides: the tool's selection
 * frame and the record in the scene's object store. Writes end some time after the release, so
 * settleObjects has to run between a gesture and reading the stored record. Undo is checked
 * through the same command queue that stored the change.
 */
#include "pages/study/state_machine/auto_extract_object_transform.h"

#include "tool_auto_extract_fixture.h"

#include "folira/canvas_text_editor/text_editor_controller.h"
#include "pages/study/state_machine/draw_object_transform_helpers.h"
#include "pages/study/state_machine/pdf_page_geometry.h"
#include "pages/study/state_machine/text_editor_overlay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tool_auto_extract_fixture;

// The scene's text box and picture on page 1, selected and changed with the
// extraction tool.
class ToolAutoExtractObjectTest : public ToolAutoExtractTest {
 protected:
  static inline const QString file = pdf_view_scene::Scene::filePathName;
  const QPointF picture{430, 520};
  const QPointF text{420, 300};

  AutoExtractObjectTransform& objects() const { return tool->objectTransform(); }
  // Empty when nothing is selected, so comparing with "" tests for no selection.
  QString selectedId() const {
    const auto object = tool->selectedDrawObject();
    return object ? object->textOrPictureInfo.id : QString();
  }
  // Returns a copy, so a record read before a gesture keeps the old values to compare with. The id
  // must exist, because the lookup is dereferenced; deletions are checked on getDrawInfo itself.
  TextOrPictureInfo stored(const QString& id) const { return *scene.objects->getDrawInfo(file, id); }
  void tap(QPointF global) {
    send(Phase::down, global);
    send(Phase::up, global);
    QCoreApplication::processEvents();
  }
  // A corner of the selection frame, on screen.
  QPointF frameCorner(double sx, double sy) const {
    // Something must be selected, since the centre is dereferenced. The signs pick the corner: (1,
    // 1) is the one at the bottom right before the frame is turned.
    const QPointF center = *objects().selectionCenter;
    const QPointF corner = DrawObjectTransformHelpers::rotatePoint(
        center + QPointF(sx * objects().selectionWidth / 2, sy * objects().selectionHeight / 2), center,
        objects().selectionRotation);
    return *scene.controller->documentToGlobal(corner);
  }
  // A point of a record's own box, given in its unturned frame about its centre.
  static QPointF inBox(const TextOrPictureInfo& record, QPointF offset) {
    // The record's offset is the centre of its box, not its top left. An offset of (-width / 4, 0)
    // therefore stays inside the box however far it is turned.
    return QPointF(record.offsetX, record.offsetY) + DrawObjectTransformHelpers::rotatePoint(offset, {}, record.radian);
  }
  // Waits for the queued writes first and then for the tool to return to its idle state, as it
  // does so only after its write. The last round of events lets the reselection arrive.
  void settleObjects() {
    settleSaves();
    waitUntil([&] { return data().currentState == AutoExtractState::none; }, 5000);
    QCoreApplication::processEvents();
  }
};

// Runs several taps on one tool, so a case also shows that a tap replaces or drops the selection
// left by the one before it.
TEST_F(ToolAutoExtractObjectTest, ATapSelectsTheNewestUnlockedObjectWhoseTurnedBoxHoldsIt) {
  show();
  // With the offset as its centre, this box covers x 430 to 490 and y 510 to 530 in page points,
  // which puts it over the picture's middle.
  wait(scene.objects->addDrawInfoAsync(TextOrPictureInfo::fromChars(
      {{QStringLiteral("over the picture"), TextStyle{.fontSize = 14.0}}},
      {.id = "text-over", .studySetId = scene.studySet.id, .filePathName = file, .layerId = "layer", .pageNumber = 1,
       .offsetX = picture.x() + 30, .offsetY = picture.y(), .width = 60, .height = 20})));
  const TextOrPictureInfo photo = stored("picture-0");
  // Inside the unturned box near one of its corners, but outside the box
  // as it is drawn, turned about its centre.
  const QPointF centre(photo.offsetX, photo.offsetY);
  const QRectF unturned(centre - QPointF(photo.width / 2, photo.height / 2), QSizeF(photo.width, photo.height));
  std::optional<QPointF> besideTurnedCorner;
  // Tries the four corners, 2 points inside the unturned box. Turning a point back by the
  // picture's angle brings it into the picture's own frame, where plain containment decides
  // whether the drawn box holds it. A picture that is not turned would give no such point, and the
  // assertion after the loop would stop the test.
  for (const QPointF corner : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
    const QPointF point = centre + QPointF(corner.x() * (photo.width / 2 - 2), corner.y() * (photo.height / 2 - 2));
    if (!unturned.contains(DrawObjectTransformHelpers::rotatePoint(point, centre, -photo.radian))) {
      besideTurnedCorner = point;
      break;
    }
  }
  ASSERT_TRUE(besideTurnedCorner);
  const struct {
    const char* name;
    QPointF at;
    QString selected;
  } taps[] = {
      {"the picture", inBox(photo, {-photo.width / 4, 0}), "picture-0"},
      {"the text box", text, "text-0"},
      {"a text box over the picture, stored later", picture + QPointF(30, 0), "text-over"},
      {"the unturned corner of the picture", *besideTurnedCorner, ""},
      {"empty page", QPointF(300, 640), ""},
  };
  for (const auto& [name, at, selected] : taps) {
    // Cleared so that the last bar in the list can only come from this tap.
    bars->bars.clear();
    tap(onPage(at));
    EXPECT_EQ(selectedId(), selected) << name;
    if (selected.isEmpty()) {
      EXPECT_TRUE(bars->bars.empty() || bars->bars.back().bar != "object") << name;
      const auto shown = scene.objects->getDocumentDrawInfo(file);
      EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](const auto& object) { return object->isVisable; }))
          << name << ": nothing is hidden once nothing is selected";
    } else {
      ASSERT_FALSE(bars->bars.empty()) << name;
      EXPECT_EQ(bars->bars.back().bar, "object") << name;
      EXPECT_FALSE(objects().selectedObject->isVisable) << name << ": the tool paints the object itself";
    }
  }

  // The tap after this repeats the first case of the table, which selected the picture, so the
  // lock alone makes the difference.
  ASSERT_TRUE(wait(commands->commandUpdateDrawObjectLockedAsync("picture-0", file, true)));
  tap(onPage(inBox(stored("picture-0"), {-photo.width / 4, 0})));
  EXPECT_TRUE(selectedId().isEmpty()) << "a locked picture is left to the page view";
}

TEST_F(ToolAutoExtractObjectTest, AMoveIsOneUndoStepAndThePanStaysBlockedUntilItIsStored) {
  show();
  const TextOrPictureInfo before = stored("picture-0");
  // A quarter of the width from the centre is well inside the box and away from the frame's
  // corners, where a drag would resize.
  const QPointF start = onPage(inBox(before, {-before.width / 4, 0}));
  tap(start);
  ASSERT_EQ(selectedId(), "picture-0");
  // The first tap only selected the picture; a second press on the selected picture is what starts
  // the drag.
  send(Phase::down, start);
  EXPECT_EQ(data().currentState, AutoExtractState::draggingDrawObjectOrEditing);
  // Four steps of (15, 10) add up to (60, 40), the point of the release.
  for (int step = 1; step <= 4; ++step) send(Phase::move, start + QPointF(15, 10) * step);
  EXPECT_NEAR(stored("picture-0").offsetX, before.offsetX, 0.01) << "nothing is written while dragging";
  send(Phase::up, start + QPointF(60, 40));
  // Read before settleObjects, while the write is still under way.
  EXPECT_TRUE(tool->shouldBlockPdfPan(0));
  settleObjects();
  const double zoom = scene.controller->currentZoom();
  // The drag is measured in screen pixels and the record in page points, hence the division. At a
  // zoom of 1.5, for example, 60 pixels would be 40 points.
  EXPECT_NEAR(stored("picture-0").offsetX, before.offsetX + 60 / zoom, 0.5);
  EXPECT_NEAR(stored("picture-0").offsetY, before.offsetY + 40 / zoom, 0.5);
  EXPECT_FALSE(tool->shouldBlockPdfPan(0));
  EXPECT_TRUE(panEnabled());
  EXPECT_EQ(selectedId(), "picture-0") << "selected again as stored";

  wait(commands->commandUndoAsync());
  QCoreApplication::processEvents();
  EXPECT_NEAR(stored("picture-0").offsetX, before.offsetX, 0.01);
  EXPECT_TRUE(selectedId().isEmpty()) << "an undo drops the selection";
}

TEST_F(ToolAutoExtractObjectTest, AResizedTextBoxScalesItsLettersAndEditingItEmptyDeletesItInOneUndoStep) {
  show();
  const TextOrPictureInfo before = stored("text-0");
  tap(onPage(text));
  ASSERT_EQ(selectedId(), "text-0");
  const QPointF corner = frameCorner(1, 1);
  drag({corner, corner + QPointF(20, 4), corner + QPointF(110, 22)});
  settleObjects();
  const TextOrPictureInfo resized = stored("text-0");
  const double factor = resized.width / before.width;
  EXPECT_GT(factor, 1.2);
  EXPECT_NEAR(resized.height / before.height, factor, 0.001) << "uniform";
  ASSERT_EQ(resized.eachChars.size(), before.eachChars.size());
  EXPECT_NEAR(*resized.eachChars.front().style.fontSize, *before.eachChars.front().style.fontSize * factor, 0.01);
  EXPECT_NEAR(*resized.eachChars.back().style.fontSize, *before.eachChars.back().style.fontSize * factor, 0.01);
  // Compares the top-left corners, not the offsets: the centre moves when the box grows from a
  // fixed corner.
  EXPECT_NEAR(inBox(resized, {-resized.width / 2, -resized.height / 2}).x(),
              inBox(before, {-before.width / 2, -before.height / 2}).x(), 0.5)
      << "the opposite corner stays";

  // The text box is still selected after the resize, so this tap opens the editor instead of
  // selecting.
  tap(onPage(inBox(resized, {0, 0})));
  ASSERT_EQ(data().currentState, AutoExtractState::textEditing);
  EXPECT_FALSE(panEnabled());
  TextEditorController* editor = objects().textEditorControllerForTest();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  editor->deleteBackward();
  // Closing the overlay ends the edit, and that is when the emptied text is acted on.
  for (auto* overlay : view->findChildren<TextEditorOverlay*>()) overlay->close();
  settleObjects();
  EXPECT_FALSE(scene.objects->getDrawInfo(file, "text-0")) << "an emptied text box is deleted";
  EXPECT_TRUE(selectedId().isEmpty());
  EXPECT_TRUE(panEnabled());

  // The resize was a step of its own, so undoing the deletion must bring back the larger box, not
  // the first one.
  wait(commands->commandUndoAsync());
  ASSERT_TRUE(scene.objects->getDrawInfo(file, "text-0"));
  EXPECT_NEAR(stored("text-0").width, resized.width, 0.01) << "one undo brings back the resized box";
}

TEST_F(ToolAutoExtractObjectTest, AMoveDroppedBesideEveryPageStoresNothingAndTheFrameGoesBack) {
  show();
  const TextOrPictureInfo before = stored("picture-0");
  const QPointF start = onPage(inBox(before, {-before.width / 4, 0}));
  tap(start);
  ASSERT_EQ(selectedId(), "picture-0");
  const QPointF oldCenter = *objects().selectionCenter;
  // Mirrors the picture's centre across the page's left edge: x 430 would become -430 at the same
  // height.
  const QPointF beside = onPage(QPointF(-before.offsetX, before.offsetY));
  ASSERT_FALSE(pdf_page_geometry::pageUnderGlobal(*scene.controller, beside)) << "the drop lies beside the pages";
  // The last point adds the distance between the grabbed point and the picture's centre, so that
  // the centre lands on the spot beside the page, and not merely the pointer.
  drag({start, start + (beside - start) / 2, beside + (start - onPage(QPointF(before.offsetX, before.offsetY)))});
  settleObjects();
  EXPECT_NEAR(stored("picture-0").offsetX, before.offsetX, 0.01);
  EXPECT_EQ(selectedId(), "picture-0");
  EXPECT_NEAR(objects().selectionCenter->x(), oldCenter.x(), 0.01) << "the frame is where the picture still is";
  EXPECT_NEAR(objects().selectionCenter->y(), oldCenter.y(), 0.01);
}

TEST_F(ToolAutoExtractObjectTest, AResizeTheStoreRefusesLeavesTheFrameAtTheObjectsOldSize) {
  show();
  tap(onPage(picture));
  ASSERT_EQ(selectedId(), "picture-0");
  const double oldWidth = objects().selectionWidth;
  const double oldHeight = objects().selectionHeight;
  // The trigger aborts updates of this table inside SQLite, so the resize goes all the way to the
  // database and fails there.
  wait(wait(DBHelper::instance().database())
           ->execute("CREATE TRIGGER refuse BEFORE UPDATE ON TextOrPictureInfos BEGIN SELECT RAISE(ABORT, 'no'); END"));
  const QPointF corner = frameCorner(1, 1);
  drag({corner, corner + QPointF(30, 30), corner + QPointF(80, 80)});
  settleObjects();
  EXPECT_EQ(selectedId(), "picture-0") << "selected again as the store holds it";
  EXPECT_NEAR(objects().selectionWidth, oldWidth, 0.01);
  EXPECT_NEAR(objects().selectionHeight, oldHeight, 0.01);
  // Removed again so that later updates of the table go through.
  wait(wait(DBHelper::instance().database())->execute("DROP TRIGGER refuse"));
}

}  // namespace
