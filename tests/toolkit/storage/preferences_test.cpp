/*
 * Runs a JSON-backed key-value store against a real file in a temporary directory. Each change
 * returns a task, and run() waits for its result: true once the change is in the file, false when
 * the write failed. Calling load() again on the same path reads the file afresh, which is how the
 * tests tell what reached the disk from what one store merely holds in memory. Typed getters, file
 * mode, write failures, ordering and damaged content are covered, and then the shared instance,
 * which has its own path setting.
 */
#include "toolkit/storage/preferences.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

using tk::Preferences;
using tk::test::run;

class PreferencesTest : public ::testing::Test {
 protected:
  QString filePath() const { return _dir.path() + "/prefs/preferences.json"; }
  std::shared_ptr<Preferences> load() { return Preferences::load(filePath()); }
  // The folder has to exist up front: the test on unreadable content writes the file itself before
  // any store is loaded, and QFile does not create missing directories.
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(_dir.path() + "/prefs")); }
  // The store stays loaded, but its directory becomes a file, so no write
  // can reach the disk any more.
  void breakTheDirectory() {
    // The directory has to go first to free its name for the file. An ASSERT in a helper leaves
    // only the helper, so after a failure here the calling test still runs on.
    ASSERT_TRUE(QDir(_dir.path() + "/prefs").removeRecursively());
    QFile blocker(_dir.path() + "/prefs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }

  QTemporaryDir _dir;
};

TEST_F(PreferencesTest, EveryTypeSurvivesAReloadWithItsOwnType) {
  auto store = load();
  EXPECT_TRUE(run(store->setBool("flag", true)));
  // This is 2^53 + 1, the first integer a double cannot hold. A store that passed integers through
  // double would give back 9007199254740992.
  EXPECT_TRUE(run(store->setInt("count", 9007199254740993LL)));
  // A whole double is the hard case: written as plain 24 it would look like an integer on reload.
  // The variant check on the reloaded value is there for this.
  EXPECT_TRUE(run(store->setDouble("whole", 24.0)));
  EXPECT_TRUE(run(store->setString("text", QStringLiteral("岚屿 \"quoted\""))));
  EXPECT_TRUE(run(store->setStringList("list", {"1.0", "", "2.5"})));
  EXPECT_TRUE(run(store->setStringList("empty", {})));

  auto reloaded = load();
  EXPECT_EQ(reloaded->getBool("flag"), true);
  EXPECT_EQ(reloaded->getInt("count"), 9007199254740993LL);
  EXPECT_TRUE(std::holds_alternative<double>(*reloaded->value("whole")));
  EXPECT_EQ(reloaded->getString("text"), QStringLiteral("岚屿 \"quoted\""));
  EXPECT_EQ(reloaded->getStringList("list"), QStringList({"1.0", "", "2.5"}));
  EXPECT_EQ(reloaded->getStringList("empty"), QStringList());
  // One key for each of the six changes, so the empty list has to be kept as an entry and not
  // dropped as if unset.
  EXPECT_EQ(reloaded->keys().size(), 6);
}

TEST_F(PreferencesTest, AReaderOfAnotherTypeFailsAndADoubleReaderTakesIntegers) {
  auto store = load();
  run(store->setString("text", "x"));
  run(store->setInt("count", 3));
  run(store->setDouble("real", 0.5));
  // A present value of another type throws, while an absent key gives an empty result, as the last
  // check shows.
  EXPECT_THROW(store->getInt("text"), tk::PreferencesError);
  EXPECT_THROW(store->getBool("count"), tk::PreferencesError);
  EXPECT_THROW(store->getInt("real"), tk::PreferencesError);
  EXPECT_THROW(store->getStringList("text"), tk::PreferencesError);
  // The one conversion goes from integer to double, 3 to 3.0. The reverse, getInt() on 0.5, has to
  // throw above.
  EXPECT_EQ(store->getDouble("count"), 3.0);
  EXPECT_FALSE(store->getString("missing").has_value());
}

TEST_F(PreferencesTest, RemoveAndClearReachTheFile) {
  auto store = load();
  run(store->setInt("a", 1));
  run(store->setInt("b", 2));
  EXPECT_TRUE(run(store->remove("a")));
  // Removing an absent key counts as success, so callers need not test for it first.
  EXPECT_TRUE(run(store->remove("never there")));
  EXPECT_FALSE(load()->contains("a"));
  EXPECT_TRUE(load()->contains("b"));
  EXPECT_TRUE(run(store->clear()));
  EXPECT_TRUE(load()->keys().isEmpty());
}

TEST_F(PreferencesTest, TheFileIsReadableByItsOwnerOnly) {
  auto store = load();
  run(store->setString("secretish", "x"));
  // Qt reports the owner's bits and those of the current user separately, so mode 0600 shows up as
  // four flags to the process that owns the file.
  EXPECT_EQ(QFile::permissions(filePath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                QFileDevice::WriteUser);
}

TEST_F(PreferencesTest, AChangeWrittenWithoutAFlushIsInTheFileAlone) {
  auto store = load();
  EXPECT_TRUE(run(store->setString("stage", "first", Preferences::Durability::written)));
  EXPECT_TRUE(run(store->setBool("active", true, Preferences::Durability::written)));
  EXPECT_TRUE(run(store->setString("stage", "second", Preferences::Durability::written)));
  EXPECT_EQ(load()->getString("stage"), "second");
  EXPECT_EQ(load()->getBool("active"), true);
  EXPECT_EQ(QFile::permissions(filePath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  // Hidden files are listed too, so a temporary file left beside the store would fail this check.
  EXPECT_EQ(QDir(_dir.path() + "/prefs").entryList(QDir::Files | QDir::Hidden), QStringList{"preferences.json"});
}

// Open descriptors of this process on files that were removed from the
// store's folder.
int heldRemovedFilesIn(const QString& folder) {
  int held = 0;
  // On Linux each entry here is a link to the open file, and the kernel adds " (deleted)" to the
  // target once that file is unlinked. Such a link is broken, and QDir lists broken links only
  // with the System filter.
  for (const QFileInfo& descriptor : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files)) {
    const QString target = descriptor.symLinkTarget();
    if (target.startsWith(folder) && target.endsWith(" (deleted)")) ++held;
  }
  return held;
}

TEST_F(PreferencesTest, TheFilesThatChangesReplacedAreLetGo) {
  auto store = load();
  for (const Preferences::Durability durability : {Preferences::Durability::flushed, Preferences::Durability::written}) {
    // This loop relies on the default durability, the next one passes it explicitly, so both the
    // plain call and the two named modes replace the file many times.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(run(store->setInt("count", i)));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(run(store->setString("stage", QString::number(i), durability)));
  }
  // Old files may be let go a little after the change has reported success, hence a wait of up to
  // five seconds with the event loop running, not a single look.
  EXPECT_TRUE(QTest::qWaitFor([&] { return heldRemovedFilesIn(_dir.path()) == 0; }, 5000));
  EXPECT_EQ(load()->getString("stage"), "19");
}

TEST_F(PreferencesTest, AFailedWriteReportsFalseAndChangesNothing) {
  auto store = load();
  run(store->setInt("kept", 1));
  breakTheDirectory();
  // The false result is half of the contract. The value in memory must stay at 1 as well, or the
  // store would show something the file never received.
  EXPECT_FALSE(run(store->setInt("kept", 2)));
  EXPECT_FALSE(run(store->setString("added", "x")));
  EXPECT_FALSE(run(store->setString("added", "x", Preferences::Durability::written)));
  EXPECT_FALSE(run(store->clear()));
  EXPECT_EQ(store->getInt("kept"), 1);
  EXPECT_FALSE(store->contains("added"));
}

TEST_F(PreferencesTest, ChangesStartedTogetherLandInCallOrder) {
  auto store = load();
  // All three calls are made before any result is awaited, so the order has to come from the
  // calls: 1, then 2, leaves 2 both in memory and in the file.
  auto first = store->setInt("n", 1);
  auto second = store->setInt("n", 2);
  auto third = store->remove("other");
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  EXPECT_TRUE(run(std::move(third)));
  EXPECT_EQ(store->getInt("n"), 2);
  EXPECT_EQ(load()->getInt("n"), 2);
}

TEST_F(PreferencesTest, NonFiniteDoublesAreRefused) {
  auto store = load();
  // JSON has no notation for NaN or infinity. The refusal is an exception, unlike a failed write,
  // which reports false.
  EXPECT_THROW(run(store->setDouble("x", std::nan(""))), tk::PreferencesError);
  EXPECT_THROW(run(store->setDouble("x", INFINITY)), tk::PreferencesError);
}

TEST_F(PreferencesTest, AnUnreadableFileStartsEmptyAndUnsupportedEntriesAreDropped) {
  struct Case {
    const char* content;
    QStringList keys;
  };
  // Text that is not JSON and JSON whose top level is not an object both give an empty store. In
  // the last row the object, the number list and 2^64 - 1, too big for a signed 64-bit integer,
  // are dropped one by one while their neighbours stay.
  const Case cases[] = {
      {"not json", {}},
      {"[1, 2]", {}},
      {R"({"ok": 1, "nested": {"a": 1}, "numbers": [1, 2], "huge": 18446744073709551615, "s": "x"})", {"ok", "s"}},
  };
  for (const Case& c : cases) {
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    // QFile buffers its writes, so the content is sure to be in the file only after closing, which
    // must come before load().
    file.close();
    EXPECT_EQ(load()->keys(), c.keys) << c.content;
  }
}

TEST_F(PreferencesTest, TheSharedInstanceFollowsUseFileAndIsLoadedOnce) {
  Preferences::useFile(filePath());
  auto shared = Preferences::instance();
  EXPECT_EQ(shared, Preferences::instance());
  EXPECT_EQ(shared->filePath(), filePath());
  run(shared->setInt("x", 1));
  // The reset forgets the path given to useFile() along with the object, so the next instance()
  // uses the default location and no longer the temporary folder.
  Preferences::resetInstance();
  EXPECT_NE(Preferences::instance()->filePath(), filePath());
  EXPECT_TRUE(Preferences::instance()->filePath().endsWith("/vorazo/preferences.json"));
}

}  // namespace
