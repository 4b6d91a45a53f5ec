/*
 * Runs the engine from journal to push against a test server, then the recovery of failed sets.
 * The push tests fill the journal with journalPicture or addPendingRows, call
 * flushPendingChangesAsync, and compare the requests the server noted with what is left in the
 * tables. The flush is expected to return true where the set ends synced, and false where entries
 * wait or a failure is recorded. The recovery tests replace the pull and enable side with
 * ScriptedRemote and the push with a lambda, so they check only which steps are taken and in which
 * order.
 */
#include "api/sync_api.h"
#include "services/sync/study_set_sync_service.h"
#include "services/sync/sync_failure_recovery.h"

#include "support/captured_log.h"
#include "support/sync_engine_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

StudySetSyncService& engine() { return StudySetSyncService::instance(); }

class StudySetSyncPushTest : public tk::test::SyncEngineFixture {
 protected:
  // name is relative to the set's directory, and missing parent directories are created. An
  // existing file is truncated, which lets a test change a source after it was journaled. The
  // returned path is absolute, and the bytes are on disk by then because the QFile closes on
  // leaving.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(setDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // A picture object on the set's canvas whose data names the file.
  void journalPicture(const QString& id, const QString& data) {
    // The row has to be there before the change is enqueued, since the journal tests show that an
    // upsert of a vanished row writes nothing. REPLACE allows the same id to be used again.
    sql("INSERT OR REPLACE INTO TextOrPictureInfos (id, studySetId, filePathName, layerId, pageNumber, type, data, "
        "positionType, offsetX, offsetY, radian, width, height, creationTime, lastUpdateTime) "
        "VALUES (?, ?, 'doc.pdf', 'layer', 0, 1, ?, 0, 0, 0, 0, 10, 10, 0, 0)",
        {id.toStdString(), studySetId.toStdString(), data.toStdString()});
    const tk::Json payload = {{"id", id.toStdString()}, {"studySetId", studySetId.toStdString()},
                              {"type", 1}, {"data", data.toStdString()}};
    run(engine().enqueueObjectChangeAsync(id, "TextOrPictureInfo", "upsert", QString::fromStdString(payload.dump()),
                                          studySetId, false));
  }
  // The sum comes from the system's own program, so the engine's hashing is checked against
  // separate code. The output is the hash, spaces and the path, and section keeps the part before
  // the first space. Without the program the result is empty and the comparison fails.
  static QString sha256sum(const QString& path) {
    QProcess process;
    process.start("sha256sum", {path});
    process.waitForFinished(10000);
    return QString::fromLatin1(process.readAllStandardOutput()).section(' ', 0, 0);
  }
  tk::SqlRows stagedRows() {
    return sql("SELECT * FROM SyncStagedResources WHERE studySetId = ?", {studySetId.toStdString()});
  }
  static int retryCountOf(const tk::Json& row) { return row["retryCount"].get<int>(); }
  // Another device's edit of the object, accepted on the server.
  void remoteEdit(const QString& objectId, const QString& payloadJson) {
    server().control("syncRemotePush", {{"studySetId", studySetId.toStdString()},
                                        {"deviceId", "device-b"},
                                        {"changes", {{{"objectType", "ReviewRecord"},
                                                      {"objectId", objectId.toStdString()},
                                                      {"operation", "upsert"},
                                                      {"payloadJson", payloadJson.toStdString()}}}}});
  }
  // This is the revision stored locally, not the one the server holds.
  qint64 revisionOf(const QString& objectId) {
    return run(SyncLocalStore().getObjectRevisionAsync(objectId, "ReviewRecord", studySetId));
  }
  // The payload the server hands out last for the object.
  std::string serverPayloadOf(const QString& objectId) {
    // Pulls from the start as a third device, so neither this device's progress nor device-b's
    // plays a part. A later change of the same object overwrites an earlier one, and an object not
    // on the page gives an empty string.
    const PullSyncResult page = run(SyncApi::pullAsync(0, "device-c", studySetId));
    std::string payload;
    for (const auto& change : page.changes) {
      if (change.objectId == objectId) payload = change.payloadJson.toStdString();
    }
    return payload;
  }
};

TEST_F(StudySetSyncPushTest, EqualPicturesShareOneStagedCopyAndPathsTravelRelativeToTheSet) {
  // The explicit length of 18 covers the whole literal, so each picture has 18,000 bytes.
  const QByteArray bytes = QByteArray("\x89PNG picture bytes", 18).repeated(1000);
  const QString first = writeFile("pictures/one.png", bytes);
  writeFile("pictures/two.png", bytes);
  // One picture is named by its absolute path and the other by a relative path with a backslash.
  // Both must be journaled relative to the set with forward slashes.
  journalPicture("p1", first);
  journalPicture("p2", "pictures\\two.png");

  const auto staged = stagedRows();
  // The two files have equal bytes, so the second adds a reference to the first copy instead of a
  // row of its own.
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0]["refCount"], 2);
  const QString stagedPath = QString::fromStdString(staged[0]["stagedPath"].get<std::string>());
  EXPECT_TRUE(stagedPath.endsWith(".png") && stagedPath.contains("/sync_staging/")) << stagedPath.toStdString();
  EXPECT_EQ(QString::fromStdString(staged[0]["sha256"].get<std::string>()), sha256sum(first));
  const auto rows = pendingRows();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    const tk::Json payload = tk::json::parse(row["payloadJson"].get<std::string>());
    EXPECT_TRUE(payload["data"] == "pictures/one.png" || payload["data"] == "pictures/two.png") << payload.dump();
  }
  EXPECT_EQ(status(), "pending");
}

TEST_F(StudySetSyncPushTest, AFileOutsideTheSetOrAMissingOneFailsTheChangeWithoutAnEntry) {
  QTemporaryDir elsewhere;
  // The file exists and can be read, so the failure can only be due to its place outside the set.
  QFile secret(elsewhere.filePath("id_ed25519"));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("private key");
  secret.close();
  journalPicture("outside", secret.fileName());
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_TRUE(stagedRows().empty());
  EXPECT_EQ(status(), "failed");
  EXPECT_EQ(settingRow()["lastSyncErrorCode"], "SYNC-STATE");

  // This path lies within the set but has no file behind it. It gets a different code, which also
  // shows that the newer failure replaces the recorded one.
  journalPicture("missing", "pictures/gone.png");
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_TRUE(QString::fromStdString(settingRow()["lastSyncError"].get<std::string>()).startsWith("同步资源快照失败：文件不存在"));
  EXPECT_EQ(settingRow()["lastSyncErrorCode"], "SYNC-FILE-SYSTEM");
}

TEST_F(StudySetSyncPushTest, ADrainPushesBatchesOf500SpacedApartAndEndsSynced) {
  // The scale has to be set before spacing is computed, because scaled applies it to the
  // configured pause.
  SyncTiming::current().scale = 0.05;
  const qint64 spacing = SyncTiming::current().scaled(SyncTiming::current().drainSpacing).count();
  addPendingRows(1200);
  // The second argument asks for a drain, which goes on pushing until the journal is empty: 1200
  // entries make batches of 500, 500 and 200.
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId, true)));
  const auto pushes = server().requestsTo("/app-api/v1/sync/push");
  ASSERT_EQ(pushes.size(), 3u);
  std::vector<size_t> sizes;
  for (const auto& body : pushBodies()) sizes.push_back(body["changes"].size());
  EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 200}));
  // The server notes a push once it has read its body, which a busy machine
  // may delay by some milliseconds more for one push than for the next.
  for (size_t i = 1; i < pushes.size(); ++i) {
    EXPECT_GE(pushes[i]["t_ms"].get<qint64>() - pushes[i - 1]["t_ms"].get<qint64>(), spacing - 20) << i;
  }
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_EQ(status(), "synced");
}

TEST_F(StudySetSyncPushTest, AJournaledEntryTravelsAsWrittenAndOneOfAnEarlierRunIsEncodedAfresh) {
  sql("INSERT INTO DocumentLayers (id, studySetId, filePathName, name, sortIndex, isVisible, isLocked, creationTime, "
      "lastUpdateTime) VALUES ('layer-new', ?, 'doc.pdf', 'layer', 0, 1, 0, 0, 0)",
      {studySetId.toStdString()});
  const tk::Json row = {{"id", "layer-new"}, {"studySetId", studySetId.toStdString()}, {"name", "layer"}};
  std::vector<SyncObjectChange> journaled = {
      {"layer-new", "DocumentLayer", "upsert", std::make_shared<const tk::Json>(row), studySetId}};
  run(engine().enqueueObjectChangesAsync(std::move(journaled), false));
  // This entry is written straight into the table, so the engine has not seen it in this run. The
  // spaces in its JSON are the marker: they must be gone from the pushed text, which proves that
  // it was parsed and encoded anew.
  sql("INSERT INTO SyncPendingChanges (id, studySetId, objectType, objectId, operation, baseRevision, payloadJson, "
      "createdAt) VALUES ('earlier', ?, 'DocumentLayer', 'layer-old', 'upsert', 0, '{ \"id\" : \"layer-old\" }', 1)",
      {studySetId.toStdString()});
  run(engine().flushPendingChangesAsync(studySetId));
  const std::vector<tk::Json> bodies = pushBodies();
  ASSERT_EQ(bodies.size(), 1u);
  // Keyed by object id, so the comparison does not depend on the order within the batch.
  std::map<std::string, std::string> sent;
  for (const auto& change : bodies[0]["changes"]) {
    sent[change["objectId"].get<std::string>()] = change["payloadJson"].get<std::string>();
  }
  EXPECT_EQ(sent, (std::map<std::string, std::string>{{"layer-old", R"({"id":"layer-old"})"}, {"layer-new", row.dump()}}));
}

TEST_F(StudySetSyncPushTest, WithoutDrainOneBatchIsPushedAndTheRestFollowsByTheAutoFlush) {
  // One more than a full batch is needed: 500 go now, the other 100 stay behind and keep the set
  // pending.
  addPendingRows(600);
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_EQ(pushBodies().size(), 1u);
  EXPECT_EQ(status(), "pending");
  ASSERT_TRUE(eventually([&] { return pushBodies().size() == 2 && status() == "synced"; }, "the automatic push"));
}

TEST_F(StudySetSyncPushTest, ASharedStagedCopyIsUploadedOnceWithoutTheSessionTokenAndAtMostTwoAtATime) {
  const QByteArray shared = QByteArray("shared picture").repeated(2000);
  // p1 and p2 have the same bytes, so four changes need only three uploads.
  journalPicture("p1", writeFile("a.png", shared));
  journalPicture("p2", writeFile("b.png", shared));
  journalPicture("p3", writeFile("c.png", "third"));
  journalPicture("p4", writeFile("d.png", "fourth"));
  // The delay of 150 ms makes uploads overlap, without which the server could not measure how many
  // run at once. Ten repeats are more than the three uploads need.
  server().fault({{"match", {{"method", "POST"}, {"path", "/upload"}}}, {"times", 10}, {"delayMs", 150}});
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));

  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/blob/upload-token").size(), 3u);
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/blob/commit").size(), 3u);
  const auto uploads = server().requestsTo("/upload", "files");
  ASSERT_EQ(uploads.size(), 3u);
  for (const auto& upload : uploads) {
    // The upload carries its own token as a form field, so the session's authorization header must
    // not go along.
    EXPECT_EQ(upload["authorization"], nullptr);
    EXPECT_EQ(upload["fieldOrder"], tk::Json::parse(R"(["token","key","file"])"));
  }
  // An exact 2 checks both sides: uploads do run in parallel, and the third waits for a free
  // place.
  EXPECT_EQ(server().control("uploads")["maxConcurrent"], 2);
  const tk::Json changes = pushBodies().at(0)["changes"];
  ASSERT_EQ(changes.size(), 4u);
  // Changes that share a staged copy must also name the same blob.
  EXPECT_EQ(changes[0]["blobRefs"][0]["blobId"], changes[1]["blobRefs"][0]["blobId"]);
  EXPECT_EQ(changes[0]["blobRefs"][0]["usage"], "draw_object_picture");
  EXPECT_EQ(changes[0]["blobRefs"][0]["localPath"], "") << "no local path leaves the machine";
  EXPECT_TRUE(stagedRows().empty()) << "accepted changes release their copies";
  EXPECT_EQ(status(), "synced");
}

// The lines support reads to follow a file that did not stage or upload.
TEST_F(StudySetSyncPushTest, StagingAndUploadLeaveATrailOfEachFile) {
  tk::test::CapturedLog log;
  // Returns the first line that has the given start and contains every field, in whatever order
  // the fields stand. Without a match it returns a null string, which Qt treats as equal to "", so
  // the EXPECT_NE checks fail.
  const auto lineOf = [&](const QString& start, std::initializer_list<const char*> fields) -> QString {
    for (const QString& line : log.lines) {
      if (!line.startsWith(start)) continue;
      if (std::all_of(fields.begin(), fields.end(), [&](const char* field) { return line.contains(field); })) return line;
    }
    return {};
  };
  // The content has 13 bytes, which is the total the completion line must report.
  journalPicture("p1", writeFile("pictures/one.png", "picture bytes"));
  EXPECT_NE(lineOf("[SyncStage] studySetId=", {"objectType=TextOrPictureInfo, objectId=p1, stage=start, elapsedMs=0, "
                                                 "status=start, localRefs=1"}),
            "");
  EXPECT_NE(lineOf("[SyncStage] studySetId=", {"stage=complete", "status=success, localRefs=1, stagedRefs=1, reused=0, "
                                                 "copied=1, totalSizeBytes=13"}),
            "");

  sql("INSERT INTO StudyDocuments (studysetId, filePathName, aliasName, type, creationTime, position, kuotuLeft, "
      "kuotuRight) VALUES (?, 'doc.pdf', 'd', 0, 0, '', 0, 0)",
      {studySetId.toStdString()});
  writeFile("doc.pdf", "%PDF-1.4");
  // The document names two files, of which doc.pdf exists and the cover does not. One missing file
  // is enough to undo the staging of the whole change, as the rollback line shows.
  const tk::Json document = {{"studysetId", studySetId.toStdString()}, {"filePathName", "doc.pdf"}, {"type", 0},
                             {"coverPathName", "covers/gone.png"}};
  run(engine().enqueueObjectChangeAsync("doc.pdf", "StudyDocument", "upsert", QString::fromStdString(document.dump()),
                                        studySetId, false));
  EXPECT_NE(lineOf("[SyncBlobRefDiag] studySetId=", {"objectType=StudyDocument, objectId=doc.pdf, "
                                                     "usage=study_document_file, documentPath=", "payload="}),
            "");
  EXPECT_NE(lineOf("[SyncBlobRefDiag] studySetId=", {"usage=study_document_cover, coverPath=", "gone.png"}), "");
  EXPECT_NE(lineOf("[SyncStageMissingFile] studySetId=", {"objectId=doc.pdf, operation=upsert, "
                                                          "usage=study_document_cover", "payload={", "payloadCompact={"}),
            "");
  EXPECT_NE(lineOf("[SyncStageRollback] studySetId=", {"objectId=doc.pdf, operation=upsert, stagedIds=",
                                                       "error=同步资源快照失败：文件不存在"}),
            "");

  // The failed document left no entry, so p1 is alone in the push and the counts below are 1.
  ASSERT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_NE(lineOf("[SyncPush] time=", {"stage=prepare_blobs", "pendingCount=1, preparedCount=1, blobRefs=1, "
                                        "stagedRefs=1, uniqueStagedUploads=1"}),
            "");
  EXPECT_NE(lineOf("[SyncPush] time=", {"stage=cleanup_accepted", "acceptedCount=1, releasedStagedRefs=1, confirmDbMs=",
                                        ", releaseRefsMs=", ", cleanupMs="}),
            "");
  EXPECT_NE(lineOf("[SyncPrepareBlobDiag] studySetId=", {"stage=collect_staged_refs", "uniqueStagedRefs=1, "
                                                         "items=TextOrPictureInfo/p1@base0/usage=draw_object_picture/"
                                                         "snapshot=", "/file=one.png"}),
            "");
  EXPECT_NE(lineOf("[SyncPrepareBlobDiag] studySetId=", {"stage=upload_staged_ref_start, status=start, "
                                                         "objectType=TextOrPictureInfo, objectId=p1, baseRevision=0, "
                                                         "usage=draw_object_picture", "fileName=one.png, stagedPath="}),
            "");
  EXPECT_NE(lineOf("[SyncPrepareBlobDiag] studySetId=", {"stage=upload_staged_ref_complete, status=success", "blobId="}),
            "");
  // Looks through every captured line, those of the failed staging included, because the log must
  // not carry the session's credentials.
  for (const QString& line : log.lines) EXPECT_FALSE(line.contains("accessToken") || line.contains("Bearer")) << line.toStdString();
}

TEST_F(StudySetSyncPushTest, AVanishedCopyIsStagedAgainFromAnUnchangedSourceAndQuarantinedOtherwise) {
  journalPicture("kept", writeFile("kept.png", "kept bytes"));
  const QString changed = writeFile("changed.png", "old bytes");
  journalPicture("changed", changed);
  // Both staged copies are deleted behind the engine's back, so the push finds rows whose files
  // are gone.
  for (const auto& row : stagedRows()) QFile::remove(QString::fromStdString(row["stagedPath"].get<std::string>()));
  // Old and new content are both 9 bytes long, so the size alone would not reveal the change.
  // Staging the new bytes would send a picture other than the journaled one.
  writeFile("changed.png", "new bytes");
  // A change without a file shows that the quarantined picture does not hold up the batch: this
  // one and kept are pushed.
  addPendingRows(1);

  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  const tk::Json changes = pushBodies().at(0)["changes"];
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["objectId"], "kept");
  const auto left = pendingRows();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["objectId"], "changed");
  // The entry stays in the journal and its failed attempt is counted.
  EXPECT_EQ(retryCountOf(left[0]), 1);
  EXPECT_EQ(status(), "failed");
  EXPECT_EQ(settingRow()["lastSyncErrorCode"], "SYNC-FILE-SYSTEM");
}

TEST_F(StudySetSyncPushTest, ARefusedEditIsBasedOnTheServersRevisionAndPushedAgainAtOnce) {
  addPendingRows(2);
  // The server's object-1 moves to revision 1, while the local entry is still based on 0 and is
  // therefore refused.
  remoteEdit("object-1", R"({"id":"object-1","by":"another device"})");
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  // The test does not flush again, so the second push has to come from the engine itself.
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the push of the refused edit"));
  const auto bodies = pushBodies();
  ASSERT_EQ(bodies.size(), 2u);
  ASSERT_EQ(bodies[1]["changes"].size(), 1u);
  EXPECT_EQ(bodies[1]["changes"][0]["objectId"], "object-1");
  // The entry takes over revision 1 as its base, is accepted on it and so becomes revision 2. A
  // settled conflict leaves no error on the set.
  EXPECT_EQ(bodies[1]["changes"][0]["baseRevision"], 1) << "on the revision the server named";
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_TRUE(settingRow()["lastSyncError"].is_null());
  EXPECT_EQ(revisionOf("object-1"), 2);
  EXPECT_EQ(serverPayloadOf("object-1"), bodies[1]["changes"][0]["payloadJson"]) << "the later edit won";
}

TEST_F(StudySetSyncPushTest, ARefusedEditOfWhatTheServerHoldsAlreadyIsDone) {
  addPendingRows(1);
  ASSERT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  // The same edit journaled once more on the revision before.
  addPendingRows(1);
  // With the stored revision gone, the 1 read at the end must have been written by the second
  // flush.
  sql("DELETE FROM SyncObjectStates");
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  // The two bodies are the two flushes. The refused entry is dropped without a third push, since
  // the server already has its content.
  EXPECT_EQ(pushBodies().size(), 2u) << "nothing goes again";
  EXPECT_TRUE(pendingRows().empty());
  EXPECT_EQ(status(), "synced");
  EXPECT_EQ(revisionOf("object-0"), 1);
}

TEST_F(StudySetSyncPushTest, AConflictThatNamesNoNewerRevisionLeavesOnlyItsRowAndTheSetFailed) {
  addPendingRows(4);
  server().control("seed", {{"objects", {{{"studySetId", studySetId.toStdString()}, {"objectType", "ReviewRecord"},
                                          {"objectId", "object-2"}, {"revision", 3}}}}});
  // The local base 4 is ahead of the server's 3, so the conflict names a revision that is not
  // newer than the base. There is nothing to move the edit on to, and the entry stays with its
  // attempt counted.
  sql("UPDATE SyncPendingChanges SET baseRevision = 4 WHERE objectId = 'object-2'");
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  const auto left = pendingRows();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["objectId"], "object-2");
  EXPECT_EQ(retryCountOf(left[0]), 1);
  EXPECT_EQ(status(), "failed");
  // The accepted changes of the same batch are still confirmed, and their new revisions stored.
  EXPECT_EQ(sql("SELECT revision FROM SyncObjectStates WHERE objectId = 'object-0'").at(0)["revision"], 1);
}

TEST_F(StudySetSyncPushTest, AMalformedAnswerFailsTheSetInTheFallbackTextWithItsReasonInTheDetail) {
  addPendingRows(1);
  // The status is 200 and the body is valid JSON, but an array. The set therefore shows the
  // general message, with the actual reason only in the detail, and the entry is kept.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/sync/push"}}}, {"status", 200}, {"body", "[1, 2]"}});
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_EQ(status(), "failed");
  EXPECT_EQ(settingRow()["lastSyncError"], "同步失败，请稍后重试");
  EXPECT_EQ(settingRow()["lastSyncErrorCode"], "SYNC-FORMAT");
  EXPECT_NE(settingRow()["lastSyncErrorDetail"].get<std::string>().find("the server's answer is not a JSON object"),
            std::string::npos);
  EXPECT_EQ(pendingRows().size(), 1u);
}

TEST_F(StudySetSyncPushTest, AMissingCloudCopySwitchesSyncOff) {
  addPendingRows(2);
  server().control("seed", {{"refuseSets", {{studySetId.toStdString(), "云端学习集不存在"}}}});
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  // Sync is turned off, but both entries stay in the journal.
  EXPECT_EQ(settingRow()["syncEnabled"], 0);
  EXPECT_EQ(status(), "failed");
  EXPECT_EQ(pendingRows().size(), 2u);
}

TEST_F(StudySetSyncPushTest, ALostAnswerIsPushedAgainWithTheSameIdsAndAccepted) {
  addPendingRows(3);
  // The server applies the batch and answers after the client gave up.
  useListener("api", std::chrono::milliseconds(500));
  // The client waits 500 ms and the answer comes 1500 ms after the batch was applied. The client
  // records a connection failure for changes the server already has.
  server().fault({{"match", {{"method", "POST"}, {"path", "/app-api/v1/sync/push"}}}, {"delayAfterApplyMs", 1500}});
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_EQ(settingRow()["lastSyncError"], "连接服务器失败");
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  const auto bodies = pushBodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The entries go out again unaltered, base revisions included, and the set ends synced although
  // they were applied the first time.
  EXPECT_EQ(bodies[0]["changes"], bodies[1]["changes"]);
  EXPECT_EQ(status(), "synced");
}

TEST_F(StudySetSyncPushTest, AnUnreachableServerFailsTheSetAndIsRetriedUntilItAnswers) {
  addPendingRows(2);
  // Nothing answers on this listener, so the flush fails as a network error and each entry counts
  // one attempt.
  useListener("closed");
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_EQ(status(), "failed");
  EXPECT_EQ(settingRow()["lastSyncError"], "连接服务器失败");
  EXPECT_EQ(settingRow()["lastSyncErrorCode"], "SYNC-NETWORK");
  for (const auto& row : pendingRows()) EXPECT_EQ(retryCountOf(row), 1);
  // From here on the server can be reached, and only the retry the engine scheduled itself can
  // bring the set to synced.
  useListener("api");
  ASSERT_TRUE(eventually([&] { return status() == "synced"; }, "the scheduled retry"));

  // The delay grows per set id, so an id of its own keeps the failures above out of the count.
  const QString other = QStringLiteral("backoff-") + studySetId;
  std::vector<qint64> delays;
  for (int i = 0; i < 4; ++i) delays.push_back(engine()._nextFlushBackoffDelay(other).count());
  // The delay doubles from 15 s to 30 s and 60 s and then stays at that limit.
  EXPECT_EQ(delays, (std::vector<qint64>{15000, 30000, 60000, 60000}));
  using Ms = std::chrono::milliseconds;
  // The clamp holds a delay between 15 s and 60 s: 5 s is raised to 15, and 120 s is cut to 60.
  EXPECT_EQ(StudySetSyncService::_clampFlushRetryDelay(Ms(5000)).count(), 15000);
  EXPECT_EQ(StudySetSyncService::_clampFlushRetryDelay(Ms(120000)).count(), 60000);
}

TEST_F(StudySetSyncPushTest, ARateLimitedDrainWaitsTheRetryAfterAndGivesUpAfterThreeInARow) {
  addPendingRows(2);
  // Serves as the template for both halves, which differ only in how often the server refuses.
  const tk::Json limited = {{"match", {{"method", "POST"}, {"path", "/app-api/v1/sync/push"}}},
                            {"status", 429},
                            {"headers", {{"retry-after", "5"}}},
                            {"body", {{"code", 429}, {"message", "请求过于频繁"}}}};
  tk::Json once = limited;
  once["times"] = 1;
  server().fault(once);
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId, true)));
  auto pushes = server().requestsTo("/app-api/v1/sync/push");
  ASSERT_EQ(pushes.size(), 2u);
  // The wait follows the retry-after of 5 s, shortened by the test's time scale. One millisecond
  // is allowed for rounding.
  EXPECT_GE(pushes[1]["t_ms"].get<qint64>() - pushes[0]["t_ms"].get<qint64>(),
            SyncTiming::current().scaled(std::chrono::seconds(5)).count() - 1);

  addPendingRows(2);
  tk::Json lasting = limited;
  // Ten refusals are more than the drain may use up, so it is the drain's own limit that ends it
  // after three.
  lasting["times"] = 10;
  // The reset also clears the two pushes noted so far, on which the count of three below relies.
  server().control("reset");
  signIn();
  server().fault(lasting);
  EXPECT_FALSE(run(engine().flushPendingChangesAsync(studySetId, true)));
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/push").size(), 3u) << "the drain leaves the rest to the retry";
  EXPECT_EQ(status(), "failed");
}

TEST_F(StudySetSyncPushTest, AnEmptyJournalEndsAPendingMarkAsSynced) {
  // The mark says pending while no entry waits. The flush must correct it without sending a
  // request.
  sql("UPDATE SyncStudySetSettings SET lastSyncStatus = 'pending'");
  EXPECT_TRUE(run(engine().flushPendingChangesAsync(studySetId)));
  EXPECT_EQ(status(), "synced");
  EXPECT_TRUE(pushBodies().empty());
}

// Records what the recovery asks of the pull and enable side.
class ScriptedRemote : public SyncRemoteOperations {
 public:
  // Holds the calls in the order they arrive, so a test can check the sequence as well as the set
  // ids.
  QStringList calls;
  bool enableFails = false;
  bool connected = true;
  // Runs in the middle of a pull, so a test can change the database there as a real pull would.
  std::function<void(const QString&)> onPull;

  QCoro::Task<void> enableStudySetAsync(StudySet studySet) override {
    calls << "enable " + studySet.id;
    // The call is noted before the throw, so a failed attempt is still visible. As this is a
    // coroutine, the error reaches the recovery when it awaits the task.
    if (enableFails) throw std::runtime_error("still offline");
    co_return;
  }
  QCoro::Task<SyncPullOutcome> pullBeforeOpenAsync(QString studySetId) override {
    calls << "pull " + studySetId;
    if (onPull) onPull(studySetId);
    co_return SyncPullOutcome{.studySetId = studySetId};
  }
  QCoro::Task<bool> syncRealtimeConnectionForCurrentStateAsync() override {
    calls << "realtime";
    co_return connected;
  }
  // Not noted in calls, so the expected lists leave it out.
  QCoro::Task<void> refreshPagesAfterPullIfNeededAsync(SyncPullOutcome) override { co_return; }
};

class SyncFailureRecoveryTest : public tk::test::SyncEngineFixture {
 protected:
  // Changes the database only, and every set in it, as there is no WHERE. Tests that expect the
  // recovery to act call loadLocalStateAsync afterwards.
  void failWith(const char* message, const char* code = "SYNC-NETWORK", int paused = 0) {
    sql("UPDATE SyncStudySetSettings SET lastSyncStatus = 'failed', lastSyncError = ?, lastSyncErrorCode = ?, "
        "syncPaused = ?",
        {message, code, paused});
  }
  // remote and pushed must stay declared before recovery, which takes the one in its constructor
  // and writes to the other through its callback.
  std::shared_ptr<ScriptedRemote> remote = std::make_shared<ScriptedRemote>();
  QStringList pushed;
  SyncFailureRecovery recovery{remote, [this](QString id) -> QCoro::Task<void> {
                                 pushed << id;
                                 co_return;
                               }};
};

TEST_F(SyncFailureRecoveryTest, ASetThatFailedForTheNetworkIsPulledAndPushedOnceItsStateMoved) {
  failWith("连接服务器失败");
  run(recovery.loadLocalStateAsync());
  // Plays the part of a successful pull. Without this change of status the set would count as
  // still failed and would not be pushed.
  remote->onPull = [this](const QString&) { sql("UPDATE SyncStudySetSettings SET lastSyncStatus = 'synced'"); };
  run(recovery.recoverFailedSyncsSilentlyAsync());
  EXPECT_EQ(remote->calls, (QStringList{"realtime", "pull " + studySetId}));
  EXPECT_EQ(pushed, QStringList{studySetId});
  // The recovery must have read the status anew after the pull, since only the database was
  // changed.
  EXPECT_EQ(recovery.settingOf(studySetId).lastSyncStatus, StudySetSyncStatus::synced);
}

TEST_F(SyncFailureRecoveryTest, ASetStillFailingAfterThePullIsNotPushed) {
  failWith("连接服务器失败");
  run(recovery.loadLocalStateAsync());
  run(recovery.recoverFailedSyncsSilentlyAsync());
  // onPull is not set, so the pull returns normally but the status stays failed. The pull's return
  // alone is not enough for a push.
  EXPECT_EQ(remote->calls, (QStringList{"realtime", "pull " + studySetId}));
  EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(SyncFailureRecoveryTest, OnlyUnpausedNetworkFailuresAreTouchedAndAFailedEnablingIsRepeated) {
  for (const auto& [message, paused] : {std::pair{"连接服务器失败", 1}, std::pair{"云端已有更新", 0}}) {
    failWith(message, "SYNC-NETWORK", paused);
    run(recovery.recoverFailedSyncsSilentlyAsync());
    EXPECT_TRUE(remote->calls.isEmpty()) << message;
  }
  // This code marks a failure while sync was being enabled, so the enabling is repeated instead of
  // a pull.
  failWith("连接服务器失败", "SYNC-NETWORK-ENABLE");
  run(recovery.loadLocalStateAsync());
  remote->enableFails = true;
  // The error from the enabling must stay inside the recovery, as it would otherwise leave run and
  // fail the test.
  run(recovery.recoverFailedSyncsSilentlyAsync());
  EXPECT_EQ(remote->calls, QStringList{"enable " + studySetId});
  EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(SyncFailureRecoveryTest, SettingOfAnUnknownSetIsLocalOnlyAndSignedOutDoesNothing) {
  // An unknown id gives a setting that carries the id and has sync off, so callers need no check
  // of their own.
  const SyncStudySetSetting unknown = recovery.settingOf("nope");
  EXPECT_EQ(unknown.studySetId, "nope");
  EXPECT_FALSE(unknown.syncEnabled);
  failWith("连接服务器失败");
  // Signed out, the recovery must stop before its first step, so not even the realtime call is
  // noted.
  run(auth->logoutAsync());
  run(recovery.recoverFailedSyncsSilentlyAsync());
  EXPECT_TRUE(remote->calls.isEmpty());
}

}  // namespace
