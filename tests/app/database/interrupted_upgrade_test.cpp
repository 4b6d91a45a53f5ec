// An upgrade killed at any moment: this test program runs the upgrade in a
// child process of itself and kills it at random points along the way.
#include "database/db_helper.h"
#include "legacy_database_file.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using tk::Json;
using tk::test::run;

constexpr char kChildDataDir[] = "VORAZO_UPGRADE_CHILD_DATA_DIR";
constexpr int kStrokes = 120;
constexpr int kPointsPerStroke = 400;
constexpr int kKills = 40;

// The child: opens, and so upgrades, the database of the data folder it is
// given. Skipped in a plain test run.
TEST(InterruptedUpgradeChild, OpensTheGivenDataFolder) {
  const QString dataDir = qEnvironmentVariable(kChildDataDir);
  if (dataDir.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
  QSettings("Selvane", "Quorbel").setValue("DataDir", dataDir);
  run(DBHelper::instance().database());
  run(DBHelper::instance().close());
}

std::string pointsOf(int stroke) {
  Json points = Json::array();
  for (int i = 0; i < kPointsPerStroke; ++i) {
    points.push_back({{"x", stroke + i * 0.731}, {"y", i * 0.217}, {"pressure", 0.5}});
  }
  return points.dump();
}

// Every stroke as the file holds it, and the version it says it has.
struct FileState {
  int version = 0;
  Json strokes;
  bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& path) {
  auto database = run(tk::SqliteWorker::openAsync(path));
  FileState state{int(run(database->query("PRAGMA user_version"))[0]["user_version"].get<qint64>()),
                  run(database->query("SELECT id, points, offsetXOfPage FROM DrawPaths ORDER BY rowid"))};
  run(database->closeAsync());
  return state;
}

class DataFolder {
 public:
  DataFolder() {
    tk::test::LegacyDatabaseFile::create(_old.filePath("note.db"), 10);
    auto database = run(tk::SqliteWorker::openAsync(_old.filePath("note.db")));
    for (int stroke = 0; stroke < kStrokes; ++stroke) {
      run(database->execute("INSERT INTO DrawPaths (id, studySetId, filePathName, layerId, pageNumber, brushType, "
                            "pathType, color, baseStrokeWidth, opacity, points, positionType, offsetXOfPage, "
                            "offsetYOfPage, width, height, creationTime, lastUpdateTime) "
                            "VALUES (?, 's', 'c.icv', 'l', 1, 0, 0, 0, 2.0, 255, ?, 2, ?, 0.0, 1.0, 1.0, 0, 0)",
                            {std::to_string(stroke), pointsOf(stroke), 10.0 + stroke}));
    }
    run(database->closeAsync());
  }
  // The data folder holding the old file and nothing else.
  void reset() {
    QDir(path()).removeRecursively();
    QDir().mkpath(path());
    QFile::copy(_old.filePath("note.db"), databaseFile());
  }
  QString path() const { return _current.filePath("data"); }
  QString databaseFile() const { return path() + "/note.db"; }
  FileState oldState() const { return stateOf(_old.filePath("note.db")); }

 private:
  QTemporaryDir _old;
  QTemporaryDir _current;
};

// Runs the child on the folder (with no folder, only its start); kills it
// after `killAfterMs` unless it is done before. Gives whether it was killed.
bool runChild(const QString& dataDir, int killAfterMs) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildDataDir, dataDir);
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=InterruptedUpgradeChild.*"});
  EXPECT_TRUE(child.waitForStarted());
  const bool done = child.waitForFinished(killAfterMs);
  if (!done) {
    child.kill();
    child.waitForFinished();
  }
  return !done;
}

TEST(InterruptedUpgrade, AKilledUpgradeLeavesTheOldFileOrTheUpgradedOneAndTheNextOpeningFinishesIt) {
  DataFolder folder;
  const FileState old = folder.oldState();
  folder.reset();
  QElapsedTimer clock;
  clock.start();
  ASSERT_FALSE(runChild({}, 60000));
  const int startMs = int(clock.restart());
  ASSERT_FALSE(runChild(folder.path(), 60000));
  const int childMs = int(clock.elapsed());
  const FileState upgraded = stateOf(folder.databaseFile());
  ASSERT_EQ(upgraded.version, 24);
  ASSERT_NE(upgraded.strokes, old.strokes);

  int killedOld = 0;
  int killedUpgraded = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    folder.reset();
    // Most kills fall after the child's start, where the upgrade runs.
    const int killAfterMs = QRandomGenerator::global()->bounded(startMs / 2, std::max(startMs, childMs) + 1);
    SCOPED_TRACE(killAfterMs);
    const bool killed = runChild(folder.path(), killAfterMs);
    const FileState left = stateOf(folder.databaseFile());
    ASSERT_TRUE(left == old || left == upgraded) << "version " << left.version;
    if (killed) (left == old ? killedOld : killedUpgraded)++;

    QSettings("Selvane", "Quorbel").setValue("DataDir", folder.path());
    run(DBHelper::instance().database());
    run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").remove("DataDir");
    EXPECT_EQ(stateOf(folder.databaseFile()), upgraded);
  }
  // Kills fell before the upgrade's end, not only after it.
  EXPECT_GT(killedOld, 0);
  RecordProperty("killedOld", killedOld);
  RecordProperty("killedUpgraded", killedUpgraded);
}

}  // namespace
