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

class StudySetResourceMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setDir = QDir(data.path()).filePath("study_sets/" + studySetId);
    QDir().mkpath(setDir);
    sql("INSERT INTO StudySets (id, name, dir, creationTime, lastOpenTime) VALUES (?, '集', ?, 0, 0)",
        {id(), setDir.toStdString()});
  }

  std::string id() const { return studySetId.toStdString(); }
  tk::SqlRows sql(const QString& statement, tk::SqlArgs args = {}) {
    auto database = run(DBHelper::instance().database());
    return run(database->query(statement, std::move(args)));
  }
  QString write(const QString& relative, const QByteArray& bytes) {
    const QString path = QDir(setDir).filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  void picture(const QString& objectId, int type, const QString& data) {
    sql("INSERT INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, data, positionType, "
        "offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime) "
        "VALUES (?, ?, 'a.pdf', 'l', 0, ?, ?, 0, 0, 0, 0, 1, 1, 0, 0)",
        {objectId.toStdString(), id(), type, data.toStdString()});
  }
  void blobCache(const QString& blobId, const QString& localPath) {
    sql("INSERT INTO SyncBlobCache (blobId, studySetId, sha256, localPath, downloadStatus, updatedAt) "
        "VALUES (?, ?, 'x', ?, 'uploaded', 0)",
        {blobId.toStdString(), id(), localPath.toStdString()});
  }
  QString text(const QString& statement, tk::SqlArgs args) {
    return QString::fromStdString(sql(statement, std::move(args)).at(0).begin()->get<std::string>());
  }
  void migrate() { run(StudySetResourceMigrationService().migrateStudySetAsync(studySetId)); }

  tk::test::TemporaryDataDirectory data;
  QString studySetId;
  QString setDir;
};

TEST_F(StudySetResourceMigrationTest, MovesAPictureAndRewritesRowsQueuedChangesAndTheBlobCache) {
  const QString legacy = write(".sync/draw_object_picture/P1.PNG", "picture");
  picture("pic", 1, ".sync/draw_object_picture/P1.PNG");
  blobCache("b1", legacy);
  const QString payload = tk::json::dump(tk::Json{{"id", "pic"}, {"data", legacy.toStdString()}});
  const QString refs = tk::json::dump(tk::Json::array({{{"blobId", "b1"}, {"localPath", legacy.toStdString()}}}));
  sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, payloadJson, blobRefsJson, "
      "createdAt) VALUES ('change-1', ?, 'TextOrPictureInfo', 'pic', 'upsert', ?, ?, 0)",
      {id(), payload.toStdString(), refs.toStdString()});

  migrate();

  const QString target = QDir(setDir).filePath("resources/draw_object_picture/b1.png");
  QFile moved(target);
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), "picture");
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'pic'", {}), "resources/draw_object_picture/b1.png");
  EXPECT_EQ(text("SELECT localPath FROM SyncBlobCache WHERE blobId = 'b1'", {}), target);
  const tk::Json pending = tk::json::parse(text("SELECT payloadJson FROM SyncPendingChanges", {}));
  EXPECT_EQ(pending["data"], "resources/draw_object_picture/b1.png");
  const tk::Json pendingRefs = tk::json::parse(text("SELECT blobRefsJson FROM SyncPendingChanges", {}));
  EXPECT_EQ(pendingRefs[0]["localPath"], target.toStdString());
  EXPECT_FALSE(QFileInfo::exists(legacy));
  EXPECT_FALSE(QFileInfo::exists(QDir(setDir).filePath(".sync")));

  // A second run finds nothing left to move.
  migrate();
  EXPECT_TRUE(QFileInfo(target).isFile());
}

TEST_F(StudySetResourceMigrationTest, CleansOnlyTheSetsOwnLegacyFilesAndKeepsDocuments) {
  write(".sync/ex_page_picture/stale.pdf", "stale");
  const QString document = write(".sync/lecture.pdf", "%PDF-1.4");
  sql("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, position, kuotuLeft, "
      "kuotuRight) VALUES (?, '.sync/lecture.pdf', 'L', 0, 0, '', 0, 0)",
      {id()});
  // The blob cache names the document file too: it still does not move.
  blobCache("doc-blob", document);
  picture("text", 0, "see .sync/notes");
  QTemporaryDir elsewhere;
  const QString outside = QDir(elsewhere.path()).filePath(".sync/draw_object_picture/o.png");
  QDir().mkpath(QFileInfo(outside).absolutePath());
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
  write("resources/draw_object_picture/b1.png", "another picture");
  picture("pic", 1, ".sync/draw_object_picture/a.png");
  blobCache("b1", QDir(setDir).filePath(".sync/draw_object_picture/a.png"));

  migrate();

  const QString sha = QCryptographicHash::hash("new picture", QCryptographicHash::Sha256).toHex();
  const QString expected = "resources/draw_object_picture/b1_" + sha + ".png";
  EXPECT_EQ(text("SELECT data FROM TextOrPictureInfos WHERE id = 'pic'", {}), expected);
  QFile kept(QDir(setDir).filePath("resources/draw_object_picture/b1.png"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "another picture");
}

}  // namespace
