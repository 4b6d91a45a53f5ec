// The child process of the kill tests. It lays out a study set in the data
// folder it is given, runs one document or page edit on the real
// repositories and files, and dies by SIGKILL before the N-th file or
// database step of that edit; or it runs the edit and its inverse in a loop
// until it is killed.
//
//   interrupted_edit_child <data folder> <edit> [--kill-at-step N | --loop]
//
// Edits: document-delete, document-restore, page-insert, page-insert-undo,
// page-delete, page-delete-undo, study-set-duplicate (its loop duplicates
// again and again), package-import (a package of the set imported after
// the set was deleted), overwrite-import (the same package imported over
// the set, changed since its export), and cloud-download: the download of
// the set's cloud copy from the loopback server that VORAZO_TEST_SERVER_BASE
// and VORAZO_TEST_SERVER_CA name, signed in first, into a data folder that
// has no folder or row of the set yet. Without a kill it prints "steps
// <count>" when the edit is done; in a loop it prints "ready" before the
// first run. An import or a download has no inverse: its loop runs it once.
// Its own temporary folder (TMPDIR) holds its settings, its cache and the
// package.
//
//   interrupted_edit_child --serve
//
// reads runs from its input, one a line, "<temporary folder> <data folder>
// <edit> [--kill-at-step N | --loop <ms>]", forks a child for each, which
// skips loading the application library again, kills a loop the given time
// after it is ready, and answers "done killed=<0|1> code=<exit code>
// steps=<count>" once the child is gone. The children's diagnostics are
// dropped.
#include "app/pages/command/registered_fake.h"
#include "app/pages/command/study_set_rows.h"
#include "controllers/study_controller.h"
#include "api/http/http_client.h"
#include "controllers/auth_controller.h"
#include "database/db_helper.h"
#include "interrupted/interrupted_duplication.h"
#include "database/repos/study_set_repos.h"
#include "import_export/export_manager_impl.h"
#include "import_export/import_manager.h"
#include "pages/command/command_delete_document.h"
#include "pages/command/command_delete_page.h"
#include "pages/command/command_insert_page.h"
#include "services/files/system_file_operations.h"
#include "services/sync/study_set_sync_service.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"
#include "base/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tk::test::insertRow;
using tk::test::run;

constexpr auto kSet = "5c0e8f3a-1b2d-4c6e-9a7b-3d5f7e9a1c2b";
// Page files where the application keeps them: pages taken from another
// PDF beside the documents, synced ones in their resource folder.
constexpr auto kImportedPage = "8d4c2b1a-6e5f-4a3b-9c8d-7e6f5a4b3c2d.pdf";
constexpr auto kSyncedPage = "resources/ex_page_picture/source.pdf";
const QString kPassphrase = QStringLiteral("plum-tiger-wave");

// Counts the steps of the edit once armed and kills the process right
// before the chosen one.
struct KillSwitch {
  qint64 killAt = 0;
  bool armed = false;
  qint64 steps = 0;

  void step() {
    if (armed && ++steps == killAt) ::kill(::getpid(), SIGKILL);
  }
};

KillSwitch& killSwitch() {
  static KillSwitch instance;
  return instance;
}

// The real file system with every change counted as a step, and without
// the waits that give viewers time to let go of a file: there are none.
class SteppedFileOperations : public SystemFileOperations {
 public:
  int renameNoReplace(const QString& from, const QString& to) override {
    killSwitch().step();
    return SystemFileOperations::renameNoReplace(from, to);
  }
  bool copyFile(const QString& from, const QString& to) override {
    killSwitch().step();
    return SystemFileOperations::copyFile(from, to);
  }
  bool removeFile(const QString& path) override {
    killSwitch().step();
    return SystemFileOperations::removeFile(path);
  }
  bool makeDirectories(const QString& path) override {
    killSwitch().step();
    return SystemFileOperations::makeDirectories(path);
  }
  bool removeDirectoryTree(const QString& path) override {
    killSwitch().step();
    return SystemFileOperations::removeDirectoryTree(path);
  }
  bool writeFileAtomically(const QString& path, const QByteArray& bytes) override {
    killSwitch().step();
    return SystemFileOperations::writeFileAtomically(path, bytes);
  }
  QCoro::Task<void> waitAsync(std::chrono::milliseconds) override { co_return; }
};

using Step = std::function<QCoro::Task<bool>()>;

// The edit under test, what runs before it, and what takes it back (none
// for an import).
struct Edit {
  Step setup;
  Step run;
  Step inverse;
};

Step none() {
  return []() -> QCoro::Task<bool> { co_return true; };
}

class Fixture {
 public:
  Fixture() {
    documents->studySet.id = kSet;
    documents->visualInfo.studySetId = kSet;
    folder = run(AppPaths::studySetDirectoryAsync(kSet));
    insertRow("StudySets", {{"id", kSet}, {"name", "set"}, {"dir", folder.toStdString()}});
  }

  QString inFolder(const QString& name) const { return QDir::cleanPath(QDir(folder).filePath(name)); }
  void file(const QString& name) { tk::test::writeFile(inFolder(name), name.toUtf8()); }

  void onDocument(const char* table, const char* id, const char* document, tk::Json more = tk::Json::object()) {
    more.update({{"id", id}, {"studySetId", kSet}, {"filePathName", document}});
    insertRow(table, more);
  }
  void document(const char* name, tk::Json more = tk::Json::object()) {
    more.update({{"studysetId", kSet}, {"filePathName", name}, {"aliasName", name}, {"creationTime", 1}, {"position", ""}});
    insertRow("StudyDocuments", more);
    file(name);
  }
  StudyDocument stored(const char* name) const {
    return StudyDocument::fromMap(tk::test::queryRows("SELECT * FROM StudyDocuments WHERE filePathName = ?",
                                                      {std::string(name)})
                                      .front());
  }

  // book.pdf with a row in every table that hangs on a document and a file
  // of every kind a deletion moves away.
  void layOutDocument() {
    documents->visualInfo.openedDocuments = {"book.pdf", "other.pdf"};
    document("book.pdf");
    document("other.pdf");
    insertRow("StudyDocumentVisualInfos", documents->visualInfo.toMap());
    onDocument("DrawPaths", "s1", "book.pdf", {{"points", "[1,2]"}});
    onDocument("BeautifiedHandwritingGlyphs", "g1", "book.pdf");
    onDocument("Tapes", "t1", "book.pdf");
    onDocument("DocumentLayers", "l1", "book.pdf");
    onDocument("StudyDocumentBookmarks", "b1", "book.pdf");
    onDocument("StudyDocumentOutlines", "o1", "book.pdf");
    onDocument("TextOrPictureInfos", "pic1", "book.pdf", {{"type", 1}, {"data", "pictures/a.png"}});
    onDocument("TextOrPictureInfos", "pic2", "book.pdf", {{"type", 1}, {"data", "other/a.png"}});
    onDocument("ExPages", "ex1", "book.pdf", {{"type", 2}, {"picturePath", "pages/p.pdf"}});
    insertRow("StudyDocumentOutlineViewStates",
              {{"studySetId", kSet}, {"filePathName", "book.pdf"}, {"outlineId", "o1"}, {"isCollapsed", 1}});
    insertRow("StudyDocumentOutlineImportStates",
              {{"studySetId", kSet}, {"filePathName", "book.pdf"}, {"importedAt", 1}, {"importedCount", 1}});
    insertRow("DocCards", {{"id", "c1"}, {"studysetId", kSet}, {"linkBy", "[]"}, {"contentIds", R"(["cc1"])"}});
    insertRow("DocCardContents", {{"id", "cc1"},
                                  {"cardId", "c1"},
                                  {"studysetId", kSet},
                                  {"filePathName", "book.pdf"},
                                  {"type", 1},
                                  {"extractPicture", "extracts/e.png"},
                                  {"includeHyperLinks", "[]"}});
    insertRow("ReviewCardGroups", {{"id", "group"}, {"studySetId", kSet}, {"cardCount", 1}});
    insertRow("ReviewCards", {{"id", "r1"}, {"studySetId", kSet}, {"groupId", "group"}, {"studyCardId", "c1"}});
    for (const char* name : {"pictures/a.png", "other/a.png", "pages/p.pdf", "extracts/e.png"}) file(name);
  }

  // book.pdf of three pages, the third a page of another PDF, with strokes
  // on every page, and the PDF of a page about to be inserted.
  void layOutPages() {
    document("book.pdf", {{"pageOrder", R"(["p1","p2","ex:ex3"])"}, {"pageMargins", "{}"}});
    for (qint64 page = 1; page <= 3; ++page) {
      const std::string id = "s" + std::to_string(page);
      onDocument("DrawPaths", id.c_str(), "book.pdf", {{"pageNumber", page}, {"points", "[1,2,3]"}});
    }
    onDocument("StudyDocumentBookmarks", "b3", "book.pdf", {{"pageNumber", 3}});
    onDocument("ExPages", "ex3", "book.pdf", {{"type", 2}, {"pageNumber", 3}, {"picturePath", kSyncedPage}});
    file(kSyncedPage);
    file(kImportedPage);
  }

  Edit documentEdit(bool restore) {
    layOutDocument();
    auto command = std::make_shared<CommandDeleteDocument>(stored("book.pdf"));
    const Step remove = [command] { return command->excuteAsync(); };
    const Step bringBack = [command] { return command->undoAsync(); };
    return restore ? Edit{remove, bringBack, remove} : Edit{none(), remove, bringBack};
  }

  Edit pageEdit(std::shared_ptr<CommandEditPage> command, bool undo) {
    const Step apply = [command] { return command->excuteAsync(); };
    const Step takeBack = [command] { return command->undoAsync(); };
    return undo ? Edit{apply, takeBack, apply} : Edit{none(), apply, takeBack};
  }

  Edit pageInsert(bool undo) {
    layOutPages();
    ExPage page{.id = "n1",
                .studySetId = kSet,
                .filePathName = "book.pdf",
                .pageNumber = 2,
                .type = ExPageType::pdf,
                .picturePath = QString::fromLatin1(kImportedPage),
                .width = 10,
                .height = 10,
                .creationTime = QDateTime::fromMSecsSinceEpoch(1)};
    return pageEdit(std::make_shared<CommandInsertPage>(stored("book.pdf"), QStringList{"p1", "p2", "ex:ex3"}, page, 2),
                    undo);
  }

  Edit pageDelete(bool undo) {
    layOutPages();
    return pageEdit(std::make_shared<CommandDeletePage>(stored("book.pdf"), QStringList{"p1", "p2", "ex:ex3"}, 3),
                    undo);
  }

  Edit duplication() {
    interrupted_duplication::layOutSource(kSet, folder);
    return {none(), [] { return interrupted_duplication::duplicateAsync(kSet); }, none()};
  }

  // The set of layOutDocument with a cover, written into a package in the
  // temporary folder.
  QString exportPackage() {
    layOutDocument();
    file(".meta/cover.png");
    const StudySet set{.id = kSet, .name = "源", .dir = folder, .ownerAccountId = StudySet::guestOwnerId,
                       .coverPath = inFolder(".meta/cover.png")};
    const auto database = run(DBHelper::instance().database());
    run(database->execute(QStringLiteral("DELETE FROM StudySets WHERE id = ?"), {std::string(kSet)}));
    run(StudySetRepos().insertAsync(set, *database));
    const QString package = QDir::temp().filePath(QStringLiteral("set.qv"));
    run(ExportManagerImpl(kPassphrase).exportProject({}, package, set, {}));
    return package;
  }

  // Every file and database step of the import counts, and so does each of
  // its progress reports, which come between the entries it extracts.
  Step importing(const QString& package) {
    return [package]() -> QCoro::Task<bool> {
      auto importer = std::make_shared<ImportManager>(kPassphrase);
      co_return co_await importer->importProject(
          package, {.refreshStudySets = false,
                    .showFailureMessage = false,
                    .confirm = [](QString) -> QCoro::Task<std::optional<ImportConflictResolution>> {
                      co_return ImportConflictResolution::overwrite;
                    },
                    .onProgress = [](double, QString) { killSwitch().step(); }});
    };
  }

  Edit packageImport() {
    const QString package = exportPackage();
    run(studies->permanentlyDeleteStudySetAsync(kSet));
    return {none(), importing(package), {}};
  }

  // The set gains a row and a file after its export, which the import
  // replaces.
  Edit overwriteImport() {
    const QString package = exportPackage();
    insertRow("MindMaps", {{"id", "later"}, {"studySetId", kSet}, {"name", "later"}});
    file("later.txt");
    return {none(), importing(package), {}};
  }

  Edit cloudDownload() {
    auto copy = std::make_shared<std::optional<CloudStudySet>>();
    const Step signInAndFindCopy = [this, copy]() -> QCoro::Task<bool> {
      QDir(folder).removeRecursively();
      co_await (co_await DBHelper::instance().database())
          ->execute(QStringLiteral("DELETE FROM StudySets WHERE id = ?"), {std::string(kSet)});
      HttpClient::useServerTransport({.baseUrl = QUrl(qEnvironmentVariable("VORAZO_TEST_SERVER_BASE")),
                                      .extraCaFile = qEnvironmentVariable("VORAZO_TEST_SERVER_CA")});
      const auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
      if (!(co_await auth->signInWithPasswordAsync(EDeviceType::pc, "secret123", "13800138000")).isSuccess) co_return false;
      for (const CloudStudySet& cloud : co_await StudySetSyncService::instance().refreshCloudStudySetsAsync()) {
        if (cloud.studySetId == QLatin1String(kSet)) *copy = cloud;
      }
      co_return copy->has_value();
    };
    const Step download = [copy]() -> QCoro::Task<bool> {
      co_await StudySetSyncService::instance().downloadCloudStudySetAsync(**copy);
      co_return true;
    };
    const Step noInverse = []() -> QCoro::Task<bool> { co_return false; };
    return {signInAndFindCopy, download, noInverse};
  }

  std::optional<Edit> edit(const QString& name) {
    if (name == QLatin1String("document-delete")) return documentEdit(false);
    if (name == QLatin1String("document-restore")) return documentEdit(true);
    if (name == QLatin1String("page-insert")) return pageInsert(false);
    if (name == QLatin1String("page-insert-undo")) return pageInsert(true);
    if (name == QLatin1String("page-delete")) return pageDelete(false);
    if (name == QLatin1String("page-delete-undo")) return pageDelete(true);
    if (name == QLatin1String("study-set-duplicate")) return duplication();
    if (name == QLatin1String("package-import")) return packageImport();
    if (name == QLatin1String("overwrite-import")) return overwriteImport();
    if (name == QLatin1String("cloud-download")) return cloudDownload();
    return std::nullopt;
  }

  RegisteredFake<DocumentController, FakeDocumentController> documents;
  RegisteredFake<StudyController, StudyController> studies;
  QString folder;
};

void say(const QByteArray& line) {
  std::fputs((line + '\n').constData(), stdout);
  std::fflush(stdout);
}

int runEdit(const QString& name, qint64 killAt, bool loop) {
  // A killed process loses nothing the system was given, synced or not;
  // only a power loss would, and without the syncs a run is many times
  // faster.
  run(run(DBHelper::instance().database())->execute(QStringLiteral("PRAGMA synchronous = OFF")));
  Fixture fixture;
  auto edit = fixture.edit(name);
  if (!edit) {
    say("unknown edit " + name.toUtf8());
    return 64;
  }
  if (!run(edit->setup())) return 2;
  const auto database = run(DBHelper::instance().database());
  database->setStatementObserver([](const QString&) { killSwitch().step(); });
  killSwitch().killAt = killAt;
  killSwitch().armed = true;
  if (loop) say("ready");
  if (loop && edit->inverse) {
    while (run(edit->run()) && run(edit->inverse())) {
    }
    return 3;
  }
  if (!run(edit->run())) return 4;
  killSwitch().armed = false;
  say("steps " + QByteArray::number(killSwitch().steps));
  return 0;
}

int runOnce(const QStringList& arguments) {
  if (arguments.size() < 2) {
    say("usage: interrupted_edit_child <data folder> <edit> [--kill-at-step N | --loop]");
    return 64;
  }
  QSettings("Selvane", "Quorbel").setValue("DataDir", arguments.at(0));
  FileOperations::install(std::make_shared<SteppedFileOperations>());
  const bool loop = arguments.contains(QStringLiteral("--loop"));
  const qsizetype killFlag = arguments.indexOf(QStringLiteral("--kill-at-step"));
  const qint64 killAt = killFlag > 0 && killFlag + 1 < arguments.size() ? arguments.at(killFlag + 1).toLongLong() : 0;
  const int code = runEdit(arguments.at(1), killAt, loop);
  run(DBHelper::instance().close());
  return code;
}

// Settings and caches of every child stay in its own temporary folder, so
// that children side by side never read each other's data folder or take
// each other's import work folders.
void keepSettingsInTemporaryFolder() {
  const QByteArray temporary = qgetenv("TMPDIR");
  if (temporary.isEmpty()) return;
  qputenv("XDG_CONFIG_HOME", temporary + "/config");
  qputenv("XDG_CACHE_HOME", temporary + "/cache");
}

[[noreturn]] void runForkedChild(const QStringList& words, int output) {
  ::dup2(output, STDOUT_FILENO);
  const int nothing = ::open("/dev/null", O_WRONLY);
  ::dup2(nothing, STDERR_FILENO);
  qputenv("TMPDIR", words.at(0).toUtf8());
  keepSettingsInTemporaryFolder();
  int argc = 1;
  char name[] = "interrupted_edit_child";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QStringList arguments = words.mid(1, 2);
  if (words.contains(QStringLiteral("--kill-at-step"))) arguments << words.mid(words.indexOf("--kill-at-step"), 2);
  if (words.contains(QStringLiteral("--loop"))) arguments << QStringLiteral("--loop");
  std::fflush(stdout);
  ::_exit(runOnce(arguments));
}

// Reads what the child writes; a loop is killed `killAfterMs` after it is
// ready.
QByteArray readChild(int input, pid_t child, std::optional<int> killAfterMs) {
  QByteArray output;
  char buffer[256];
  bool killed = false;
  for (;;) {
    const ssize_t got = ::read(input, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, got);
    if (killAfterMs && !killed && output.contains("ready\n")) {
      ::usleep(static_cast<useconds_t>(*killAfterMs) * 1000);
      ::kill(child, SIGKILL);
      killed = true;
    }
  }
  return output;
}

int serve() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 3) return 64;
    std::optional<int> killAfterMs;
    if (words.contains(QStringLiteral("--loop"))) killAfterMs = words.value(words.indexOf("--loop") + 1).toInt();
    int pipe[2];
    if (::pipe(pipe) != 0) return 70;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe[0]);
      runForkedChild(words, pipe[1]);
    }
    ::close(pipe[1]);
    const QByteArray output = readChild(pipe[0], child, killAfterMs);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const qsizetype at = output.indexOf("steps ");
    const qint64 steps = at < 0 ? 0 : output.mid(at + 6).trimmed().toLongLong();
    std::cout << "done killed=" << (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0)
              << " code=" << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << " steps=" << steps << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--serve") return serve();
  keepSettingsInTemporaryFolder();
  QCoreApplication app(argc, argv);
  return runOnce(QCoreApplication::arguments().mid(1));
}
