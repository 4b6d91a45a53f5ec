/*
 * Exercises SyncApi against a local test server and checks both directions of the traffic: the
 * JSON bodies the client sends and the results it builds from the replies. The fixture signs in
 * and binds set-1 to device-a, and the tests then seed the server's change log or plant a faulty
 * reply through its control calls. Calls are awaited with run, after which the recorded requests,
 * captured log lines or returned values are compared. Sequence numbers tie the pull tests
 * together, since the latestSeq of one page is the afterSeq of the next.
 */
#include "api/http/api_request_exception.h"
#include "api/sync_api.h"
#include "support/captured_log.h"
#include "support/server_client_fixture.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// Keeps the order in which the body iterates its keys, so comparing the result with a literal list
// checks the order as well as the names.
std::vector<std::string> keysOf(const tk::Json& body) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  return keys;
}

class SyncApiPullTest : public tk::test::ServerClientFixture {
 protected:
  // The base set-up has to come first, because signIn and server() belong to it. The binding gives
  // set-1 a cloud copy that device-a can pull, pause or delete.
  void SetUp() override {
    ServerClientFixture::SetUp();
    signIn();
    server().bindCloudCopy(tk::test::kPhone, "set-1", "device-a");
  }
  // Gives a null Json when the path was never requested. Otherwise the newest body is parsed from
  // its raw text, so after two pulls it describes the second.
  tk::Json lastBodyTo(const std::string& path) {
    const auto requests = server().requestsTo(path);
    return requests.empty() ? tk::Json() : tk::json::parse(requests.back()["rawBody"].get<std::string>());
  }
  // Object ids cycle through card-0, card-1 and card-2, revisions count from 1, and the last
  // change is a delete. A count of 5 therefore touches card-0, card-1, card-2 and card-0 again,
  // then deletes card-1.
  void seedChanges(int count) {
    tk::Json changes = tk::Json::array();
    for (int i = 0; i < count; ++i) {
      changes.push_back({{"objectType", "DocCard"}, {"objectId", "card-" + std::to_string(i % 3)},
                         {"operation", i == count - 1 ? "delete" : "upsert"}, {"revision", i + 1},
                         {"deviceId", "device-b"}, {"payloadJson", R"({"id":"x"})"}});
    }
    server().control("syncChanges", {{"studySetId", "set-1"}, {"changes", changes}});
  }
  // The sign-in keeps its device id in a note.db of this test's own.
  tk::test::TemporaryDataDirectory data;
};

TEST_F(SyncApiPullTest, PullBodiesKeepTheirKeyOrderAndPagesFollowTheLog) {
  // Two changes more than the page limit of 500, so the log needs exactly two pages.
  seedChanges(502);
  const PullSyncResult first = run(SyncApi::pullAsync(0, "device-a", "set-1"));
  const tk::Json body = lastBodyTo("/app-api/v1/sync/pull");
  EXPECT_EQ(keysOf(body), (std::vector<std::string>{"deviceId", "studySetId", "afterSeq", "limit",
                                                    "clientSyncProtocolVersion", "clientObjectSchemaVersions"}));
  EXPECT_EQ(body["limit"], 500);
  EXPECT_EQ(body["clientObjectSchemaVersions"].size(), 23u);
  ASSERT_EQ(first.changes.size(), 500u);
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(first.latestSeq, 500) << "a partial page stands for its own last change";
  EXPECT_EQ(first.changes[0].deviceId, "device-b");
  EXPECT_EQ(first.changes[0].payloadJson, R"({"id":"x"})");

  // The cursor is exclusive: asking after 500 returns changes 501 and 502.
  const PullSyncResult rest = run(SyncApi::pullAsync(first.latestSeq, "device-a", "set-1"));
  EXPECT_EQ(lastBodyTo("/app-api/v1/sync/pull")["afterSeq"], 500);
  ASSERT_EQ(rest.changes.size(), 2u);
  EXPECT_FALSE(rest.hasMore);
  EXPECT_EQ(rest.latestSeq, 502);

  // Asking from 502, the end of the log, leaves the server's knob as the source of the flag.
  server().control("syncKnobs", {{"set-1", {{"needBootstrap", true}}}});
  EXPECT_TRUE(run(SyncApi::pullAsync(502, "device-a", "set-1")).needBootstrap);
}

TEST_F(SyncApiPullTest, ABootstrapFoldsTheLogAndLogsItsStartAndEnd) {
  seedChanges(5);
  // Must exist before the call, or the start line would go uncaught.
  tk::test::CapturedLog log;
  const BootstrapStudySetResult snapshot = run(SyncApi::bootstrapStudySetAsync("device-a", "set-1"));
  EXPECT_EQ(keysOf(lastBodyTo("/app-api/v1/sync/bootstrap-study-set")),
            (std::vector<std::string>{"deviceId", "studySetId", "clientSyncProtocolVersion",
                                      "clientObjectSchemaVersions"}));
  EXPECT_EQ(snapshot.objects.size(), 2u) << "card-1 was deleted last";
  EXPECT_EQ(snapshot.latestSeq, 5);
  // Asserted rather than expected because both lines are indexed below.
  ASSERT_EQ(log.lines.filter("[SyncBootstrap]").size(), 2);
  EXPECT_EQ(log.lines.filter("[SyncBootstrap]")[0],
            "[SyncBootstrap] studySetId=set-1, deviceId=device-a, stage=http_request, elapsedMs=0, status=start");
  // Matched in part, since the elapsed time of the finished request varies between runs, while the
  // start line reports 0 and can be compared whole.
  EXPECT_TRUE(log.lines.filter("[SyncBootstrap]")[1].contains(
      "status=success, objectsCount=2, latestSeq=5, cloudDeleted=false"));
}

TEST_F(SyncApiPullTest, AFailedBootstrapLogsTheFailureAndRaisesTheSameError) {
  // A non-zero code in the reply body is a business failure, which the client must turn into an
  // exception carrying that code.
  server().fault({{"match", {{"path", "/app-api/v1/sync/bootstrap-study-set"}}},
                  {"body", {{"code", 1901}, {"message", "文件不存在"}, {"data", nullptr}}}});
  tk::test::CapturedLog log;
  try {
    run(SyncApi::bootstrapStudySetAsync("device-a", "set-1"));
    FAIL() << "the business failure must reach the caller";
  } catch (const ApiRequestException& error) {
    EXPECT_EQ(error.businessCode(), 1901);
  }
  // A failed run still logs two lines, with the failure line taking the place of the success line.
  const QStringList lines = log.lines.filter("[SyncBootstrap]");
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains("status=failure, errorType=ApiRequestException, errorMessage=")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("文件不存在"));
}

TEST_F(SyncApiPullTest, TheCloudCopyGoesThroughEnableListPauseResumeDisableAndDelete) {
  // The argument order differs from the order of the body keys: 2048 comes first here, but
  // cloudSizeBytes is sent after the name.
  const CloudStudySet enabled = run(SyncApi::enableStudySetAsync(2048, "device-a", "host", "集", "set-1"));
  EXPECT_EQ(keysOf(lastBodyTo("/app-api/v1/sync/study-sets/enable")),
            (std::vector<std::string>{"deviceId", "deviceName", "deviceType", "studySetId", "name", "cloudSizeBytes",
                                      "clientSyncProtocolVersion", "clientObjectSchemaVersions"}));
  // No argument supplies the device type, so the client fills it in.
  EXPECT_EQ(lastBodyTo("/app-api/v1/sync/study-sets/enable")["deviceType"], "windows");
  EXPECT_EQ(enabled.deviceBindingStatus, CloudStudySetBindingStatus::enabled);
  EXPECT_EQ(enabled.cloudSizeBytes, 2048);
  EXPECT_EQ(enabled.name, "集");

  EXPECT_EQ(run(SyncApi::pauseStudySetAsync("device-a", "set-1")).deviceBindingStatus, CloudStudySetBindingStatus::paused);
  const std::vector<CloudStudySet> listed = run(SyncApi::fetchCloudStudySetsAsync("device-a"));
  EXPECT_EQ(server().requestsTo("/app-api/v1/sync/study-sets").back()["query"], "deviceId=device-a");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].deviceBindingStatus, CloudStudySetBindingStatus::paused);
  // The binding status belongs to a device, not to the set: device-b sees the same set as none
  // while device-a has it paused.
  EXPECT_EQ(run(SyncApi::fetchCloudStudySetsAsync("device-b"))[0].deviceBindingStatus, CloudStudySetBindingStatus::none);
  EXPECT_EQ(run(SyncApi::resumeStudySetAsync("device-a", "set-1")).deviceBindingStatus,
            CloudStudySetBindingStatus::enabled);
  EXPECT_EQ(run(SyncApi::disableDeviceAsync("device-a", "set-1")).deviceBindingStatus,
            CloudStudySetBindingStatus::disabled);

  // Deleting still returns the set, now flagged as deleted and with a time until which it can be
  // recovered.
  const CloudStudySet deleted = run(SyncApi::deleteCloudStudySetAsync("device-a", "set-1"));
  EXPECT_EQ(keysOf(lastBodyTo("/app-api/v1/sync/study-sets/delete-cloud")),
            (std::vector<std::string>{"deviceId", "studySetId", "deleteReason"}));
  EXPECT_TRUE(deleted.isCloudDeleted);
  EXPECT_TRUE(deleted.recoverableUntil.has_value());
  EXPECT_THROW(run(SyncApi::pauseStudySetAsync("device-a", "no-such-set")), ApiRequestException);
}

TEST_F(SyncApiPullTest, AListWithoutItemsIsEmptyAndNonObjectItemsAreSkipped) {
  // The number 1 is not an object and is dropped, which leaves one set out of two items.
  server().fault({{"match", {{"path", "/app-api/v1/sync/study-sets"}}},
                  {"body", {{"code", 0}, {"data", {{"items", {1, {{"studySetId", "a"}}}}}}}}});
  EXPECT_EQ(run(SyncApi::fetchCloudStudySetsAsync("device-a")).size(), 1u);
  // Null data, and items that are not a list, both read as an empty result instead of an error.
  server().fault({{"match", {{"path", "/app-api/v1/sync/study-sets"}}}, {"body", {{"code", 0}, {"data", nullptr}}}});
  EXPECT_TRUE(run(SyncApi::fetchCloudStudySetsAsync("device-a")).empty());
  server().fault({{"match", {{"path", "/app-api/v1/sync/study-sets"}}},
                  {"body", {{"code", 0}, {"data", {{"items", "no list"}}}}}});
  EXPECT_TRUE(run(SyncApi::fetchCloudStudySetsAsync("device-a")).empty());
}

TEST_F(SyncApiPullTest, PushedChangesAreWhatTheNextPullReturns) {
  // The change itself names no device, revision or sequence number. The device comes from the push
  // call, and the other two start at 1 in the empty log.
  const SyncChangePayload change{.clientChangeId = "c-1", .objectType = "DocCard", .objectId = "card-1",
                                 .operation = "upsert", .payloadJson = R"({"id":"card-1"})"};
  run(SyncApi::pushAsync({change}, "device-a", "set-1"));
  const PullSyncResult page = run(SyncApi::pullAsync(0, "device-b", "set-1"));
  ASSERT_EQ(page.changes.size(), 1u);
  EXPECT_EQ(page.changes[0].deviceId, "device-a");
  EXPECT_EQ(page.changes[0].revision, 1);
  EXPECT_EQ(page.changes[0].seq, 1);
}

}  // namespace
