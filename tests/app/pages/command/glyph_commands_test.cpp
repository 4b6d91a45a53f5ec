/*
 * Checks how the glyph commands execute and undo when the glyph store refuses part of the work.
 * Every test starts from one document with two stored glyphs, a and b, then drives a command
 * through run() and compares the stored ids, texts or visibility. Failures are switched on and off
 * through the fields of the fake between calls on the same command object. The last test instead
 * watches the mind map revision to see when a glyph change causes a repaint.
 */
#include "support/fake_document_controller.h"
#include "fake_glyph_controller.h"
#include "fake_mind_map_controller.h"
#include "pages/command/command_beautify_handwriting.h"
#include "pages/command/command_delete_beautified_handwriting_glyph.h"
#include "pages/command/command_update_beautified_handwriting_glyph.h"
#include "registered_fake.h"
#include "support/run_task.h"
#include "utils/card_canvas_file_name.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

BeautifiedHandwritingGlyph glyph(QString id, QString text = "x", QString filePathName = "doc") {
  return BeautifiedHandwritingGlyph{.id = std::move(id),
                                    .groupId = "g",
                                    .studySetId = "set",
                                    .filePathName = std::move(filePathName),
                                    .layerId = "layer",
                                    .pageNumber = 1,
                                    .positionType = EPositionType::canvas,
                                    .text = std::move(text),
                                    .fontFamily = {},
                                    .fontSize = 12,
                                    .lineHeight = 1,
                                    .color = 0,
                                    .offsetX = 0,
                                    .offsetY = 0,
                                    .width = 1,
                                    .height = 1,
                                    .radian = 0,
                                    .creationTime = {},
                                    .lastUpdateTime = {}};
}

// Reads the texts in stored order, so a comparison also catches glyphs that changed places.
QStringList textsOf(FakeGlyphController& glyphs, const QString& filePathName) {
  QStringList texts;
  for (const auto& stored : glyphs.glyphs[filePathName]) texts << stored.text;
  return texts;
}

class GlyphCommandsTest : public ::testing::Test {
 protected:
  GlyphCommandsTest() { glyphs->glyphs["doc"] = {glyph("a", "old a"), glyph("b", "old b")}; }

  RegisteredFake<BeautifiedHandwritingController, FakeGlyphController> glyphs;
};

TEST_F(GlyphCommandsTest, AnUpdateThatStopsPartWayWritesTheOldValuesBack) {
  // The store writes a and then stops at b, so "old a" can only be there afterwards if the command
  // wrote it back.
  glyphs->refusedWrite = "b";
  CommandUpdateBeautifiedHandwritingGlyph update({glyph("a", "new a"), glyph("b", "new b")});
  EXPECT_FALSE(run(update.excuteAsync()));
  EXPECT_EQ(textsOf(*glyphs, "doc"), (QStringList{"old a", "old b"}));
  glyphs->refusedWrite.clear();
  // The same command object runs again, so a failed execution must not spoil the old and new
  // values it needs.
  ASSERT_TRUE(run(update.excuteAsync()));
  EXPECT_EQ(textsOf(*glyphs, "doc"), (QStringList{"new a", "new b"}));
  ASSERT_TRUE(run(update.undoAsync()));
  EXPECT_EQ(textsOf(*glyphs, "doc"), (QStringList{"old a", "old b"}));
}

TEST_F(GlyphCommandsTest, AGlyphDeletedWhileHiddenComesBackVisible) {
  glyphs->glyphs["doc"][0].isVisible = false;
  // No glyph "ghost" is stored; the store skips it, and the deletion is still expected to succeed
  // for the one that exists.
  CommandDeleteBeautifiedHandwritingGlyph deletion("doc", {"a", "ghost"});
  ASSERT_TRUE(run(deletion.excuteAsync()));
  EXPECT_EQ(glyphs->idsOf("doc"), QStringList{"b"});
  ASSERT_TRUE(run(deletion.undoAsync()));
  // The glyph was hidden when it was deleted, so undo must not simply put back the flag it had
  // then.
  EXPECT_TRUE(glyphs->getGlyph("doc", "a")->isVisible);
}

TEST_F(GlyphCommandsTest, ABeautifyUndoThatCannotRestoreTheSourcesFailsAndKeepsTheResult) {
  CommandBeautifyHandwriting beautify("doc", {glyph("typeset")}, {}, {glyph("a")});
  ASSERT_TRUE(run(beautify.excuteAsync()));
  // Source a is gone and the result was appended after b.
  EXPECT_EQ(glyphs->idsOf("doc"), (QStringList{"b", "typeset"}));
  // Refuses just one add. The first undo meets it and must leave the result in place; the counter
  // is then 0, so the second undo can restore the source.
  glyphs->refusedAdds = 1;
  EXPECT_FALSE(run(beautify.undoAsync()));
  EXPECT_EQ(glyphs->idsOf("doc"), (QStringList{"b", "typeset"}));
  ASSERT_TRUE(run(beautify.undoAsync()));
  // Adds append, so the restored a now stands after b and not in its first place.
  EXPECT_EQ(glyphs->idsOf("doc"), (QStringList{"b", "a"}));

  // "gone" is not stored, so not all sources can be removed. The command has to fail, with a still
  // present and no result glyph left over.
  CommandBeautifyHandwriting partly("doc", {glyph("typeset")}, {}, {glyph("a"), glyph("gone")});
  EXPECT_FALSE(run(partly.excuteAsync()));
  EXPECT_EQ(glyphs->idsOf("doc"), (QStringList{"b", "a"}));
}

TEST_F(GlyphCommandsTest, ACardCanvasChangeRepaintsTheMindMapNodesOnce) {
  const QString cardCanvas = CardCanvasFileName::fromContentId("content");
  glyphs->glyphs[cardCanvas] = {glyph("c", "old", cardCanvas), glyph("d", "old", cardCanvas)};
  RegisteredFake<MindMapController, FakeMindMapController> mindMaps;
  ASSERT_TRUE(run(CommandUpdateBeautifiedHandwritingGlyph({glyph("c", "new", cardCanvas)}).excuteAsync()));
  // The write succeeded, but no document controller has been registered yet in this test, and the
  // revision is expected to stay at 0.
  EXPECT_EQ(mindMaps->revision.value(), 0);
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  ASSERT_TRUE(
      run(CommandUpdateBeautifiedHandwritingGlyph({glyph("c", "newer", cardCanvas), glyph("d", "new", cardCanvas)})
              .excuteAsync()));
  // Two glyphs changed in one command, yet the revision rises by one, not by two.
  EXPECT_EQ(mindMaps->revision.value(), 1);
  // This glyph belongs to "doc", which is not a card canvas, so the revision must stay at 1.
  ASSERT_TRUE(run(CommandUpdateBeautifiedHandwritingGlyph({glyph("a", "new")}).excuteAsync()));
  EXPECT_EQ(mindMaps->revision.value(), 1);
}

}  // namespace
