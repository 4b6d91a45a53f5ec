/*
 * Checks where the application keeps its files: the data directory, taken from the DataDir setting
 * or a fallback beside the executable, the fixed names under it, and the per-user cache and
 * temporary folders. Tests write the setting, run the coroutine accessors to their end and then
 * look at the file system. Permission bits are read with POSIX calls. The setting is shared by the
 * tests, so the fixture removes it after each one.
 */
#include "base/app_paths.h"

#include "support/run_task.h"
#include "toolkit/storage/private_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>

#include <sys/stat.h>

namespace {

using tk::test::run;

class AppPathsTest : public ::testing::Test {
 protected:
  // The setting is stored outside _root. Left behind, it would send a later test to a directory
  // that is already deleted.
  void TearDown() override { QSettings("Selvane", "Quorbel").remove("DataDir"); }
  void setDataDir(const QVariant& value) {
    QSettings settings("Selvane", "Quorbel");
    settings.setValue("DataDir", value);
    // Writes the value to the settings file at once, so that a reader with its own QSettings
    // object finds it.
    settings.sync();
  }

  QTemporaryDir _root;
};

TEST_F(AppPathsTest, TheFallbackIsDataBesideTheExecutableOrBesideItsSoftwareFolder) {
  struct Case {
    QString executableDirectory, dataDirectory;
  };
  const Case cases[] = {
      {"/apps/study/Software", "/apps/study/data"},
      {"/apps/study/SOFTWARE", "/apps/study/data"},
      {"/apps/study/software/", "/apps/study/data"},
      {"/apps/study/bin", "/apps/study/bin/data"},
      {"/apps/study/software2", "/apps/study/software2/data"},
      {"/apps/study/my software", "/apps/study/my software/data"},
      {"/apps/software/bin", "/apps/software/bin/data"},
  };
  // A last folder named "software", in any letter case and with or without a trailing slash, is
  // replaced by "data". "software2", "my software" and a "software" higher up do not count, and
  // "data" is appended instead.
  for (const Case& c : cases) {
    EXPECT_EQ(AppPaths::_resolveWindowsFallbackDataPath(c.executableDirectory), c.dataDirectory)
        << c.executableDirectory.toStdString();
  }
}

TEST_F(AppPathsTest, TheDataDirectoryIsTheUsersAloneAndALooserOneIsTightened) {
  const auto modeOf = [](const QString& path) {
    // Zeroed first, so a failed stat gives mode 0, which cannot pass for the expected 0700.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
  };
  const QString fresh = _root.path() + "/fresh/data";
  setDataDir(fresh);
  EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), fresh);
  EXPECT_EQ(modeOf(fresh), 0700u);

  // The directory exists with 0755, open to reading by others, before the accessor sees it; the
  // call has to tighten it to 0700 and not just accept it.
  const QString older = _root.path() + "/older";
  QDir().mkpath(older);
  ::chmod(QFile::encodeName(older).constData(), 0755);
  setDataDir(older);
  EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), older);
  EXPECT_EQ(modeOf(older), 0700u);
}

TEST_F(AppPathsTest, TheDataDirSettingIsTrimmedAndCreatedWithItsParents) {
  const QString target = _root.path() + "/not/yet/notes";
  for (const QString& setting : {target, "  " + target + " \t", target + "/"}) {
    // Removes the whole tree, so that each spelling has to create the parents again; otherwise the
    // later rounds would find the folder made by the first.
    QDir(_root.path() + "/not").removeRecursively();
    setDataDir(setting);
    EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), target) << setting.toStdString();
    EXPECT_TRUE(QFileInfo(target).isDir());
  }
}

TEST_F(AppPathsTest, AMissingBlankOrNonTextSettingUsesTheFallback) {
  const QString fallback = AppPaths::_resolveWindowsFallbackDataPath(QCoreApplication::applicationDirPath());
  // The fallback lies beside the test's executable, outside _root. It is removed at the end only
  // if this test made it, and rmdir deletes nothing but an empty directory.
  const bool existed = QFileInfo::exists(fallback);
  for (const QVariant& setting : {QVariant(), QVariant(""), QVariant("   "), QVariant(QStringList{"a", "b"})}) {
    // An invalid QVariant stands for the missing key, so the setting is removed instead of
    // written.
    if (setting.isValid()) {
      setDataDir(setting);
    } else {
      QSettings("Selvane", "Quorbel").remove("DataDir");
    }
    EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), fallback) << setting.toString().toStdString();
  }
  EXPECT_TRUE(QFileInfo(fallback).isDir());
  if (!existed) QDir().rmdir(fallback);
}

TEST_F(AppPathsTest, AChangeOfTheSettingFileTakesEffectAtTheNextCall) {
  setDataDir(_root.path() + "/first");
  EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), _root.path() + "/first");
  // Another program (the runner, an installer) rewrites the file.
  const QString file = QSettings("Selvane", "Quorbel").fileName();
  QFile ini(file);
  // Written past QSettings on purpose: a value remembered from the first call would still give
  // "/first".
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write(("[General]\nDataDir=" + _root.path() + "/second\n").toUtf8());
  ini.close();
  EXPECT_EQ(run(AppPaths::dataDirectoryAsync()), _root.path() + "/second");
}

TEST_F(AppPathsTest, SubPathsHaveTheirFixedNamesAndOnlyDirectoriesAreCreated) {
  const QString data = _root.path() + "/data";
  setDataDir(data);
  EXPECT_EQ(run(AppPaths::databaseFileAsync()), data + "/note.db");
  EXPECT_EQ(run(AppPaths::windowsCrashMarkerFileAsync()), data + "/windows_crash_marker.json");
  // Asking for the database or marker path must not create the file; a later existence check would
  // otherwise take an empty file for a real one.
  EXPECT_EQ(QDir(data).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

  struct Case {
    // The accessors are static, so plain function pointers can hold them and one loop covers all
    // four.
    QCoro::Task<QString> (*accessor)();
    const char* name;
  };
  const Case cases[] = {
      {AppPaths::studySetsDirectoryAsync, "study_sets"},
      {AppPaths::syncStagingDirectoryAsync, "sync_staging"},
      {AppPaths::webViewUserDataDirectoryAsync, "webview_data"},
      {AppPaths::avatarsDirectoryAsync, "avatars"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.accessor()), data + "/" + c.name);
    EXPECT_TRUE(QFileInfo(data + "/" + c.name).isDir()) << c.name;
  }
}

TEST_F(AppPathsTest, StudySetDirectoriesAcceptOnlyUuids) {
  const QString data = _root.path() + "/data/nested";
  setDataDir(data);
  // An id becomes a folder name, so whatever could lead out of "study_sets" has to be refused. The
  // others are near misses: hyphens missing, braces, a leading space, mixed letter case and a
  // trailing newline, which a pattern ending in "$" could let through.
  const QString refused[] = {
      "", "..", "../../etc", "0f8fad5b-d9cb-469f-a165-70867728950e/..", "0f8fad5b/d9cb-469f-a165-70867728950e",
      "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "0f8fad5b-d9cb-469f-a165-70867728950E", " 0f8fad5b-d9cb-469f-a165-70867728950e", "C:\\x",
      "0f8fad5b-d9cb-469f-a165-70867728950e\n",
  };
  for (const QString& id : refused) {
    EXPECT_THROW(run(AppPaths::studySetDirectoryAsync(id)), std::invalid_argument) << id.toStdString();
    EXPECT_THROW(run(AppPaths::studySetDirectoryPathAsync(id)), std::invalid_argument) << id.toStdString();
  }
  // Refused before any folder is made.
  EXPECT_FALSE(QFileInfo::exists(data));
  // Wholly lower-case and wholly upper-case ids both pass, and the folder keeps the case it was
  // given.
  for (const QString id : {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E"}) {
    EXPECT_EQ(run(AppPaths::studySetDirectoryAsync(id)), data + "/study_sets/" + id);
    EXPECT_TRUE(QFileInfo(data + "/study_sets/" + id).isDir());
  }
}

TEST_F(AppPathsTest, ADirectoryThatCannotBeMadeFailsWithTheFileSystemError) {
  // A plain file stands where a parent directory is needed, so creation cannot succeed.
  QFile blocker(_root.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  setDataDir(_root.path() + "/file/data");
  EXPECT_THROW(run(AppPaths::dataDirectoryAsync()), std::filesystem::filesystem_error);
  EXPECT_THROW(run(AppPaths::avatarsDirectoryAsync()), std::filesystem::filesystem_error);
}

TEST_F(AppPathsTest, CacheAndTemporaryFoldersArePrivateToTheUser) {
  const QString cache = run(AppPaths::userCacheDirectoryAsync("stroke_documents_v1"));
  const QString temporary = run(AppPaths::temporaryDirectoryAsync("vorazo_updates"));
  EXPECT_TRUE(cache.endsWith("/vorazo/stroke_documents_v1"));
  EXPECT_TRUE(temporary.endsWith("/vorazo/tmp/vorazo_updates"));
  // The shared parent of the cache folders is checked too. lstat looks at the entry itself and not
  // at what a link points to.
  for (const QString& path : {cache, temporary, QFileInfo(cache).path()}) {
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << path.toStdString();
  }
  ::chmod(QFile::encodeName(cache).constData(), 0777);
  // Reopened to everyone just above, the existing folder must be tightened by the next call.
  run(AppPaths::userCacheDirectoryAsync("stroke_documents_v1"));
  EXPECT_EQ(QFile::permissions(cache) & QFileDevice::WriteOther, 0);

  // A link in the folder's place is refused, since following it would put private files wherever
  // it leads.
  ASSERT_TRUE(QFile::link(_root.path(), QFileInfo(cache).path() + "/planted"));
  EXPECT_THROW(run(AppPaths::userCacheDirectoryAsync("planted")), tk::PrivateDirectoryError);
  // The feature has to be a single plain folder name: empty names, separators, a leading dot and a
  // trailing newline are refused.
  for (const QString feature : {"", "..", "a/b", "../x", ".hidden", "logs\n"}) {
    EXPECT_THROW(run(AppPaths::temporaryDirectoryAsync(feature)), std::invalid_argument) << feature.toStdString();
  }
}

}  // namespace
