/*
 * Tests downloading a cloud study set to this device, both as a new set and over one that already
 * exists. seedCloudCopy puts a copy on the fixture's server as if another device had pushed it,
 * and the tests then check the database rows, the folder, the requests, the progress values and
 * the log. freshId names a set with no local row, while studySetId is the fixture's own existing
 * one. A new set must arrive complete or leave nothing behind, whereas an existing one must get
 * its row back after a failure. Unpushed local changes have to go up before the download may
 * replace the journal.
 */
#include "api/http/api_request_exception.h"
#include "controllers/auth_controller.h"
#include "services/sync/study_set_sync_service.h"
#include "api/models/sync_protocol.h"
#include "toolkit/async/shared_task.h"

#include "support/await_shared.h"
#include "support/captured_log.h"
#include "support/sync_engine_fixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// Named: its unity batch shares file-local helper names with other sync tests.
namespace cloud_download_test {

using tk::test::run;

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

// Gives lower-case hex, the form used both in the seeded blob reference and when comparing the
// downloaded files.
QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Wraps a row the way a pushed change carries it: the payload is a JSON text inside the JSON, not
// a nested object. The schema version comes from the client's own table, so the seeded rows always
// count as readable.
tk::Json wireChange(const QString& type, const QString& id, const tk::Json& row) {
  return {{"objectType", type.toStdString()}, {"objectId", id.toStdString()}, {"operation", "upsert"},
          {"payloadSchemaVersion", payloadSchemaVersionForObjectType(type)}, {"payloadJson", row.dump()}};
}

class StudySetCloudDownloadTest : public tk::test::SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    freshId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Only works out where the download is expected to put the folder. Nothing creates it here,
    // which lets the failure tests check that it does not exist afterwards.
    freshDir = QDir(data.path()).filePath("study_sets/" + freshId);
  }
  void TearDown() override {
    // The base class knows nothing of freshId, and the engine instance is shared between tests, so
    // this set's sync work is reset before the fixture is taken down.
    engine()._beginExclusiveSyncReset(freshId);
    SyncEngineFixture::TearDown();
  }

  // A cloud copy another device filled: its set row, a layer, an outline
  // entry and a picture whose bytes lie in the object storage.
  CloudStudySet seedCloudCopy(const QString& id, tk::Json pictureKnobs = tk::Json::object()) {
    // The fixture's own set is bound to this device too: it pushes into it.
    tk::Json bindings = {{"device-b", "enabled"}};
    if (id == studySetId) bindings[run(LocalStorage::ensureDeviceIdAsync()).toStdString()] = "enabled";
    server().control("syncCopies", tk::Json::array({{{"phone", "13800138000"},
                                                     {"studySetId", id.toStdString()},
                                                     {"name", "云端集"},
                                                     {"bindings", bindings}}}));
    const std::string set = id.toStdString();
    // The caller's knobs are extended, not replaced. Passing {"status": 404} therefore still
    // registers the same blob, but makes its download fail.
    pictureKnobs["blobId"] = "blob-picture";
    pictureKnobs["content"] = picture.toBase64().toStdString();
    server().control("blobObjects", pictureKnobs);
    const tk::Json pictureRow = {{"id", "picture"}, {"studySetId", set}, {"filePathName", "doc.pdf"},
                                 {"layerId", "layer"}, {"pageNumber", 1}, {"type", 1}, {"data", ""},
                                 {"positionType", 0}, {"offsetX", 1.0}, {"offsetY", 2.0}, {"radian", 0.0},
                                 {"width", 3.0}, {"height", 4.0}, {"creationTime", 1}, {"lastUpdateTime", 1},
                                 {"coordinateUnitVersion", 1}};
    tk::Json pictureChange = wireChange("TextOrPictureInfo", "picture", pictureRow);
    // The hash is computed from the same bytes that were registered as the blob's content, so the
    // reference and the stored object agree.
    pictureChange["blobRefs"] = tk::Json::array({{{"blobId", "blob-picture"}, {"usage", "draw_object_picture"},
                                                  {"mimeType", "image/png"}, {"sha256", sha256Of(picture).toStdString()}}});
    // Four changes are pushed, so the copy's latest sequence number is 4, and tests below rely on
    // that number. The set's row carries a foreign folder and owner on purpose, to show that
    // neither is taken over locally.
    server().control(
        "syncRemotePush",
        {{"studySetId", set},
         {"deviceId", "device-b"},
         {"changes",
          {wireChange("StudySet", id,
                      {{"id", set}, {"name", "云端集"}, {"dir", "/elsewhere"}, {"ownerAccountId", "intruder"},
                       {"tags", "[]"}, {"creationTime", 5}, {"lastOpenTime", 5}}),
           wireChange("DocumentLayer", "layer",
                      {{"id", "layer"}, {"studySetId", set}, {"filePathName", "doc.pdf"}, {"name", "云端图层"},
                       {"sortIndex", 0}, {"isVisible", 1}, {"isLocked", 0}, {"creationTime", 1}, {"lastUpdateTime", 1}}),
           wireChange("StudyDocumentOutline", "outline",
                      {{"id", "outline"}, {"studySetId", set}, {"filePathName", "doc.pdf"}, {"sortIndex", 0},
                       {"title", "第一章"}, {"pageNumber", 1}, {"sourceType", 0}, {"creationTime", 1},
                       {"lastUpdateTime", 1}}),
           pictureChange}}});
    // The size 77 does not match the seeded content. It is a recognisable value that must turn up
    // unchanged in the request that binds this device.
    return CloudStudySet{.studySetId = id, .name = "云端集", .cloudSizeBytes = 77};
  }
  // A business failure: answered, so nothing retries it.
  static void failCloudList() {
    server().fault({{"match", {{"method", "GET"}, {"path", "/app-api/v1/sync/study-sets"}}},
                    {"body", {{"code", 1000}, {"isSuccess", false}, {"message", "列表暂不可用"}, {"data", nullptr}}}});
  }
  // The column can be chosen because StudySets is keyed by "id", while the other tables refer to
  // the set through "studySetId".
  std::size_t rowsIn(const char* table, const QString& id, const char* column = "studySetId") {
    return sql(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column), {id.toStdString()}).size();
  }
  // Adds up the set's rows over the six sync tables. A sum of zero therefore proves that each of
  // them is empty for this set.
  std::size_t syncRows(const QString& id) {
    std::size_t count = 0;
    for (const char* table : {"SyncStudySetSettings", "SyncStates", "SyncObjectStates", "SyncPendingChanges",
                              "SyncBlobCache", "CloudStudySetCache"}) {
      count += rowsIn(table, id);
    }
    return count;
  }
  // The seeded copy has one layer, one outline entry and one picture, so a complete download
  // counts 3 here.
  std::size_t contentRows(const QString& id) {
    return rowsIn("DocumentLayers", id) + rowsIn("StudyDocumentOutlines", id) + rowsIn("TextOrPictureInfos", id);
  }
  // Turns a thrown exception into its text so that it can be compared. An empty result means the
  // action ran through, which is why the failure tests first require a non-empty one.
  QString errorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
    return {};
  }

  // The length is given explicitly for the first 8 bytes, and 300 filler bytes follow, making 308
  // in all. The content only has to be distinctive, as the tests compare hashes and do not decode
  // the image.
  const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
  QString freshId;
  QString freshDir;
};

TEST_F(StudySetCloudDownloadTest, ANewSetArrivesWithItsRowsFilesBindingAndSyncedState) {
  const CloudStudySet cloud = seedCloudCopy(freshId);
  std::vector<std::pair<double, QString>> progress;
  // Capturing has to begin before the download does, otherwise the first stages would be missing
  // from the list compared at the end.
  tk::test::CapturedLog log;

  const StudySet local = run(engine().downloadCloudStudySetAsync(
      cloud, [&](double fraction, const QString& stage) { progress.emplace_back(fraction, stage); }));

  EXPECT_EQ(local.id, freshId);
  EXPECT_EQ(local.name, "云端集");
  EXPECT_EQ(local.dir, freshDir) << "the folder is this device's, not the wire's";
  EXPECT_EQ(local.ownerAccountId, auth->currentAccountId.value());
  EXPECT_EQ(contentRows(freshId), 3u);
  QStringList pictures;
  // The files are matched by content hash and not by name, so the test does not depend on what the
  // download calls them. Comparing the whole list also catches a second, unwanted file.
  QDirIterator files(freshDir + "/resources/draw_object_picture", QDir::Files);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    pictures << sha256Of(file.readAll());
  }
  EXPECT_EQ(pictures, QStringList{sha256Of(picture)});

  const tk::Json setting =
      sql("SELECT * FROM SyncStudySetSettings WHERE studySetId = ?", {freshId.toStdString()}).at(0);
  EXPECT_EQ(setting["syncEnabled"], 1);
  EXPECT_EQ(setting["syncPaused"], 0);
  EXPECT_EQ(setting["lastSyncStatus"], "synced");
  // The stored position equals the number of seeded changes, so the next pull starts after the
  // snapshot and not from the beginning.
  EXPECT_EQ(run(SyncLocalStore().getLastPulledSeqAsync(freshId)), 4);
  const auto enables = server().requestsTo("/app-api/v1/sync/study-sets/enable");
  ASSERT_EQ(enables.size(), 1u);
  const tk::Json enable = tk::json::parse(enables[0]["rawBody"].get<std::string>());
  EXPECT_EQ(enable["cloudSizeBytes"], 77);
  EXPECT_EQ(enable["name"], "云端集");
  const auto cached = run(SyncLocalStore().getCachedCloudStudySetsAsync());
  // Looks the set up by id because the refreshed list may hold other copies as well.
  const auto downloaded = std::find_if(cached.begin(), cached.end(), [&](const CloudStudySet& copy) {
    return copy.studySetId == freshId;
  });
  ASSERT_NE(downloaded, cached.end());
  EXPECT_EQ(downloaded->deviceBindingStatus, CloudStudySetBindingStatus::enabled);

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), std::make_pair(0.02, QStringLiteral("正在准备下载云同步数据")));
  EXPECT_EQ(progress.back(), std::make_pair(1.0, QStringLiteral("云同步下载完成")));
  bool fileStage = false, databaseStage = false;
  // Starts at the second entry because each one is compared with its predecessor: progress may
  // stand still but must not go back.
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].first, progress[i - 1].first) << progress[i].second.toStdString();
    // The stage is told by its wording, and the range then confirms it. A report at 0.80
    // mentioning the local database counts as a database stage, and one at 0.50 without such words
    // counts as a file stage. Exactly 0.74 belongs to the file range only.
    const bool writing = progress[i].second.contains("本地") || progress[i].second.contains("数据库");
    if (writing && progress[i].first > 0.74 && progress[i].first <= 0.90) databaseStage = true;
    if (!writing && progress[i].first > 0.28 && progress[i].first <= 0.74) fileStage = true;
  }
  EXPECT_TRUE(fileStage) << "the file downloads map into 0.28–0.74";
  EXPECT_TRUE(databaseStage) << "the database writes map into 0.74–0.90";

  QStringList stages;
  for (const QString& line : log.lines) {
    if (!line.startsWith("[SyncDownload] ")) continue;
    EXPECT_TRUE(line.startsWith(QStringLiteral("[SyncDownload] studySetId=%1, deviceId=").arg(freshId))) << line.toStdString();
    // Cuts the value between the key and the next comma. A line with "stage=bootstrap,
    // status=success" becomes "bootstrap/success".
    stages << line.section("stage=", 1).section(',', 0, 0) + "/" + line.section("status=", 1).section(',', 0, 0);
  }
  // The order is part of the contract: old sync state is removed first, the binding is enabled
  // before the snapshot is fetched, and the position is saved only after the objects have been
  // applied.
  EXPECT_EQ(stages, QStringList({"start/start", "purge_local_sync_state/success", "insert_local_shell/success",
                                 "enable_binding/start", "enable_binding/success", "bootstrap/start",
                                 "bootstrap/success", "apply_remote_objects/start", "apply_remote_objects/success",
                                 "save_sync_state/success", "refresh_cloud_list/success", "complete/success"}));
}

// The snapshot is slow to come: a pull asked for meanwhile waits for the
// download and starts where it ended, so nothing is pulled twice.
TEST_F(StudySetCloudDownloadTest, APullDuringTheDownloadWaitsAndStartsFromThePositionTheDownloadStored) {
  const CloudStudySet cloud = seedCloudCopy(freshId);
  const std::string bootstrapPath = "/app-api/v1/sync/bootstrap-study-set";
  server().fault({{"match", {{"path", bootstrapPath}}}, {"delayMs", 300}});
  // The shared task lets the download carry on while the test runs the pull, and still allows
  // waiting for its result afterwards.
  const tk::SharedTask<StudySet> download(engine().downloadCloudStudySetAsync(cloud));
  ASSERT_TRUE(tk::test::eventually([&] { return !server().requestsTo(bootstrapPath).empty(); }, "the snapshot's request"));

  const SyncPullOutcome pulled = run(engine().pullBeforeOpenAsync(freshId));
  run(tk::test::awaitShared(download));

  const auto pulls = server().requestsTo("/app-api/v1/sync/pull");
  ASSERT_EQ(pulls.size(), 1u);
  // A pull that had not waited would have been sent before position 4 was stored. Starting after
  // 4, it finds nothing new, and so the outcome reports no change.
  EXPECT_EQ(tk::json::parse(pulls[0]["rawBody"].get<std::string>())["afterSeq"], 4);
  EXPECT_FALSE(pulled.changed);
  EXPECT_EQ(contentRows(freshId), 3u);
}

TEST_F(StudySetCloudDownloadTest, AFailedDownloadOfANewSetLeavesNoRowFolderOrSyncState) {
  // A null error means that any failure text will do. inject runs after the seeding and may do
  // nothing when the seeding itself already prepares the failure.
  struct Case {
    const char* name;
    std::function<void()> inject;
    const char* error;
  };
  // The three cases fail at different depths: while a file is fetched, after the rows have been
  // written, and when the snapshot reports the copy as deleted. The clean-up must give the same
  // result from each point.
  const std::vector<Case> cases = {
      {"a picture the storage lost, during the apply", [] {}, "云端文件下载失败：HTTP 404"},
      {"the cloud list after the apply wrote every row",
       [] { failCloudList(); },
       nullptr},
      {"a cloud copy deleted meanwhile",
       [] {
         server().fault({{"match", {{"path", "/app-api/v1/sync/bootstrap-study-set"}}},
                         {"body", {{"code", 0}, {"isSuccess", true}, {"message", ""},
                                   {"data", {{"objects", tk::Json::array()}, {"latestSeq", 3}, {"cloudDeleted", true}}}}}});
       },
       "该云端学习集已被删除，无法下载到本机"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, copies and requests from the previous case must not leak into this one. Signing in
    // again follows because the reset server starts afresh.
    server().control("reset");
    signIn();
    // The lost picture is recognised by the "404" in its expected error. The null check comes
    // first because one case has no text.
    const CloudStudySet cloud =
        seedCloudCopy(freshId, c.error && QString(c.error).contains("404") ? tk::Json{{"status", 404}} : tk::Json::object());
    c.inject();

    const QString error = errorOf([&] { run(engine().downloadCloudStudySetAsync(cloud)); });
    EXPECT_FALSE(error.isEmpty());
    if (c.error) EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    // From here on each case expects the same end state: no set row, no content, no sync rows and
    // no folder.
    EXPECT_EQ(rowsIn("StudySets", freshId, "id"), 0u);
    EXPECT_EQ(contentRows(freshId), 0u) << "outline rows too";
    EXPECT_EQ(syncRows(freshId), 0u);
    EXPECT_FALSE(QFileInfo::exists(freshDir));
  }
}

TEST_F(StudySetCloudDownloadTest, AnExistingTrashedSetComesBackAndAFailureGivesItsRowAndFolderBack) {
  // The same folder spelled another way: still the user's own.
  sql("UPDATE StudySets SET name = '本机名', ownerAccountId = 'guest_local', trashedAt = 99, dir = ? WHERE id = ?",
      {(setDir + "/").toStdString(), studySetId.toStdString()});
  // A file of the user's own inside the set's folder. It shows whether the clean-up after a
  // failure tells a folder it created from one that was already there.
  QFile own(setDir + "/mine.txt");
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write("own");
  own.close();
  const CloudStudySet cloud = seedCloudCopy(studySetId);
  // The list is fetched only after the apply, so this failure strikes when the set's row and
  // content have already been overwritten.
  failCloudList();

  EXPECT_FALSE(errorOf([&] { run(engine().downloadCloudStudySetAsync(cloud)); }).isEmpty());
  // The columns of the old row are checked one by one, including the folder's unusual spelling,
  // which must come back as it was and not in a tidied form.
  const tk::Json after = sql("SELECT * FROM StudySets WHERE id = ?", {studySetId.toStdString()}).at(0);
  EXPECT_EQ(after["name"], "本机名");
  EXPECT_EQ(after["trashedAt"], 99);
  EXPECT_EQ(after["ownerAccountId"], "guest_local");
  EXPECT_EQ(after["dir"], (setDir + "/").toStdString());
  // The set had sync rows before the download began. They are not restored: after the failure it
  // is an ordinary local set.
  EXPECT_EQ(syncRows(studySetId), 0u) << "local only again";
  EXPECT_EQ(contentRows(studySetId), 3u) << "what the apply wrote stays";
  EXPECT_TRUE(QFileInfo::exists(own.fileName())) << "a folder that was there before is never deleted";

  // The same download is repeated with the list working again. Success takes over the cloud name
  // and the signed-in owner and lifts the trash mark, all of which the failed attempt had to undo.
  const StudySet local = run(engine().downloadCloudStudySetAsync(cloud));
  EXPECT_EQ(local.name, "云端集");
  EXPECT_EQ(local.ownerAccountId, auth->currentAccountId.value());
  EXPECT_FALSE(local.trashedAt.has_value());
  EXPECT_EQ(status(), "synced");
}

TEST_F(StudySetCloudDownloadTest, LocalChangesNotYetPushedGoUpBeforeTheJournalIsDropped) {
  const CloudStudySet cloud = seedCloudCopy(studySetId);
  // An empty journal at the start means that the two entries counted further down are the ones
  // made in the loop.
  ASSERT_TRUE(pendingRows().empty());
  for (const char* id : {"mine-1", "mine-2"}) {
    const tk::Json layer = {{"id", id}, {"studySetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"},
                            {"name", "本机图层"}, {"sortIndex", 1}, {"isVisible", 1}, {"isLocked", 0},
                            {"creationTime", 1}, {"lastUpdateTime", 1}};
    // The row is inserted with plain SQL and journaled by a separate call. Both are needed: the
    // journal entry is what goes up, and the local row stands for the user's edit.
    sql("INSERT INTO DocumentLayers (id, studySetId, filePathName, name, sortIndex, isVisible, isLocked, "
        "creationTime, lastUpdateTime) VALUES (?, ?, 'doc.pdf', '本机图层', 1, 1, 0, 1, 1)",
        {id, studySetId.toStdString()});
    run(engine().enqueueObjectChangeAsync(id, "DocumentLayer", "upsert", QString::fromStdString(layer.dump()),
                                          studySetId, false));
  }
  ASSERT_EQ(pendingRows().size(), 2u);

  run(engine().downloadCloudStudySetAsync(cloud));
  const auto requests = server().requests();
  std::vector<std::string> order;
  // Reduces the traffic to pushes and enables. Checking the first and the last entry is enough to
  // show the order, however many pushes there were.
  for (const auto& entry : requests) {
    const std::string path = entry["path"].get<std::string>();
    if (path == "/app-api/v1/sync/push" || path == "/app-api/v1/sync/study-sets/enable") order.push_back(path);
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "/app-api/v1/sync/push");
  EXPECT_EQ(order.back(), "/app-api/v1/sync/study-sets/enable");
  EXPECT_EQ(pushBodies().at(0)["changes"].size(), 2u);
  EXPECT_TRUE(pendingRows().empty());
  // Three layers: the two made here, which the server now includes in its snapshot, and the one
  // seeded by the other device.
  EXPECT_EQ(rowsIn("DocumentLayers", studySetId), 3u) << "the pushed layers come back with the snapshot";

  // Changes that cannot go up keep the set as it is.
  addPendingRows(1);
  // The high repeat count keeps refusing even if the push is tried several times, so the change
  // really cannot leave the device.
  server().fault({{"match", {{"path", "/app-api/v1/sync/push"}}},
                  {"times", 50},
                  {"body", {{"code", 1000}, {"isSuccess", false}, {"message", "推送暂不可用"}, {"data", nullptr}}}});
  // The first download already enabled the binding once, so the count is compared with its earlier
  // value and not with zero.
  const std::size_t enablesBefore = server().requestsTo("/app-api/v1/sync/study-sets/enable").size();
  EXPECT_EQ(errorOf([&] { run(engine().downloadCloudStudySetAsync(cloud)); }),
            "本机还有未同步的修改，请等待同步完成后再重新下载");
  EXPECT_EQ(pendingRows().size(), 1u);
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/study-sets/enable").size(), enablesBefore);
}

TEST_F(StudySetCloudDownloadTest, ACopyThisClientCannotReadIsRefusedBeforeAnythingChanges) {
  // schemas lists the payload version the copy requires for each object type, and supported is
  // whether this client should be able to read it.
  struct Case {
    const char* name;
    qint64 protocol;
    std::vector<std::pair<QString, qint64>> schemas;
    bool supported;
  };
  // Taken from the client's table instead of a fixed number, so the "newer" and "current" cases
  // stay correct when that version is raised.
  const int drawPath = payloadSchemaVersionForObjectType("DrawPath");
  // A type the client does not know is accepted at version 1 but refused at version 2, while a
  // known type is measured against the client's own version.
  const std::vector<Case> cases = {
      {"newer protocol", sync_protocol::clientSyncProtocolVersion + 1, {}, false},
      {"newer stroke payloads", 1, {{"DrawPath", drawPath + 1}}, false},
      {"current stroke payloads", 2, {{"DrawPath", drawPath}}, true},
      {"unknown type at version 1", 1, {{"Hologram", 1}}, true},
      {"unknown type at version 2", 1, {{"Hologram", 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudStudySet cloud{.studySetId = freshId, .name = "云端集", .requiredSyncProtocolVersion = c.protocol,
                              .requiredObjectSchemaVersions = c.schemas};
    // The map check looks at object versions only. The case with a newer protocol has an empty
    // map, which passes, so true is expected there even though the download as a whole is refused.
    EXPECT_EQ(StudySetSyncService::_isObjectSchemaMapSupported(c.schemas), c.protocol <= 2 ? c.supported : true);
    // Readable copies stop here. Only the refused ones go through the download, and nothing has
    // been seeded on the server for either.
    if (c.supported) continue;
    try {
      run(engine().downloadCloudStudySetAsync(cloud));
      ADD_FAILURE() << "refused";
    } catch (const ApiRequestException& error) {
      EXPECT_EQ(error.businessCode(), 1904);
      EXPECT_EQ(error.message(), "该学习集已由新版本编辑，请将所有参与同步的设备升级到最新版后继续同步");
    }
    // The refusal must come before the shell row, the folder and the binding request, so no
    // clean-up is needed afterwards.
    EXPECT_EQ(rowsIn("StudySets", freshId, "id"), 0u);
    EXPECT_FALSE(QFileInfo::exists(freshDir));
    EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets/enable").empty());
  }

  // An id from the server names a folder only as a UUID.
  EXPECT_FALSE(errorOf([&] { run(engine().downloadCloudStudySetAsync({.studySetId = "../escape", .name = "x"})); })
                   .isEmpty());
  // The id is rejected before any request is sent. The next check makes sure that no folder named
  // "escape" appeared inside the data directory either.
  EXPECT_TRUE(server().requestsTo("/app-api/v1/sync/study-sets/enable").empty());
  EXPECT_FALSE(QFileInfo::exists(QDir(data.path()).filePath("escape")));
}

}  // namespace cloud_download_test
