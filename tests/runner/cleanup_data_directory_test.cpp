/*
 * Runs the data clean-up against real temporary trees and checks what is gone, what stays and
 * which paths are refused. The fixture builds a populated directory plus a separate folder that a
 * link inside the tree leads to, so a deletion that follows links shows up as a lost file. Most
 * tests call the clean-up functions directly; the last one starts the program as a child process
 * that finds the directory through the stored setting. That setting outlives a test, so it is
 * removed after each one.
 */
#include "runner/cleanup_data_directory.h"
#include "runner/delete_path_recursively.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The parent folders come first because opening a file does not create them. A failed ASSERT
// leaves only this helper, so the calling test goes on with the file missing.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class CleanupDataDirectoryTest : public ::testing::Test {
 protected:
  // A setting left behind would leak into later tests: ResolveDataDirectory("") would then return
  // the stored path where std::nullopt is expected.
  void TearDown() override { QSettings("Selvane", "Quorbel").remove("DataDir"); }

  // A data directory with every kind of entry the application leaves, a
  // read-only folder, hidden files and a link to a folder outside it.
  QString makeDataDirectory() {
    const QString data = _root.filePath("data");
    writeFile(data + "/note.db");
    writeFile(data + "/note.db-wal");
    writeFile(data + "/note.db.v7.bak");
    writeFile(data + "/note.db.v23.bak.tmp");
    writeFile(data + "/note.db.v7.upgrading");
    writeFile(data + "/windows_crash_marker.json");
    writeFile(data + "/study_sets/a/.meta/cover.png");
    writeFile(data + "/study_sets/a/documents/.hidden");
    writeFile(data + "/sync_staging/blob");
    writeFile(data + "/avatars/me.png");
    writeFile(data + "/webview_data/locked/file");
    // Mode 0500 takes away write permission on the folder, so an ordinary user cannot remove the
    // file in it until the mode is changed. It has to follow the write above, which needs that
    // same permission.
    chmod(QFile::encodeName(data + "/webview_data/locked").constData(), 0500);
    writeFile(_outside.filePath("keep.txt"), "precious");
    QFile::link(_outside.path(), data + "/study_sets/a/link");
    return data;
  }

  QTemporaryDir _root;
  // Kept apart from _root so that the link really leaves the tree being deleted.
  QTemporaryDir _outside;
};

TEST_F(CleanupDataDirectoryTest, DeletesTheTreeButNotWhatALinkPointsTo) {
  const QString data = makeDataDirectory();
  EXPECT_TRUE(CleanupDataDirectory(data));
  EXPECT_FALSE(QFileInfo::exists(data));
  QFile kept(_outside.filePath("keep.txt"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "precious");
}

TEST_F(CleanupDataDirectoryTest, LeavesFilesThatAreNotTheApplicationsAndTheDirectoryHoldingThem) {
  const QString data = makeDataDirectory();
  writeFile(data + "/my_thesis.docx");
  // Success does not mean the directory is gone: sparing a foreign file still returns true. The
  // listing below includes hidden entries, so a leftover dot file would fail the comparison.
  EXPECT_TRUE(CleanupDataDirectory(data));
  EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"my_thesis.docx"});
}

// These are the real root and home directory of the account running the tests, so the refusal has
// to come before the first deletion.
TEST_F(CleanupDataDirectoryTest, RefusesTheRootAndTheHomeDirectory) {
  EXPECT_FALSE(CleanupDataDirectory(QStringLiteral("/")));
  EXPECT_FALSE(CleanupDataDirectory(QDir::homePath()));
  EXPECT_FALSE(CleanupDataDirectory(std::nullopt));
}

TEST_F(CleanupDataDirectoryTest, AMissingDirectoryCountsAsCleaned) {
  EXPECT_TRUE(CleanupDataDirectory(_root.filePath("never_made")));
}

// The setting may name a link to the folder that really holds the data:
// that folder is cleaned, without following the links inside it.
TEST_F(CleanupDataDirectoryTest, ALinkInPlaceOfTheDirectoryHasItsTargetCleaned) {
  const QString target = makeDataDirectory();
  // The foreign file keeps the target folder alive, which is why the link must survive the first
  // clean-up.
  writeFile(target + "/my_thesis.docx");
  const QString link = _root.filePath("linked");
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_TRUE(CleanupDataDirectory(link));
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"my_thesis.docx"});
  EXPECT_TRUE(QFileInfo(link).isSymLink());  // it still leads to the user's file
  EXPECT_TRUE(QFileInfo::exists(_outside.filePath("keep.txt")));

  // With the foreign file gone and one known file put back, the second run can empty the target,
  // so both the folder and the link to it have to go.
  QFile::remove(target + "/my_thesis.docx");
  writeFile(target + "/note.db");
  EXPECT_TRUE(CleanupDataDirectory(link));
  EXPECT_FALSE(QFileInfo::exists(target));
  // isSymLink() looks at the link itself, whereas exists() would also be false for a link left
  // dangling.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(CleanupDataDirectoryTest, ResolvesTheSettingOrTheExecutablesPlace) {
  // A path ending in "Software" is swapped for its sibling "data"; the next one, ending in "bin",
  // gets "data" inside it.
  EXPECT_EQ(ResolveDataDirectory("/opt/study/Software"), "/opt/study/data");
  EXPECT_EQ(ResolveDataDirectory("/opt/study/bin"), "/opt/study/bin/data");
  // Needs the setting to be absent, so it must stay ahead of the setValue() below. After that the
  // same empty argument gives the stored path with its surrounding spaces trimmed.
  EXPECT_EQ(ResolveDataDirectory(""), std::nullopt);
  QSettings("Selvane", "Quorbel").setValue("DataDir", "  /srv/notes  ");
  EXPECT_EQ(ResolveDataDirectory(""), "/srv/notes");
}

TEST_F(CleanupDataDirectoryTest, DeletePathRecursivelyTakesFilesLinksAndMissingPaths) {
  writeFile(_root.filePath("file"));
  QFile::link(_outside.path(), _root.filePath("link"));
  EXPECT_TRUE(DeletePathRecursively(_root.filePath("file")));
  EXPECT_TRUE(DeletePathRecursively(_root.filePath("link")));
  EXPECT_TRUE(DeletePathRecursively(_root.filePath("missing")));
  EXPECT_TRUE(QDir(_outside.path()).exists());
  // The System filter also lists broken links, so no kind of leftover escapes the comparison.
  EXPECT_EQ(QDir(_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{});
}

// The program itself: the switch is handled before any window or Qt
// application exists, and only the exact switch selects the clean-up.
TEST_F(CleanupDataDirectoryTest, TheProgramCleansUpWithTheExactSwitch) {
  const QString data = makeDataDirectory();
  QSettings("Selvane", "Quorbel").setValue("DataDir", data);
  // The child reads the setting from storage, so it must be written out before the program starts.
  QSettings("Selvane", "Quorbel").sync();
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without these two variables the child gets neither the platform plugin chosen for the tests
  // nor an X display to lean on.
  environment.remove("QT_QPA_PLATFORM");
  environment.remove("DISPLAY");
  program.setProcessEnvironment(environment);
  program.start(tk::test::fromProgramFolder(VORAZO_RUNNER_PATH), {"--cleanup-data"});
  ASSERT_TRUE(program.waitForFinished(20000));
  // The exit code means something only after a normal exit, so the status is checked as well.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(data));
  EXPECT_TRUE(QFileInfo::exists(_outside.filePath("keep.txt")));
}

}  // namespace
