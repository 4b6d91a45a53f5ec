/*
 * Prepares a study set that the engine sees as already synced, then gives tests ways to fill its
 * journal and to look at the outcome. SetUp builds on the base fixture: it signs in, writes the
 * set and its sync settings straight into the database, and binds the cloud copy on the server.
 * Tests read local results through sql() and its shortcuts, and what reached the server through
 * pushBodies(). The engine and its timing are shared by the process, so TearDown must deal with
 * both.
 */
#pragma once

// A test of the sync engine: a real note.db in a private data folder, one
// study set whose sync is on here and whose cloud copy this device is bound
// to, the loopback test server with a signed-in session, and every sync
// wait scaled down.
#include "database/db_helper.h"
#include "middlewares/local_storage.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_timing.h"
#include "support/eventually.h"
#include "support/server_client_fixture.h"
#include "support/temporary_data_directory.h"

#include <QDir>
#include <QUuid>

namespace tk::test {

class SyncEngineFixture : public ServerClientFixture {
 protected:
  void SetUp() override {
    ServerClientFixture::SetUp();
    _savedTiming = SyncTiming::current();
    // Waits shrink to a hundredth, so one of 1000 ms takes 10 ms.
    SyncTiming::current().scale = 0.01;
    signIn();
    studySetId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setDir = QDir(data.path()).filePath("study_sets/" + studySetId);
    QDir().mkpath(setDir);
    sql("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, creationTime, lastOpenTime) "
        "VALUES (?, '集', ?, '', '[]', 0, 0)",
        {studySetId.toStdString(), setDir.toStdString()});
    // The cloud copy gets the same id as the local set, which is why bindCloudCopy below can take
    // studySetId.
    sql("INSERT INTO SyncStudySetSettings (studySetId, syncEnabled, syncPaused, cloudStudySetId, lastSyncStatus) "
        "VALUES (?, 1, 0, ?, 'synced')",
        {studySetId.toStdString(), studySetId.toStdString()});
    bindCloudCopy(studySetId);
  }
  void TearDown() override {
    // Comes first, while the controllers and the transport to the test server are still in place.
    StudySetSyncService::instance()._beginExclusiveSyncReset(studySetId);
    SyncTiming::current() = _savedTiming;
    ServerClientFixture::TearDown();
  }

  void bindCloudCopy(const QString& id) {
    server().bindCloudCopy(kPhone, id, run(LocalStorage::ensureDeviceIdAsync()));
  }
  tk::SqlRows sql(const QString& statement, tk::SqlArgs args = {}) {
    auto database = run(DBHelper::instance().database());
    return run(database->query(statement, std::move(args)));
  }
  tk::Json settingRow() {
    return sql("SELECT * FROM SyncStudySetSettings WHERE studySetId = ?", {studySetId.toStdString()}).at(0);
  }
  QString status() { return QString::fromStdString(settingRow()["lastSyncStatus"].get<std::string>()); }
  // Rows with an equal createdAt fall back to rowid, which keeps the order stable.
  tk::SqlRows pendingRows() {
    return sql("SELECT * FROM SyncPendingChanges WHERE studySetId = ? ORDER BY createdAt, rowid",
               {studySetId.toStdString()});
  }
  // Journal rows written straight to the store, one per object.
  void addPendingRows(int count, const QString& objectType = QStringLiteral("ReviewRecord")) {
    std::vector<SyncPendingChange> rows;
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
      SyncPendingChange change;
      change.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      change.studySetId = studySetId;
      change.objectType = objectType;
      // Numbering starts at 0 on each call, so a second call names the same objects again under
      // new change ids.
      change.objectId = QStringLiteral("object-%1").arg(i);
      change.operation = QStringLiteral("upsert");
      change.payloadJson = QStringLiteral(R"({"id":"object-%1"})").arg(i);
      // One millisecond apart, so pendingRows() returns them in this order: three rows get start,
      // start + 1 and start + 2.
      change.createdAt = start.addMSecs(i);
      rows.push_back(change);
    }
    run(SyncLocalStore().enqueuePendingChangesAsync(rows));
  }
  std::vector<tk::Json> pushBodies() {
    std::vector<tk::Json> bodies;
    for (const auto& entry : server().requestsTo("/app-api/v1/sync/push")) {
      // parse throws on a body that is not JSON, which fails the test.
      bodies.push_back(tk::json::parse(entry["rawBody"].get<std::string>()));
    }
    return bodies;
  }

  // Set before SetUp first opens the database, and destroyed after TearDown, when it closes it.
  TemporaryDataDirectory data;
  QString studySetId;
  QString setDir;

 private:
  SyncTiming _savedTiming;
};

}  // namespace tk::test
