/*
 * Tests the translation between relative paths kept in stored data and files below one folder:
 * resolve() goes from stored to local, toStored() goes back, and both give no value when the path
 * would leave the folder. The target need not exist, but links along the way are followed and
 * judged.
 */
#include "toolkit/storage/stored_path.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using tk::StoredPath;

class StoredPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _folder = _root.path() + "/set";
    _outside = _root.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(_folder + "/documents/a"));
    ASSERT_TRUE(QDir().mkpath(_outside));
    // Four kinds of link: out of the folder, to a place within it, to a target that does not
    // exist, and as the last part of a path.
    ASSERT_TRUE(QFile::link(_outside, _folder + "/escape"));
    ASSERT_TRUE(QFile::link(_folder + "/documents", _folder + "/inner"));
    ASSERT_TRUE(QFile::link(_outside + "/missing", _folder + "/dangling"));
    ASSERT_TRUE(QFile::link(_outside + "/secret.txt", _folder + "/documents/file-link"));
  }

  QTemporaryDir _root;
  QString _folder;
  QString _outside;
};

TEST_F(StoredPathTest, RelativePathsInsideTheFolderResolve) {
  struct Case {
    QString stored, expected;
  };
  // Backslashes count as separators, and "." and ".." are worked out. A link that stays inside
  // keeps its own name in the result, and "..file" is an ordinary name because only a whole ".."
  // part climbs.
  const Case cases[] = {
      {"plain.pdf", "/plain.pdf"},
      {"documents/a/b.pdf", "/documents/a/b.pdf"},
      {"documents\\a\\b.pdf", "/documents/a/b.pdf"},
      {"documents//./a/../b.pdf", "/documents/b.pdf"},
      {"not/yet/made.png", "/not/yet/made.png"},
      {"inner/a/b.pdf", "/inner/a/b.pdf"},
      {"..file", "/..file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredPath::resolve(_folder, c.stored), _folder + c.expected) << c.stored.toStdString();
  }
}

TEST_F(StoredPathTest, PathsThatLeaveTheFolderAreRefused) {
  // The first three name the folder itself, "a/.." after working out. Then come absolute, drive
  // and network forms, which are refused on Linux too, then climbs, links and an embedded null
  // character.
  const QString refused[] = {
      "",
      ".",
      "a/..",
      "/etc/passwd",
      "\\etc\\passwd",
      "C:\\Windows\\win.ini",
      "c:relative.txt",
      "\\\\server\\share\\file",
      "//server/share/file",
      "../outside/secret.txt",
      "documents/../../outside/secret.txt",
      "documents\\..\\..\\outside",
      "escape/secret.txt",
      "escape",
      "documents/file-link",
      "dangling",
      "dangling/new.txt",
      QString("a") + QChar(0) + "b",
  };
  for (const QString& stored : refused) {
    EXPECT_FALSE(StoredPath::resolve(_folder, stored).has_value()) << stored.toStdString();
  }
}

TEST_F(StoredPathTest, AFolderThatIsItselfALinkStillResolvesItsOwnFiles) {
  const QString alias = _root.path() + "/alias";
  ASSERT_TRUE(QFile::link(_folder, alias));
  // Links are judged against the folder's real location, yet the result keeps the spelling the
  // caller passed in.
  EXPECT_EQ(StoredPath::resolve(alias, "documents/a/x.pdf"), alias + "/documents/a/x.pdf");
  EXPECT_FALSE(StoredPath::resolve(alias, "escape/x").has_value());
}

TEST_F(StoredPathTest, LocalFilesInsideTheFolderGetTheirStoredForm) {
  EXPECT_EQ(StoredPath::toStored(_folder, _folder + "/documents/a/new.pdf"), QString("documents/a/new.pdf"));
  EXPECT_FALSE(StoredPath::toStored(_folder, _outside + "/x.pdf").has_value());
  EXPECT_FALSE(StoredPath::toStored(_folder, _folder).has_value());
  EXPECT_FALSE(StoredPath::toStored(_folder, _folder + "/escape/x.pdf").has_value());
  // The stored form is already simplified, so resolving it gives the plain path without
  // "documents/..".
  const QString stored = *StoredPath::toStored(_folder, _folder + "/documents/../plain.pdf");
  EXPECT_EQ(StoredPath::resolve(_folder, stored), _folder + "/plain.pdf");
}

}  // namespace
