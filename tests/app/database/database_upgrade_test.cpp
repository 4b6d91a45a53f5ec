/*
 * Builds database files as older versions left them, lets DBHelper open and so upgrade them to
 * version 24, and checks schema, converted values, warnings and the files left on disk. Most tests
 * go through LegacyFile in a fixed order: insert through the raw connection, open once, then read
 * through the upgraded one. Lengths are expected to be multiplied by kMm and viewport scales
 * divided by it, while the unit version columns record what was handled. Rows that cannot be
 * converted must not stop the upgrade, but a failing schema step must leave the old file as it
 * was. The last test calls the text conversions directly.
 */
#include "database/database_upgrade.h"

#include "database/database_unit_migration.h"
#include "base/format_error.h"

#include "database/db_helper.h"
#include "legacy_database_file.h"
#include "parsed_and_dumped_points.h"
#include "support/captured_log.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using tk::Json;
using tk::test::LegacyDatabaseFile;
using tk::test::run;

// Factor from the old length unit to millimetres: 100 becomes 35.27777777777777 and a font size of
// 12 becomes 4.2333333333333325. EXPECT_EQ compares doubles without tolerance, so the upgrade has
// to arrive at the very same value.
constexpr double kMm = 0.35277777777777775;

// A legacy file in a fresh data directory, filled through its own
// connection and then opened (and so upgraded) by DBHelper.
class LegacyFile {
 public:
  // Creates the file at the given version, then opens it directly rather than through DBHelper,
  // which would upgrade it before the rows are in.
  explicit LegacyFile(int version) : _version(version) {
    LegacyDatabaseFile::create(dataDir.databaseFile(), version);
    _raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
  }
  ~LegacyFile() {
    // Set only when open() was not reached. The connection from DBHelper is not closed here.
    if (_raw) run(_raw->closeAsync());
  }

  // Inserts the given values; columns the version lacks are left out, and
  // required columns not given get an empty value of their type.
  void insert(const QString& table, const Json& values) {
    // Walks the table's columns rather than the given values, so names, marks and arguments stay
    // in step. A key that matches no column is dropped without an error, misspelt ones included.
    QStringList columns;
    QStringList marks;
    tk::SqlArgs args;
    for (const auto& column : run(_raw->query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))) {
      const std::string name = column["name"];
      Json value;
      if (values.contains(name)) {
        value = values[name];
      } else if (column["notnull"] == 1 && column["dflt_value"].is_null()) {
        const std::string type = column["type"];
        value = type == "TEXT" ? Json("") : type == "REAL" ? Json(0.0) : Json(0);
      } else {
        // A nullable column or one with a default is left out of the statement, so SQLite fills it
        // in itself.
        continue;
      }
      columns << QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
      marks << "?";
      args.push_back(value);
    }
    // Table and column names go into the text, values are bound. Passing the three strings to one
    // arg() call keeps a % inside one of them from being taken for a placeholder.
    run(_raw->execute(
        QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table, columns.join(','), marks.join(',')), args));
  }

  // Opens the file through DBHelper, which upgrades it.
  std::shared_ptr<tk::SqliteWorker> open() {
    // The raw connection is closed before DBHelper takes over the file, and reset so that the
    // destructor does not close it again. After this _raw is null, so neither insert() nor a
    // second open() is possible.
    run(_raw->closeAsync());
    _raw.reset();
    return _database = run(DBHelper::instance().database());
  }

  // Needs open() first and a table with an id column; StudyDocuments rows are read through query()
  // instead. When nothing is found the expectation fails and a null value is returned, as front()
  // on an empty list would be undefined.
  Json row(const QString& table, const QString& id) {
    const auto rows =
        run(_database->query(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table), {id.toStdString()}));
    EXPECT_EQ(rows.size(), 1u) << table.toStdString() << " " << id.toStdString();
    return rows.empty() ? Json() : rows.front();
  }
  Json query(const QString& sql) { return run(_database->query(sql)); }
  int version() const { return _version; }

  // Declared before the connections, so it is destroyed after them and the folder outlives both
  // pointers.
  tk::test::TemporaryDataDirectory dataDir;

 private:
  int _version;
  std::shared_ptr<tk::SqliteWorker> _raw;
  std::shared_ptr<tk::SqliteWorker> _database;
};

// Leaves out SQLite's internal objects, whose names begin with sqlite_, and sorts by name so that
// the order of creation does not matter.
QStringList names(LegacyFile& file, const char* type) {
  QStringList result;
  for (const auto& row : file.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name NOT LIKE "
                                                   "'sqlite_%' ORDER BY name")
                                        .arg(type))) {
    result << QString::fromStdString(row["name"]);
  }
  return result;
}

// A 4x4 matrix stored column by column: the scale sits at 0 and 5, the fixed 1.0 at 10 and the
// translation at 12 and 13. The tests below index it by these places.
Json matrix(double scale, double dx, double dy) {
  return Json::array({scale, 0.0, 0.0, 0.0, 0.0, scale, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, dx, dy, 0.0, 1.0});
}

TEST(DatabaseUpgrade, EveryVersionEndsWithTheSchemaOfAFreshFile) {
  const QStringList fresh = LegacyDatabaseFile::freshColumnListing();
  // Checks the helper first: for a file already at 24 the expected listing must be the fresh one
  // itself.
  ASSERT_EQ(LegacyDatabaseFile::upgradedColumnListing(fresh, 24), fresh);
  QStringList freshIndexes;
  QStringList freshTriggers;
  {
    // The block ends the fresh database's folder before the first legacy file gets its own.
    tk::test::TemporaryDataDirectory dataDir;
    auto database = run(DBHelper::instance().database());
    for (const auto& row :
         run(database->query("SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') "
                             "AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
      (row["type"] == "index" ? freshIndexes : freshTriggers) << QString::fromStdString(row["name"]);
    }
  }
  for (const int version : {1, 7, 17, 21, 23}) {
    SCOPED_TRACE(version);
    LegacyFile file(version);
    auto database = file.open();
    EXPECT_EQ(file.query("PRAGMA user_version")[0]["user_version"], 24);
    EXPECT_EQ(names(file, "table").size(), 37);
    // The expected columns are worked out from the starting version, whereas indexes and triggers
    // must match the fresh file by name.
    EXPECT_EQ(LegacyDatabaseFile::columnListing(*database), LegacyDatabaseFile::upgradedColumnListing(fresh, version));
    EXPECT_EQ(names(file, "index"), freshIndexes);
    EXPECT_EQ(names(file, "trigger"), freshTriggers);

    // The file as the older release left it stays beside the upgraded one.
    const QString backup = QStringLiteral("%1.v%2.bak").arg(file.dataDir.databaseFile()).arg(version);
    ASSERT_TRUE(QFile::exists(backup));
    auto copy = run(tk::SqliteWorker::openAsync(backup));
    // The backup must still carry the old number, which shows it was taken before the upgrade
    // changed anything.
    EXPECT_EQ(run(copy->query("PRAGMA user_version"))[0]["user_version"], version);
    run(copy->closeAsync());
  }
}

// Two conversions meet here. Stroke and tape widths are converted wherever they lie, but positions
// only on free canvases, so the stroke on a page ends with a new width and its old offset.
TEST(DatabaseUpgrade, AVersionOneFileGetsItsWidthsAndFreeCanvasesInMillimetres) {
  LegacyFile file(1);
  // Three documents: a canvas with a viewport, a canvas without one, and a PDF whose matrix must
  // stay untouched.
  file.insert(
      "StudyDocuments",
      {{"studysetId", "s"}, {"filePathName", "board.icv"}, {"type", 1}, {"position", matrix(1.5, 12, 13).dump()}});
  file.insert("StudyDocuments", {{"studysetId", "s"}, {"filePathName", "empty.icv"}, {"type", 1}, {"position", ""}});
  file.insert("StudyDocuments",
              {{"studysetId", "s"}, {"filePathName", "a.pdf"}, {"type", 0}, {"position", matrix(2, 0, 0).dump()}});
  // One full point with an integer x, one without x, and an entry that is no point at all.
  const Json points = Json::array({{{"x", 10}, {"y", 20.0}, {"pressure", 0.5}}, {{"y", 4.0}}, "keep"});
  // One offset is an integer and the other a real number; both must be converted.
  file.insert("DrawPaths", {{"id", "canvas"},
                            {"studySetId", "s"},
                            {"filePathName", "board.icv"},
                            {"positionType", 2},
                            {"offsetXOfPage", 100},
                            {"offsetYOfPage", 200.0},
                            {"baseStrokeWidth", 2.0},
                            {"width", 10.0},
                            {"points", points.dump()}});
  file.insert("DrawPaths", {{"id", "page"},
                            {"studySetId", "s"},
                            {"filePathName", "a.pdf"},
                            {"positionType", 0},
                            {"offsetXOfPage", 100.0},
                            {"baseStrokeWidth", 2.0},
                            {"points", points.dump()}});
  // The tapes are given no coordinateSpace. The upgrade has to work it out from filePathName, so
  // each scope doubles as the id to look it up by.
  for (const char* scope : {"mindmap::m1", "__card_canvas__c1.canvas", "board.icv", "a.pdf", "Mindmap::x"}) {
    file.insert("Tapes", {{"id", scope},
                          {"studySetId", "s"},
                          {"filePathName", scope},
                          {"width", 10.0},
                          {"startX", 100.0},
                          {"endY", 200.0}});
  }
  // One run has a font size and one has null, which must not turn into a number.
  const Json richText = Json::array({{{"char", "ab"}, {"fontSize", 12.0}}, {{"char", "c"}, {"fontSize", nullptr}}});
  file.insert("TextOrPictureInfos", {{"id", "text"},
                                     {"type", 0},
                                     {"positionType", 2},
                                     {"data", richText.dump()},
                                     {"offsetX", 100.0},
                                     {"width", 50.0}});
  file.insert("TextOrPictureInfos",
              {{"id", "picture"}, {"type", 1}, {"positionType", 2}, {"data", "pictures/p.png"}, {"offsetX", 100.0}});
  file.insert("TextOrPictureInfos",
              {{"id", "pageText"}, {"type", 0}, {"positionType", 0}, {"data", richText.dump()}, {"offsetX", 100.0}});
  file.insert("MindMapNodes", {{"id", "node"}, {"positionX", 100.0}, {"titleTextFontSize", 12}});
  // The position column holds different things by type: here a canvas size to convert, in the type
  // 1 row below a matrix to leave alone.
  file.insert("DocCardContents",
              {{"id", "canvasContent"}, {"type", 3}, {"position", R"({"canvasSize":{"width":360,"height":300.0}})"}});
  file.insert("DocCardContents", {{"id", "rectContent"}, {"type", 1}, {"position", matrix(1, 0, 0).dump()}});
  file.insert("ReviewObjects", {{"id", "object"}, {"offsetX", 100.0}, {"data", "x"}});
  file.insert("ReviewDrawPaths",
              {{"id", "reviewStroke"}, {"offsetX", 100.0}, {"baseStrokeWidth", 2.0}, {"pointsJson", points.dump()}});
  // Unreadable points on a review stroke, to compare with the readable ones above.
  file.insert("ReviewDrawPaths", {{"id", "reviewBadPoints"}, {"offsetX", 100.0}, {"pointsJson", "not json"}});
  file.open();

  const auto canvas = file.row("DrawPaths", "canvas");
  EXPECT_EQ(canvas["offsetXOfPage"], 35.27777777777777);
  EXPECT_EQ(canvas["offsetYOfPage"], 70.55555555555554);
  EXPECT_EQ(canvas["baseStrokeWidth"], 0.7055555555555555);
  EXPECT_EQ(canvas["height"], 0.0);
  // Points are kept as JSON text in the column, so they are parsed again before single values can
  // be compared.
  const Json converted = Json::parse(canvas["points"].get<std::string>());
  EXPECT_EQ(converted[0]["x"], 10 * kMm);
  EXPECT_EQ(converted[0]["pressure"], 0.5);
  EXPECT_EQ(converted[1]["x"], 0.0);  // a missing x becomes 0
  EXPECT_EQ(converted[2], "keep");
  EXPECT_EQ(canvas["unitVersion"], 1);
  EXPECT_EQ(canvas["coordinateUnitVersion"], 1);
  const auto page = file.row("DrawPaths", "page");
  // The offset stays at 100 while the width goes from 2.0 to 0.7055555555555555. The points must
  // be the same text, yet the row is marked as handled.
  EXPECT_EQ(page["offsetXOfPage"], 100.0);
  EXPECT_EQ(page["baseStrokeWidth"], 0.7055555555555555);
  EXPECT_EQ(page["points"], points.dump());
  EXPECT_EQ(page["coordinateUnitVersion"], 1);

  // Each entry holds the id, the expected space, width and startX. For "a.pdf" the width 10 is
  // scaled but startX stays 100, as its space is 0.
  const std::tuple<const char*, int, double, double> tapes[] = {
      {"mindmap::m1", 2, 10 * kMm, 100 * kMm}, {"__card_canvas__c1.canvas", 2, 10 * kMm, 100 * kMm},
      {"board.icv", 2, 10 * kMm, 100 * kMm},   {"a.pdf", 0, 10 * kMm, 100.0},
      {"Mindmap::x", 0, 10 * kMm, 100.0},  // the scope patterns are case-sensitive
  };
  for (const auto& [id, space, width, startX] : tapes) {
    const auto tape = file.row("Tapes", id);
    EXPECT_EQ(tape["coordinateSpace"], space) << id;
    EXPECT_EQ(tape["width"], width) << id;
    EXPECT_EQ(tape["startX"], startX) << id;
    EXPECT_EQ(tape["unitVersion"], 1) << id;
    EXPECT_EQ(tape["coordinateUnitVersion"], 1) << id;
  }

  const auto text = file.row("TextOrPictureInfos", "text");
  EXPECT_EQ(Json::parse(text["data"].get<std::string>())[0]["fontSize"], 4.2333333333333325);
  EXPECT_TRUE(Json::parse(text["data"].get<std::string>())[1]["fontSize"].is_null());
  EXPECT_EQ(text["offsetX"], 35.27777777777777);
  EXPECT_EQ(text["coordinateUnitVersion"], 1);
  EXPECT_EQ(text["isLocked"], 0);
  const auto picture = file.row("TextOrPictureInfos", "picture");
  // The data of a picture is a path, not rich text, and must come through unchanged although its
  // offset is converted.
  EXPECT_EQ(picture["data"], "pictures/p.png");
  EXPECT_EQ(picture["offsetX"], 35.27777777777777);
  const auto pageText = file.row("TextOrPictureInfos", "pageText");
  EXPECT_EQ(pageText["offsetX"], 100.0);
  EXPECT_EQ(pageText["data"], richText.dump());
  EXPECT_EQ(pageText["coordinateUnitVersion"], 0);  // objects on pages are never marked

  EXPECT_EQ(file.row("MindMapNodes", "node")["positionX"], 35.27777777777777);
  EXPECT_EQ(file.row("MindMapNodes", "node")["titleTextFontSize"], 12 * kMm);

  // 360 * kMm gives 126.99999999999999 and 300 * kMm gives 105.83333333333333. The mark is written
  // twice in the JSON, inside canvasSize and beside it.
  const Json canvasSize = Json::parse(file.row("DocCardContents", "canvasContent")["position"].get<std::string>());
  EXPECT_EQ(canvasSize["canvasSize"]["width"], 126.99999999999999);
  EXPECT_EQ(canvasSize["canvasSize"]["height"], 105.83333333333333);
  EXPECT_EQ(canvasSize["canvasSize"]["coordinateUnitVersion"], 1);
  EXPECT_EQ(canvasSize["coordinateUnitVersion"], 1);
  // The matrix of a type 1 card is not rewritten, but the row is still marked.
  EXPECT_EQ(file.row("DocCardContents", "rectContent")["position"], matrix(1, 0, 0).dump());
  EXPECT_EQ(file.row("DocCardContents", "rectContent")["coordinateUnitVersion"], 1);

  EXPECT_EQ(file.row("ReviewObjects", "object")["offsetX"], 35.27777777777777);
  const auto reviewStroke = file.row("ReviewDrawPaths", "reviewStroke");
  EXPECT_EQ(reviewStroke["baseStrokeWidth"], 0.7055555555555555);
  EXPECT_EQ(Json::parse(reviewStroke["pointsJson"].get<std::string>())[0]["y"], 20 * kMm);
  EXPECT_TRUE(Json::parse(reviewStroke["pointsJson"].get<std::string>())[1].contains("y"));
  // On review strokes a missing x stays missing, unlike the 0 filled in on DrawPaths above.
  EXPECT_FALSE(Json::parse(reviewStroke["pointsJson"].get<std::string>())[1].contains("x"));
  // Review points that cannot be parsed keep their text and the row is marked anyway; a DrawPaths
  // row in the same state stays unmarked.
  EXPECT_EQ(file.row("ReviewDrawPaths", "reviewBadPoints")["pointsJson"], "not json");
  EXPECT_EQ(file.row("ReviewDrawPaths", "reviewBadPoints")["coordinateUnitVersion"], 1);

  // Sorted by path, the rows are a.pdf, board.icv and empty.icv at 0, 1 and 2.
  const auto documents = file.query(
      "SELECT filePathName, position, canvasCoordinateUnitVersion AS v FROM StudyDocuments "
      "ORDER BY filePathName");
  EXPECT_EQ(documents[0]["position"], matrix(2, 0, 0).dump());  // a.pdf: no canvas
  EXPECT_EQ(documents[0]["v"], 0);
  const Json board = Json::parse(documents[1]["position"].get<std::string>());
  // 1.5 / kMm = 4.251968503937008. With lengths made smaller by kMm, the scale has to grow by the
  // same factor for the canvas to look the same; the translation keeps its 12 and 13.
  EXPECT_EQ(board[0], 4.251968503937008);
  EXPECT_EQ(board[5], 4.251968503937008);
  EXPECT_EQ(board[10], 1.0);
  EXPECT_EQ(board[12], 12.0);
  EXPECT_EQ(board[13], 13.0);
  EXPECT_EQ(documents[1]["v"], 1);
  EXPECT_EQ(documents[2]["position"], "");
  // There is no matrix to convert, but the canvas still counts as handled.
  EXPECT_EQ(documents[2]["v"], 1);
}

// Review cards get a reviewSortIndex that starts at 0 in each group and follows creation time,
// then id. The empty group name is a group like the others.
TEST(DatabaseUpgrade, AVersionSevenFileRenumbersReviewCardsPerGroup) {
  LegacyFile file(7);
  // Listed out of order on purpose. "a2y" goes in before "a2x" with the same time 2, so a tie
  // settled by insertion order would swap their expected 2 and 1.
  const std::tuple<const char*, const char*, int> cards[] = {{"b2", "b", 5},  {"a3", "a", 3},  {"a1", "a", 1},
                                                             {"a2y", "a", 2}, {"a2x", "a", 2}, {"blank", "", 0},
                                                             {"b1", "b", 1}};
  for (const auto& [id, group, created] : cards) {
    file.insert("ReviewCards",
                {{"id", id}, {"groupId", group}, {"studySetId", "s"}, {"studyCardId", id}, {"creationTime", created}});
  }
  file.insert("MindMapFreeTexts",
              {{"id", "free"}, {"left", 100.0}, {"styledTextJson", R"([{"char":"a","fontSize":12}])"}});
  file.insert("MindMapBackgroundBoards", {{"id", "board"}, {"left", 100.0}});
  file.insert("BeautifiedHandwritingGlyphs",
              {{"id", "glyph"}, {"positionType", 2}, {"offsetX", 100.0}, {"fontSize", 12.0}, {"lineHeight", 12.0}});
  file.insert("BeautifiedHandwritingGlyphs", {{"id", "pageGlyph"}, {"positionType", 0}, {"offsetX", 100.0}});
  file.open();

  const std::pair<const char*, int> expected[] = {{"a1", 0}, {"a2x", 1}, {"a2y", 2},  {"a3", 3},
                                                  {"b1", 0}, {"b2", 1},  {"blank", 0}};
  for (const auto& [id, index] : expected) EXPECT_EQ(file.row("ReviewCards", id)["reviewSortIndex"], index) << id;

  const auto free = file.row("MindMapFreeTexts", "free");
  EXPECT_EQ(free["left"], 35.27777777777777);
  EXPECT_EQ(Json::parse(free["styledTextJson"].get<std::string>())[0]["fontSize"], 4.2333333333333325);
  EXPECT_EQ(free["coordinateUnitVersion"], 1);
  EXPECT_EQ(file.row("MindMapBackgroundBoards", "board")["left"], 35.27777777777777);
  const auto glyph = file.row("BeautifiedHandwritingGlyphs", "glyph");
  EXPECT_EQ(glyph["fontSize"], 4.2333333333333325);
  // Of the two glyph sizes given as 12.0, the font size is scaled and the line height is not.
  EXPECT_EQ(glyph["lineHeight"], 12.0);
  EXPECT_EQ(glyph["coordinateUnitVersion"], 1);
  // A glyph with positionType 0 lies on a page and keeps its offset.
  EXPECT_EQ(file.row("BeautifiedHandwritingGlyphs", "pageGlyph")["offsetX"], 100.0);
}

// The strokes and the tape come with unitVersion 1, so the width step must pass over them. What
// lies on a canvas is still due for the coordinate step, which takes its widths along.
TEST(DatabaseUpgrade, AVersionSeventeenFileKeepsItsWidthsAndConvertsMindMapViews) {
  LegacyFile file(17);
  file.insert("DrawPaths",
              {{"id", "page"}, {"positionType", 0}, {"baseStrokeWidth", 0.5}, {"unitVersion", 1}, {"points", "[]"}});
  file.insert("DrawPaths",
              {{"id", "canvas"}, {"positionType", 2}, {"baseStrokeWidth", 2.0}, {"unitVersion", 1}, {"points", "[]"}});
  file.insert(
      "Tapes",
      {{"id", "tape"}, {"filePathName", "mindmap::m"}, {"coordinateSpace", 2}, {"unitVersion", 1}, {"width", 10.0}});
  // One view is a matrix and the other a plain string, which must be passed through instead of
  // failing the whole row.
  const Json views{{"m1", matrix(1.5, 3, 4)}, {"m2", "kept"}};
  file.insert("StudyVisualInfos", {{"id", "v"}, {"studySetId", "s"}, {"mindMapPosition", views.dump()}});
  file.open();
  EXPECT_EQ(file.row("DrawPaths", "page")["baseStrokeWidth"], 0.5);
  // In the version 1 test the same 2.0 also ends at 0.7055555555555555, so a canvas width is
  // scaled once from either starting point; twice would give about 0.249.
  EXPECT_EQ(file.row("DrawPaths", "canvas")["baseStrokeWidth"], 0.7055555555555555);
  EXPECT_EQ(file.row("Tapes", "tape")["width"], 10 * kMm);
  const auto visual = file.row("StudyVisualInfos", "v");
  const Json converted = Json::parse(visual["mindMapPosition"].get<std::string>());
  EXPECT_EQ(converted["m1"][0], 4.251968503937008);
  EXPECT_EQ(converted["m1"][12], 3.0);
  EXPECT_EQ(converted["m2"], "kept");
  EXPECT_EQ(visual["mindMapCoordinateUnitVersion"], 1);
}

TEST(DatabaseUpgrade, LaterVersionsOnlyGainWhatTheyLack) {
  {
    // The block destroys this file and its folder before the next one is made.
    LegacyFile file(21);
    file.insert("DrawPaths", {{"id", "p"}, {"studySetId", "s"}, {"filePathName", "a.pdf"}, {"points", "[]"}});
    file.open();
    // The table exists after the upgrade but starts empty, even though the file already holds a
    // stroke.
    EXPECT_TRUE(file.query("SELECT * FROM StrokeCacheRevisions").empty());
  }
  LegacyFile file(23);
  // Both marks are 0, as on a row not yet converted. The offset must stay 100 all the same,
  // because the file's version decides which steps run, not the marks.
  file.insert("DrawPaths", {{"id", "p"},
                            {"positionType", 2},
                            {"offsetXOfPage", 100.0},
                            {"unitVersion", 0},
                            {"coordinateUnitVersion", 0},
                            {"points", "[]"}});
  file.open();
  const auto stroke = file.row("DrawPaths", "p");
  EXPECT_EQ(stroke["offsetXOfPage"], 100.0);  // the conversion steps belong to older versions
  EXPECT_EQ(stroke["unitVersion"], 0);
}

// Stored points of every shape, over several pages of rows: whichever way
// each text is converted, it ends as the plain parse, scale and dump writes
// it, on strokes (a missing x or y becomes 0) and on review boards (it stays
// missing).
TEST(DatabaseUpgrade, StoredPointsEndAsThePlainConversionWritesThem) {
  // Written as literal text because building them with Json would lose the spelling that matters:
  // odd spacing, -0, 1E2, a repeated key, an escaped and a raw é. The numbers include both ends of
  // the 64-bit integer range and one far beyond it; other entries lack a coordinate, hold null or
  // are no points.
  const std::vector<std::string> texts = {
      R"([{"x":10.0,"y":20.5,"pressure":0.5},{"x":1e-05,"y":123456789.125,"pressure":0.0001}])",
      " [ { \"x\" : 1 ,\n\t\"y\" : -2 } ]\r\n",
      R"([{"x":-0,"y":-0.0,"pressure":-0},{"x":18446744073709551615,"y":-9223372036854775808}])",
      R"([{"pressure":0.5},{"y":3},{},{"x":null,"y":"text"}, 7, 2.50, "keep", null])",
      R"([{"x":1,"x":2},{"x":1,"more":{"y":2}},[{"x":1}],{"name":"\u00e9","x":2}])",
      "[{\"name\":\"\xc3\xa9\",\"x\":1E2}]",
      R"([{"x":123456789012345678901234567890}])",
      "[]",
  };
  // With eight texts, 70 rows store the first six nine times and the last two eight times, so each
  // shape turns up early and late in the table.
  constexpr int kRows = 70;
  LegacyFile file(10);
  for (int row = 0; row < kRows; ++row) {
    const std::string& text = texts[std::size_t(row) % texts.size()];
    const std::string id = std::to_string(row);
    file.insert("DrawPaths", {{"id", id}, {"positionType", 2}, {"points", text}});
    file.insert("ReviewDrawPaths", {{"id", id}, {"pointsJson", text}});
  }
  file.open();
  for (int row = 0; row < kRows; ++row) {
    // Must pick the text by the same modulo as the insert loop, since only the row number links
    // the two.
    const std::string& text = texts[std::size_t(row) % texts.size()];
    SCOPED_TRACE(text);
    // The second argument stands in for a missing x or y: 0.0 for strokes, none for review boards.
    const auto stroke = tk::test::parsedAndDumped(text, 0.0);
    const auto review = tk::test::parsedAndDumped(text, std::nullopt);
    // Both results are optional, so they are checked before being dereferenced below.
    ASSERT_TRUE(stroke && review);
    const QString id = QString::number(row);
    // Compares the stored text itself, so spacing and the spelling of numbers must agree and not
    // just the parsed values.
    EXPECT_EQ(file.row("DrawPaths", id)["points"], *stroke);
    EXPECT_EQ(file.row("ReviewDrawPaths", id)["pointsJson"], *review);
  }
}

// Puts broken rows beside good ones in the same tables, so that giving up on a whole table after
// one failure would be noticed.
TEST(DatabaseUpgrade, RowsThatCannotBeConvertedAreLeftAndLogged) {
  LegacyFile file(1);
  file.insert("DrawPaths", {{"id", "bad"}, {"positionType", 2}, {"offsetXOfPage", 100.0}, {"points", "{oops"}});
  file.insert("DrawPaths", {{"id", "good"}, {"positionType", 2}, {"offsetXOfPage", 100.0}, {"points", "[]"}});
  file.insert("DocCardContents", {{"id", "badCanvas"}, {"type", 3}, {"position", "{broken"}});
  // Valid JSON, but with 15 numbers where a viewport needs 16.
  file.insert("StudyDocuments",
              {{"studysetId", "s"},
               {"filePathName", "short.icv"},
               {"type", 1},
               {"position", Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}).dump()}});
  file.insert("StudyDocuments",
              {{"studysetId", "s"}, {"filePathName", "ok.icv"}, {"type", 1}, {"position", matrix(1.5, 0, 0).dump()}});
  // Starts after the inserts and before open(), so the count below covers the upgrade's own
  // warnings.
  tk::test::CapturedLog log;
  file.open();

  const auto bad = file.row("DrawPaths", "bad");
  // Unreadable points hold back the whole row: the offset stays 100 and the mark 0, so it is not
  // left half converted.
  EXPECT_EQ(bad["offsetXOfPage"], 100.0);
  EXPECT_EQ(bad["points"], "{oops");
  EXPECT_EQ(bad["coordinateUnitVersion"], 0);
  EXPECT_EQ(file.row("DrawPaths", "good")["offsetXOfPage"], 35.27777777777777);
  EXPECT_EQ(file.row("DocCardContents", "badCanvas")["position"], "{broken");
  EXPECT_EQ(file.row("DocCardContents", "badCanvas")["coordinateUnitVersion"], 0);
  const auto documents =
      file.query("SELECT filePathName, canvasCoordinateUnitVersion AS v FROM StudyDocuments ORDER BY filePathName");
  EXPECT_EQ(documents[0]["v"], 1);  // ok.icv
  EXPECT_EQ(documents[1]["v"], 0);  // short.icv

  const QString warnings = log.warnings.join('\n');
  EXPECT_TRUE(warnings.contains("table=DrawPaths, id=bad")) << warnings.toStdString();
  EXPECT_TRUE(warnings.contains("table=DocCardContents, id=badCanvas"));
  EXPECT_TRUE(warnings.contains("DocCardContents badCanvas 画布尺寸迁移失败"));
  EXPECT_TRUE(warnings.contains("table=StudyDocuments, id=short.icv"));
  EXPECT_TRUE(warnings.contains("视口矩阵必须包含 16 个数值"));
  // Three warnings in total for three broken rows, although five pieces of text are looked for
  // above.
  EXPECT_EQ(log.warnings.size(), 3);
}

// Texts nested this deep would take the upgrade down at every start if
// they were written back; they stay as they are and the rest goes on.
TEST(DatabaseUpgrade, RowsNestedFarTooDeepAreLeftAndLogged) {
  // The brackets balance, so both texts are well-formed JSON and depth is the one thing against
  // them.
  const std::string deepList = std::string(110000, '[') + std::string(110000, ']');
  std::string deepObject;
  for (int level = 0; level < 110000; ++level) deepObject += R"({"m":)";
  deepObject += "1" + std::string(110000, '}');
  LegacyFile file(7);
  file.insert("DrawPaths", {{"id", "deep"}, {"positionType", 2}, {"offsetXOfPage", 100.0}, {"points", deepList}});
  file.insert("DrawPaths", {{"id", "good"}, {"positionType", 2}, {"offsetXOfPage", 100.0}, {"points", "[]"}});
  file.insert("StudyDocuments",
              {{"studysetId", "s"}, {"filePathName", "deep.icv"}, {"type", 1}, {"position", deepObject}});
  file.insert("StudyDocuments",
              {{"studysetId", "s"}, {"filePathName", "ok.icv"}, {"type", 1}, {"position", matrix(1.5, 0, 0).dump()}});
  file.insert("MindMapFreeTexts", {{"id", "deep"}, {"left", 100.0}, {"styledTextJson", deepList}});
  // One level past the limit is refused as well, far below where a stack would give out.
  const std::size_t pastTheLimit = tk::json::maxDepth + 1;
  // Built from tk::json::maxDepth, so the test follows the limit if that constant is changed.
  const std::string overTheLimit = std::string(pastTheLimit, '[') + std::string(pastTheLimit, ']');
  file.insert("DrawPaths", {{"id", "overTheLimit"}, {"positionType", 2}, {"points", overTheLimit}});
  file.insert("MindMapFreeTexts", {{"id", "overTheLimit"}, {"styledTextJson", overTheLimit}});
  file.insert("MindMapFreeTexts",
              {{"id", "good"}, {"left", 100.0}, {"styledTextJson", R"([{"char":"a","fontSize":12}])"}});
  tk::test::CapturedLog log;
  file.open();

  // The upgrade has to reach the final version in spite of the rows it skips.
  EXPECT_EQ(file.query("PRAGMA user_version")[0]["user_version"], 24);
  EXPECT_EQ(file.row("DrawPaths", "deep")["points"], deepList);
  EXPECT_EQ(file.row("DrawPaths", "deep")["coordinateUnitVersion"], 0);
  EXPECT_EQ(file.row("DrawPaths", "good")["offsetXOfPage"], 35.27777777777777);
  EXPECT_EQ(file.row("MindMapFreeTexts", "deep")["styledTextJson"], deepList);
  EXPECT_EQ(file.row("MindMapFreeTexts", "good")["coordinateUnitVersion"], 1);
  EXPECT_EQ(file.row("DrawPaths", "overTheLimit")["coordinateUnitVersion"], 0);
  EXPECT_EQ(file.row("MindMapFreeTexts", "overTheLimit")["styledTextJson"], overTheLimit);
  const auto documents = file.query(
      "SELECT filePathName, position, canvasCoordinateUnitVersion AS v FROM StudyDocuments ORDER BY filePathName");
  // "deep.icv" sorts before "ok.icv": the first keeps text and mark 0, the second is converted.
  EXPECT_EQ(documents[0]["position"], deepObject);
  EXPECT_EQ(documents[0]["v"], 0);
  EXPECT_EQ(documents[1]["v"], 1);
  const QString warnings = log.warnings.join('\n');
  // Rich text that cannot be read stays as it is without a word.
  for (const char* row : {"table=DrawPaths, id=deep", "table=StudyDocuments, id=deep.icv",
                          "table=DrawPaths, id=overTheLimit"}) {
    EXPECT_TRUE(warnings.contains(row)) << row;
  }
}

// After an upgrade from version 7 the one backup left should be the new .v7.bak, with leftovers of
// earlier runs gone.
TEST(DatabaseUpgrade, TheBackupReplacesAStaleCopyOfItsNameAndOlderBackups) {
  LegacyFile file(7);
  const QString database = file.dataDir.databaseFile();
  // A backup of the same name, one from an older version, and the two temporary names an
  // interrupted upgrade could leave behind.
  for (const QString& stale :
       {database + ".v7.bak", database + ".v3.bak", database + ".v7.bak.tmp", database + ".v7.upgrading"}) {
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(stale).open(QIODevice::WriteOnly);
  }
  // Shares the note.db. prefix but is no backup, so the clean-up must not remove it.
  QFile mine(file.dataDir.path() + "/note.db.notes.txt");
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.close();
  file.open();

  // The exact list shows that the v3 backup and both temporary files are gone. SQLite's own side
  // files, named like note.db-wal, do not match the pattern.
  EXPECT_EQ(QDir(file.dataDir.path()).entryList({"note.db.*"}, QDir::AllEntries | QDir::Hidden),
            (QStringList{"note.db.notes.txt", "note.db.v7.bak"}));
  auto copy = run(tk::SqliteWorker::openAsync(database + ".v7.bak"));
  // The stale file was empty and would report version 0, so a 7 shows that it was really replaced.
  EXPECT_EQ(run(copy->query("PRAGMA user_version"))[0]["user_version"], 7);
  run(copy->closeAsync());
}

// Names that cannot take a file, as on a full disk: neither the backup's
// name (a link into a folder that does not exist) nor its temporary one (a
// folder); or the copy's name (a folder), so that the upgrade runs in place.
TEST(DatabaseUpgrade, ABackupThatCannotBeWrittenIsLoggedAndTheUpgradeGoesOn) {
  for (const bool copyBlocked : {false, true}) {
    SCOPED_TRACE(copyBlocked);
    LegacyFile file(7);
    // Gives the upgrade a value to convert, so the test sees more than the version number change.
    file.insert("MindMapBackgroundBoards", {{"id", "board"}, {"left", 100.0}});
    const QString database = file.dataDir.databaseFile();
    if (copyBlocked) {
      // The inner folder keeps the blocking one from being empty, so removing it as a file or as
      // an empty folder fails.
      ASSERT_TRUE(QDir().mkpath(database + ".v7.upgrading/occupied"));
    } else {
      ASSERT_TRUE(QFile::link(file.dataDir.path() + "/missing/folder/copy", database + ".v7.bak"));
      ASSERT_TRUE(QDir().mkpath(database + ".v7.bak.tmp/occupied"));
    }
    tk::test::CapturedLog log;
    file.open();
    EXPECT_EQ(file.query("PRAGMA user_version")[0]["user_version"], 24);
    EXPECT_EQ(file.row("MindMapBackgroundBoards", "board")["left"], 35.27777777777777);
    // Both ways of blocking are expected to report the same message.
    EXPECT_TRUE(log.warnings.join('\n').contains("数据库升级前备份失败")) << log.warnings.join('\n').toStdString();
  }
}

// A step that fails must make the open throw and leave the original file at 13, with nothing kept
// from the steps that did run.
TEST(DatabaseUpgrade, AFailingStepLeavesTheFileAtItsVersion) {
  tk::test::TemporaryDataDirectory dataDir;
  tk::test::LegacyDatabaseFile::create(dataDir.databaseFile(), 13);
  {
    auto raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
    run(raw->execute("DROP TABLE DocCardContents"));  // the step below 14 needs it
    run(raw->closeAsync());
  }
  EXPECT_ANY_THROW(run(DBHelper::instance().database()));
  // The working copy is removed after the failure, so a later start does not find a half upgraded
  // file.
  EXPECT_FALSE(QFileInfo::exists(dataDir.databaseFile() + ".v13.upgrading"));
  // Opened directly, because going through DBHelper would start the upgrade again.
  auto raw = run(tk::SqliteWorker::openAsync(dataDir.databaseFile()));
  EXPECT_EQ(run(raw->query("PRAGMA user_version"))[0]["user_version"], 13);
  // Neither this table nor the studySetId column below may appear in the file.
  EXPECT_TRUE(run(raw->query("SELECT name FROM sqlite_master WHERE name = 'StrokeCacheRevisions'")).empty());
  const auto columns = run(raw->query("PRAGMA table_info(\"SyncBlobCache\")"));
  EXPECT_TRUE(std::none_of(columns.begin(), columns.end(), [](const Json& c) { return c["name"] == "studySetId"; }));
  run(raw->closeAsync());
}

// Matrix texts are strict and throw on a wrong shape, while card sizes and rich text come back
// unchanged when the shape is not the expected one.
TEST(DatabaseUnitMigration, StoredTextConversions) {
  // Blank text means there is no viewport and is returned as it is, spaces included.
  EXPECT_EQ(DatabaseUnitMigration::convertMatrixText("  "), "  ");
  EXPECT_THROW(DatabaseUnitMigration::convertMatrixText("7"), FormatError);
  EXPECT_THROW(DatabaseUnitMigration::convertMatrixText("[1,2]"), FormatError);
  // Text that is not JSON may throw another type than FormatError, so the type is left open here.
  EXPECT_ANY_THROW(DatabaseUnitMigration::convertMatrixText("[oops"));
  // Here width and height stand at the top level, without a canvasSize around them. The mark is
  // added after them, and the comparison as text fixes that order.
  EXPECT_EQ(DatabaseUnitMigration::convertCardCanvasSize(R"({"width":200,"height":30})"),
            QString(R"({"width":%1,"height":%2,"coordinateUnitVersion":1})")
                .arg(QString::fromStdString(Json(200 * kMm).dump()), QString::fromStdString(Json(30 * kMm).dump())));
  EXPECT_EQ(DatabaseUnitMigration::convertCardCanvasSize("[1]"), "[1]");
  EXPECT_EQ(DatabaseUnitMigration::_scaleRichTextJson("not json"), "not json");
  // Rich text is a list of runs, so the fontSize of a bare object is not scaled.
  EXPECT_EQ(DatabaseUnitMigration::_scaleRichTextJson(R"({"fontSize":12})"), R"({"fontSize":12})");
}

}  // namespace
