/*
 * Checks that the controller keeps its glyphs in memory in step with the database table. Adds and
 * updates go through as a whole batch or not at all, and the revision moves only when something
 * changed. Hidden and preview glyphs alter what a page shows without being stored as rows.
 */
#include "controllers/beautified_handwriting_controller_impl.h"

#include "../database/repos_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Apart from the id and the page, all glyphs are alike, so a clash in a batch can only come from
// the id.
BeautifiedHandwritingGlyph glyph(const QString& id, qint64 page = 1) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  return {.id = id, .groupId = "g", .studySetId = "s", .filePathName = "a.pdf", .layerId = "l", .pageNumber = page,
          .positionType = EPositionType::pdfPage, .text = "字", .fontFamily = "NotoSansSC", .fontSize = 20,
          .lineHeight = 1, .color = 0xFF000000, .offsetX = 10, .offsetY = 10, .width = 20, .height = 20, .radian = 0,
          .creationTime = at, .lastUpdateTime = at};
}

QStringList idsOf(const std::vector<BeautifiedHandwritingGlyph>& glyphs) {
  QStringList ids;
  for (const auto& g : glyphs) ids << g.id;
  return ids;
}

class BeautifiedHandwritingControllerImplTest : public ReposTest {
 protected:
  BeautifiedHandwritingControllerImplTest() {
    // The store must have finished loading before a test adds glyphs or reads the revision.
    store->onInit();
    run(store->ensureLoadedAsync());
  }
  qint64 revision() const { return store->glyphStateRevision.value(); }
  qint64 rows() { return query("SELECT count(*) FROM BeautifiedHandwritingGlyphs").front().front().get<qint64>(); }

  std::shared_ptr<BeautifiedHandwritingControllerImpl> store =
      std::make_shared<BeautifiedHandwritingControllerImpl>(StudySet{.id = "s", .name = "s", .dir = "s"});
};

TEST_F(BeautifiedHandwritingControllerImplTest, AnAddIsAllOrNothingAndReportedOnlyOnceStored) {
  ASSERT_TRUE(run(store->addGlyphsAsync({glyph("taken")})));
  changes().clear();
  const qint64 before = revision();
  // The clashing glyph stands in the middle, so the one before it could already be written when
  // the batch fails. One remaining row shows that it was taken back.
  EXPECT_FALSE(run(store->addGlyphsAsync({glyph("new"), glyph("taken"), glyph("other")})));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(idsOf(store->getDocumentGlyphs("a.pdf")), QStringList{"taken"});
  EXPECT_TRUE(changes().empty()) << "a rolled-back batch reports nothing";
  EXPECT_EQ(revision(), before);
  EXPECT_FALSE(run(store->addGlyphsAsync({})));

  ASSERT_TRUE(run(store->addGlyphsAsync({glyph("new"), glyph("other")})));
  EXPECT_EQ(rows(), 3);
  // Each stored glyph is reported by itself, but the batch moves the revision only once.
  EXPECT_EQ(changes().size(), 2u);
  EXPECT_EQ(revision(), before + 1);
}

TEST_F(BeautifiedHandwritingControllerImplTest, AnUpdateWithAnUnknownGlyphWritesNothing) {
  ASSERT_TRUE(run(store->addGlyphsAsync({glyph("a"), glyph("b")})));
  auto moved = glyph("a");
  moved.offsetX = 99;
  // The first glyph is valid, but the unknown second one stops the batch, so offsetX stays 10 in
  // memory. An empty update counts as success, unlike an empty add.
  EXPECT_FALSE(run(store->updateGlyphsAsync({moved, glyph("missing")})));
  EXPECT_EQ(store->getGlyph("a.pdf", "a")->offsetX, 10);
  EXPECT_TRUE(run(store->updateGlyphsAsync({})));
  ASSERT_TRUE(run(store->updateGlyphsAsync({moved})));
  EXPECT_EQ(store->getGlyph("a.pdf", "a")->offsetX, 99);
  EXPECT_EQ(query("SELECT offsetX FROM BeautifiedHandwritingGlyphs WHERE id = 'a'").front().front().get<double>(), 99);
}

TEST_F(BeautifiedHandwritingControllerImplTest, HiddenGlyphsLeaveThePageAndStayHiddenThroughAnUpdate) {
  ASSERT_TRUE(run(store->addGlyphsAsync({glyph("a"), glyph("b"), glyph("c", 2)})));
  store->replaceHiddenGlyphs({glyph("b")});
  const qint64 hidden = revision();
  store->replaceHiddenGlyphs({glyph("b")});
  EXPECT_EQ(revision(), hidden) << "the same hidden glyphs change nothing";
  store->setPreviewGlyphs({glyph("preview")});
  // Glyph b is hidden and c is on page 2, so the page shows a, followed by the preview.
  EXPECT_EQ(idsOf(store->getPageGlyphs("a.pdf", 1)), (QStringList{"a", "preview"}));
  auto b = glyph("b");
  b.text = "新";
  ASSERT_TRUE(run(store->updateGlyphsAsync({b})));
  EXPECT_FALSE(store->getGlyph("a.pdf", "b")->isVisible);
  // The document name must match as well: a exists, but not under this one. In the next call the
  // missing id is skipped and b is still deleted.
  EXPECT_EQ(run(store->deleteGlyphsAsync("never", {"a"})).size(), 0u);
  EXPECT_EQ(idsOf(run(store->deleteGlyphsAsync("a.pdf", {"missing", "b"}))), QStringList{"b"});
  // Reloading drops the previews, and a is the only stored glyph left on page 1.
  run(store->reloadAsync());
  EXPECT_TRUE(store->previewGlyphs().empty());
  EXPECT_EQ(idsOf(store->getPageGlyphs("a.pdf", 1)), QStringList{"a"});
}

}  // namespace
