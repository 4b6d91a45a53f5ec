/*
 * Checks tapes at two levels: the value type's geometry and row reading, then the repo's writes
 * and reads on a real database. List writes take the caller's transaction or the database itself,
 * report failure as false and journal a change for each row they touch. Rows whose units were not
 * migrated are refused by Tape::fromMap, and the reads differ in how they pass that on: a study
 * set listing logs the row and skips it, a read by ids throws.
 */
#include "database/repos/tape_repos.h"

#include "database/db_helper.h"
#include "repos_test_fixture.h"
#include "base/format_error.h"

namespace {

using tk::test::run;

// A horizontal tape from x 0 to 100 with width 5, so hit-test distances can be read straight off a
// point's coordinates.
Tape tape(const QString& id, EPositionType space = EPositionType::pdfPage) {
  return {.id = id,
          .studySetId = "s",
          .filePathName = "a.pdf",
          .layerId = "l",
          .pageNumber = 1,
          .style = ETextureStyle::solid,
          .color = 0xFFFF0000,
          .width = 5,
          .coordinateSpace = space,
          .start = {0, 0},
          .end = {100, 0},
          .isVisual = true};
}

TEST(Tape, HitTestAndWidthFollowTheTapesSpace) {
  const Tape page = tape("t");
  // The width is stored in millimetres and a page is measured in points: 5 * 72 / 25.4 = 14.17. On
  // a canvas the stored 5 is used as it is.
  EXPECT_DOUBLE_EQ(page.coordinateWidth(), 14.173228346456694);
  EXPECT_EQ(tape("c", EPositionType::canvas).coordinateWidth(), 5);
  struct Case {
    QPointF point;
    bool hit;
  };
  // Half of 14.17 is about 7.087, so a distance of 7 hits and 7.1 misses. Points at x -1 and 101
  // lie on the tape's line but past its ends, and there is no tolerance there.
  for (const auto& c : {Case{{50, 7}, true}, Case{{50, 7.1}, false}, Case{{-1, 0}, false}, Case{{101, 0}, false},
                        Case{{0, -7}, true}}) {
    EXPECT_EQ(page.isPerpendicularAndWithinDistance(c.point), c.hit) << c.point.x() << "," << c.point.y();
  }
  // With both ends equal there is no line to be perpendicular to. Here 4.5 hits and 5.1 misses, so
  // the reach is more than the half width of 2.5.
  const Tape dot = tape("d", EPositionType::canvas).copyWith({.end = QPointF(0, 0)});
  EXPECT_TRUE(dot.isPerpendicularAndWithinDistance({0, 4.5}));
  EXPECT_FALSE(dot.isPerpendicularAndWithinDistance({0, 5.1}));
}

TEST(Tape, RowsOfOldUnitsAreRefusedAndStylesFallBack) {
  // Gives the refusal's text, or an empty string if the row was accepted; an exception of another
  // type passes through and fails the test.
  const auto refusal = [](tk::Json row) {
    try {
      Tape::fromMap(row);
    } catch (const FormatError& error) {
      return error.message();
    }
    return QString();
  };
  const QString message = QStringLiteral("胶带 t 的尺寸单位或坐标空间尚未迁移，拒绝按错误宽度加载");
  for (const auto& [key, value] : std::vector<std::pair<std::string, tk::Json>>{
           {"unitVersion", 0}, {"unitVersion", nullptr}, {"coordinateSpace", 1}, {"coordinateSpace", nullptr}}) {
    tk::Json row = tape("t").toMap();
    // A null in the table stands for a missing column, so the key is removed and not set to null.
    if (value.is_null()) {
      row.erase(key);
    } else {
      row[key] = value;
    }
    EXPECT_EQ(refusal(row), message) << key;
  }
  // An unknown style is no reason to lose the tape: out of range numbers and text alike read as
  // type1.
  for (const tk::Json& style : {tk::Json(7), tk::Json(-1), tk::Json("solid")}) {
    tk::Json row = tape("t").toMap();
    row["style"] = style;
    EXPECT_EQ(Tape::fromMap(row).style, ETextureStyle::type1) << style.dump();
  }
  tk::Json row = tape("t", EPositionType::canvas).toMap();
  row["startX"] = 3;
  // Unlike unitVersion, a missing coordinateUnitVersion does not refuse the row; it reads as 0.
  row.erase("coordinateUnitVersion");
  const Tape read = Tape::fromMap(row);
  EXPECT_EQ(read.start.x(), 3.0);
  EXPECT_EQ(read.coordinateSpace, EPositionType::canvas);
  EXPECT_EQ(read.coordinateUnitVersion, 0);
  const Tape wider = read.copyWith({.width = 8});
  EXPECT_EQ(wider.width, 8);
  EXPECT_EQ(wider.style, read.style);
  EXPECT_EQ(wider.color, read.color);
}

using TapeReposTest = ReposTest;

TEST_F(TapeReposTest, ListWritesRunInTheCallersTransaction) {
  TapeRepos repos;
  auto db = database();
  // The lambda captures by reference, which holds because run waits for the transaction to end.
  // Inside a coroutine only the EXPECT macros fit, since the ASSERT ones use a plain return.
  run(db->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    EXPECT_TRUE(co_await repos.insertListAsync({tape("a"), tape("b")}, txn));
  }));
  EXPECT_EQ(run(repos.getListAsync("s", "a.pdf")).size(), 2u);
  EXPECT_EQ(changes().size(), 2u);

  // The caller rolls back on false; nothing is reported then.
  changes().clear();
  // "a" is already stored, so the insert answers false without throwing. The throw here is what
  // makes the transaction roll back, which takes "c" with it and leaves two rows.
  EXPECT_THROW(run(db->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
                 const bool inserted = co_await repos.insertListAsync({tape("c"), tape("a")}, txn);
                 if (!inserted) throw std::runtime_error("rolled back");
               })),
               std::runtime_error);
  EXPECT_TRUE(messages.contains("批量添加失败: "));
  EXPECT_EQ(run(repos.getListByStudysetAsync("s")).size(), 2u);
  EXPECT_TRUE(changes().empty());

  auto moved = tape("a").copyWith({.start = QPointF(1, 1)});
  ASSERT_TRUE(run(repos.updateListAsync({moved}, *database())));
  EXPECT_FALSE(run(repos.updateListAsync({tape("ghost")}, *database())));
  run(db->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    EXPECT_TRUE(co_await repos.updateAsync(moved.copyWith({.isVisual = false}), txn));
    EXPECT_FALSE(co_await repos.updateAsync(tape("ghost"), txn));
    EXPECT_TRUE(co_await repos.deleteListAsync({"b", "ghost"}, txn));
  }));
  // The three changes are the list update of "a", its second update in the transaction and the
  // deletion of "b". The "ghost" calls add none, although deleting it in a list still counts as
  // success.
  ASSERT_EQ(changes().size(), 3u);
  EXPECT_EQ(changes()[2].operation, "delete");
  EXPECT_EQ(changes()[2].objectId, "b");
  EXPECT_FALSE(run(repos.getListAsync("s", "a.pdf")).at(0).isVisual);

  // Removing a whole study set's tapes is not journaled row by row: the count stays at 3 although
  // "a" was still there.
  run(repos.deleteByStudySetAsync("s"));
  EXPECT_TRUE(run(repos.getListByStudysetAsync("s")).empty());
  EXPECT_EQ(changes().size(), 3u);
}

TEST_F(TapeReposTest, AnUnmigratedRowIsLeftOutOfTheRead) {
  TapeRepos repos;
  run(database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await repos.insertListAsync({tape("a"), tape("b")}, txn);
  }));
  // The repo writes current rows, so the old unit has to be put in by direct SQL.
  execute("UPDATE Tapes SET unitVersion = 0 WHERE id = 'b'");
  const auto listed = run(repos.getListByStudysetAsync("s"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, "a");
  EXPECT_TRUE(messages.contains(QStringLiteral("胶带 b 的尺寸单位或坐标空间尚未迁移")));
}

// More ids than one query binds: the rows still come in the ids' order,
// an id given twice twice, one without a row left out.
TEST_F(TapeReposTest, AReadByIdsKeepsTheirOrderAcrossQueries) {
  TapeRepos repos;
  std::vector<Tape> stored;
  QStringList ids;
  for (qsizetype i = 0; i < ReposBase::idsPerQuery + 5; ++i) {
    stored.push_back(tape(QStringLiteral("t%1").arg(i)));
    // Prepending makes the wanted order the reverse of the insertion order, so rows returned in
    // table order would fail.
    ids.prepend(stored.back().id);
  }
  ids.insert(3, QStringLiteral("none"));
  ids.append(QStringLiteral("t0"));
  QStringList expected = ids;
  expected.removeAll(QStringLiteral("none"));
  run(database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
    co_await repos.insertListAsync(stored, txn);
    QStringList read;
    for (const Tape& tape : co_await repos.getListByIdsAsync(ids, txn)) read << tape.id;
    EXPECT_EQ(read, expected);
  }));
  // A caller naming its ids must not get a shorter list without notice, so one old row fails the
  // whole read, even though "t6" is fine.
  execute("UPDATE Tapes SET unitVersion = 0 WHERE id = 't7'");
  EXPECT_THROW(run(database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
                 co_await repos.getListByIdsAsync({"t6", "t7"}, txn);
               })),
               FormatError);
}

}  // namespace
