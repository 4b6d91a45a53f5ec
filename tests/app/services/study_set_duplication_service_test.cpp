/*
 * Checks that duplicating a study set copies its files and rows under new ids, and that a
 * cancelled or failed run leaves the library consistent. The tests call duplicateStudySetAsync on
 * the controller and then look at the folders on disk and at the database. The files are first
 * gathered in a folder with an unfinished name, then the rows are committed, and last the folder
 * is renamed. The failure tests stop the run in each of these phases, because what must remain
 * differs before and after the commit. The last test calls the id-mapping helpers directly.
 */
#include "services/study_set_duplication_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"
#include "controllers/study_controller.h"
#include "services/unfinished_study_set_copy.h"
#include "support/scripted_file_operations.h"
#include "support/write_file.h"
#include "support/scoped_preferences.h"
#include "base/app_paths.h"

namespace {

using tk::test::run;
using tk::test::writeFile;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Paths are relative to the directory, so source and copy can be compared. Hidden entries are
// included because .meta and .sync start with a dot, and the sort is needed because QDirIterator
// promises no order.
QStringList filesBelow(const QString& directory) {
  QStringList files;
  QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(directory).relativeFilePath(it.next());
  files.sort();
  return files;
}

class StudySetDuplicationTest : public ReposTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run(StudySetRepos().insertAsync(source, *database())));
    // Just the path; the folder itself appears when a test writes its first file.
    folder = run(AppPaths::studySetsDirectoryAsync()) + "/" + source.id;
  }

  // Fills the set with rows that refer to each other in every form used below: plain id columns,
  // ids inside JSON, and ids built into file and layer names. The copy has to rewrite each form,
  // or its rows would point back into the source.
  void insertContent() {
    using tk::test::insertRow;
    const std::string s = source.id.toStdString();
    insertRow("ExPages", {{"id", "ex1"}, {"studySetId", s}, {"filePathName", "a.pdf"}});
    // ex:ex1 has an ExPages row and gets a new id; ex:gone has none, so it must pass through as it
    // is.
    insertRow("StudyDocuments", {{"studysetId", s},
                                 {"filePathName", "a.pdf"},
                                 {"pageOrder", R"(["pdf:1","ex:ex1","ex:gone"])"},
                                 {"pageMargins", R"({"ex:ex1":{"top":1}})"}});
    insertRow("DocCards", {{"id", "card1"}, {"studysetId", s}, {"contentIds", R"(["content1"])"}, {"linkBy", ""}});
    // The liubaiId inside the rectangle is expected to be missing from the copy, while left stays.
    insertRow("DocCardContents", {{"id", "content1"},
                                  {"cardId", "card1"},
                                  {"studysetId", s},
                                  {"filePathName", "a.pdf"},
                                  {"rectExtractData", R"([{"rect":[{"liubaiId":"x","left":1}]}])"}});
    insertRow("MindMaps", {{"id", "map1"}, {"studySetId", s}, {"name", "m"}, {"isMaster", 1}});
    // An empty parentId is expected to arrive as NULL in the copy.
    insertRow("MindMapNodes", {{"id", "node1"}, {"studySetId", s}, {"mindMapId", "map1"}, {"parentId", ""}, {"cardId", "card1"}});
    insertRow("DocumentLayers", {{"id", "layer1"}, {"studySetId", s}, {"filePathName", "mindmap::map1"}});
    // This stroke holds two hidden references: the content id in the middle of filePathName and
    // the mind map id at the end of layerId.
    insertRow("DrawPaths", {{"id", "stroke1"},
                            {"studySetId", s},
                            {"filePathName", "__card_canvas__content1.canvas"},
                            {"layerId", "mindmap-layer::map1"},
                            {"points", "[]"}});
    insertRow("ReviewCardGroups", {{"id", "group1"}, {"studySetId", s}, {"name", "g"}});
    insertRow("ReviewCards", {{"id", "rc1"}, {"groupId", "group1"}, {"studySetId", s}, {"studyCardId", "card1"}});
    // Refers to a card that is not in the set, so neither this review card nor its record r2
    // belongs in the copy.
    insertRow("ReviewCards", {{"id", "rc2"}, {"groupId", "group1"}, {"studySetId", s}, {"studyCardId", "foreign"}});
    insertRow("ReviewRecords", {{"id", "r1"}, {"reviewCardId", "rc1"}, {"reviewedAt", 1}, {"difficulty", 1}});
    insertRow("ReviewRecords", {{"id", "r2"}, {"reviewCardId", "rc2"}, {"reviewedAt", 1}, {"difficulty", 1}});
    insertRow("StudyDocumentOutlines",
              {{"id", "o1"}, {"studySetId", s}, {"filePathName", "a.pdf"}, {"title", "t"}, {"pageNumber", 1}});
    // A child of o1, so the copy must use o1's new id as the parent.
    insertRow("StudyDocumentOutlines", {{"id", "o2"},
                                        {"studySetId", s},
                                        {"filePathName", "a.pdf"},
                                        {"parentId", "o1"},
                                        {"title", "u"},
                                        {"pageNumber", 2}});
    insertRow("StudyDocumentBookmarks", {{"id", "b1"}, {"studySetId", s}, {"filePathName", "a.pdf"}, {"pageNumber", 3}});
  }

  tk::test::ScopedPreferences preferences;
  // The dir value points away from the folder that the tests fill, so the copied files can just
  // have come from the folder named by the id. The password fields are set to show that protection
  // is not carried over.
  StudySet source{.id = newId(),
                  .name = "源",
                  .dir = "/somewhere/else",
                  .ownerAccountId = "guest_local",
                  .isProtected = true,
                  .passwordSalt = "salt",
                  .passwordHash = "hash"};
  QString folder;
  std::shared_ptr<StudyController> controller = std::make_shared<StudyController>();
};

TEST_F(StudySetDuplicationTest, TheCopyHoldsEveryFileAndRowUnderNewIds) {
  // Five bytes over 3 MiB, so that the file does not end on a round size.
  writeFile(folder + "/a.pdf", QByteArray(3 * 1024 * 1024 + 5, 'a'));
  writeFile(folder + "/.meta/cover.png", "png");
  // Together with the one below, this shows that .sync is left out at the top and deeper down; the
  // folder deep holds nothing else and adds no file to the copy.
  writeFile(folder + "/deep/.sync/skip.bin", "skip");
  writeFile(folder + "/.sync/skip.bin", "skip");
  insertContent();
  // The cover is stored as an absolute path into the source's folder, which the copy has to
  // replace with one into its own.
  execute("UPDATE StudySets SET coverPath = ? WHERE id = ?",
          {(folder + "/.meta/cover.png").toStdString(), source.id.toStdString()});

  // A name of blanks counts as none, so the copy is named after the source with a suffix.
  const auto copy = run(controller->duplicateStudySetAsync(source.id, {}, " ", {}));
  ASSERT_TRUE(copy.has_value());
  const QString copyFolder = run(AppPaths::studySetsDirectoryAsync()) + "/" + copy->id;
  EXPECT_EQ(copy->name, "源 副本");
  EXPECT_FALSE(copy->isProtected);
  EXPECT_EQ(copy->coverPath, copyFolder + "/.meta/cover.png");
  EXPECT_EQ(filesBelow(copyFolder), QStringList({".meta/cover.png", "a.pdf"}));
  EXPECT_EQ(QFileInfo(copyFolder + "/a.pdf").size(), 3 * 1024 * 1024 + 5);

  const std::string c = copy->id.toStdString();
  // Binds the copy's id to the single placeholder and takes the first row; front() requires that
  // the query finds one.
  const auto one = [&](const QString& sql) { return query(sql, {c}).front(); };
  const QString exPage = tk::json::toText(one("SELECT id FROM ExPages WHERE studySetId = ?")["id"]);
  EXPECT_NE(exPage, "ex1");
  const auto document = one("SELECT pageOrder, pageMargins FROM StudyDocuments WHERE studysetId = ?");
  EXPECT_EQ(tk::json::toText(document["pageOrder"]), QStringLiteral(R"(["pdf:1","ex:%1","ex:gone"])").arg(exPage));
  EXPECT_EQ(tk::json::toText(document["pageMargins"]), QStringLiteral(R"({"ex:%1":{"top":1}})").arg(exPage));
  const QString card = tk::json::toText(one("SELECT id FROM DocCards WHERE studysetId = ?")["id"]);
  const auto content = one("SELECT id, cardId, rectExtractData FROM DocCardContents WHERE studysetId = ?");
  EXPECT_EQ(tk::json::toText(content["cardId"]), card);
  EXPECT_EQ(tk::json::toText(content["rectExtractData"]), R"([{"rect":[{"left":1}]}])");
  const QString map = tk::json::toText(one("SELECT id FROM MindMaps WHERE studySetId = ?")["id"]);
  const auto node = one("SELECT parentId, cardId, mindMapId FROM MindMapNodes WHERE studySetId = ?");
  EXPECT_TRUE(node["parentId"].is_null());
  EXPECT_EQ(tk::json::toText(node["cardId"]), card);
  EXPECT_EQ(tk::json::toText(node["mindMapId"]), map);
  const auto stroke = one("SELECT filePathName, layerId FROM DrawPaths WHERE studySetId = ?");
  // The prefix and the ending stay, and the id between them is the new content id:
  // __card_canvas__content1.canvas becomes __card_canvas__<new id>.canvas.
  EXPECT_EQ(tk::json::toText(stroke["filePathName"]), "__card_canvas__" + tk::json::toText(content["id"]) + ".canvas");
  EXPECT_EQ(tk::json::toText(stroke["layerId"]), "mindmap-layer::" + map);
  EXPECT_EQ(tk::json::toText(one("SELECT filePathName FROM DocumentLayers WHERE studySetId = ?")["filePathName"]),
            "mindmap::" + map);
  // rc1 alone, since the card of rc2 is outside the set.
  EXPECT_EQ(query("SELECT * FROM ReviewCards WHERE studySetId = ?", {c}).size(), 1u);
  EXPECT_EQ(
      query("SELECT r.* FROM ReviewRecords r JOIN ReviewCards k ON k.id = r.reviewCardId WHERE k.studySetId = ?", {c})
          .size(),
      1u);
  // Ordered by page number, so index 0 is the copy of o1 on page 1 and index 1 the copy of o2 on
  // page 2.
  const auto outlines =
      query("SELECT id, parentId FROM StudyDocumentOutlines WHERE studySetId = ? ORDER BY pageNumber", {c});
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[1]["parentId"], outlines[0]["id"]);
  EXPECT_NE(tk::json::toText(outlines[0]["id"]), "o1");
  EXPECT_EQ(query("SELECT * FROM StudyDocumentBookmarks WHERE studySetId = ?", {c}).size(), 1u);
  // The controller has put the copy at the end of its list without a reload by the test.
  EXPECT_EQ(controller->studySets.value().back().id, copy->id);
}

// More strokes than one copied page, written between another set's strokes
// and against their time order, so that neither the set's index nor the
// table's order alone gives the right sequence.
TEST_F(StudySetDuplicationTest, StrokesAcrossPagesKeepTheirOrderAndPoints) {
  using tk::test::insertRow;
  constexpr int kStrokes = 300;
  // One transaction around the 600 inserts saves a commit for each of them.
  execute("BEGIN");
  // Stroke i gets the points [i], which identify it later. Its creationTime falls from 300 to 1 as
  // i rises, and odd and even strokes go to different documents, so sorting by time or by document
  // gives another sequence than rowid.
  for (int i = 0; i < kStrokes; ++i) {
    for (const QString& set : {source.id, QStringLiteral("other-set")}) {
      insertRow("DrawPaths", {{"id", (set + QString::number(i)).toStdString()},
                              {"studySetId", set.toStdString()},
                              {"filePathName", i % 2 ? "a.pdf" : "b.pdf"},
                              {"creationTime", kStrokes - i},
                              {"points", QStringLiteral("[%1]").arg(i).toStdString()}});
    }
  }
  execute("COMMIT");
  const auto copy = run(controller->duplicateStudySetAsync(source.id, {}, "copy", {}));
  ASSERT_TRUE(copy.has_value());
  // Rowid order is the order of insertion, so equal lists mean that the copy wrote its strokes in
  // the source's sequence.
  const auto pointsOf = [&](const QString& set) {
    std::vector<std::string> points;
    for (const auto& row :
         query("SELECT points FROM DrawPaths WHERE studySetId = ? ORDER BY rowid", {set.toStdString()})) {
      points.push_back(row["points"].get<std::string>());
    }
    return points;
  };
  EXPECT_EQ(pointsOf(copy->id), pointsOf(source.id));
  EXPECT_EQ(pointsOf(copy->id).size(), std::size_t(kStrokes));
  // 300 each for the source, the other set and the copy, with no id used twice.
  EXPECT_EQ(query("SELECT DISTINCT id FROM DrawPaths").size(), std::size_t(3 * kStrokes));

  // Each surface of the copy has a revision of its own, and the stroke-cache
  // triggers still renew them afterwards.
  const QString revisions = "SELECT filePathName, revision FROM StrokeCacheRevisions WHERE studySetId = ? "
                            "ORDER BY filePathName";
  const auto copied = query(revisions, {copy->id.toStdString()});
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0]["filePathName"], "a.pdf");
  EXPECT_EQ(copied[1]["filePathName"], "b.pdf");
  // Index 0 is a.pdf on both sides because the query sorts by name.
  EXPECT_NE(copied[0]["revision"], query(revisions, {source.id.toStdString()})[0]["revision"]);
  // An insert after the copy has to change the revision of its surface, which happens only if the
  // triggers are working again.
  insertRow("DrawPaths", {{"id", "later"}, {"studySetId", copy->id.toStdString()}, {"filePathName", "a.pdf"}});
  EXPECT_NE(query(revisions, {copy->id.toStdString()})[0]["revision"], copied[0]["revision"]);
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'DrawPaths'").size(), 4u);
}

// Every column but the four that the copy sets keeps the source's value and
// storage class, a REAL column holding an integer-looking value included.
TEST_F(StudySetDuplicationTest, StrokesKeepEveryOtherColumn) {
  using tk::test::insertRow;
  // The values are picked to show a loss on the way: a color and a time too large for a signed
  // 32-bit integer, a whole number in a REAL column, a negative offset and a very large one.
  insertRow("DrawPaths", {{"id", "stroke1"},
                          {"studySetId", source.id.toStdString()},
                          {"filePathName", "a.pdf"},
                          {"layerId", "layer"},
                          {"pageNumber", 7},
                          {"brushType", 2},
                          {"color", 0xFF112233},
                          {"baseStrokeWidth", 2.0},
                          {"unitVersion", 0},
                          {"points", R"([{"x":1.5,"y":2,"pressure":0.3}])"},
                          {"offsetXOfPage", -3.25},
                          {"offsetYOfPage", 1e9},
                          {"creationTime", std::int64_t{1} << 41},
                          {"traceCalmness", 0.7}});
  const auto copy = run(controller->duplicateStudySetAsync(source.id, {}, "copy", {}));
  ASSERT_TRUE(copy.has_value());
  QStringList kept;
  // The columns come from the schema, so one added later is compared without a change here.
  for (const auto& column : DatabaseSchema::table("DrawPaths").columns) {
    const QString name = QString::fromLatin1(column.name);
    if (!QStringList{"id", "studySetId", "filePathName", "layerId"}.contains(name)) {
      // The storage class is selected next to the value, because 2 and 2.0 can compare equal as
      // numbers although one is an integer and the other a real.
      kept << DatabaseSchema::quoted(name) << QStringLiteral("typeof(%1)").arg(DatabaseSchema::quoted(name));
    }
  }
  const QString values = QStringLiteral("SELECT %1 FROM DrawPaths WHERE studySetId = ?").arg(kept.join(", "));
  const auto copied = query(values, {copy->id.toStdString()});
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied, query(values, {source.id.toStdString()}));
  EXPECT_NE(query("SELECT id FROM DrawPaths WHERE studySetId = ?", {copy->id.toStdString()})[0]["id"], "stroke1");
}

// Sizes around the copy's chunks and its jobs of four chunks.
TEST_F(StudySetDuplicationTest, FilesOfEverySizeKeepTheirBytes) {
  constexpr qint64 chunk = StudySetDuplicationService::copyChunkBytes;
  // Nothing, one byte, a full chunk and one byte more, then exactly one job of four chunks, a
  // second job of 7 bytes, and a third job that holds one chunk less a byte, as 9 = 4 + 4 + 1.
  const std::vector<qint64> sizes = {0, 1, chunk, chunk + 1, 4 * chunk, 4 * chunk + 7, 9 * chunk - 1};
  QHash<QString, QByteArray> written;
  for (const qint64 size : sizes) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The pattern repeats after 1792 bytes (7 times 256), so a chunk written to a wrong offset
    // shows up unless it is off by a multiple of that.
    for (qint64 i = 0; i < size; ++i) bytes[i] = char(i * 31 / 7);
    const QString name = QStringLiteral("f/%1.bin").arg(size);
    writeFile(folder + "/" + name, bytes);
    written.insert(name, bytes);
  }
  const auto copy = run(controller->duplicateStudySetAsync(source.id, {}, "copy", {}));
  ASSERT_TRUE(copy.has_value());
  const QString copyFolder = run(AppPaths::studySetsDirectoryAsync()) + "/" + copy->id;
  EXPECT_EQ(filesBelow(copyFolder).size(), sizes.size());
  for (auto it = written.cbegin(); it != written.cend(); ++it) {
    QFile file(copyFolder + "/" + it.key());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
    // Compared as a bool, so a mismatch prints the file's name and not its megabytes.
    EXPECT_TRUE(file.readAll() == it.value()) << it.key().toStdString();
  }
}

TEST_F(StudySetDuplicationTest, AnEmptySetReportsTheFiveSteps) {
  // The folder exists but holds no file, which is the case without any bytes to measure progress
  // by.
  QDir().mkpath(folder);
  std::vector<std::pair<double, QString>> steps;
  run(controller->duplicateStudySetAsync(
      source.id, {}, "copy", [&steps](double fraction, QString stage) { steps.emplace_back(fraction, stage); }));
  // With no file to copy, progress jumps from 0.0 to 0.4, where reading the content begins, and
  // that stage is reported twice. The fractions are compared exactly.
  const std::vector<std::pair<double, QString>> expected = {{0.0, "正在准备复制"},
                                                            {0.0, "正在统计文件"},
                                                            {0.4, "正在读取学习集内容"},
                                                            {0.4, "正在读取学习集内容"},
                                                            {1.0, "复制完成"}};
  EXPECT_EQ(steps, expected);
}

TEST_F(StudySetDuplicationTest, ACancelWhileCopyingFilesLeavesNoFolderAndNoRows) {
  writeFile(folder + "/big.bin", QByteArray(6 * 1024 * 1024, 'b'));
  insertContent();
  bool copying = false;
  // Once set, the flag stays set. The cancel callback reads it, so the run is cancelled only after
  // copying files has really begun.
  const auto progress = [&copying](double, QString stage) { copying = copying || stage.startsWith("正在复制文件"); };
  EXPECT_THROW(run(controller->duplicateStudySetAsync(
                   source.id, [&copying] { return copying; }, "copy", progress)),
               StudySetDuplicationCancelled);
  // Neither a finished nor an unfinished folder of the copy may remain next to the source.
  EXPECT_EQ(QDir(run(AppPaths::studySetsDirectoryAsync())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{source.id});
  EXPECT_EQ(query("SELECT * FROM StudySets").size(), 1u);
  EXPECT_EQ(query("SELECT * FROM MindMaps").size(), 1u);
  // Zero and not one, because the fixture inserts the source through the repository and the
  // controller's list was never loaded.
  EXPECT_EQ(controller->studySets.value().size(), 0u);
}

TEST_F(StudySetDuplicationTest, AFailingRowCopyRollsBackAndRemovesTheFolder) {
  writeFile(folder + "/a.pdf", "pdf");
  insertContent();
  // Makes SQLite itself refuse a row in the middle of the copy, after the files are in place under
  // the unfinished name.
  execute(
      "CREATE TRIGGER refuse_bookmarks BEFORE INSERT ON StudyDocumentBookmarks BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  EXPECT_ANY_THROW(run(controller->duplicateStudySetAsync(source.id, {}, "copy", {})));
  EXPECT_EQ(query("SELECT * FROM StudySets").size(), 1u);
  // Counts the rows of all sets, so a single one means that no copied card outlived the rollback.
  EXPECT_EQ(query("SELECT * FROM DocCards").size(), 1u);
  EXPECT_EQ(QDir(run(AppPaths::studySetsDirectoryAsync())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

// A kill before the rows commit leaves a folder the next start knows to
// remove, and one after them leaves the whole copy, which it puts in place.
TEST_F(StudySetDuplicationTest, TheFilesWaitUnderAnUnfinishedNameUntilTheRowsCommit) {
  writeFile(folder + "/a.pdf", "pdf");
  insertContent();
  const QDir sets(run(AppPaths::studySetsDirectoryAsync()));
  QStringList whileCopyingRows;
  const auto progress = [&](double, QString stage) {
    // Only the first such report takes the listing, while the rows are not yet committed.
    if (stage.startsWith("正在复制内容") && whileCopyingRows.isEmpty())
      whileCopyingRows = sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  };
  const auto copy = run(controller->duplicateStudySetAsync(source.id, {}, "copy", progress));
  ASSERT_TRUE(copy);
  QStringList unfinished{source.id, copy->id + UnfinishedStudySetCopy::suffix};
  // The new id is random, so which folder comes first is not known; entryList sorts by name, and
  // the expectation has to do the same.
  unfinished.sort();
  EXPECT_EQ(whileCopyingRows, unfinished);
  QStringList done{source.id, copy->id};
  done.sort();
  EXPECT_EQ(sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot), done);
  EXPECT_EQ(filesBelow(sets.filePath(copy->id)), QStringList{"a.pdf"});
}

TEST_F(StudySetDuplicationTest, ACopyWhoseRowsCommittedStaysWhenItCannotMoveIntoPlace) {
  writeFile(folder + "/a.pdf", "pdf");
  tk::test::InstalledFileOperations files;
  // Lets the rename fail with a permission error, after the rows have been committed.
  files->renameFailures = {EACCES};
  EXPECT_ANY_THROW(run(controller->duplicateStudySetAsync(source.id, {}, "copy", {})));
  // The call threw, but the rows stay: at this point the commit cannot be taken back, so deleting
  // the folder would leave a set without files.
  ASSERT_EQ(query("SELECT * FROM StudySets").size(), 2u);
  const QDir sets(run(AppPaths::studySetsDirectoryAsync()));
  const QStringList copies = sets.entryList({"*" + UnfinishedStudySetCopy::suffix}, QDir::Dirs);
  ASSERT_EQ(copies.size(), 1) << "the next start puts it in place";
  EXPECT_EQ(filesBelow(sets.filePath(copies.front())), QStringList{"a.pdf"});
}

TEST_F(StudySetDuplicationTest, JsonColumnsFollowTheirRules) {
  using Service = StudySetDuplicationService;
  // Knows just a, so b plays the id without a mapping in the checks below.
  const Service::IdMap ids{{"a", "A"}};
  // Empty text and values that are no text become null; an unknown id is kept, not dropped.
  EXPECT_EQ(Service::_mapNullableId("", ids), nullptr);
  EXPECT_EQ(Service::_mapNullableId(3, ids), nullptr);
  EXPECT_EQ(Service::_mapNullableId("a", ids), "A");
  EXPECT_EQ(Service::_mapNullableId("b", ids), "b");
  // A missing list becomes an empty one, and text that is no list comes back untouched. Within a
  // list a null turns into an empty string, so positions do not shift.
  EXPECT_EQ(Service::_remapJsonStringList(nullptr, ids), "[]");
  EXPECT_EQ(Service::_remapJsonStringList("not a list", ids), "not a list");
  EXPECT_EQ(Service::_remapJsonStringList(R"(["a","b",null])", ids), R"(["A","b",""])");
  // Here the ids are the values of the object and the keys stay; empty text gives an empty object.
  EXPECT_EQ(Service::_remapActiveLayerIds("", ids), "{}");
  EXPECT_EQ(Service::_remapActiveLayerIds(R"({"doc":"a"})", ids), R"({"doc":"A"})");
  EXPECT_EQ(Service::_remapPageOrder(nullptr, ids), nullptr);
  // Here the ids are in the keys, and just those after ex: are mapped, so pdf:2 keeps its key.
  EXPECT_EQ(Service::_remapPageMargins(R"({"ex:a":{"top":1},"pdf:2":{}})", ids), R"({"ex:A":{"top":1},"pdf:2":{}})");
}

}  // namespace
