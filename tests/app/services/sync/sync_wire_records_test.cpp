/*
 * Pins down how sync records are read from server JSON and from database rows, and how copies of
 * them are made. Server input is read leniently: a malformed field falls back to a default and a
 * malformed list entry is skipped, so one bad value does not lose the page. Setting rows are
 * stricter and throw on a wrong type in certain fields. The remaining tests cover the cached
 * payload of a pulled change, copyWith, and which pull outcomes touch the study set list.
 */
#include "api/models/bootstrap_study_set_result.h"
#include "api/models/cloud_study_set.h"
#include "api/models/pull_sync_result.h"
#include "services/sync/sync_pending_change.h"
#include "services/sync/sync_pull_outcome.h"
#include "api/models/sync_staged_ref.h"
#include "services/sync/sync_study_set_setting.h"

#include <gtest/gtest.h>

namespace {

tk::Json wire(const char* text) { return tk::json::parse(std::string_view(text)); }

TEST(SyncWireRecords, APullPageReadsEveryMalformedFieldAsItsDefault) {
  // A sequence number may come as text or as a fraction, which is cut to 42, while text that is
  // not wholly a number gives 0. hasMore accepts nothing but a JSON true; the string "true" and
  // the number 1 both read as false.
  const struct {
    const char* page;
    qint64 firstSeq;
    bool hasMore;
  } cases[] = {
      {R"({"changes":[{"seq":"42"}],"hasMore":true})", 42, true},
      {R"({"changes":[{"seq":42.9}],"hasMore":"true"})", 42, false},
      {R"({"changes":[{"seq":"4x"}],"hasMore":1})", 0, false},
      {R"({"changes":[{}]})", 0, false},
  };
  for (const auto& each : cases) {
    const PullSyncResult page = PullSyncResult::fromJson(wire(each.page));
    ASSERT_EQ(page.changes.size(), 1u) << each.page;
    EXPECT_EQ(page.changes[0].seq, each.firstSeq) << each.page;
    EXPECT_EQ(page.hasMore, each.hasMore) << each.page;
  }
  // Mixes a non-object entry, two unusable schema versions and a blob reference with capitalised
  // keys, to show that the good parts around them survive in order.
  const PullSyncResult mixed = PullSyncResult::fromJson(wire(
      R"({"changes":[7,{"objectId":"a","payloadSchemaVersion":0},{"objectId":"b","payloadSchemaVersion":-2,
          "blobRefs":[{"BlobId":"b1","Usage":"picture","sizeBytes":12},"x"]}],"latestSeq":"9","needBootstrap":true})"));
  ASSERT_EQ(mixed.changes.size(), 2u) << "the number is skipped";
  EXPECT_EQ(mixed.changes[0].objectId, "a");
  EXPECT_EQ(mixed.changes[1].objectId, "b");
  // Both changes lack a payload and a protocol version, and carry schema versions 0 and -2. The
  // payload becomes an empty object, and versions below 1 are raised to 1.
  for (const auto& change : mixed.changes) {
    EXPECT_EQ(change.payloadJson, "{}");
    EXPECT_EQ(change.payloadSchemaVersion, 1);
    EXPECT_EQ(change.requiredSyncProtocolVersion, 1);
  }
  ASSERT_EQ(mixed.changes[1].blobRefs.size(), 1u);
  // Reference keys get a lower-case first letter and values become text, so BlobId is found under
  // blobId and the number 12 is held as "12". The bare string "x" is dropped.
  EXPECT_EQ(mixed.changes[1].blobRefs[0],
            (QMap<QString, QString>{{"blobId", "b1"}, {"usage", "picture"}, {"sizeBytes", "12"}}));
  EXPECT_EQ(mixed.latestSeq, 9);
  EXPECT_TRUE(mixed.needBootstrap);
  EXPECT_FALSE(mixed.cloudDeleted);

  const PullSyncResult empty = PullSyncResult::fromJson(tk::Json::object());
  EXPECT_TRUE(empty.changes.empty());
  EXPECT_EQ(empty.latestSeq, 0);
  const BootstrapStudySetResult snapshot =
      BootstrapStudySetResult::fromJson(wire(R"({"objects":{"a":1},"latestSeq":3,"cloudDeleted":true})"));
  // objects is a JSON object where a list is expected, so it reads as an empty list and the fields
  // beside it are still taken.
  EXPECT_TRUE(snapshot.objects.empty());
  EXPECT_EQ(snapshot.latestSeq, 3);
  EXPECT_TRUE(snapshot.cloudDeleted);
}

TEST(SyncWireRecords, APulledPayloadIsReadFromItsKeptFormUntilItsTextIsRewritten) {
  PulledSyncChange change;
  change.payloadJson = QStringLiteral(R"({"id":"a"})");
  EXPECT_EQ(change.payload(), tk::Json({{"id", "a"}}));
  // The kept form deliberately disagrees with the text, which proves that payload() prefers it
  // over parsing payloadJson.
  change.decodedPayload = std::make_shared<const tk::Json>(tk::Json({{"id", "kept"}}));
  EXPECT_EQ(change.payload(), tk::Json({{"id", "kept"}}));
  change.rewritePayload({{"id", "b"}});
  EXPECT_EQ(change.payloadJson, QStringLiteral(R"({"id":"b"})"));
  // A rewrite has to drop the kept form along with replacing the text; otherwise payload() would
  // go on returning the old "kept" object.
  EXPECT_FALSE(change.decodedPayload);
  EXPECT_EQ(change.payload(), tk::Json({{"id", "b"}}));
  // With no kept form the text is parsed again, and a payload that is an array rather than an
  // object reads as an empty object.
  change.payloadJson = QStringLiteral("[1]");
  EXPECT_EQ(change.payload(), tk::Json::object());
}

TEST(SyncWireRecords, ACloudCopyReadsItsVersionsBindingAndDatesLeniently) {
  const QDateTime before = QDateTime::currentDateTime();
  const CloudStudySet copy = CloudStudySet::fromJson(wire(
      R"({"studySetId":"s","name":"集","latestSeq":"5","requiredObjectSchemaVersions":{"DrawPath":0,"":3,"Tape":"2"},
          "deviceBindingStatus":"Enabled","isCloudDeleted":1})"));
  // Version 0 is raised to 1, the entry with an empty type name is dropped, and the text "2" is
  // read as the number 2.
  EXPECT_EQ(copy.requiredObjectSchemaVersions,
            (std::vector<std::pair<QString, qint64>>{{"DrawPath", 1}, {"Tape", 2}}));
  EXPECT_EQ(copy.deviceBindingStatus, CloudStudySetBindingStatus::none) << "names match exactly";
  EXPECT_GE(copy.updatedAt, before) << "no date reads as the time of reading";
  EXPECT_FALSE(copy.recoverableUntil.has_value());
  EXPECT_FALSE(copy.isCloudDeleted);
  EXPECT_EQ(copy.requiredSyncProtocolVersion, 1);

  // A fractional-second UTC date, a date without a zone and a version map that is really an array:
  // the dates are accepted and the array gives an empty map.
  const CloudStudySet dated = CloudStudySet::fromJson(
      wire(R"({"updatedAt":"2026-03-01T08:00:00.250Z","recoverableUntil":"2026-04-01T08:00:00",
                "deviceBindingStatus":"paused","requiredObjectSchemaVersions":[1]})"));
  EXPECT_EQ(dated.updatedAt.toMSecsSinceEpoch(), QDateTime::fromString("2026-03-01T08:00:00.250Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
  ASSERT_TRUE(dated.recoverableUntil.has_value());
  EXPECT_EQ(dated.deviceBindingStatus, CloudStudySetBindingStatus::paused);
  EXPECT_TRUE(dated.requiredObjectSchemaVersions.empty());

  // The trip through the cache row must keep the 250 milliseconds, the optional date and the
  // binding status.
  const CloudStudySet cached = CloudStudySet::fromCacheRow(dated.toCacheRow());
  EXPECT_EQ(cached.updatedAt, dated.updatedAt);
  EXPECT_EQ(cached.recoverableUntil, dated.recoverableUntil);
  EXPECT_EQ(cached.deviceBindingStatus, dated.deviceBindingStatus);
  EXPECT_EQ(dated.toJson()["deviceBindingStatus"], "paused");
  // An absent date is written as an explicit null, so the key is still present in the JSON.
  EXPECT_EQ(copy.toJson()["recoverableUntil"], nullptr);
}

TEST(SyncWireRecords, ABlobWithoutMimeTypeIsOctetStream) {
  EXPECT_EQ(SyncBlob::fromJson(wire(R"({"blobId":"b"})")).mimeType, "application/octet-stream");
}

TEST(SyncStudySetSettingTest, RowsReadStrictlyTypedFlagsAndUnknownStatusesAsLocalOnly) {
  // The flag 2 is not 1 and reads as false, as does null. A null cloudStudySetId falls back to the
  // study set's own id, and an unreadable disabledAt is left unset.
  const SyncStudySetSetting odd = SyncStudySetSetting::fromMap(wire(
      R"({"studySetId":"s","syncEnabled":2,"syncPaused":null,"cloudStudySetId":null,"enabledAt":1700000000123,
          "disabledAt":"x","lastSyncStatus":"weird","lastSyncError":null})"));
  EXPECT_FALSE(odd.syncEnabled);
  EXPECT_FALSE(odd.syncPaused);
  EXPECT_EQ(odd.cloudStudySetId, "s");
  EXPECT_EQ(odd.enabledAt->toMSecsSinceEpoch(), 1700000000123);
  EXPECT_FALSE(odd.disabledAt.has_value());
  EXPECT_EQ(odd.lastSyncStatus, StudySetSyncStatus::localOnly);
  // A wrongly typed id or a flag given as text is an error instead of a default, unlike the date
  // and the status above.
  EXPECT_THROW(SyncStudySetSetting::fromMap(wire(R"({"studySetId":7})")), tk::JsonError);
  EXPECT_THROW(SyncStudySetSetting::fromMap(wire(R"({"studySetId":"s","syncEnabled":"1"})")), tk::JsonError);

  const SyncStudySetSetting failed = SyncStudySetSetting::localOnly("s").copyWith(
      StudySetSyncStatus::failed, {.syncEnabled = true, .lastSyncError = "连接服务器失败", .lastSyncErrorCode = "SYNC-NETWORK"});
  EXPECT_EQ(SyncStudySetSetting::fromMap(failed.toMap()).lastSyncErrorCode, "SYNC-NETWORK") << "the row round-trips";
  // clearError wins over the lastSyncError passed with it, so "new" is not stored, and the code of
  // the earlier failure goes too.
  const SyncStudySetSetting cleared =
      failed.copyWith(StudySetSyncStatus::synced, {.lastSyncError = "new", .clearError = true});
  EXPECT_FALSE(cleared.lastSyncError || cleared.lastSyncErrorCode || cleared.lastSyncErrorDetail);
  EXPECT_TRUE(cleared.syncEnabled) << "what is not given is kept";
  EXPECT_EQ(cleared.cloudStudySetId, "s");
}

TEST(SyncPendingChangeTest, ACopyReplacesOnlyWhatIsGiven) {
  const SyncPendingChange row{.id = "c", .studySetId = "s", .objectType = "Tape", .objectId = "t", .operation = "upsert",
                              .baseRevision = 4, .payloadSchemaVersion = 1, .retryCount = 2, .lastError = "e"};
  const SyncPendingChange copy =
      row.copyWith({.payloadJson = "{\"a\":1}", .payloadSchemaVersion = 2, .stagedRefs = std::vector<SyncStagedRef>{{.snapshotId = "x"}}});
  EXPECT_EQ(copy.payloadJson, "{\"a\":1}");
  EXPECT_EQ(copy.payloadSchemaVersion, 2);
  EXPECT_EQ(SyncStagedRef::listFromJson(copy.stagedRefsJson).at(0).snapshotId, "x");
  EXPECT_EQ(copy.requiredSyncProtocolVersion, 1);
  // Joins three untouched fields into one check: "c", "t" and "e". The line after does the same
  // with 4 + 2 = 6.
  EXPECT_EQ(copy.id + copy.objectId + copy.lastError.value_or(""), "cte");
  EXPECT_EQ(copy.baseRevision + copy.retryCount, 6);
}

TEST(SyncPullOutcomeTest, OnlyNamesDocumentsBootstrapsAndDeletionsTouchTheList) {
  // Starts from an outcome without changes and alters one thing at a time, so a true answer can be
  // traced to the type or the flag just set.
  SyncPullOutcome cards = SyncPullOutcome::noChange("s");
  cards.objectTypes = {"DocCard"};
  EXPECT_FALSE(cards.affectsStudySetList());
  cards.objectTypes.insert("StudyDocument");
  EXPECT_TRUE(cards.affectsStudySetList());
  SyncPullOutcome rebuilt = SyncPullOutcome::noChange("s");
  rebuilt.bootstrapped = true;
  EXPECT_TRUE(rebuilt.affectsStudySetList());
}

}  // namespace
