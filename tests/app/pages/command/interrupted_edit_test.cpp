// Kills a child process at every file and database step of a document or
// page edit, and at random moments of a loop of the edit and its inverse,
// then starts as the application does, with the clean-up of undo backups,
// and checks that the study set is as it was before or after the edit, with
// every file its rows name and no backup left.
#include "services/document_delete_cleanup_service.h"
#include "study_set_rows.h"
#include "support/interrupted_child.h"
#include "support/temporary_data_directory.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace {

using tk::test::ChildRun;
using tk::test::ChildServer;
using tk::test::Kill;
using tk::test::run;

// Kills per edit, deterministic and random together.
constexpr int kKillsPerEdit = 100;
constexpr int kRandomKillsAtLeast = 20;
constexpr int kLongestRandomDelayMs = 40;
// Children that run side by side; their study sets are checked in turn.
constexpr std::size_t kChildrenAtOnce = 2;

struct StudySetState {
  tk::test::StoredRows rows;
  // Every file of the study-set folder with its bytes.
  std::map<QString, QByteArray> files;

  bool operator==(const StudySetState&) const = default;
};

class InterruptedEditTest : public ::testing::TestWithParam<std::pair<const char*, bool>> {
 protected:
  QString edit() const { return QString::fromLatin1(GetParam().first); }
  // A document edit leaves exactly the files before or after it; a page
  // edit may leave an unused PDF in its place for a while, so only the
  // files its rows name are checked.
  bool exactFiles() const { return GetParam().second; }

  // Runs the kills side by side and checks each study set in turn.
  void killAndCheck(const std::vector<Kill>& kills) {
    for (std::size_t start = 0; start < kills.size(); start += servers.size()) {
      std::vector<std::unique_ptr<ChildRun>> runs;
      for (std::size_t k = start; k < std::min(kills.size(), start + servers.size()); ++k) {
        runs.push_back(std::make_unique<ChildRun>());
        runs.back()->kill = kills[k];
        servers[k - start].start(edit(), *runs.back());
      }
      for (std::size_t k = 0; k < runs.size(); ++k) servers[k].finish(*runs[k]);
      for (const auto& child : runs) {
        ASSERT_TRUE(child->killed()) << child->kill.name().toStdString() << ": " << child->answer.toStdString();
        expectBeforeOrAfter(stateAfterNextStart(*child), child->kill.name());
      }
    }
  }

  void runAlone(ChildRun& run) {
    servers.front().start(edit(), run);
    servers.front().finish(run);
  }

  // What the next start of the application on the child's data folder
  // finds once its clean-up ran.
  StudySetState stateAfterNextStart(const ChildRun& child) {
    run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").setValue("DataDir", child.data.path());
    waitPastNewestChange(child.data.path());
    run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
    StudySetState state{.rows = tk::test::storedRows()};
    folder = studySetFolderIn(child.data.path());
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = QDir(folder).relativeFilePath(files.next());
      state.files[path] = tk::test::readFile(QDir(folder).filePath(path));
    }
    return state;
  }

  // Every file a row names that does not hold the bytes the child wrote
  // into it: its own name.
  QStringList filesMissingForRows() const {
    QStringList missing;
    for (const auto& row : tk::test::queryRows(
             "SELECT filePathName AS path FROM StudyDocuments "
             "UNION ALL SELECT data FROM TextOrPictureInfos WHERE type = 1 "
             "UNION ALL SELECT picturePath FROM ExPages WHERE picturePath != '' "
             "UNION ALL SELECT extractPicture FROM DocCardContents WHERE type = 1")) {
      const QString path = tk::json::toText(row["path"]);
      if (tk::test::readFile(QDir(folder).filePath(path)) != path.toUtf8()) missing << path;
    }
    return missing;
  }

  void expectBeforeOrAfter(const StudySetState& state, const QString& kill) const {
    const QStringList missing = filesMissingForRows();
    EXPECT_TRUE(missing.isEmpty()) << kill.toStdString() << ": missing " << missing.join(", ").toStdString();
    // Undo history ends with its run: the start removes what it kept.
    const auto undo = std::find_if(state.files.begin(), state.files.end(),
                                   [](const auto& file) { return file.first.startsWith(QLatin1String(".undo/")); });
    EXPECT_TRUE(undo == state.files.end()) << kill.toStdString() << ": left " << undo->first.toStdString();
    if (exactFiles()) {
      EXPECT_TRUE(state == before || state == after) << kill.toStdString() << ": files " << namesOf(state);
    } else {
      EXPECT_TRUE(state.rows == before.rows || state.rows == after.rows) << kill.toStdString();
    }
  }

  static std::string namesOf(const StudySetState& state) {
    QStringList names;
    for (const auto& [name, bytes] : state.files) names << name;
    return names.join(", ").toStdString();
  }

  static QString studySetFolderIn(const QString& dataFolder) {
    const QDir sets(dataFolder + "/study_sets");
    const QStringList folders = sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return folders.isEmpty() ? QString() : sets.filePath(folders.front());
  }

  // The clean-up keeps what changed since it started; the child's last
  // change lies in the past, as it does for a real restart.
  static void waitPastNewestChange(const QString& dataFolder) {
    qint64 newest = 0;
    QDirIterator entries(dataFolder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      entries.next();
      newest = std::max(newest, entries.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    while (QDateTime::currentMSecsSinceEpoch() <= newest + 1) QThread::yieldCurrentThread();
  }

  tk::test::TemporaryDataDirectory data;
  std::array<ChildServer, kChildrenAtOnce> servers;
  QString folder;
  StudySetState before;
  StudySetState after;
};

TEST_P(InterruptedEditTest, EveryKillLeavesTheStateBeforeOrAfterTheEdit) {
  ChildRun first{.kill = {.atStep = 1}};
  runAlone(first);
  ASSERT_TRUE(first.killed()) << first.answer.toStdString();
  before = stateAfterNextStart(first);
  ChildRun whole;
  runAlone(whole);
  ASSERT_TRUE(whole.succeeded()) << whole.answer.toStdString();
  after = stateAfterNextStart(whole);
  ASSERT_NE(before.rows, after.rows);
  const qint64 steps = whole.steps();
  ASSERT_GT(steps, 1);

  std::vector<Kill> kills;
  for (qint64 step = 2; step <= steps; ++step) kills.push_back({.atStep = step});
  std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(GetParam().first)));
  std::uniform_int_distribution<int> delays(0, kLongestRandomDelayMs);
  const qint64 randomKills = std::max<qint64>(kRandomKillsAtLeast, kKillsPerEdit - steps);
  for (qint64 kill = 0; kill < randomKills; ++kill) kills.push_back({.afterMs = delays(random)});
  killAndCheck(kills);
}

INSTANTIATE_TEST_SUITE_P(Edits, InterruptedEditTest,
                         ::testing::Values(std::pair{"document-delete", true}, std::pair{"document-restore", true},
                                           std::pair{"page-insert", false}, std::pair{"page-insert-undo", false},
                                           std::pair{"page-delete", false}, std::pair{"page-delete-undo", false}),
                         [](const auto& info) {
                           std::string name = info.param.first;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
