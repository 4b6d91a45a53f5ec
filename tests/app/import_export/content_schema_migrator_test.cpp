/*
 * Checks the upgrade of study set content from older structure versions, both for a whole document
 * of tables and for single rows. The document entry point can look up a tape's document to learn
 * its coordinate space; the row entry point gets one row with its table name and version range and
 * must decide from the row itself. Much of the work turns lengths in points into millimetres, with
 * version fields marking rows already converted. Expected numbers are compared to the last digit.
 */
#include <gtest/gtest.h>

#include "import_export/content_schema_migrator.h"
#include "services/study_set_content_row_migrator.h"

namespace {

using Rows = StudySetContentRowMigrator;

tk::Json document(tk::Json tables) {
  return {{"project_id", "p"}, {"tables", std::move(tables)}};
}

// An empty result means the work did not throw, so a missing refusal shows up as a text mismatch.
QString failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

// The reference points into the given document. A caller passing a temporary has to copy the row
// at once, as tapeOn does by returning it by value.
const tk::Json& onlyRow(const tk::Json& data, const char* table) { return data.at("tables").at(table).at(0); }

TEST(ContentSchemaMigratorTest, VersionsOutsideTheLadderAreRefused) {
  const tk::Json data = document({{"DrawPaths", tk::Json::array()}});
  // Version 11 is the current one and comes back untouched; 12 is newer than this code knows and 0
  // has no step, and the two get different messages.
  EXPECT_EQ(ContentSchemaMigrator::migrateToCurrent(data, 11), data);
  EXPECT_EQ(ContentSchemaMigrator::migrateToCurrent(data, 7), data);
  EXPECT_EQ(failureOf([&] { ContentSchemaMigrator::migrateToCurrent(data, 12); }),
            "当前版本无法打开该学习集，请升级到 支持学习集内容结构 v12 的最新版本 或更高版本后再试");
  EXPECT_EQ(failureOf([&] { ContentSchemaMigrator::migrateToCurrent(data, 0); }), "不支持的学习集内容结构迁移: v0 -> v1");
  EXPECT_EQ(ContentSchemaMigrator::upgradeMessage(3), "当前版本无法打开该学习集，请升级到 1.3.0 或更高版本后再试");
  // A version below the ladder falls back to the lowest app version instead of failing.
  EXPECT_EQ(ContentSchemaMigrator::minimumAppVersionForContentSchema(-1), "1.1.0");
}

TEST(ContentSchemaMigratorTest, ATapeTakesTheSpaceOfItsDocument) {
  const auto tapeOn = [](int documentType) {
    // The document is matched by study set and file name, and the two tables spell the first key
    // differently: studysetId and studySetId.
    const tk::Json data = document(
        {{"StudyDocuments", {{{"studysetId", "s"}, {"filePathName", "a"}, {"type", documentType}}}},
         {"Tapes", {{{"studySetId", "s"}, {"filePathName", "a"}, {"width", 13}, {"startX", 72}, {"endY", 36}}}}});
    return onlyRow(ContentSchemaMigrator::migrateToCurrent(data, 1), "Tapes");
  };
  const tk::Json canvas = tapeOn(1);
  EXPECT_EQ(canvas["coordinateSpace"], 2);
  // The factor is 25.4 / 72, so 13 points become about 4.586 and a startX of 72 becomes 25.4.
  EXPECT_EQ(canvas["width"].get<double>(), 13 * 0.35277777777777775);
  EXPECT_EQ(canvas["startX"].get<double>(), 72 * 0.35277777777777775);
  EXPECT_EQ(canvas["unitVersion"], 1);
  EXPECT_EQ(canvas["coordinateUnitVersion"], 1);
  const tk::Json page = tapeOn(0);
  EXPECT_EQ(page["coordinateSpace"], 0);
  EXPECT_EQ(page["width"].get<double>(), 13 * 25.4 / 72);
  // On a page only the width changes unit; positions stay in points.
  EXPECT_EQ(page["startX"], 72);
}

TEST(ContentSchemaMigratorTest, ATapeWithoutDocumentIsPlacedByItsScopeName) {
  const auto spaceOf = [](const char* name) {
    const tk::Json row = {{"filePathName", name}, {"width", 10}};
    return Rows::migrateRowToCurrent(1, std::nullopt, row, "Tapes", 2)["coordinateSpace"];
  };
  EXPECT_EQ(spaceOf("mindmap::m1"), 2);
  // The prefix alone, with no id after it, does not count as a mind map and falls back to page
  // space.
  EXPECT_EQ(spaceOf("mindmap::"), 0);
  EXPECT_EQ(spaceOf("__card_canvas__c1.canvas"), 2);
}

TEST(ContentSchemaMigratorTest, TheTwoWidthFormulasKeepTheirLastDigits) {
  const auto widthOf = [](int positionType) {
    const tk::Json row = {{"baseStrokeWidth", 13}, {"positionType", positionType}};
    return Rows::migrateRowToCurrent(1, std::nullopt, row, "DrawPaths", 2)["baseStrokeWidth"].get<double>();
  };
  // Pages compute 13 * 25.4 / 72 and canvases 13 * 0.35277777777777775, which differ in the last
  // digits. Merging the two formulas would change stored values.
  EXPECT_EQ(tk::json::dump(widthOf(0)), "4.586111111111111");
  EXPECT_EQ(tk::json::dump(widthOf(2)), "4.58611111111111");
  // unitVersion 1 marks a converted width, so 13 is kept; without this check a second run would
  // shrink it again.
  const tk::Json marked = {{"baseStrokeWidth", 13}, {"unitVersion", 1}};
  EXPECT_EQ(Rows::migrateRowToCurrent(1, std::nullopt, marked, "DrawPaths", 2)["baseStrokeWidth"], 13);
  EXPECT_EQ(failureOf([] { Rows::migrateRowToCurrent(1, std::nullopt, {{"positionType", 0}}, "DrawPaths", 2); }),
            "学习集内容行缺少数值字段: DrawPaths.baseStrokeWidth");
}

TEST(ContentSchemaMigratorTest, CanvasStrokePointsBecomeMillimetres) {
  const tk::Json row = {{"positionType", 2},
                        {"offsetXOfPage", 72},
                        {"points", R"([{"x":72,"y":36,"pressure":0.5},{"x":72},"z"])"}};
  const tk::Json migrated = Rows::migrateRowToCurrent(5, std::nullopt, row, "DrawPaths", 6);
  // x and y are scaled, 72 to 25.4 and 36 to 12.7, while pressure is not a length and stays. A
  // point lacking y gains 0.0, and an element that is no object is passed on.
  EXPECT_EQ(migrated["points"], R"([{"x":25.4,"y":12.7,"pressure":0.5},{"x":25.4,"y":0.0},"z"])");
  EXPECT_EQ(migrated["offsetXOfPage"].get<double>(), 25.4);
  const tk::Json page = {{"positionType", 0}, {"offsetXOfPage", 72}, {"points", "[{\"x\":1}]"}};
  const tk::Json kept = Rows::migrateRowToCurrent(5, std::nullopt, page, "DrawPaths", 6);
  EXPECT_EQ(kept["offsetXOfPage"], 72);
  EXPECT_EQ(kept["points"], "[{\"x\":1}]");
  // A page row keeps its points in the original text yet still gets the version mark, so the mark
  // means "checked", not "scaled".
  EXPECT_EQ(kept["coordinateUnitVersion"], 1);
  const tk::Json done = {{"positionType", 2}, {"offsetXOfPage", 72}, {"coordinateUnitVersion", 1}};
  EXPECT_EQ(Rows::migrateRowToCurrent(5, std::nullopt, done, "DrawPaths", 6)["offsetXOfPage"], 72);
  EXPECT_FALSE(failureOf([] {
                 // Points that do not parse stop the migration instead of being kept in the old
                 // unit under a new mark.
                 Rows::migrateRowToCurrent(5, std::nullopt, {{"positionType", 2}, {"points", "{"}}, "DrawPaths", 6);
               }).isEmpty());
}

TEST(ContentSchemaMigratorTest, CanvasJsonTextsAreRewritten) {
  const tk::Json content = {{"type", 3}, {"position", R"({"canvasSize":{"width":720,"height":360}})"}};
  // The mark is written into the inner size and the outer object alike. 720 gives
  // 253.99999999999997 and not 254 because of the rounded factor.
  EXPECT_EQ(Rows::migrateRowToCurrent(5, std::nullopt, content, "DocCardContents", 6)["position"],
            R"({"canvasSize":{"width":253.99999999999997,"height":126.99999999999999,"coordinateUnitVersion":1},)"
            R"("coordinateUnitVersion":1})");
  const tk::Json picture = {{"positionType", 2}, {"offsetX", 72}, {"data", "pic.png"}};
  const tk::Json moved = Rows::migrateRowToCurrent(5, std::nullopt, picture, "TextOrPictureInfos", 6);
  EXPECT_EQ(moved["offsetX"].get<double>(), 25.4);
  // The data column is not always JSON; a plain file name has to come through unchanged.
  EXPECT_EQ(moved["data"], "pic.png");
  const tk::Json text = {{"left", 0}, {"styledTextJson", R"([{"fontSize":72},{"fontSize":"x"}])"}};
  EXPECT_EQ(Rows::migrateRowToCurrent(5, std::nullopt, text, "MindMapFreeTexts", 6)["styledTextJson"],
            R"([{"fontSize":25.4},{"fontSize":"x"}])");
  // Missing coordinates are not filled in here, unlike in the DrawPaths points: the first point
  // stays without y.
  const tk::Json review = {{"pointsJson", R"([{"x":72},{"y":"n"}])"}};
  EXPECT_EQ(Rows::migrateRowToCurrent(5, std::nullopt, review, "ReviewDrawPaths", 6)["pointsJson"],
            R"([{"x":25.4},{"y":"n"}])");
}

TEST(ContentSchemaMigratorTest, RowStepsAddDefaultsAndRefuseWhatTheyDoNotKnow) {
  // The row walks through all steps from 1 to 7, and the defaults gathered on the way are compared
  // as a whole, so an extra key would fail too.
  const tk::Json document1 = Rows::migrateRowToCurrent(1, std::nullopt, {{"id", "d"}}, "StudyDocuments", 7);
  EXPECT_EQ(document1, tk::Json({{"id", "d"}, {"kuotuTop", 0}, {"kuotuBottom", 0}, {"pageMargins", "{}"},
                                 {"canvasCoordinateUnitVersion", 1}}));
  const tk::Json stroke = Rows::migrateRowToCurrent(6, std::nullopt, {{"id", "s"}}, "DrawPaths", 7);
  EXPECT_EQ(stroke["strokeAlgorithmVersion"], 0);
  EXPECT_EQ(stroke["traceCalmness"], 0.3);
  // Equal versions mean no step, and the row comes back as it was. A source newer than the target
  // is refused, since there are no steps downwards.
  EXPECT_EQ(Rows::migrateRowToCurrent(3, std::nullopt, {{"a", 1}}, "DocCards", 3), tk::Json({{"a", 1}}));
  EXPECT_EQ(failureOf([] { Rows::migrateRowToCurrent(4, std::nullopt, {}, "DocCards", 3); }),
            "当前版本无法理解 DocCards 内容结构 v4，请升级应用后重试");
  EXPECT_EQ(failureOf([] { Rows::migrateRowToCurrent(7, std::nullopt, {}, "DocCards", 8); }),
            "不支持的学习集内容行迁移: DocCards v7 -> v8");
  EXPECT_EQ(Rows::tableNameForObjectType("ReviewRecord"), QStringLiteral("ReviewRecords"));
  EXPECT_FALSE(Rows::tableNameForObjectType("Unknown").has_value());
}

TEST(ContentSchemaMigratorTest, ForeignElementsPassThrough) {
  // Elements that are not objects and a table that is not a list are left as they are, even over
  // the full ladder from version 1.
  const tk::Json data = document({{"DrawPaths", {5, "x"}}, {"Tapes", "not a list"}});
  EXPECT_EQ(ContentSchemaMigrator::migrateToCurrent(data, 1), data);
}

}  // namespace
