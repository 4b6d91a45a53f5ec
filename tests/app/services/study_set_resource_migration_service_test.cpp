/*
 * Runs the migration that moves a study set's files out of ".sync" folders into "resources" and
 * rewrites the database values that name them. The fixture registers a set in a temporary data
 * directory, and its helpers plant files and rows for content, the blob cache and queued changes.
 * A test plants its state, runs the migration for one set or for all, then compares disk and
 * database. Content rows and payloads end up with paths relative to the set folder, while
 * blob-cache paths stay absolute.
 */
#include "services/study_set_resource_migration_service.h"

#include "database/db_helper.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Expected target names are built from this digest of the file's bytes, since the sha256 column
// that blobCache fills holds only 'x'.
QString sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class StudySetResourceMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override { std::tie(studySetId, setDir) = addStudySet(); }

  // Makes both halves of a set, the StudySets row and the folder it points to. The pair is
  // returned rather than stored, so a test can add further sets beside the one SetUp keeps in
  // studySetId and setDir.
  std::pair<QString, QString> addStudySet() {
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString dir = QDir(data.path()).filePath("study_sets/" + newId);
    QDir().mkpath(dir);
    sql("INSERT INTO StudySets (id, name, dir, creationTime, lastOpenTime) VALUES (?, '集', ?, 0, 0)",
        {newId.toStdString(), dir.toStdString()});
    return {newId, dir};
  }

  std::string id() const { return studySetId.toStdString(); }
  tk::SqlRows sql(const QString& statement, tk::SqlArgs args = {}) {
    auto database = run(DBHelper::instance().database());
    return run(database->query(statement, std::move(args)));
  }
  QString write(const QString& relative, const QByteArray& bytes) { return write(setDir, relative, bytes); }
  // Creates missing parent folders first, because opening a QFile for writing does not. The file
  // closes when the function returns, so the bytes are on disk before a migration starts.
  static QString write(const QString& folder, const QString& relative, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  void picture(const QString& objectId, int type, const QString& data) { picture(studySetId, objectId, type, data); }
  // The tests pass type 1 where data holds a file path and type 0 where it holds plain text; the
  // migration has to tell them apart.
  void picture(const QString& setId, const QString& objectId, int type, const QString& data) {
    sql("INSERT INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, data, positionType, "
        "offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime) "
        "VALUES (?, ?, 'a.pdf', 'l', 0, ?, ?, 0, 0, 0, 0, 1, 1, 0, 0)",
        {objectId.toStdString(), setId.toStdString(), type, data.toStdString()});
  }
  void blobCache(const QString& blobId, const QString& localPath) { blobCache(studySetId, blobId, localPath); }
  void blobCache(const QString& setId, const QString& blobId, const QString& localPath) {
    sql("INSERT INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, updatedAt) "
        "VALUES (?, ?, 'x', ?, 'uploaded', 0)",
        {blobId.toStdString(), setId.toStdString(), localPath.toStdString()});
  }
  // The row id is a fresh UUID, so queued changes do not collide, while objectId is the same fixed
  // word for each. Tests therefore find the row again by its set.
  void pendingChange(const QString& setId, const QString& objectType, const tk::Json& payload) {
    sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, blobRefsJson, "
        "createdAt) VALUES (?, ?, ?, 'object', 'upsert', ?, '[]', 0)",
        {QUuid::createUuid().toString().toStdString(), setId.toStdString(), objectType.toStdString(),
         tk::json::dump(payload).toStdString()});
  }
  // Reads the first column of the first row, so the statement must select a text column and match
  // at least one row.
  QString text(const QString& statement, tk::SqlArgs args) {
    return QString::fromStdString(sql(statement, std::move(args)).at(0).begin()->get<std::string>());
  }
  void migrate() { run(StudySetResourceMigrationService().migrateStudySetAsync(studySetId)); }

  tk::test::TemporaryDataDirectory data;
  QString studySetId;
  QString setDir;
};

TEST_F(StudySetResourceMigrationTest, MovesAPictureAndRewritesRowsQueuedChangesAndTheBlobCache) {
  // The file gets named in two ways: relative to the set folder in the content row, and by full
  // path in the cache row, the queued payload and its blob reference. All four have to follow the
  // move.
  const QString legacy = write(".sync/draw_object_picture/P1.PNG", "picture");
  picture("pic", 1, ".sync/draw_object_picture/P1.PNG");
  blobCache("b1", legacy);
  const QString payload = tk::json::dump(tk::Json{{"id", "pic"}, {"data", legacy.toStdString()}});
  // The innermost braces are key-value pairs, the next level makes them one object, and the outer
  // level is the array's element list, so the result is an array holding a single object.
  const QString refs = tk::json::dump(tk::Json::array({{{"blobId", "b1"}, {"localPath", legacy.toStdString()}}}));
  sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, blobRefsJson, "
      "createdAt) VALUES ('change-1', ?, 'TextOrPictureInfo', 'pic', 'upsert', ?, ?, 0)",
      {id(), payload.toStdString(), refs.toStdString()});

  migrate();

  // The new name is the blob id plus the lower-cased extension: P1.PNG with blob b1 becomes
  // b1.png, in the subfolder of the same name under resources.
  const QString target = QDir(setDir).filePath("resources/draw_object_picture/b1.png");
  QFile moved(target);
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "picture");
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'pic'", {}), "resources/draw_object_picture/b1.png");
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'b1'", {}), target);
  const tk::Json pending = tk::json::parse(text("SELECT payloadJson FROM SyncPendingChanges", {}));
  // The payload held the full path before the run and holds the relative one now, the same form as
  // the content row. The blob reference below keeps a full path.
  EXPECT_EQ(pending["data"], "resources/draw_object_picture/b1.png");
  const tk::Json pendingRefs = tk::json::parse(text("SELECT blobRefsJson FROM SyncPendingChanges", {}));
  EXPECT_EQ(pendingRefs[0]["localPath"], target.toStdString());
  EXPECT_FALSE(QFileInfo::exists(legacy));
  // Once its last file has moved, the emptied ".sync" folder goes too.
  EXPECT_FALSE(QFileInfo::exists(QDir(setDir).filePath(".sync")));

  // A second run finds nothing left to move.
  migrate();
  EXPECT_TRUE(QFileInfo(target).isFile());
}

TEST_F(StudySetResourceMigrationTest, CleansOnlyTheSetsOwnLegacyFilesAndKeepsDocuments) {
  // No row names this file, so it is deleted rather than moved, together with its folder.
  write(".sync/ex_page_picture/stale.pdf", "stale");
  // A StudyDocuments row names this file, which keeps it in place although it lies under ".sync".
  const QString document = write(".sync/lecture.pdf", "%PDF-1.4");
  sql("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, position, kuotuLeft, "
      "kuotuRight) VALUES (?, '.sync/lecture.pdf', 'L', 0, 0, '', 0, 0)",
      {id()});
  // The blob cache names the document file too: it still does not move.
  blobCache("doc-blob", document);
  // Text that merely mentions ".sync" must come through unchanged, since type 0 data is not a
  // path.
  picture("text", 0, "see .sync/notes");
  QTemporaryDir elsewhere;
  // Has the same ".sync/draw_object_picture" tail as a legacy file but lies outside the set
  // folder. Matching on the tail alone would wrongly take it.
  const QString outside = QDir(elsewhere.path()).filePath(".sync/draw_object_picture/o.png");
  QDir().mkpath(QFileInfo(outside).absolutePath());
  // Opening for writing is enough to create the file, which stays empty; only its existence is
  // checked later.
  QFile(outside).open(QIODevice::WriteOnly);
  picture("outside", 1, outside);

  migrate();

  EXPECT_FALSE(QFileInfo::exists(QDir(setDir).filePath(".sync/ex_page_picture")));
  EXPECT_TRUE(QFileInfo::exists(document));
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'doc-blob'", {}), document);
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'outside'", {}), outside);
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'text'", {}), "see .sync/notes");
}

TEST_F(StudySetResourceMigrationTest, AnOccupiedTargetGetsTheContentHashBesideIt) {
  write(".sync/draw_object_picture/a.png", "new picture");
  // Takes the name the move would choose, b1.png, with different bytes. The moved picture must
  // become b1_<hash of its own bytes>.png, and the file already there must keep its content.
  write("resources/draw_object_picture/b1.png", "another picture");
  picture("pic", 1, ".sync/draw_object_picture/a.png");
  blobCache("b1", QDir(setDir).filePath(".sync/draw_object_picture/a.png"));

  migrate();

  const QString expected = "resources/draw_object_picture/b1_" + sha256Hex("new picture") + ".png";
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'pic'", {}), expected);
  QFile kept(QDir(setDir).filePath("resources/draw_object_picture/b1.png"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "another picture");
}

TEST_F(StudySetResourceMigrationTest, BlobCacheRowsOfEverySetThatNameTheMovedFileFollowIt) {
  // Brackets and wildcards in the name stand for themselves.
  const QString legacy = write(".sync/draw_object_picture/p[1]*.png", "picture");
  picture("pic", 1, ".sync/draw_object_picture/p[1]*.png");
  // Only an id, with no StudySets row behind it. Its cache rows must still be updated when the
  // first set's file moves.
  const QString otherSet = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Two other spellings of the legacy path, one with backslashes and one with "." and ".." steps.
  // Comparing raw strings would miss both, so paths have to be normalised before they are
  // compared.
  const QString sameFile[] = {
      setDir + "\\.sync\\draw_object_picture\\p[1]*.png",
      setDir + "/./.sync/draw_object_picture/../draw_object_picture/p[1]*.png",
  };
  blobCache(otherSet, "back", sameFile[0]);
  blobCache(otherSet, "dots", sameFile[1]);
  // Ends in the same characters as the moved name, "top[1]*.png" against "p[1]*.png", so a
  // comparison by ending alone would rewrite this row by mistake.
  const QString anotherFile = setDir + "/.sync/draw_object_picture/top[1]*.png";
  blobCache(otherSet, "top", anotherFile);

  migrate();

  // The cache rows belong to another set and do not lend their blob ids to the name. Without a
  // blob id of its own set, the file is called "legacy_" plus its content hash.
  const QString target =
      QDir(setDir).filePath("resources/draw_object_picture/legacy_" + sha256Hex("picture") + ".png");
  EXPECT_TRUE(QFileInfo(target).isFile());
  EXPECT_FALSE(QFileInfo::exists(legacy));
  for (const char* blobId : {"back", "dots"}) {
    EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = ?", {std::string(blobId)}), target) << blobId;
  }
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'top'", {}), anotherFile);
}

TEST_F(StudySetResourceMigrationTest, AtStartUpEverySetWithALegacyPathOrFolderIsMigrated) {
  // Legacy files in a nested ".sync" folder, named from a content row, a
  // blob-cache row and a queued change: only their rows tell of them.
  const auto [inRow, rowDir] = addStudySet();
  write(rowDir, "notes/.sync/draw_object_picture/a.png", "a");
  picture(inRow, "a", 1, "notes/.sync/draw_object_picture/a.png");
  const auto [inCache, cacheDir] = addStudySet();
  const QString cached = write(cacheDir, "notes/.sync/ex_page_picture/b.png", "b");
  blobCache(inCache, "blob-b", cached);
  const auto [inPending, pendingDir] = addStudySet();
  write(pendingDir, "notes/.sync/review_object_picture/c.png", "c");
  pendingChange(inPending, "ReviewObject", {{"data", "notes/.sync/review_object_picture/c.png"}});
  // Nothing names this one: only its folder tells.
  const auto [unnamed, unnamedDir] = addStudySet();
  write(unnamedDir, ".sync/draw_object_picture/stale.png", "stale");
  // Already uses the new layout, so neither its file nor its row may change.
  const auto [plain, plainDir] = addStudySet();
  const QString plainFile = write(plainDir, "resources/draw_object_picture/d.png", "d");
  picture(plain, "d", 1, "resources/draw_object_picture/d.png");

  run(StudySetResourceMigrationService::migrateAllAsync());

  // The nested "notes" folder is dropped: the target lies in the resources folder at the top of
  // the set.
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'a'", {}),
            "resources/draw_object_picture/legacy_" + sha256Hex("a") + ".png");
  // Here the set's own cache row supplies the blob id, so the name is blob-b.png and not a
  // "legacy_" hash.
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'blob-b'", {}),
            QDir(cacheDir).filePath("resources/ex_page_picture/blob-b.png"));
  const tk::Json payload = tk::json::parse(
      text("SELECT payloadJson FROM SyncPendingChanges WHERE studySetId = ?", {inPending.toStdString()}));
  EXPECT_EQ(payload["data"], "resources/review_object_picture/legacy_" + sha256Hex("c").toStdString() + ".png");
  for (const QString& moved : {rowDir + "/notes/.sync/draw_object_picture/a.png", cached,
                               pendingDir + "/notes/.sync/review_object_picture/c.png", unnamedDir + "/.sync"}) {
    EXPECT_FALSE(QFileInfo::exists(moved)) << moved.toStdString();
  }
  EXPECT_TRUE(QFileInfo(plainFile).isFile());
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'd'", {}), "resources/draw_object_picture/d.png");
}

TEST_F(StudySetResourceMigrationTest, AtStartUpASetWhoseRewriteFailsKeepsItsFilesAndTheOthersMove) {
  const QString moved = write(".sync/draw_object_picture/a.png", "a");
  picture("a", 1, ".sync/draw_object_picture/a.png");
  // Another set's cache names this set's file: it follows the file.
  const auto [failing, failingDir] = addStudySet();
  blobCache(failing, "names-a", moved);
  const QString kept = write(failingDir, ".sync/draw_object_picture/b.png", "b");
  picture(failing, "b", 1, ".sync/draw_object_picture/b.png");
  // RAISE(ABORT) makes the update of row b fail with an error, which stands for a rewrite that
  // breaks off inside one set.
  sql("CREATE TRIGGER refuse_b BEFORE UPDATE ON TextOrPictureInfos WHEN OLD.id = 'b' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  run(StudySetResourceMigrationService::migrateAllAsync());

  const QString target = "resources/draw_object_picture/legacy_" + sha256Hex("a") + ".png";
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'a'", {}), target);
  // This row belongs to the failing set but names the other set's file. It follows that file, so
  // the failure does not hold it back.
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'names-a'", {}), QDir(setDir).filePath(target));
  EXPECT_FALSE(QFileInfo::exists(moved));
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'b'", {}), ".sync/draw_object_picture/b.png");
  // The file must remain because row b still names its old path; moving it after a failed rewrite
  // would leave the row pointing at nothing.
  EXPECT_TRUE(QFileInfo(kept).isFile());
}

}  // namespace
