// Kills a child process at every file and database step of a document or
// page edit or a duplication, and at random moments of a loop of the edit
// and its inverse, then starts as the application does, with the clean-up
// of undo backups and of unfinished copies and orphaned page files, and
// checks that the study set is as it was before or after the edit, with
// every file its rows name, no file no row names and no backup left; after
// a duplication, that every copy is whole and no other is left.
#include "pages/command/command_edit_page.h"
#include "services/document_delete_cleanup_service.h"
#include "services/study_set_folder_debris_cleanup.h"
#include "database/models/study_document.h"
#include "services/sync/study_set_sync_service.h"
#include "study_set_rows.h"
#include "support/fake_server.h"
#include "support/interrupted_child.h"
#include "support/temporary_data_directory.h"
#include "support/test_strokes.h"
#include "toolkit/storage/preferences.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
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

// The children, their kills and the next start, for every family.
class InterruptedRunTest : public ::testing::Test {
 protected:
  // Runs the kills side by side and checks each child's data folder in
  // turn.
  void killAndCheck(const QString& edit, const std::vector<Kill>& kills,
                    const std::function<void(const ChildRun&)>& check) {
    for (std::size_t start = 0; start < kills.size(); start += servers.size()) {
      std::vector<std::unique_ptr<ChildRun>> runs;
      for (std::size_t k = start; k < std::min(kills.size(), start + servers.size()); ++k) {
        runs.push_back(std::make_unique<ChildRun>());
        runs.back()->kill = kills[k];
        servers[k - start].start(edit, *runs.back());
      }
      for (std::size_t k = 0; k < runs.size(); ++k) servers[k].finish(*runs[k]);
      for (const auto& child : runs) {
        ASSERT_TRUE(child->killed()) << child->kill.name().toStdString() << ": " << child->answer.toStdString();
        check(*child);
      }
    }
  }

  void runAlone(const QString& edit, ChildRun& run) {
    servers.front().start(edit, run);
    servers.front().finish(run);
  }

  // A kill before every step of an edit of `steps` steps but the first,
  // and random moments of its loop up to the number of kills per edit.
  static std::vector<Kill> killsFor(qint64 steps, const std::string& seed) {
    std::vector<Kill> kills;
    for (qint64 step = 2; step <= steps; ++step) kills.push_back({.atStep = step});
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(seed)));
    std::uniform_int_distribution<int> delays(0, kLongestRandomDelayMs);
    const qint64 randomKills = std::max<qint64>(kRandomKillsAtLeast, kKillsPerEdit - steps);
    for (qint64 kill = 0; kill < randomKills; ++kill) kills.push_back({.afterMs = delays(random)});
    return kills;
  }

  // The next start of the application on the child's data folder, with its
  // clean-ups run.
  static void startAgain(const ChildRun& child) {
    run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").setValue("DataDir", child.data.path());
    waitPastNewestChange(child.data.path());
    run(DocumentDeleteCleanupService::cleanupStaleBackupsOnStartupAsync());
    run(StudySetFolderDebrisCleanup::cleanupOnStartupAsync(CommandEditPage::protectedResourcePaths));
  }

  // Every file below the folder with its bytes.
  static std::map<QString, QByteArray> filesIn(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
      const QString path = QDir(folder).relativeFilePath(entries.next());
      files[path] = tk::test::readFile(QDir(folder).filePath(path));
    }
    return files;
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
};

class InterruptedEditTest : public InterruptedRunTest,
                            public ::testing::WithParamInterface<std::pair<const char*, bool>> {
 protected:
  QString edit() const { return QString::fromLatin1(GetParam().first); }
  // Every edit leaves exactly the files before or after it once the next
  // start has cleaned up; without exact files only the rows are compared.
  bool exactFiles() const { return GetParam().second; }

  void runAlone(ChildRun& run) { InterruptedRunTest::runAlone(edit(), run); }

  // What the next start of the application on the child's data folder
  // finds once its clean-up ran.
  StudySetState stateAfterNextStart(const ChildRun& child) {
    startAgain(child);
    StudySetState state{.rows = tk::test::storedRows()};
    folder = studySetFolderIn(child.data.path());
    state.files = filesIn(folder);
    return state;
  }

  // The files the rows name, relative to the study-set folder.
  static QStringList filesNamedByRows() {
    QStringList named;
    for (const auto& row : tk::test::queryRows(
             "SELECT filePathName AS path FROM StudyDocuments "
             "UNION ALL SELECT data FROM TextOrPictureInfos WHERE type = 1 "
             "UNION ALL SELECT picturePath FROM ExPages WHERE picturePath != '' "
             "UNION ALL SELECT extractPicture FROM DocCardContents WHERE type = 1")) {
      named << tk::json::toText(row["path"]);
    }
    return named;
  }

  // Every file a row names that does not hold the bytes the child wrote
  // into it: its own name.
  QStringList filesMissingForRows() const {
    QStringList missing;
    for (const QString& path : filesNamedByRows()) {
      if (tk::test::readFile(QDir(folder).filePath(path)) != path.toUtf8()) missing << path;
    }
    return missing;
  }

  static QStringList filesNoRowNames(const StudySetState& state) {
    const QStringList named = filesNamedByRows();
    QStringList orphans;
    for (const auto& [path, bytes] : state.files) {
      if (!named.contains(path)) orphans << path;
    }
    return orphans;
  }

  void expectBeforeOrAfter(const StudySetState& state, const QString& kill) const {
    const QStringList missing = filesMissingForRows();
    EXPECT_TRUE(missing.isEmpty()) << kill.toStdString() << ": missing " << missing.join(", ").toStdString();
    const QStringList orphans = filesNoRowNames(state);
    EXPECT_TRUE(orphans.isEmpty()) << kill.toStdString() << ": no row names " << orphans.join(", ").toStdString();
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
  killAndCheck(edit(), killsFor(steps, GetParam().first), [this](const ChildRun& child) {
    expectBeforeOrAfter(stateAfterNextStart(child), child.kill.name());
  });
}

INSTANTIATE_TEST_SUITE_P(Edits, InterruptedEditTest,
                         ::testing::Values(std::pair{"document-delete", true}, std::pair{"document-restore", true},
                                           std::pair{"page-insert", true}, std::pair{"page-insert-undo", true},
                                           std::pair{"page-delete", true}, std::pair{"page-delete-undo", true}),
                         [](const auto& info) {
                           std::string name = info.param.first;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A duplication killed at any moment leaves, after the next start, the
// source as it was and every copy whole: its folder with all the source's
// files and as many rows as the source has in each table; and no folder
// without its set row, unfinished or not.
class InterruptedDuplicationTest : public InterruptedRunTest {
 protected:
  static constexpr auto kEdit = "study-set-duplicate";
  static constexpr auto kSource = "5c0e8f3a-1b2d-4c6e-9a7b-3d5f7e9a1c2b";

  struct SetCopy {
    std::map<QString, QByteArray> files;
    std::map<QString, qint64> rowCounts;

    bool operator==(const SetCopy&) const = default;
  };

  static QString studySets(const ChildRun& child) { return child.data.path() + "/study_sets"; }

  static SetCopy setIn(const ChildRun& child, const QString& id) {
    SetCopy set{.files = filesIn(studySets(child) + "/" + id)};
    for (const QString& table : tk::test::contentTables()) {
      const QString where = table == QLatin1String("ReviewRecords")
                                ? QStringLiteral("reviewCardId IN (SELECT id FROM ReviewCards WHERE studySetId = ?)")
                                : QStringLiteral("studySetId = ?");
      const auto rows = tk::test::queryRows(QStringLiteral("SELECT COUNT(*) AS count FROM %1 WHERE %2").arg(table, where),
                                            {id.toStdString()});
      set.rowCounts[table] = rows.front()["count"].get<qint64>();
    }
    return set;
  }

  // The ids of the copies after the next start, with their checks done.
  QStringList copiesAfterNextStart(const ChildRun& child, const QString& kill) {
    startAgain(child);
    QStringList ids = tk::test::idsIn(QStringLiteral("StudySets"));
    EXPECT_EQ(QDir(studySets(child)).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), ids)
        << kill.toStdString();
    EXPECT_TRUE(ids.removeOne(kSource)) << kill.toStdString();
    if (source.files.empty()) return ids;
    EXPECT_TRUE(setIn(child, kSource) == source) << kill.toStdString() << ": the source changed";
    for (const QString& id : ids) EXPECT_TRUE(setIn(child, id) == source) << kill.toStdString() << ": copy " << id.toStdString();
    return ids;
  }

  SetCopy source;
};

TEST_F(InterruptedDuplicationTest, EveryKillLeavesNoCopyOrTheWholeCopy) {
  ChildRun first{.kill = {.atStep = 1}};
  runAlone(kEdit, first);
  ASSERT_TRUE(first.killed()) << first.answer.toStdString();
  EXPECT_TRUE(copiesAfterNextStart(first, first.kill.name()).isEmpty());
  source = setIn(first, kSource);
  ASSERT_GT(source.files.size(), 3u);
  ChildRun whole;
  runAlone(kEdit, whole);
  ASSERT_TRUE(whole.succeeded()) << whole.answer.toStdString();
  EXPECT_EQ(copiesAfterNextStart(whole, whole.kill.name()).size(), 1);
  const qint64 steps = whole.steps();
  ASSERT_GT(steps, 1);
  killAndCheck(kEdit, killsFor(steps, kEdit),
               [this](const ChildRun& child) { copiesAfterNextStart(child, child.kill.name()); });
}

// The set of the child, whose cloud copy the download brings.
constexpr auto kCloudSet = "5c0e8f3a-1b2d-4c6e-9a7b-3d5f7e9a1c2b";
const QByteArray kCloudPdf = QByteArray("%PDF-1.4\n") + QByteArray(64 * 1024, 'x');

// A cloud copy of the child's set on the loopback server with a PDF
// document and a stroke on it, downloaded by a child killed at every
// database and file step of the download, and while the document's bytes
// are on their way. The next start takes back what the download made, or
// keeps what it finished, and leaves no half-downloaded file.
class InterruptedCloudDownloadTest : public ::testing::Test {
 protected:
  InterruptedCloudDownloadTest() : child(childEnvironment(server)) { seedCloudCopy(); }

  static QProcessEnvironment childEnvironment(const tk::test::FakeServer& server) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VORAZO_TEST_SERVER_BASE", server.base());
    environment.insert("VORAZO_TEST_SERVER_CA", server.caFile());
    return environment;
  }
  void seedPdf(tk::Json knobs) {
    knobs.update({{"blobId", "blob-pdf"}, {"content", kCloudPdf.toBase64().toStdString()},
                  {"mimeType", "application/pdf"}});
    server.control("blobObjects", knobs);
  }
  void seedCloudCopy() {
    server.control("syncCopies", tk::Json::array({{{"phone", "13800138000"}, {"studySetId", kCloudSet}, {"name", "云端集"}}}));
    seedPdf(tk::Json::object());
    const std::string sha = QCryptographicHash::hash(kCloudPdf, QCryptographicHash::Sha256).toHex().toStdString();
    const tk::Json document =
        StudyDocument{.studysetId = kCloudSet, .filePathName = "book.pdf", .aliasName = "book", .type = DocumentType::pdf,
                      .creationTime = QDateTime::fromMSecsSinceEpoch(1)}
            .toMap();
    tk::Json stroke = tk::test::makeStroke({.id = "s1", .position = EPositionType::pdfPage, .filePathName = "book.pdf"}).toMap();
    stroke["studySetId"] = kCloudSet;
    const auto change = [](const char* type, const char* id, const tk::Json& row, int schema) {
      return tk::Json{{"objectType", type}, {"objectId", id}, {"operation", "upsert"},
                      {"payloadSchemaVersion", schema}, {"payloadJson", row.dump()}};
    };
    tk::Json documentChange = change("StudyDocument", "book.pdf", document, 4);
    documentChange["blobRefs"] = tk::Json::array({{{"blobId", "blob-pdf"}, {"usage", "study_document_file"},
                                                   {"mimeType", "application/pdf"}, {"sha256", sha}}});
    server.control("syncRemotePush", {{"studySetId", kCloudSet}, {"deviceId", "device-b"},
                                      {"changes", {documentChange, change("DrawPath", "s1", stroke, 4)}}});
  }

  void runChild(ChildRun& run) {
    child.start(QStringLiteral("cloud-download"), run);
    child.finish(run);
  }
  static QStringList halfDownloadedFiles(const QString& dataFolder) {
    QStringList files;
    QDirIterator found(dataFolder, {QStringLiteral("*.download")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) files << found.next();
    return files;
  }
  qint64 rowsOf(const char* table, const char* column) {
    return tk::test::queryRows(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2 = ?").arg(table, column),
                               {std::string(kCloudSet)})
        .front()["n"]
        .get<qint64>();
  }

  // What the next start finds once it settled the download.
  void expectSettled(const ChildRun& run, const QString& kill) {
    tk::test::run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").setValue("DataDir", run.data.path());
    tk::Preferences::useFile(run.temporary.path() + "/config/vorazo/preferences.json");
    tk::test::run(StudySetSyncService::instance().settleUnfinishedCloudDownloadsAsync());
    EXPECT_TRUE(tk::Preferences::instance()->getString("unfinished_cloud_downloads") == std::nullopt)
        << kill.toStdString();
    tk::Preferences::resetInstance();
    EXPECT_EQ(halfDownloadedFiles(run.data.path()), QStringList()) << kill.toStdString();
    const QString folder = run.data.path() + "/study_sets/" + kCloudSet;
    if (rowsOf("StudySets", "id") == 0) {
      EXPECT_EQ(rowsOf("SyncStudySetSettings", "studySetId"), 0) << kill.toStdString();
      EXPECT_EQ(rowsOf("DrawPaths", "studySetId"), 0) << kill.toStdString();
      EXPECT_FALSE(QFileInfo::exists(folder)) << kill.toStdString();
      return;
    }
    const tk::Json setting = tk::test::queryRows("SELECT syncEnabled, lastSyncStatus FROM SyncStudySetSettings "
                                                 "WHERE studySetId = ?",
                                                 {std::string(kCloudSet)})
                                 .front();
    EXPECT_EQ(setting["syncEnabled"], 1) << kill.toStdString();
    EXPECT_EQ(setting["lastSyncStatus"], "synced") << kill.toStdString();
    EXPECT_EQ(rowsOf("DrawPaths", "studySetId"), 1) << kill.toStdString();
    EXPECT_EQ(tk::test::readFile(folder + "/book.pdf"), kCloudPdf) << kill.toStdString();
  }

  tk::test::TemporaryDataDirectory data;
  tk::test::FakeServer server;
  ChildServer child;
};

TEST_F(InterruptedCloudDownloadTest, EveryKillIsTakenBackOrKeptWholeAtTheNextStart) {
  ChildRun whole;
  runChild(whole);
  ASSERT_TRUE(whole.succeeded()) << whole.answer.toStdString();
  expectSettled(whole, QStringLiteral("not killed"));
  ASSERT_GT(whole.steps(), 1);
  for (qint64 step = 1; step <= whole.steps(); ++step) {
    ChildRun killed{.kill = {.atStep = step}};
    runChild(killed);
    ASSERT_TRUE(killed.killed()) << killed.kill.name().toStdString() << ": " << killed.answer.toStdString();
    expectSettled(killed, killed.kill.name());
  }
}

TEST_F(InterruptedCloudDownloadTest, ADownloadKilledWhileTheDocumentArrivesLeavesNoSetAndNoHalfFileBehind) {
  seedPdf({{"stallAfterBytes", 4096}});
  ChildRun stalled{.kill = {.afterMs = 1500}};
  runChild(stalled);
  ASSERT_TRUE(stalled.killed()) << stalled.answer.toStdString();
  ASSERT_FALSE(halfDownloadedFiles(stalled.data.path()).isEmpty()) << "killed while the document arrived";
  expectSettled(stalled, stalled.kill.name());
  tk::test::run(DBHelper::instance().close());
  EXPECT_EQ(rowsOf("StudySets", "id"), 0);
}

}  // namespace
