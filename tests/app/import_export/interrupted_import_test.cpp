// Kills a child process at every file and database step and every progress
// report of a package import, new and over the set it came from, and at
// random moments of it; then runs the next start's clean-up of interrupted
// imports and checks that the data folder holds no set or the whole
// imported one (for an overwrite, the old set whole or the new one), and
// no work folder, staging folder or lock of the import.
#include "app/pages/command/study_set_rows.h"
#include "import_export/study_set_import_debris_cleanup.h"
#include "import_export/study_set_package_tables.h"
#include "support/interrupted_child.h"
#include "support/temporary_data_directory.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSettings>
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

constexpr auto kSet = "5c0e8f3a-1b2d-4c6e-9a7b-3d5f7e9a1c2b";
// Kills per import, deterministic and random together.
constexpr int kKillsPerImport = 100;
constexpr int kRandomKillsAtLeast = 20;
constexpr std::size_t kChildrenAtOnce = 2;

// What a start finds of the set: its StudySets row (folders written
// relative to the data folder), its rows of the package tables, the files
// of its folder, and whatever else the import may have left.
struct ImportedSet {
  std::optional<std::string> studySet;
  std::map<QString, std::vector<std::string>> rows;
  std::map<QString, QByteArray> files;
  QStringList otherFolders;
  QStringList importLeftovers;

  bool exists() const { return studySet.has_value(); }
  // Rows get new ids at every import: a new set is compared by its counts.
  std::map<QString, std::size_t> counts() const {
    std::map<QString, std::size_t> counts;
    for (const auto& [table, tableRows] : rows) counts[table] = tableRows.size();
    return counts;
  }
  bool isEmpty() const {
    const auto filled = std::find_if(rows.begin(), rows.end(), [](const auto& table) { return !table.second.empty(); });
    return !exists() && filled == rows.end() && files.empty();
  }
  bool sameSetAs(const ImportedSet& other) const { return studySet == other.studySet && rows == other.rows && files == other.files; }
  bool sameImportAs(const ImportedSet& other) const {
    return studySet == other.studySet && counts() == other.counts() && files == other.files;
  }
};

QStringList entriesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class InterruptedImportTest : public ::testing::TestWithParam<const char*> {
 protected:
  QString edit() const { return QString::fromLatin1(GetParam()); }
  bool overwrites() const { return edit() == QLatin1String("overwrite-import"); }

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
        // A random kill may come after the import, which has no loop.
        const bool stopped = child->killed() || (child->kill.afterMs && child->succeeded());
        ASSERT_TRUE(stopped) << child->kill.name().toStdString() << ": " << child->answer.toStdString();
        expectBeforeOrAfter(setAfterNextStart(*child), child->kill.name());
      }
    }
  }

  void runAlone(ChildRun& run) {
    servers.front().start(edit(), run);
    servers.front().finish(run);
  }

  // What the next start on the child's data folder finds once its
  // clean-up of interrupted imports ran.
  ImportedSet setAfterNextStart(const ChildRun& child) {
    run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").setValue("DataDir", child.data.path());
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(child.temporary.filePath("cache")));
    run(StudySetImportDebrisCleanup::finishInterruptedImportsAsync());
    run(StudySetImportDebrisCleanup::removeLeftoversAsync());
    ImportedSet found = setIn(child);
    qputenv("XDG_CACHE_HOME", cache);
    return found;
  }

  static ImportedSet setIn(const ChildRun& child) {
    ImportedSet found;
    const QString data = child.data.path();
    const auto stored = tk::test::queryRows("SELECT name, dir, coverPath FROM StudySets WHERE id = ?", {kSet});
    if (!stored.empty()) found.studySet = stored.front().dump();
    if (found.studySet) found.studySet = QString::fromStdString(*found.studySet).replace(data, "<data>").toStdString();
    for (const QString& table : StudySetPackageTables::all()) {
      for (const auto& row : tk::test::queryRows(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY 1, 2")
                                                     .arg(table, StudySetPackageTables::studySetCondition(table)),
                                                 {kSet})) {
        found.rows[table].push_back(row.dump());
      }
    }
    const QString sets = data + "/study_sets";
    const QString folder = QDir(sets).filePath(kSet);
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = QDir(folder).relativeFilePath(files.next());
      found.files[path] = tk::test::readFile(QDir(folder).filePath(path));
    }
    found.otherFolders = entriesIn(sets);
    found.otherFolders.removeAll(kSet);
    found.importLeftovers = entriesIn(child.temporary.filePath("cache/vorazo/tmp/study_set_package"));
    return found;
  }

  void expectBeforeOrAfter(const ImportedSet& found, const QString& kill) const {
    const std::string where = kill.toStdString();
    EXPECT_EQ(found.otherFolders, QStringList()) << where;
    EXPECT_EQ(found.importLeftovers, QStringList()) << where;
    const bool asBefore = overwrites() ? found.sameSetAs(before) : found.isEmpty();
    EXPECT_TRUE(asBefore || found.sameImportAs(after))
        << where << ": " << found.studySet.value_or("no set") << ", " << found.files.size() << " files";
  }

  tk::test::TemporaryDataDirectory data;
  std::array<ChildServer, kChildrenAtOnce> servers;
  ImportedSet before;
  ImportedSet after;
};

TEST_P(InterruptedImportTest, EveryKillLeavesNoSetOrTheWholeSet) {
  ChildRun first{.kill = {.atStep = 1}};
  runAlone(first);
  ASSERT_TRUE(first.killed()) << first.answer.toStdString();
  before = setAfterNextStart(first);
  ChildRun whole;
  QElapsedTimer clock;
  clock.start();
  runAlone(whole);
  const int wholeMs = int(clock.elapsed());
  ASSERT_TRUE(whole.succeeded()) << whole.answer.toStdString();
  after = setAfterNextStart(whole);
  ASSERT_TRUE(after.exists());
  ASSERT_FALSE(after.files.empty());
  ASSERT_NE(before.counts(), after.counts());
  const qint64 steps = whole.steps();
  ASSERT_GT(steps, 1);

  std::vector<Kill> kills;
  for (qint64 step = 2; step <= steps; ++step) kills.push_back({.atStep = step});
  std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(GetParam())));
  std::uniform_int_distribution<int> delays(0, wholeMs);
  const qint64 randomKills = std::max<qint64>(kRandomKillsAtLeast, kKillsPerImport - steps);
  for (qint64 kill = 0; kill < randomKills; ++kill) kills.push_back({.afterMs = delays(random)});
  killAndCheck(kills);
}

INSTANTIATE_TEST_SUITE_P(Imports, InterruptedImportTest, ::testing::Values("package-import", "overwrite-import"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
