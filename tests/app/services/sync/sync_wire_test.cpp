/*
 * Tests the sync wire format in both directions and then the API calls against a test server. The
 * first tests need no server: they read loosely typed values and compare directly appended JSON
 * with the JSON tree's own dump. The server tests sign in, enable a set for a device and only then
 * push or pull, because a push without an enabled binding is refused. Conflicts come back as data
 * in the push result, whereas refusals arrive as ApiRequestException, which refusalOf turns into
 * its message.
 */
#include "api/http/api_request_exception.h"
#include "api/sync_api.h"
#include "api/models/sync_protocol.h"
#include "api/models/sync_wire_reading.h"
#include "support/server_client_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using tk::test::run;

tk::Json parse(const char* text) { return tk::json::parse(std::string_view(text)); }

TEST(SyncWireReading, IntegersVersionsListsAndPayloadsReadLeniently) {
  // Each value pairs with the integer at the same index. Fractions are cut toward zero, so -3.7
  // gives -3; text may have spaces around it, a plus sign or a hexadecimal prefix, so "0x1F" gives
  // 31. Other text, null and true give 0.
  const tk::Json values = parse(R"([12, 12.9, -3.7, " 12 ", "+7", "0x1F", "x", "", null, true])");
  const std::vector<qint64> integers = {12, 12, -3, 12, 7, 31, 0, 0, 0, 0};
  for (size_t i = 0; i < integers.size(); ++i) EXPECT_EQ(sync_wire_reading::integer(values[i]), integers[i]) << i;
  // A version is at least 1: zero, a negative number, null and unreadable text all end there.
  for (const char* text : {"0", "-4", "null", R"("x")"}) {
    EXPECT_EQ(sync_wire_reading::version(parse(text)), 1) << text;
  }
  // This reader takes text, not a parsed tree, so it must also survive text that is not JSON and
  // then returns an empty list.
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
  // The bare 3 among the conflicts is skipped, leaving one conflict, whose text revision "5" reads
  // as a number and whose absent payload becomes an empty object.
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
  // Collects the 32 control characters from 0x00 to 0x1F, which JSON does not allow unescaped
  // inside a string.
  for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
  // The payloads cover JSON nested in a string, backslashes and quotes beside control characters,
  // text beyond ASCII including a surrogate pair, and a null QString. Each is a place where
  // hand-written escaping could differ from the library's.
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
    // The buffer starts with a bracket to show that appendJsonTo adds to what is there and does
    // not replace it.
    std::string written = "[";
    change.appendJsonTo(written);
    EXPECT_EQ(written, "[" + change.toJson().dump());
  }
}

class SyncApiServerTest : public tk::test::ServerClientFixture {
 protected:
  static void enable(const QString& deviceId, const QString& studySetId) {
    run(SyncApi::enableStudySetAsync(0, deviceId, "pc", "集", studySetId));
  }
  // The card id and type are fixed, so two calls describe edits of the same object; baseRevision
  // is the revision the edit was made on and decides between acceptance and conflict.
  static SyncChangePayload cardChange(const QString& clientChangeId, qint64 baseRevision, const QString& title) {
    return {.clientChangeId = clientChangeId, .objectType = "DocCard", .objectId = "card-1", .operation = "upsert",
            .baseRevision = baseRevision, .requiredSyncProtocolVersion = 1, .payloadSchemaVersion = 1,
            .payloadJson = QStringLiteral(R"({"id":"card-1","title":"%1"})").arg(title)};
  }
  // The server's refusal of a request, or nothing when it went through.
  template <typename T>
  static std::optional<QString> refusalOf(QCoro::Task<T>&& request) {
    // Only ApiRequestException counts as a refusal. Any other exception leaves the helper and
    // fails the test, so it cannot pass for an expected answer.
    try {
      run(std::move(request));
    } catch (const ApiRequestException& refused) {
      return refused.message();
    }
    return std::nullopt;
  }
  void signInAsAnotherAccount() {
    // The account has to be seeded before the sign-in that uses it. The sign-in goes through the
    // same auth object, so the calls that follow run as the second account.
    server().control("seed", {{"accounts", {{"13900139000", {{"password", "another123"}, {"accountId", "acc-2"},
                                                             {"nickname", ""}, {"hasPassword", true}}}}}});
    const SignInResult result = run(auth->signInWithPasswordAsync(EDeviceType::pc, "another123", "13900139000"));
    ASSERT_TRUE(result.isSuccess) << result.message.toStdString();
  }
};

TEST_F(SyncApiServerTest, ThePushBodyKeepsItsOrderAndAKnownChangeIsAcceptedAgain) {
  signIn();
  enable("device-1", "set-1");
  const SyncChangePayload change{.clientChangeId = "c-1", .objectType = "DocCard", .objectId = "card-1",
                                 .operation = "upsert", .baseRevision = 0, .requiredSyncProtocolVersion = 1,
                                 .payloadSchemaVersion = 1, .payloadJson = R"({"id":"card-1"})"};
  const PushSyncResult first = run(SyncApi::pushAsync({change}, "device-1", "set-1"));
  ASSERT_EQ(first.accepted.size(), 1u);
  EXPECT_EQ(first.accepted[0].revision, 1);
  EXPECT_EQ(first.latestSeq, 1);

  const auto pushes = server().requestsTo("/app-api/v1/sync/push");
  ASSERT_EQ(pushes.size(), 1u);
  // Parses the body as it was sent and gathers the keys in the order met. The expected list is not
  // alphabetical, so sorted keys would fail the check.
  const tk::Json body = tk::json::parse(pushes[0]["rawBody"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"deviceId", "studySetId", "clientSyncProtocolVersion",
                                            "clientObjectSchemaVersions", "changes"}));
  EXPECT_EQ(body["clientSyncProtocolVersion"], 2);
  EXPECT_EQ(body["clientObjectSchemaVersions"].size(), 23u);
  EXPECT_EQ(body["clientObjectSchemaVersions"].begin().key(), "StudySet");
  // The payload travels as a string holding JSON, not as a nested object.
  EXPECT_TRUE(body["changes"][0]["payloadJson"].is_string());
  EXPECT_EQ(pushes[0]["idempotencyKey"], nullptr);

  // The answer was lost: the same change sent again is no conflict.
  const PushSyncResult again = run(SyncApi::pushAsync({change}, "device-1", "set-1"));
  ASSERT_EQ(again.accepted.size(), 1u);
  // The repeat carries the same client change id and still the base revision 0, although the
  // object is now at revision 1. It is answered with that revision 1, so no second one was made.
  EXPECT_EQ(again.accepted[0].revision, 1);
  EXPECT_TRUE(again.conflicts.empty());

}

TEST_F(SyncApiServerTest, ARefusedPushIsAnsweredWithTheObjectAndRevisionOnTheServer) {
  signIn();
  enable("device-1", "set-1");
  enable("device-2", "set-1");
  // The first push creates revision 1 from base 0 and the second makes revision 2 from base 1, so
  // the other device's edit, also based on 1, comes too late.
  run(SyncApi::pushAsync({cardChange("c-1", 0, "第一版")}, "device-1", "set-1"));
  run(SyncApi::pushAsync({cardChange("c-2", 1, "第二版")}, "device-1", "set-1"));

  const PushSyncResult refused = run(SyncApi::pushAsync({cardChange("c-3", 1, "旧的")}, "device-2", "set-1"));
  EXPECT_TRUE(refused.accepted.empty());
  ASSERT_EQ(refused.conflicts.size(), 1u);
  const SyncConflict& conflict = refused.conflicts[0];
  EXPECT_EQ(conflict.clientChangeId, "c-3");
  EXPECT_EQ(conflict.objectType, "DocCard");
  EXPECT_EQ(conflict.objectId, "card-1");
  EXPECT_EQ(conflict.serverRevision, 2);
  // The conflict carries the content of c-2, the last accepted push, not that of the refused c-3.
  EXPECT_EQ(conflict.serverPayloadJson, cardChange("c-2", 1, "第二版").payloadJson);
}

TEST_F(SyncApiServerTest, AnotherAccountNeitherPullsNorPushesTheSet) {
  signIn();
  enable("device-1", "set-1");
  run(SyncApi::pushAsync({cardChange("c-1", 0, "本账号")}, "device-1", "set-1"));

  signInAsAnotherAccount();
  // The second account gets the same answer as for a set that does not exist, whether it pulls,
  // bootstraps or pushes.
  EXPECT_EQ(refusalOf(SyncApi::pullAsync(0, "device-9", "set-1")), "云端学习集不存在");
  EXPECT_EQ(refusalOf(SyncApi::bootstrapStudySetAsync("device-9", "set-1")), "云端学习集不存在");
  EXPECT_EQ(refusalOf(SyncApi::pushAsync({cardChange("c-2", 1, "他人")}, "device-9", "set-1")), "云端学习集不存在");
  // Its own copy of the same id is a set of its own.
  enable("device-9", "set-1");
  EXPECT_TRUE(run(SyncApi::pullAsync(0, "device-9", "set-1")).changes.empty());
  // Base revision 0 is accepted although the first account already has card-1 at revision 1, so
  // revisions are counted apart for each account's copy.
  EXPECT_EQ(run(SyncApi::pushAsync({cardChange("c-3", 0, "他人")}, "device-9", "set-1")).accepted.size(), 1u);

  signIn();
  const PullSyncResult own = run(SyncApi::pullAsync(0, "device-1", "set-1"));
  // Back on the first account there is still one change with its original payload; the other
  // account's push to the same set and card ids did not reach it.
  ASSERT_EQ(own.changes.size(), 1u);
  EXPECT_EQ(own.changes[0].payloadJson, cardChange("c-1", 0, "本账号").payloadJson);
}

TEST_F(SyncApiServerTest, PushesIntoASetNeverEnabledAPausedBindingOrADeletedCopyAreRefused) {
  signIn();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* refusal;
  };
  // Two messages tell the cases apart: no cloud copy at all, whether never made or deleted, and a
  // copy that exists but has no active binding for device-1.
  const std::vector<Case> cases = {
      {"never enabled", [] {}, "云端学习集不存在"},
      {"paused on this device",
       [] {
         enable("device-1", "set-1");
         run(SyncApi::pauseStudySetAsync("device-1", "set-1"));
       },
       "当前设备未开启该学习集同步"},
      {"enabled on another device only", [] { enable("device-2", "set-1"); }, "当前设备未开启该学习集同步"},
      {"deleted from the cloud",
       [] {
         enable("device-1", "set-1");
         run(SyncApi::deleteCloudStudySetAsync("device-1", "set-1"));
       },
       "云端学习集不存在"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    // The cases share one server, account and set id, so the state is reset before signing in and
    // arranging; a binding left by one case would otherwise change the answer in the next.
    server().control("reset");
    signIn();
    refused.arrange();
    // If the push went through, refusalOf would return nothing, which equals no message, so an
    // accepted push fails the case.
    EXPECT_EQ(refusalOf(SyncApi::pushAsync({cardChange("c-1", 0, "改")}, "device-1", "set-1")), refused.refusal);
  }
}

}  // namespace
