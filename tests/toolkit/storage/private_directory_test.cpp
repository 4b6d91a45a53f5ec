/*
 * Checks the helper that makes a directory fit for private files: it creates what is missing,
 * narrows a looser mode to 0700, and throws when a link or a file stands at the path.
 */
#include "toolkit/storage/private_directory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using tk::PrivateDirectory;

mode_t modeOf(const QString& path) {
  // The status starts zeroed, so when lstat fails the result is 0 and cannot pass for 0700. lstat
  // also reports on a link itself, not on its target.
  struct stat status {};
  ::lstat(QFile::encodeName(path).constData(), &status);
  return status.st_mode & 07777;
}

TEST(PrivateDirectory, CreatesMissingDirectoriesWithParentsAsOwnerOnly) {
  QTemporaryDir root;
  const QString path = root.path() + "/a/b/c";
  // The returned path has lost the trailing slash.
  EXPECT_EQ(PrivateDirectory::ensure(path + "/"), path);
  EXPECT_EQ(modeOf(path), 0700u);
  EXPECT_EQ(modeOf(root.path() + "/a"), 0700u);
  EXPECT_EQ(PrivateDirectory::ensure(path), path) << "an existing private directory is fine";
}

TEST(PrivateDirectory, TightensALooserModeAndRefusesLinksAndFiles) {
  QTemporaryDir root;
  const QString loose = root.path() + "/loose";
  ASSERT_TRUE(QDir().mkdir(loose));
  ::chmod(QFile::encodeName(loose).constData(), 0755);
  PrivateDirectory::ensure(loose);
  EXPECT_EQ(modeOf(loose), 0700u);

  ASSERT_TRUE(QFile::link(loose, root.path() + "/link"));
  EXPECT_THROW(PrivateDirectory::ensure(root.path() + "/link"), tk::PrivateDirectoryError);
  // A check that follows links would find nothing here and treat the path as missing.
  ASSERT_TRUE(QFile::link(root.path() + "/nowhere", root.path() + "/dangling"));
  EXPECT_THROW(PrivateDirectory::ensure(root.path() + "/dangling"), tk::PrivateDirectoryError);

  QFile file(root.path() + "/file");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_THROW(PrivateDirectory::ensure(root.path() + "/file"), tk::PrivateDirectoryError);
}

}  // namespace
