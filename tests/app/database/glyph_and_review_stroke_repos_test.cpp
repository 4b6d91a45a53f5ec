/*
 * These tests cover two kinds of stored objects, beautified glyphs and strokes on review cards,
 * first as row maps and then through their repositories. Each successful insert, update or single
 * delete also adds an entry to the change journal that the fixture exposes as `changes()`, while a
 * failed write returns false and adds none. Deletes of many strokes differ by scope: removing a
 * card's strokes is journaled stroke by stroke, removing those of a whole study set is not.
 */
#include "database/repos/beautified_handwriting_glyph_repos.h"
#include "database/repos/review_draw_path_repos.h"

#include "repos_test_fixture.h"
#include "base/format_error.h"

namespace {

using tk::test::run;

// Holds just what the tests need for a readable glyph; other columns fall back to defaults.
// Without `layerId`, one of these keys, reading throws.
tk::Json minimalGlyphRow() {
  return {{"id", "g"}, {"studySetId", "s"}, {"filePathName", "a.pdf"}, {"layerId", "l"},
          {"pageNumber", 1}, {"creationTime", 10}, {"lastUpdateTime", 20}};
}

TEST(BeautifiedHandwritingGlyph, MissingValuesReadTheirDefaults) {
  const auto glyph = BeautifiedHandwritingGlyph::fromMap(minimalGlyphRow());
  EXPECT_EQ(glyph.groupId, "");
  EXPECT_EQ(glyph.text, "");
  EXPECT_EQ(glyph.fontFamily, "NotoSansSC");
  EXPECT_EQ(glyph.fontSize, 24);
  EXPECT_EQ(glyph.lineHeight, 1.2);
  EXPECT_EQ(glyph.color, 0xFF000000u);
  EXPECT_EQ(glyph.offsetX + glyph.offsetY + glyph.width + glyph.height + glyph.radian, 0);
  EXPECT_EQ(glyph.positionType, EPositionType::pdfPage);
  EXPECT_EQ(glyph.coordinateUnitVersion, 0);
  EXPECT_TRUE(glyph.isVisible);

  tk::Json row = minimalGlyphRow();
  row["width"] = 12;
  // The position type is accepted as text too, and the integer width above is read as a real.
  row["positionType"] = "2";
  const auto read = BeautifiedHandwritingGlyph::fromMap(row);
  EXPECT_EQ(read.width, 12.0);
  EXPECT_EQ(read.positionType, EPositionType::canvas);
  const auto bigger = read.copyWith({.fontSize = 30});
  EXPECT_EQ(bigger.fontSize, 30);
  EXPECT_EQ(bigger.fontFamily, read.fontFamily);
  EXPECT_EQ(bigger.lineHeight, read.lineHeight);
  row.erase("layerId");
  EXPECT_THROW(BeautifiedHandwritingGlyph::fromMap(row), tk::JsonError);
}

using GlyphReposTest = ReposTest;

TEST_F(GlyphReposTest, WritesAreJournaledAndMissingRowsGiveFalse) {
  BeautifiedHandwritingGlyphRepos repos;
  auto glyph = BeautifiedHandwritingGlyph::fromMap(minimalGlyphRow());
  ASSERT_TRUE(run(repos.insertAsync(glyph, *database())));
  ASSERT_TRUE(run(repos.updateAsync(glyph.copyWith({.offsetX = 4}), *database())));
  // No row has this id, so the update changes nothing, reports false and does not create the
  // glyph.
  EXPECT_FALSE(run(repos.updateAsync(glyph.copyWith({.id = QStringLiteral("ghost")}), *database())));
  EXPECT_FALSE(run(repos.deleteAsync("ghost", *database())));
  EXPECT_EQ(run(repos.getListAsync("s", "a.pdf")).at(0).offsetX, 4);
  EXPECT_TRUE(run(repos.deleteAsync("g", *database())));
  // The insert, the update and the one real delete make three entries; the two calls for "ghost"
  // left no trace. Entries stand in the order of the writes, so index 2 is the delete.
  ASSERT_EQ(changes().size(), 3u);
  EXPECT_EQ(changes()[2].operation, "delete");
  EXPECT_EQ(changes()[2].objectType, "BeautifiedHandwritingGlyph");
  EXPECT_EQ(changes()[2].studySetId, "s");
  EXPECT_TRUE(run(repos.getListByStudysetAsync("s")).empty());
}

// One number sets both times, which lets a test choose the reading order apart from the order of
// insertion.
ReviewDrawPath reviewStroke(const QString& id, ReviewCardSide side, qint64 createdAt) {
  return {.id = id, .studySetId = "s", .reviewCardId = "card", .side = side, .brushType = 0, .pathType = 0,
          .positionType = 2, .colorValue = 0xFF000000, .baseStrokeWidth = 0.5, .coordinateUnitVersion = 1,
          .strokeAlgorithmVersion = 1, .traceCalmness = 0.3, .opacity = 255, .pointsJson = "[]", .offsetX = 1,
          .offsetY = 2, .width = 3, .height = 4, .creationTime = QDateTime::fromMSecsSinceEpoch(createdAt),
          .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(createdAt)};
}

TEST(ReviewDrawPath, UnmigratedWidthsAreRefusedAndNumbersReadAsReals) {
  tk::Json row = reviewStroke("r", ReviewCardSide::answer, 1).toMap();
  // The map carries a current `unitVersion` although the stroke has no such value set, so it can
  // be read back unchanged.
  EXPECT_EQ(ReviewDrawPath::fromMap(row).toMap(), row);
  row["offsetX"] = 3;
  row["baseStrokeWidth"] = 1;
  row.erase("traceCalmness");
  const auto read = ReviewDrawPath::fromMap(row);
  EXPECT_EQ(read.offsetX, 3.0);
  EXPECT_EQ(read.traceCalmness, 0.3);
  for (const tk::Json& version : {tk::Json(0), tk::Json()}) {
    // Each round works on a fresh copy, so that erasing the key in one case does not affect the
    // other.
    tk::Json old = row;
    if (version.is_null()) {
      old.erase("unitVersion");
    } else {
      old["unitVersion"] = version;
    }
    try {
      ReviewDrawPath::fromMap(old);
      ADD_FAILURE() << "accepted " << version.dump();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("复习笔迹 r 的尺寸单位尚未迁移，拒绝按错误宽度加载"));
    }
  }
}

using ReviewDrawPathReposTest = ReposTest;

TEST_F(ReviewDrawPathReposTest, FacesAreReadInCreationOrderAndCardDeletesLeaveTombstones) {
  ReviewDrawPathRepos repos;
  ASSERT_TRUE(run(repos.insertAsync(reviewStroke("late", ReviewCardSide::question, 30), *database())));
  ASSERT_TRUE(run(repos.insertAsync(reviewStroke("answer", ReviewCardSide::answer, 20), *database())));
  ASSERT_TRUE(run(repos.insertAsync(reviewStroke("early", ReviewCardSide::question, 10), *database())));
  // The id is already taken: the insert logs the failure and returns false instead of throwing,
  // and the journal stays at three entries.
  EXPECT_FALSE(run(repos.insertAsync(reviewStroke("early", ReviewCardSide::question, 10), *database())));
  EXPECT_TRUE(messages.contains("添加复习笔迹失败: "));
  EXPECT_EQ(changes().size(), 3u);

  QStringList ids;
  for (const auto& stroke : run(repos.getByReviewCardIdAsync("card"))) ids << stroke.id;
  // The strokes went in with times 30, 20 and 10 and come out as 10, 20 and 30, with both sides of
  // the card mixed.
  EXPECT_EQ(ids, QStringList({"early", "answer", "late"}));
  const auto answers = run(repos.getByReviewCardIdAsync("card", ReviewCardSide::answer));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].id, "answer");

  // Emptied so that the count below covers the deletes alone, one for each of the card's three
  // strokes.
  changes().clear();
  EXPECT_TRUE(run(repos.deleteByReviewCardIdAsync("card", *database())));
  EXPECT_EQ(changes().size(), 3u);
  EXPECT_EQ(changes()[0].operation, "delete");
  // The card is empty by now, so a new stroke is needed to give the next delete something to
  // remove.
  ASSERT_TRUE(run(repos.insertAsync(reviewStroke("again", ReviewCardSide::question, 1), *database())));
  changes().clear();
  EXPECT_TRUE(run(repos.deleteByStudySetIdAsync("s", *database())));
  EXPECT_TRUE(changes().empty());
  // The empty journal alone would also fit a delete that did nothing; this shows that the stroke
  // is really gone.
  EXPECT_TRUE(run(repos.getByReviewCardIdAsync("card")).empty());
}

}  // namespace
