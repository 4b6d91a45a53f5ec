#include "api/sync_api.h"
#include "services/sync/sync_protocol.h"
#include "services/sync/sync_wire_reading.h"
#include "support/server_client_fixture.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

tk::Json parse(const char* text) { return tk::json::parse(std::string_view(text)); }

TEST(SyncWireReading, IntegersVersionsListsAndPayloadsReadLeniently) {
  const tk::Json values = parse(R"([12, 12.9, -3.7, " 12 ", "+7", "0x1F", "x", "", null, true])");
  const std::vector<qint64> integers = {12, 12, -3, 12, 7, 31, 0, 0, 0, 0};
  for (size_t i = 0; i < integers.size(); ++i) EXPECT_EQ(sync_wire_reading::integer(values[i]), integers[i]) << i;
  for (const char* text : {"0", "-4", "null", R"("x")"}) {
    EXPECT_EQ(sync_wire_reading::version(parse(text)), 1) << text;
  }
  const auto refs = sync_wire_reading::blobRefs(R"([{"BlobId":"b1","sha256":123}, 5])");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].value("blobId"), "b1");
  EXPECT_EQ(refs[0].value("sha256"), "123");
  EXPECT_TRUE(sync_wire_reading::blobRefs("{nope").empty());
  EXPECT_EQ(_decodePayload("[1]"), tk::Json::object());
  EXPECT_EQ(_decodePayload(R"({"a":1})"), parse(R"({"a":1})"));
  EXPECT_EQ(payloadSchemaVersionForObjectType("ReviewDrawPath"), 5);
  EXPECT_EQ(payloadSchemaVersionForObjectType("StudyVisualInfo"), 1);
}

TEST(SyncWireReading, PushResultsSkipWhatIsNoObject) {
  const PushSyncResult result = PushSyncResult::fromJson(
      parse(R"({"accepted":[{"clientChangeId":"c1","seq":4}],"conflicts":[3,{"clientChangeId":"c2","serverRevision":"5"}],"latestSeq":"9"})"));
  ASSERT_EQ(result.accepted.size(), 1u);
  EXPECT_EQ(result.accepted[0].revision, 0) << "no revision reads as 0";
  ASSERT_EQ(result.conflicts.size(), 1u);
  EXPECT_EQ(result.conflicts[0].serverRevision, 5);
  EXPECT_EQ(result.conflicts[0].serverPayloadJson, "{}");
  EXPECT_EQ(result.latestSeq, 9);
  const PushSyncResult empty = PushSyncResult::fromJson(tk::Json::object());
  EXPECT_TRUE(empty.accepted.empty() && empty.conflicts.empty());
}

TEST(SyncWireWriting, AChangeIsWrittenAsItsJsonTreeIs) {
  QString controls;
  for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
  const std::vector<QString> payloads = {
      QStringLiteral(R"({"id":"a","points":"[{\"x\":1.5,\"y\":-2e-05}]"})"),
      QStringLiteral(R"(back\slash "quoted" \u00e9)") + controls + QChar(0x7f),
      QStringLiteral("été 学习 😀 \"mixed\"\n"),
      QString(),
  };
  for (const QString& payload : payloads) {
    SCOPED_TRACE(payload.toStdString());
    SyncChangePayload change{.clientChangeId = "c-1", .objectType = "DrawPath", .objectId = "s-1",
                             .operation = "upsert", .baseRevision = 3, .payloadSchemaVersion = 4,
                             .payloadJson = payload};
    change.blobRefs = {{{"usage", "page"}, {"blobId", "b-1"}, {"localPath", ""}}};
    std::string written = "[";
    change.appendJsonTo(written);
    EXPECT_EQ(written, "[" + change.toJson().dump());
  }
}

class SyncApiServerTest : public tk::test::ServerClientFixture {};

TEST_F(SyncApiServerTest, ThePushBodyKeepsItsOrderAndAKnownChangeIsAcceptedAgain) {
  signIn();
  const SyncChangePayload change{.clientChangeId = "c-1", .objectType = "DocCard", .objectId = "card-1",
                                 .operation = "upsert", .baseRevision = 0, .requiredSyncProtocolVersion = 1,
                                 .payloadSchemaVersion = 1, .payloadJson = R"({"id":"card-1"})"};
  const PushSyncResult first = run(SyncApi::pushAsync({change}, "device-1", "set-1"));
  ASSERT_EQ(first.accepted.size(), 1u);
  EXPECT_EQ(first.accepted[0].revision, 1);
  EXPECT_EQ(first.latestSeq, 1);

  const auto pushes = server().requestsTo("/app-api/v1/sync/push");
  ASSERT_EQ(pushes.size(), 1u);
  const tk::Json body = tk::json::parse(pushes[0]["rawBody"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"deviceId", "studySetId", "clientSyncProtocolVersion",
                                            "clientObjectSchemaVersions", "changes"}));
  EXPECT_EQ(body["clientSyncProtocolVersion"], 2);
  EXPECT_EQ(body["clientObjectSchemaVersions"].size(), 23u);
  EXPECT_EQ(body["clientObjectSchemaVersions"].begin().key(), "StudySet");
  EXPECT_TRUE(body["changes"][0]["payloadJson"].is_string());
  EXPECT_EQ(pushes[0]["idempotencyKey"], nullptr);

  // The answer was lost: the same change sent again is no conflict.
  const PushSyncResult again = run(SyncApi::pushAsync({change}, "device-1", "set-1"));
  ASSERT_EQ(again.accepted.size(), 1u);
  EXPECT_EQ(again.accepted[0].revision, 1);
  EXPECT_TRUE(again.conflicts.empty());

  SyncChangePayload stale = change;
  stale.clientChangeId = "c-2";
  const PushSyncResult conflict = run(SyncApi::pushAsync({stale}, "device-1", "set-1"));
  ASSERT_EQ(conflict.conflicts.size(), 1u);
  EXPECT_EQ(conflict.conflicts[0].serverRevision, 1);
}

}  // namespace
