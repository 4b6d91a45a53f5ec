/*
 * Checks the clean-up after interrupted imports: which lock files, work folders and staged set
 * folders it removes, moves or leaves. A folder counts as in use when its import holds the lock of
 * the same name, or, for a staged one, when a database row names it as the set's folder. Each test
 * lays out files by hand, takes locks through ImportFolderLock for imports meant to be running,
 * runs the clean-up and lists what is left.
 */
#include "import_export/study_set_import_debris_cleanup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include "app/database/repos_test_fixture.h"
#include "database/repos/study_set_repos.h"
#include "import_export/import_folder_lock.h"
#include "support/write_file.h"
#include "base/app_paths.h"

namespace {

using tk::test::run;
using tk::test::writeFile;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Hidden entries count too. QDir sorts by name by default, so the expected lists are written in
// that order.
QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Puts the file's time two hours back (7200 seconds). Append mode leaves the lock's content as it
// is.
void makeOld(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
}

class StudySetImportDebrisCleanupTest : public ReposTest {
 protected:
  // The temporary folder is the test program's own: other tests find it empty.
  void TearDown() override { QDir(locks).removeRecursively(); }

  QString locks = run(ImportFolderLock::lockFolderAsync());
  // Set while the fixture is built, after ReposTest's own constructor and before SetUp.
  QString sets = run(AppPaths::studySetsDirectoryAsync());
  QString id = newId();
};

TEST_F(StudySetImportDebrisCleanupTest, WhatNoRunningImportHoldsIsRemovedHoweverYoung) {
  // Left by imports that were killed.
  writeFile(locks + "/project_import_killed/documents/a.pdf", "a");
  writeFile(locks + "/" + id + "_1.lock", "");
  writeFile(sets + "/" + id + "_1/a.pdf", "staged, never named by a row");
  // Held by imports that run, however old their locks.
  const auto work = ImportFolderLock::tryTake(locks, "project_import_running");
  writeFile(locks + "/project_import_running/documents/a.pdf", "a");
  makeOld(locks + "/project_import_running.lock");
  const auto staging = ImportFolderLock::tryTake(locks, id + "_2");
  // The same kind of folder as the one ending in _1; the lock alone makes the difference.
  writeFile(sets + "/" + id + "_2/a.pdf", "being staged");
  // Made by an import killed before it wrote its name into the lock.
  writeFile(locks + "/project_import_nameless.lock", "");
  writeFile(locks + "/project_import_nameless/manifest.json", "{}");
  // A set's own folder and folders of no import.
  writeFile(sets + "/" + id + "/a.pdf", "a set's file");
  writeFile(sets + "/" + id + ".duplicate/a.pdf", "not ours");
  writeFile(locks + "/project_export_1/a", "not an import");

  run(StudySetImportDebrisCleanup::removeLeftoversAsync());

  EXPECT_EQ(entriesOf(locks),
            QStringList({id + "_2.lock", "project_export_1", "project_import_running", "project_import_running.lock"}));
  EXPECT_EQ(entriesOf(sets), QStringList({id, id + ".duplicate", id + "_2"}));
}

TEST_F(StudySetImportDebrisCleanupTest, AStagedSetOfARunningImportIsNeitherMovedNorRemoved) {
  const QString staged = sets + "/" + id + "_3";
  writeFile(staged + "/a.pdf", "a");
  const StudySet set{.id = id, .name = "n", .dir = staged, .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(StudySetRepos().insertAsync(set, *database())));
  // Without this lock, finishInterruptedImportsAsync could take the set for an interrupted import
  // and move it.
  const auto running = ImportFolderLock::tryTake(locks, id + "_3");
  ASSERT_TRUE(running);

  run(StudySetImportDebrisCleanup::finishInterruptedImportsAsync());
  run(StudySetImportDebrisCleanup::removeLeftoversAsync());

  EXPECT_EQ(run(StudySetRepos().getAsync(id))->dir, staged);
  EXPECT_EQ(entriesOf(sets), QStringList{id + "_3"});
}

// No lock is held here, so the row is what keeps the folder. In the first test a folder with
// neither is removed.
TEST_F(StudySetImportDebrisCleanupTest, AStagedFolderThatARowNamesIsKeptByTheRemoval) {
  const QString staged = sets + "/" + id + "_4";
  writeFile(staged + "/a.pdf", "the set's only copy");
  const StudySet set{.id = id, .name = "n", .dir = staged, .ownerAccountId = StudySet::guestOwnerId};
  ASSERT_TRUE(run(StudySetRepos().insertAsync(set, *database())));

  run(StudySetImportDebrisCleanup::removeLeftoversAsync());

  EXPECT_EQ(entriesOf(sets), QStringList{id + "_4"});
}

}  // namespace
