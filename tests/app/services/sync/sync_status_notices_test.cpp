/*
 * Covers how the sync service announces status changes and what it writes to its diagnostics. A
 * setting is saved and announced when it differs from the stored one, and the signal is queued, so
 * a test must process events before it can count it. The service is a singleton shared by the
 * tests, while the database lives in each fixture's temporary directory. The diagnostics tests
 * need no fixture, since they call static formatting and logging functions.
 */
#include "services/sync/study_set_sync_service.h"

#include "support/captured_log.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

using tk::test::run;

class SyncStatusNoticesTest : public ::testing::Test {
 protected:
  // Builds a fresh but equal value on each call, so saving it twice tests comparison by content.
  // The 123 milliseconds in enabledAt would show up as a change if storage cut the time to whole
  // seconds.
  SyncStudySetSetting enabled() const {
    SyncStudySetSetting setting = SyncStudySetSetting::localOnly("set-1").copyWith(StudySetSyncStatus::synced,
                                                                                  {.syncEnabled = true});
    setting.enabledAt = QDateTime::fromMSecsSinceEpoch(1700000000123);
    return setting;
  }
  // Saves, then lets the queued notices arrive.
  int noticesOfSaving(const SyncStudySetSetting& setting) {
    // The spy has to be connected before the save and read after processEvents; counted any
    // earlier, a queued notice would be missed and the result would be 0.
    QSignalSpy spy(&service, &StudySetSyncService::studySetStatusChanged);
    run(service._saveSettingAndNotifyAsync(setting));
    QCoreApplication::processEvents();
    return int(spy.count());
  }

  tk::test::TemporaryDataDirectory data;
  StudySetSyncService& service = StudySetSyncService::instance();
};

TEST_F(SyncStatusNoticesTest, OnlyAChangedSettingIsWrittenAndAnnouncedOnce) {
  EXPECT_EQ(noticesOfSaving(SyncStudySetSetting::localOnly("set-1")), 0) << "the default of a set without a row";
  // The unchanged default must not leave a row behind either, so the lookup by owner, here the
  // empty account id, finds no set-1.
  EXPECT_FALSE(run(SyncLocalStore().getSettingsForOwnerAccountIdsAsync({""})).contains("set-1"));
  EXPECT_EQ(noticesOfSaving(enabled()), 1);
  EXPECT_EQ(noticesOfSaving(enabled()), 0);
  SyncStudySetSetting nearlySame = enabled();
  nearlySame.enabledAt = nearlySame.enabledAt->addMSecs(0).toTimeZone(QTimeZone::utc());
  EXPECT_EQ(noticesOfSaving(nearlySame), 0) << "another zone is the same moment";
  EXPECT_EQ(noticesOfSaving(enabled().copyWith(StudySetSyncStatus::failed, {.lastSyncError = "e"})), 1);
  // Reads the row back, which shows that the announced change also reached the database.
  EXPECT_EQ(run(SyncLocalStore().getSettingAsync("set-1")).lastSyncError, "e");
}

TEST_F(SyncStatusNoticesTest, TheNoticeArrivesAfterTheCurrentStepOfTheEventLoop) {
  QSignalSpy spy(&service, &StudySetSyncService::studySetStatusChanged);
  service._notifyStudySetStatusChanged("set-1");
  EXPECT_EQ(spy.count(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), "set-1");
}

TEST_F(SyncStatusNoticesTest, DatesCompareToTheMillisecond) {
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(1000);
  const struct {
    std::optional<QDateTime> a, b;
    bool same;
  } cases[] = {{std::nullopt, std::nullopt, true},
               {at, std::nullopt, false},
               {at, at.toTimeZone(QTimeZone::utc()), true},
               {at, at.addMSecs(1), false}};
  // Two absent dates are equal, an absent one differs from a present one, and two present ones
  // compare by moment: 1000 ms in local time equals 1000 ms in UTC, but not 1001 ms.
  for (const auto& each : cases) EXPECT_EQ(StudySetSyncService::_sameDateTime(each.a, each.b), each.same);
}

TEST_F(SyncStatusNoticesTest, InFlightMarksComeAndGoPerStudySet) {
  // Marks are kept by study set and change id together, so b under set-2 is not in flight although
  // b under set-1 is. The last unmark also leaves the shared service without marks from this test.
  service._markPendingChangesInFlight("set-1", {"a", "b"});
  service._unmarkPendingChangesInFlight("set-1", {"a"});
  EXPECT_FALSE(service._isPendingChangeInFlight("set-1", "a"));
  EXPECT_TRUE(service._isPendingChangeInFlight("set-1", "b"));
  EXPECT_FALSE(service._isPendingChangeInFlight("set-2", "b"));
  service._unmarkPendingChangesInFlight("set-1", {"b"});
  EXPECT_FALSE(service._isPendingChangeInFlight("set-1", "b"));
}

TEST(SyncDiagnostics, DistributionsSpeedsAndProgressReadAsWritten) {
  std::vector<SyncPendingChange> changes(3);
  changes[0].objectType = changes[2].objectType = "DrawPath";
  changes[1].objectType = "DocCard";
  // Types come out in name order with their counts, not in the order of the changes, where
  // DrawPath is first.
  EXPECT_EQ(StudySetSyncService::_objectTypeDistribution(changes), "DocCard:1|DrawPath:2");
  EXPECT_EQ(StudySetSyncService::_objectTypeDistribution({}), "-");
  // 3 MiB in 1500 ms is 3 / 1.5 = 2.00 MiB per second. A duration of 0 gives a dash in place of a
  // division by zero.
  EXPECT_EQ(StudySetSyncService::_formatSpeedMbPerSecond(3 * 1024 * 1024, 1500), "2.00");
  EXPECT_EQ(StudySetSyncService::_formatSpeedMbPerSecond(5, 0), "-");
  std::vector<double> reported;
  const StudySetSyncService::ProgressCallback onProgress = [&](double fraction, const QString&) {
    reported.push_back(fraction);
  };
  // Fractions are clamped to the range 0 to 1 before the callback sees them: 1.2 arrives as 1.0
  // and -0.1 as 0.0.
  StudySetSyncService::_reportProgress(onProgress, "s", 1.2);
  StudySetSyncService::_reportProgress(onProgress, "s", -0.1);
  EXPECT_EQ(reported, (std::vector<double>{1.0, 0.0}));
}

TEST(SyncDiagnostics, PendingDiagnosticsShowASummaryAndAtMostFiveChanges) {
  std::vector<SyncPendingChange> changes(7);
  for (auto& change : changes) {
    change.objectType = "ExPage";
    // Holds one key that must not reach the log, secret, and a double space that is logged as a
    // single one.
    change.payloadJson = R"({"id":"p","picturePath":"a  b.png","secret":"x","pageNumber":3})";
    change.stagedRefsJson = SyncStagedRef::listToJson({{.usage = "picture", .snapshotId = "s1", .sha256 = "0123456789abcdef"}});
  }
  tk::test::CapturedLog log;
  StudySetSyncService::_logPendingChangesDiag(changes, "flush_batch_loaded", "limit=500");
  StudySetSyncService::_logPendingChangesDiag({}, "flush_batch_prepared");
  const QStringList lines = log.lines.filter("[SyncPendingDiag]");
  // The empty batch writes one line, so the seven changes wrote seven; a summary plus a line for
  // each change would have made eight.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_TRUE(lines[0].contains(" tag=flush_batch_loaded, count=7, distribution=ExPage:7, limit=500")) << lines[0].toStdString();
  // The hash is cut to its first 12 characters, and the reference reads as usage, snapshot id and
  // hash joined by colons.
  EXPECT_TRUE(lines[1].contains("stagedSnapshotIds=picture:s1:0123456789ab,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(R"(payload={"id":"p","picturePath":"a b.png","pageNumber":3}, limit=500)"))
      << lines[1].toStdString();
  EXPECT_EQ(lines[7], "[SyncPendingDiag] tag=flush_batch_prepared, count=0");
}

}  // namespace
