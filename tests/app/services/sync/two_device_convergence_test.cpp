// Two installations of the app, each a child process with a data folder of
// its own, signed in to one account on the loopback test server, retitle
// one card within a second of each other: soon after both hold the same
// title with nothing left to push, and opening the set again on each
// pushes nothing and changes nothing.
#include "support/fake_server.h"
#include "support/program_folder.h"
#include "support/sync_device_process.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using tk::test::SyncDeviceProcess;

// The shipped sync periods a fifth as long: the edits still meet within
// the debounce and the automatic push of each other.
constexpr double kTimingScale = 0.2;
constexpr std::chrono::milliseconds kConvergenceBound{30000};
const QString kCard = QStringLiteral("card-1");

class TwoDeviceConvergenceTest : public ::testing::Test {
 protected:
  TwoDeviceConvergenceTest()
      : a(tk::test::fromProgramFolder(VORAZO_SYNC_DEVICE_CHILD), server, kTimingScale),
        b(tk::test::fromProgramFolder(VORAZO_SYNC_DEVICE_CHILD), server, kTimingScale) {}

  // Both hold the same title and have nothing left to push.
  bool agreed() {
    const QString settled = QStringLiteral("settled 0 synced");
    return a.ask("title " + kCard) == b.ask("title " + kCard) && a.ask("settled " + set) == settled &&
           b.ask("settled " + set) == settled;
  }
  bool awaitAgreement() {
    const QDeadlineTimer deadline(kConvergenceBound);
    while (!agreed()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(50);
    }
    return true;
  }
  std::size_t pushesSince(qint64 since) {
    std::size_t pushes = 0;
    for (const auto& entry : server.requestsTo("/app-api/v1/sync/push")) pushes += entry["t_ms"].get<qint64>() >= since;
    return pushes;
  }

  tk::test::FakeServer server;
  SyncDeviceProcess a;
  SyncDeviceProcess b;
  const QString set = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(TwoDeviceConvergenceTest, ACardRetitledOnBothDevicesWithinASecondEndsAlikeOnBothAndStaysSoAtAReopen) {
  ASSERT_EQ(a.ask(QStringLiteral("create %1 %2 原标题").arg(set, kCard)), "ready");
  ASSERT_EQ(b.ask("download " + set), "ready");
  ASSERT_EQ(b.ask("title " + kCard), "title 原标题");

  a.send("retitle " + kCard + " 甲的标题");
  b.send("retitle " + kCard + " 乙的标题");
  ASSERT_TRUE(a.awaitAnswer().startsWith("edited"));
  ASSERT_TRUE(b.awaitAnswer().startsWith("edited"));
  ASSERT_TRUE(awaitAgreement()) << "A: " << a.ask("title " + kCard).toStdString() << ", "
                                << a.ask("settled " + set).toStdString()
                                << "; B: " << b.ask("title " + kCard).toStdString() << ", "
                                << b.ask("settled " + set).toStdString();
  const QString title = a.ask("title " + kCard);
  EXPECT_TRUE(title == "title 甲的标题" || title == "title 乙的标题") << title.toStdString();

  const qint64 reopened = QDateTime::currentMSecsSinceEpoch();
  ASSERT_EQ(a.ask("reopen " + set), "reopened");
  ASSERT_EQ(b.ask("reopen " + set), "reopened");
  EXPECT_EQ(pushesSince(reopened), 0u) << "a reopen has nothing to push";
  EXPECT_EQ(a.ask("title " + kCard), title);
  EXPECT_EQ(b.ask("title " + kCard), title);
  EXPECT_TRUE(agreed());
}

}  // namespace
