/*
 * Tests how strokes are loaded from and written to a real SQLite file, looking at three things:
 * the rows left behind, the SQL statements used and the changes reported to the sync journal. The
 * usual path is that insert() stores strokes and load() returns them as the previous versions;
 * copyWith() then makes changed strokes, and updateBatchAsync() gets both and writes the columns
 * that differ. The fixture logs the statements through an observer on the connection. Tests clear
 * that log again before a write whose statements they examine, because loads and helper queries
 * can land in it too.
 */
#include "database/repos/draw_path_repos.h"

#include "folira/drawpath/draw_point_text.h"
#include "repos_test_fixture.h"
#include "support/recording_sync_change_sink.h"
#include "support/stroke_ids.h"
#include "base/format_error.h"


#include <sqlite3.h>

#include <functional>

namespace {

using tk::test::idsOf;
using tk::test::run;

// The start of the load's SQL, matched as plain text: counting it counts the batches of a load,
// and different quoting in the repository's statement would make the count 0.
const QString kBatchQuery = QStringLiteral("SELECT * FROM \"DrawPaths\" WHERE \"id\" IN");
const QString kIndexQuery = QStringLiteral("length(\"points\")");

// Strokes made with the same arguments are equal in content, so a test can name a stored stroke
// for deletion by making it again. Width and height follow from the points: 2 points give 1.5 by
// 0.25, 3 points 3 by 0.5.
std::shared_ptr<DrawPath> makeStroke(const QString& id, qint64 page = 1, int pointCount = 2, qint64 createdAt = 1000,
                                     const QString& studySetId = "s") {
  std::vector<StrokePoint> points;
  for (int i = 0; i < pointCount; ++i) points.push_back({i * 1.5, i * 0.25, 0.5});
  return std::make_shared<DrawPath>(DrawPath::Init{.id = id,
                                                   .studySetId = studySetId,
                                                   .filePathName = "a.pdf",
                                                   .layerId = "l",
                                                   .pageNumber = page,
                                                   .brushType = EBrushType::pen,
                                                   .pathType = EPathType::path,
                                                   .color = 0xFF000000,
                                                   .baseStrokeWidth = 0.4,
                                                   .opacity = 255,
                                                   .points = StrokePointList::make(std::move(points)),
                                                   .positionType = EPositionType::pdfPage,
                                                   .offsetXOfPage = 10,
                                                   .offsetYOfPage = 20,
                                                   .width = 1.5 * (pointCount - 1),
                                                   .height = 0.25 * (pointCount - 1),
                                                   .creationTime = QDateTime::fromMSecsSinceEpoch(createdAt),
                                                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(createdAt)});
}

class DrawPathReposTest : public ReposTest {
 protected:
  DrawPathReposTest() {
    database()->setStatementObserver([this](const QString& sql) { statements << sql; });
  }
  // The observer holds this, so it has to come off before the list it writes to is destroyed.
  ~DrawPathReposTest() override { database()->setStatementObserver(nullptr); }

  // Stores strokes as a starting state and empties both logs, so later counts cover only what the
  // test does. A failed ASSERT_TRUE leaves this helper but not the calling test.
  void insert(const DrawPathList& strokes) {
    ASSERT_TRUE(run(repos.replaceBatchAsync({}, strokes)));
    statements.clear();
    changes().clear();
  }
  DrawPathList load(DrawPathRepos::LoadOptions options = {}) {
    return run(repos._loadAsync("s", "a.pdf", std::move(options)));
  }
  // Builds the map of previous versions that updateBatchAsync() compares with. A stroke that is
  // not in it is written with all its columns.
  DrawPathsById byId(const DrawPathList& strokes) {
    DrawPathsById map;
    for (const auto& s : strokes) map.insert(s->id, s);
    return map;
  }
  qsizetype count(const QString& part) const {
    qsizetype n = 0;
    for (const auto& sql : statements) n += sql.contains(part) ? 1 : 0;
    return n;
  }
  QStringList matching(const QString& part) const {
    QStringList found;
    for (const auto& sql : statements) {
      if (sql.contains(part)) found << sql;
    }
    return found;
  }
  // at(0) throws when the row is missing. The table name is unquoted here, so this query is not
  // counted as a kBatchQuery.
  tk::Json row(const QString& id) {
    return query("SELECT * FROM DrawPaths WHERE id = ?", {id.toStdString()}).at(0);
  }

  DrawPathRepos repos;
  QStringList statements;
};

TEST_F(DrawPathReposTest, LoadsComeInBatchesOfAtMost128StrokesAndAboutOneMebibyte) {
  DrawPathList strokes;
  // Padded ids p000 to p128 sort in the order of their numbers, and 129 strokes are one more than
  // a batch takes: 128 and 1, two queries.
  for (int i = 0; i < 129; ++i) strokes.push_back(makeStroke(QStringLiteral("p%1").arg(i, 3, 10, QChar('0'))));
  insert(strokes);
  EXPECT_EQ(load().size(), 129u);
  EXPECT_EQ(count(kBatchQuery), 2);

  execute("DELETE FROM DrawPaths");
  // The points of b alone are over 1048576 bytes of text, so b shares a batch with neither
  // neighbour: a, b and c take three queries although they are only three strokes.
  insert({makeStroke("a", 1, 2, 1), makeStroke("b", 1, 30000, 2), makeStroke("c", 1, 2, 3)});
  ASSERT_GT(row("b")["points"].get<std::string>().size(), 1048576u);
  EXPECT_EQ(idsOf(load()), QStringList({"a", "b", "c"}));
  EXPECT_EQ(count(kBatchQuery), 3);
}

TEST_F(DrawPathReposTest, ThePreferredPageIsLoadedFirstAndReportedOnce) {
  insert({makeStroke("a", 1, 2, 1), makeStroke("b", 2, 2, 2), makeStroke("c", 1, 2, 3), makeStroke("d", 2, 2, 4)});
  int calls = 0;
  QStringList pageIds;
  const auto loaded = load({.preferredPage = [] { return std::optional<qint64>(2); },
                            .onPageReady = [&](qint64 page, const DrawPathList& strokes) {
                              ++calls;
                              EXPECT_EQ(page, 2);
                              pageIds = idsOf(strokes);
                            }});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pageIds, QStringList({"b", "d"}));
  EXPECT_EQ(idsOf(loaded), QStringList({"a", "b", "c", "d"}));

  // With a on page 9, the stored pages are 1, 2 and 9. Page 5 lies between them but has no
  // strokes, so nothing is reported.
  execute("UPDATE DrawPaths SET pageNumber = 9 WHERE id = 'a'");
  calls = 0;
  load({.preferredPage = [] { return std::optional<qint64>(5); }, .onPageReady = [&](qint64, const DrawPathList&) { ++calls; }});
  EXPECT_EQ(calls, 0);
}

TEST_F(DrawPathReposTest, AStrokeDeletedDuringTheLoadIsLeftOut) {
  insert({makeStroke("a", 1, 2, 1), makeStroke("b", 1, 2, 2)});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dataDir.databaseFile().toUtf8().constData(), &other), SQLITE_OK);
  sqlite3_busy_timeout(other, 5000);
  // Takes the place of the fixture's observer. The batch query already names the ids it wants, so
  // deleting a from a second connection at this moment leaves an id whose row is gone; the load
  // drops it instead of failing.
  database()->setStatementObserver([&](const QString& sql) {
    if (sql.startsWith(kBatchQuery)) sqlite3_exec(other, "DELETE FROM DrawPaths WHERE id = 'a'", nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(idsOf(load()), QStringList({"b"}));
  sqlite3_close(other);
}

TEST_F(DrawPathReposTest, TheStoredStateNamesTheRevisionEveryWriteRenewsAndCountsTheStrokes) {
  const auto empty = run(repos.storedStateAsync("s", "a.pdf"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->strokeCount, 0);
  // Reading twice without a write gives the same state, so asking for it does not itself renew the
  // key.
  EXPECT_EQ(run(repos.storedStateAsync("s", "a.pdf")), empty);
  insert({makeStroke("a"), makeStroke("b")});
  const auto written = run(repos.storedStateAsync("s", "a.pdf"));
  ASSERT_TRUE(written);
  EXPECT_NE(written->cacheKey, empty->cacheKey);
  EXPECT_EQ(written->strokeCount, 2);
  EXPECT_NE(run(repos.storedStateAsync("s", "b.pdf"))->cacheKey, written->cacheKey);
  EXPECT_EQ(run(repos.cacheKeyAsync("s", "a.pdf")), written->cacheKey);
  EXPECT_EQ(run(repos.cacheKeyAsync("s", "c.pdf")), run(repos.storedStateAsync("s", "c.pdf"))->cacheKey);
}

TEST_F(DrawPathReposTest, EveryWriteAnswersTheStateItFoundAndTheStateItLeftOfEachSurfaceItTouched) {
  const StrokeRepository::Surface surface{"s", "a.pdf"};
  const auto neverRead = run(repos.replaceBatchAsync({}, {makeStroke("a")}));
  ASSERT_TRUE(neverRead && neverRead.steps.contains(surface));
  // The surface had been neither read nor written in this test, so there is no earlier key to
  // answer with.
  EXPECT_EQ(neverRead.steps.at(surface).cacheKeyBefore, std::nullopt);
  EXPECT_EQ(neverRead.steps.at(surface).cacheKeyAfter, run(repos.storedStateAsync("s", "a.pdf"))->cacheKey);

  const auto loaded = load();
  using Write = std::function<StrokeRepository::WriteOutcome()>;
  // The order matters: the last write deletes b, which the first one stored, and the move uses a
  // as loaded before all of them. The first write also touches the set named other, whose step is
  // not looked at.
  const Write writes[] = {
      [&] { return run(repos.replaceBatchAsync({}, {makeStroke("b"), makeStroke("c", 1, 2, 1000, "other")})); },
      [&] {
        auto moved = std::make_shared<DrawPath>(loaded[0]->copyWith({.offsetXOfPage = 99.0}));
        return run(repos.updateBatchAsync({moved}, byId(loaded)));
      },
      [&] { return run(repos.replaceBatchAsync({makeStroke("b")}, {})); },
  };
  for (const auto& write : writes) {
    const auto before = run(repos.storedStateAsync("s", "a.pdf"));
    const auto written = write();
    ASSERT_TRUE(written && written.steps.contains(surface));
    EXPECT_EQ(written.steps.at(surface).cacheKeyBefore, before->cacheKey);
    EXPECT_EQ(written.steps.at(surface).cacheKeyAfter, run(repos.cacheKeyAsync("s", "a.pdf")));
    EXPECT_NE(written.steps.at(surface).cacheKeyAfter, before->cacheKey);
  }
}

TEST_F(DrawPathReposTest, RowsOfOldUnitsFailTheLoad) {
  insert({makeStroke("a")});
  execute("UPDATE DrawPaths SET unitVersion = 0");
  EXPECT_THROW(load(), FormatError);
  EXPECT_THROW(run(repos.getListByStudysetAsync("s")), FormatError);
}

TEST_F(DrawPathReposTest, MovesByOneDeltaBecomeOneRelativeUpdateAndOthersCaseUpdates) {
  DrawPathList strokes;
  for (int i = 0; i < 7; ++i) strokes.push_back(makeStroke(QStringLiteral("p%1").arg(i), 1, 3, i));
  insert(strokes);
  const auto loaded = load();
  const QDateTime moveTime = QDateTime::fromMSecsSinceEpoch(99'000);
  DrawPathList moved;
  for (int i = 0; i < 7; ++i) {
    // Offsets go from 10 and 20 to 12.5 and 17.5 for the first four strokes, and to 11.25 and
    // 18.75 for the last three. The four become one relative update, the three a CASE with three
    // arms. These values are exact in binary, so the rows can be compared with EXPECT_EQ.
    const double delta = i < 4 ? 2.5 : 1.25;
    moved.push_back(std::make_shared<DrawPath>(loaded[i]->copyWith(
        {.offsetXOfPage = loaded[i]->offsetXOfPage + delta, .offsetYOfPage = loaded[i]->offsetYOfPage - delta,
         .lastUpdateTime = moveTime})));
  }
  statements.clear();
  ASSERT_TRUE(run(repos.updateBatchAsync(moved, byId(loaded))));
  const QStringList updates = matching("UPDATE \"DrawPaths\"");
  ASSERT_EQ(updates.size(), 2);
  EXPECT_TRUE(updates[0].contains("\"offsetXOfPage\" = \"offsetXOfPage\" + ?"));
  EXPECT_TRUE(updates[1].contains("CASE \"id\" WHEN ? THEN ? WHEN ? THEN ? WHEN ? THEN ? END"));
  for (int i = 0; i < 7; ++i) {
    const tk::Json stored = row(moved[i]->id);
    EXPECT_EQ(stored["offsetXOfPage"], moved[i]->offsetXOfPage);
    EXPECT_EQ(stored["offsetYOfPage"], moved[i]->offsetYOfPage);
    EXPECT_EQ(stored["lastUpdateTime"], 99'000);
  }
  ASSERT_EQ(changes().size(), 7u);
  EXPECT_EQ(changes()[0].objectType, "DrawPath");
  // The rows keep their points, whose text is never made for a move: the
  // journal reads each row as stored.
  EXPECT_EQ(changes()[0].operation, "storedUpsert");
  EXPECT_EQ(DrawPath::fromMap(run(changes()[0].loadRowMap()).value()).toMap(), moved[0]->toMap());
}

TEST_F(DrawPathReposTest, OnlyChangedColumnsAreWrittenAndPointsOnlyWhenTheRowLacksThem) {
  insert({makeStroke("a")});
  const auto loaded = load();
  const auto recoloured = std::make_shared<DrawPath>(
      loaded[0]->copyWith({.color = 0xFF00FF00, .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(5000)}));
  statements.clear();
  ASSERT_TRUE(run(repos.updateBatchAsync({recoloured}, byId(loaded))));
  // The full text is compared, so column order and quoting are fixed too. Only the colour and the
  // time differ from the loaded stroke, and these two are the columns written.
  EXPECT_EQ(matching("UPDATE \"DrawPaths\""),
            QStringList({"WITH changes(\"id\",\"color\",\"lastUpdateTime\") AS (VALUES (?,?,?)) UPDATE \"DrawPaths\" "
                         "SET \"color\" = changes.\"color\", \"lastUpdateTime\" = changes.\"lastUpdateTime\" FROM "
                         "changes WHERE \"DrawPaths\".\"id\" = changes.\"id\""}));
  EXPECT_EQ(changes().back().operation, "storedUpsert");

  // A previous version without the row's text (as the cache gives it) makes
  // the points part of the change.
  auto fromCache = std::make_shared<DrawPath>(DrawPath::fromMap(loaded[0]->toMap(false), loaded[0]->pointList()));
  const auto again = std::make_shared<DrawPath>(fromCache->copyWith({.color = 0xFF0000FF}));
  statements.clear();
  ASSERT_TRUE(run(repos.updateBatchAsync({again}, byId({fromCache}))));
  EXPECT_TRUE(matching("UPDATE \"DrawPaths\"").at(0).contains("\"points\" = CAST(changes.\"points\" AS TEXT)"));
  EXPECT_EQ(row("a")["points"], loaded[0]->toMap()["points"]);
  // Now that the points' text has been made, the journal gets the row itself in rowMap;
  // storedUpsert above leaves the row to be read later.
  EXPECT_EQ(changes().back().operation, "upsert");
  EXPECT_EQ(changes().back().rowMap, again->toMap());
  EXPECT_TRUE(again->rowHoldsPoints(*again->pointList()));
}

TEST_F(DrawPathReposTest, AMoveThatChangesAnythingElseWritesThatColumnToo) {
  const struct {
    const char* column;
    DrawPath::Changes changes;
  } cases[] = {
      {"pageNumber", {.pageNumber = 2}},
      {"layerId", {.layerId = "other"}},
      {"color", {.color = 0xFF00FF00}},
      {"width", {.width = 9}},
      {"creationTime", {.creationTime = QDateTime::fromMSecsSinceEpoch(7)}},
  };
  insert({makeStroke("a")});
  for (const auto& changeCase : cases) {
    SCOPED_TRACE(changeCase.column);
    // Loaded again in each round because the previous case changed the row. The previous version
    // has to match the row, or the columns that differ would be judged wrongly. The x offset grows
    // by 3 each time, from 10 to 25 after the five cases.
    const auto loaded = load();
    DrawPath::Changes changes = changeCase.changes;
    changes.offsetXOfPage = loaded[0]->offsetXOfPage + 3;
    const auto changed = std::make_shared<DrawPath>(loaded[0]->copyWith(changes));
    statements.clear();
    ASSERT_TRUE(run(repos.updateBatchAsync({changed}, byId(loaded))));
    const QStringList updates = matching("UPDATE \"DrawPaths\"");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_TRUE(updates[0].contains(QStringLiteral("\"%1\"").arg(changeCase.column))) << updates[0].toStdString();
    EXPECT_EQ(DrawPath::fromMap(row("a")).toMap(), changed->toMap());
  }
}

TEST_F(DrawPathReposTest, UpdateFromAndPerRowUpdatesLeaveTheSameRows) {
  const auto prepare = [&](const QString& set) {
    DrawPathList strokes{makeStroke("a" + set, 1, 3, 1, set), makeStroke("b" + set, 1, 3, 2, set),
                         makeStroke("c" + set, 1, 3, 3, set)};
    insert(strokes);
    const auto loaded = run(repos.getListByStudysetAsync(set));
    DrawPathList changed{
        std::make_shared<DrawPath>(loaded[0]->copyWith({.color = 0xFF123456})),
        std::make_shared<DrawPath>(loaded[1]->copyWith({.points = StrokePointList::make({{0, 0, 1}, {1, 1, 1}}), .width = 1.0, .height = 1.0})),
        std::make_shared<DrawPath>(loaded[2]->copyWith({.layerId = QStringLiteral("l2")}))};
    return std::make_pair(changed, loaded);
  };
  const auto [viaFrom, beforeFrom] = prepare("x");
  // c has no previous version and is written whole: three column sets.
  ASSERT_TRUE(run(repos.updateBatchAsync(viaFrom, byId({beforeFrom[0], beforeFrom[1]}))));
  // One statement for the colour of a, one for points, width and height of b, and one for all of
  // c.
  EXPECT_EQ(count("WITH changes"), 3);

  // From here on the repository writes one UPDATE for each row, the way taken when UPDATE FROM is
  // not supported.
  DrawPathRepos::overrideUpdateFromSupport(database(), false);
  statements.clear();
  const auto [perRow, beforeRow] = prepare("y");
  ASSERT_TRUE(run(repos.updateBatchAsync(perRow, byId({beforeRow[0], beforeRow[1]}))));
  EXPECT_EQ(count("WITH changes"), 0);
  // The WITH form contains this text too, so the 0 above is what shows that these are three plain
  // updates.
  EXPECT_EQ(matching("UPDATE \"DrawPaths\" SET").size(), 3);
  EXPECT_EQ(matching("UPDATE \"DrawPaths\" SET").at(0),
            "UPDATE \"DrawPaths\" SET \"color\" = ? WHERE \"id\" = ?");

  for (const QString name : {"a", "b", "c"}) {
    tk::Json x = row(name + "x");
    tk::Json y = row(name + "y");
    for (auto* r : {&x, &y}) {
      r->erase("id");
      r->erase("studySetId");
    }
    EXPECT_EQ(x, y) << name.toStdString();
  }
}

TEST_F(DrawPathReposTest, AStrokeWithoutARowIsSkippedAndTheRestIsWritten) {
  for (const bool updateFrom : {true, false}) {
    SCOPED_TRACE(updateFrom);
    DrawPathRepos::overrideUpdateFromSupport(database(), updateFrom);
    execute("DELETE FROM DrawPaths");
    insert({makeStroke("a")});
    // Otherwise the second round could find the ghost message of the first.
    messages.lines.clear();
    const auto loaded = load();
    const auto recoloured = std::make_shared<DrawPath>(loaded[0]->copyWith({.color = 0xFF00FF00}));
    const auto ghost = makeStroke("ghost");
    // A missing row is logged and does not fail the batch. Afterwards ghost still says that its
    // row does not hold its points, and the journal names only a.
    EXPECT_TRUE(run(repos.updateBatchAsync({ghost, recoloured}, byId(loaded))));
    EXPECT_TRUE(messages.contains("ghost"));
    EXPECT_EQ(row("a")["color"], 0xFF00FF00LL);
    EXPECT_TRUE(recoloured->rowHoldsPoints(*recoloured->pointList()));
    EXPECT_FALSE(ghost->rowHoldsPoints(*ghost->pointList()));
    ASSERT_EQ(changes().size(), 1u);
    EXPECT_EQ(changes()[0].objectId, "a");
    EXPECT_TRUE(query("SELECT id FROM DrawPaths WHERE id = 'ghost'").empty());
  }
  // An empty update answers false, unlike an empty replacement, which answers true.
  EXPECT_FALSE(run(repos.updateBatchAsync({}, {})));
}

TEST_F(DrawPathReposTest, ManyRowsOfOneChangeShareStatementsOf128) {
  DrawPathList strokes;
  for (int i = 0; i < 129; ++i) strokes.push_back(makeStroke(QStringLiteral("p%1").arg(i), 1, 2, i));
  insert(strokes);
  const auto loaded = load();
  DrawPathList changed;
  for (const auto& s : loaded) changed.push_back(std::make_shared<DrawPath>(s->copyWith({.color = 0xFFABCDEF})));
  statements.clear();
  ASSERT_TRUE(run(repos.updateBatchAsync(changed, byId(loaded))));
  // 129 rows with the same changed column: 128 in the first statement and 1 in the second.
  EXPECT_EQ(count("WITH changes"), 2);
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM DrawPaths WHERE color = ?", {0xFFABCDEFLL})[0]["n"], 129);
}

TEST_F(DrawPathReposTest, StrokesOfManyRunsAreStoredAndReportedInTheirOrderOrNotAtAll) {
  DrawPathList strokes;
  // 2 * 128 + 3 = 259 strokes fill two runs of 128 and leave 3 for a third, with 2 to 6 points
  // each.
  for (int i = 0; i < 2 * 128 + 3; ++i) strokes.push_back(makeStroke(QStringLiteral("n%1").arg(i), 1, 2 + i % 5, i));
  ASSERT_TRUE(run(repos.replaceBatchAsync({}, strokes)));
  ASSERT_EQ(changes().size(), strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const tk::Json expected = strokes[i]->toMap();
    EXPECT_EQ(changes()[i].objectId, strokes[i]->id);
    EXPECT_EQ(changes()[i].rowMap, expected) << i;
    const tk::Json stored = row(strokes[i]->id);
    // Equal size plus equal values for every expected column rules out extra columns as well.
    EXPECT_EQ(stored.size(), expected.size()) << i;
    for (const auto& [column, value] : expected.items()) EXPECT_EQ(stored.value(column, tk::Json()), value) << column;
  }
  changes().clear();
  // A stroke of the last run is stored already: no stroke of any run is.
  DrawPathList again;
  for (int i = 0; i < 2 * 128; ++i) again.push_back(makeStroke(QStringLiteral("m%1").arg(i)));
  // n0 comes at position 256, in the third run, behind 256 new strokes. Its id is taken, so the
  // whole transaction is undone and even m0 of the first run is missing afterwards.
  again.push_back(makeStroke("n0"));
  EXPECT_FALSE(run(repos.replaceBatchAsync({}, again)));
  EXPECT_TRUE(query("SELECT id FROM DrawPaths WHERE id = 'm0'").empty());
  EXPECT_TRUE(changes().empty());
}

// Without a journal recording, new rows are not copied for it; one that
// starts before their commit reads them as stored.
TEST_F(DrawPathReposTest, NewRowsWrittenWhileNothingRecordsAreReportedAsStoredIfRecordingStartsBeforeTheCommit) {
  const auto sink = std::make_shared<tk::test::RecordingSyncChangeSink>();
  // setSink() returns the sink it replaces, kept here to be put back. The stroke stored next is
  // reported to neither sink.
  const auto journal = SyncChangeRecorder::setSink(nullptr);
  ASSERT_TRUE(run(repos.replaceBatchAsync({}, {makeStroke("unrecorded")})));
  // Switches recording on at the first insert of the batch, so after the write has begun and
  // before it commits. The 130 strokes take two runs, and those of the first must be reported as
  // well.
  database()->setStatementObserver([&](const QString& sql) {
    if (sql.startsWith(QStringLiteral("INSERT INTO \"DrawPaths\""))) SyncChangeRecorder::setSink(sink);
  });
  DrawPathList strokes;
  for (int i = 0; i < 128 + 2; ++i) strokes.push_back(makeStroke(QStringLiteral("n%1").arg(i), 1, 2 + i % 3, i));
  const bool written = run(repos.replaceBatchAsync({}, strokes)).committed;
  // Put back before the assertions, since a failing one would end the test with the wrong sink in
  // place.
  SyncChangeRecorder::setSink(journal);
  ASSERT_TRUE(written);
  EXPECT_TRUE(changes().empty());
  ASSERT_EQ(sink->changes.size(), strokes.size());
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const auto& change = sink->changes[i];
    EXPECT_EQ(change.operation, "storedUpsert");
    EXPECT_EQ(change.objectId, strokes[i]->id);
    EXPECT_EQ(change.studySetId, strokes[i]->studySetId);
    const std::optional<tk::Json> stored = run(change.loadRowMap());
    ASSERT_TRUE(stored) << i;
    const tk::Json expected = strokes[i]->toMap();
    for (const auto& [column, value] : expected.items()) EXPECT_EQ(stored->value(column, tk::Json()), value) << column;
  }
}

TEST_F(DrawPathReposTest, ReplacingDeletesAndInsertsInOneTransaction) {
  insert({makeStroke("old")});
  EXPECT_TRUE(run(repos.replaceBatchAsync({}, {})));
  EXPECT_TRUE(changes().empty());

  const auto pieces = DrawPathList{makeStroke("piece1"), makeStroke("piece2")};
  ASSERT_TRUE(run(repos.replaceBatchAsync({makeStroke("old")}, pieces)));
  EXPECT_EQ(idsOf(run(repos.getListByStudysetAsync("s"))), QStringList({"piece1", "piece2"}));
  ASSERT_EQ(changes().size(), 3u);
  EXPECT_EQ(changes()[0].operation, "delete");
  EXPECT_EQ(changes()[0].objectId, "old");
  EXPECT_EQ(changes()[1].objectId, "piece1");
  // An inserted stroke knows its row holds its points.
  EXPECT_TRUE(pieces[0]->rowHoldsPoints(*pieces[0]->pointList()));

  changes().clear();
  // piece2 is stored already, so its insert fails, and the deletion of piece1 in the same
  // transaction must be undone with it.
  EXPECT_FALSE(run(repos.replaceBatchAsync({pieces[0]}, {pieces[1]})));
  EXPECT_TRUE(messages.contains("提交笔迹擦除事务失败（删除 1，新增 1）: "));
  EXPECT_EQ(idsOf(run(repos.getListByStudysetAsync("s"))), QStringList({"piece1", "piece2"}));
  EXPECT_TRUE(changes().empty());

  // Deleting by set removes the rows without reporting them to the journal.
  run(repos.deleteByStudySetAsync("s"));
  EXPECT_TRUE(run(repos.getListByStudysetAsync("s")).empty());
  EXPECT_TRUE(changes().empty());
}

}  // namespace
