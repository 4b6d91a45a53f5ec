/*
 * Checks that encoding a clipboard payload yields a copy whose strokes already carry the text of
 * their points, while the payload handed in keeps its unencoded strokes. Both payload types that
 * hold strokes, the plain draw path one and the mixed selection, go through the same helper, which
 * compares each copied stroke with its source. Payloads with nothing to encode, and a null one,
 * give a null result instead of a copy.
 */
#include "utils/clipboard/clipboard_encoded_strokes.h"

#include "folira/drawpath/draw_point_text.h"
#include "support/run_task.h"
#include "utils/clipboard/clipboard_draw_path_payload.h"
#include "utils/clipboard/clipboard_selection_payload.h"
#include "utils/clipboard/clipboard_tape_payload.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Only the id and the points vary. All other fields are fixed, so a difference between two of
// these strokes can come from nowhere else.
DrawPath strokeWith(QString id, std::vector<StrokePoint> points) {
  return DrawPath(DrawPath::Init{
      .id = std::move(id), .studySetId = "set", .filePathName = "notes.canvas", .layerId = "layer", .pageNumber = 1,
      .brushType = EBrushType::pen, .pathType = EPathType::path, .color = 0xFF000000, .baseStrokeWidth = 0.5,
      .opacity = 255, .points = StrokePointList::make(std::move(points)), .positionType = EPositionType::canvas,
      .offsetXOfPage = 10, .offsetYOfPage = 20, .width = 3, .height = 4});
}

std::vector<DrawPath> twoStrokes() {
  return {strokeWith("a", {{0, 0, 0.5}, {1.25, 2.5, 0.75}}), strokeWith("b", {{3, 4, 1}})};
}

// Each stroke carries the text of its own points, and its clones (which
// share the points) carry it on to the row they write.
void expectEncoded(const std::vector<DrawPath>& copied, const std::vector<DrawPath>& sources) {
  // Guards the indexing below: a copy with fewer or more strokes leaves this helper at once,
  // though the calling test then runs on.
  ASSERT_EQ(copied.size(), sources.size());
  for (std::size_t i = 0; i < copied.size(); ++i) {
    EXPECT_TRUE(copied[i].hasValidPointEncoding());
    // The expected text is encoded afresh from the source's points, so a stroke that carried its
    // neighbour's text would fail here.
    EXPECT_EQ(copied[i].encodedPointsUtf8().toStdString(), DrawPointText::encode(*sources[i].pointList()));
    EXPECT_EQ(copied[i].toMap(), sources[i].toMap());
    // The clone changes its id and offset but not its points, so the encoding must stay valid for
    // it.
    EXPECT_TRUE(copied[i].copyWith({.id = "clone", .offsetXOfPage = 99}).hasValidPointEncoding());
  }
}

TEST(ClipboardEncodedStrokesTest, CopiedStrokesCarryTheTextsOfTheirPoints) {
  const auto strokes = std::make_shared<ClipboardDrawPathPayload>(twoStrokes(), ClipboardOffsets{{1, 2}, {3, 4}});
  const auto encoded = std::dynamic_pointer_cast<const ClipboardDrawPathPayload>(
      run(clipboard_encoded_strokes::encodedAsync(strokes)));
  // The cast gives null both for a missing result and for a payload of another type, so the copy
  // must keep the type it was given.
  ASSERT_TRUE(encoded);
  expectEncoded(encoded->drawPaths, strokes->drawPaths);
  EXPECT_EQ(encoded->offsets, strokes->offsets);
  // The payload given is left as it was.
  EXPECT_FALSE(strokes->drawPaths.front().hasValidPointEncoding());

  auto selection = std::make_shared<ClipboardSelectionPayload>();
  selection->drawPaths = twoStrokes();
  selection->drawPathOffsets = {{5, 6}, {7, 8}};
  // The selection gets a tape offset but no tapes, which shows that fields unrelated to strokes
  // are carried over as they stand.
  selection->tapeOffsets = {{9, 9}};
  const auto encodedSelection = std::dynamic_pointer_cast<const ClipboardSelectionPayload>(
      run(clipboard_encoded_strokes::encodedAsync(selection)));
  ASSERT_TRUE(encodedSelection);
  expectEncoded(encodedSelection->drawPaths, selection->drawPaths);
  EXPECT_EQ(encodedSelection->drawPathOffsets, selection->drawPathOffsets);
  EXPECT_EQ(encodedSelection->tapeOffsets, selection->tapeOffsets);
}

TEST(ClipboardEncodedStrokesTest, PayloadsWithoutStrokesGetNoCopy) {
  const std::vector<std::shared_ptr<const ClipboardPayload>> payloads{
      std::make_shared<ClipboardDrawPathPayload>(std::vector<DrawPath>{}, ClipboardOffsets{}),
      std::make_shared<ClipboardSelectionPayload>(),
      std::make_shared<ClipboardTapePayload>(std::vector<Tape>{}, ClipboardOffsets{}),
      nullptr};
  for (const auto& payload : payloads) EXPECT_EQ(run(clipboard_encoded_strokes::encodedAsync(payload)), nullptr);
}

}  // namespace
