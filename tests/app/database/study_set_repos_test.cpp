/*
 * Covers the study set repository and its models: listing by scope and owner, trash and expiry,
 * password protection, tolerant reading of rows, and finding a set's files. Most tests insert sets
 * through the repository, change them and read them back, while the model tests need no database.
 * Writes report success as a bool, and the captured messages tell a missing row from a failed
 * statement. None of the repository writes checked here reaches the sync journal.
 */
#include "database/repos/study_set_repos.h"

#include "database/models/study_tag_definition.h"
#include "repos_test_fixture.h"
#include "base/app_paths.h"

#include <QUuid>

#include <algorithm>

namespace {

using tk::test::run;

// WithoutBraces gives the plain 36-character form, which can also serve as a folder name.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The dir given here does not decide where files are looked for; directoryAsync works from the id.
StudySet makeSet(const QString& name, const QString& owner, std::optional<QDateTime> trashedAt = std::nullopt) {
  return {.id = newId(), .name = name, .dir = QStringLiteral("/ignored"), .ownerAccountId = owner, .trashedAt = trashedAt};
}

// Sorting the names makes the comparison independent of the order in which sets are listed.
QStringList namesOf(std::vector<StudySet> sets) {
  QStringList names;
  for (const auto& set : sets) names << set.name;
  names.sort();
  return names;
}

class StudySetReposTest : public ReposTest {
 protected:
  StudySetRepos repos;
};

TEST_F(StudySetReposTest, ListsFollowTheScopeAndTheOwnerFilter) {
  const QDateTime trashed = QDateTime::currentDateTime();
  for (const auto& set : {makeSet("mine", "acct"), makeSet("mine-trashed", "acct", trashed), makeSet("guest", "guest_local"),
                          makeSet("guest-trashed", "guest_local", trashed), makeSet("nobody", ""),
                          makeSet("other", "someone-else")}) {
    ASSERT_TRUE(run(repos.insertAsync(set, *database())));
  }
  struct Case {
    StudySetQueryScope scope;
    std::optional<QStringList> owners;
    QStringList names;
  };
  // An owner filter matches exactly, and the empty string in it selects sets without an owner;
  // that is why nobody appears for both the account and the guest. An empty list acts like no
  // filter at all and returns all six sets, not none.
  const Case cases[] = {
      {StudySetQueryScope::active, QStringList{"acct", ""}, {"mine", "nobody"}},
      {StudySetQueryScope::trashed, QStringList{"acct", ""}, {"mine-trashed"}},
      {StudySetQueryScope::active, QStringList{"guest_local", ""}, {"guest", "nobody"}},
      {StudySetQueryScope::all, std::nullopt, {"guest", "guest-trashed", "mine", "mine-trashed", "nobody", "other"}},
      {StudySetQueryScope::all, QStringList{}, {"guest", "guest-trashed", "mine", "mine-trashed", "nobody", "other"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesOf(run(repos.getListAsync(c.scope, c.owners))), c.names) << toString(c.scope).toStdString();
  }
  // This lookup ignores the trash state, so both guest sets are found.
  EXPECT_EQ(namesOf(run(repos.getByOwnerAccountIdAsync(StudySet::guestOwnerId))), QStringList({"guest", "guest-trashed"}));
  EXPECT_TRUE(changes().empty());
}

TEST_F(StudySetReposTest, TrashingRestoringAndTheExpiryBoundary) {
  const StudySet set = makeSet("s", "acct");
  ASSERT_TRUE(run(repos.insertAsync(set, *database())));
  // The odd 123 milliseconds show that the time is stored without being rounded to seconds.
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
  ASSERT_TRUE(run(repos.moveToTrashAsync(set.id, when)));
  EXPECT_TRUE(run(repos.getListAsync(StudySetQueryScope::active)).empty());
  // The limit is inclusive: a set trashed exactly at the cutoff has expired, while a cutoff one
  // millisecond earlier does not find it.
  EXPECT_EQ(run(repos.getExpiredTrashedAsync(when)).size(), 1u);
  EXPECT_TRUE(run(repos.getExpiredTrashedAsync(when.addMSecs(-1))).empty());
  EXPECT_EQ(run(repos.getAsync(set.id))->trashedAt, when);

  ASSERT_TRUE(run(repos.restoreFromTrashAsync(set.id)));
  EXPECT_EQ(run(repos.getListAsync(StudySetQueryScope::active)).size(), 1u);
  EXPECT_TRUE(run(repos.getListAsync(StudySetQueryScope::trashed)).empty());
}

TEST_F(StudySetReposTest, TheProtectionIsWrittenAndClearedTogether) {
  const StudySet set = makeSet("s", "acct");
  ASSERT_TRUE(run(repos.insertAsync(set, *database())));
  ASSERT_TRUE(run(repos.enableProtectionAsync(set.id, "hash", "salt")));
  auto stored = *run(repos.getAsync(set.id));
  EXPECT_TRUE(stored.isProtected);
  EXPECT_EQ(stored.passwordHash, "hash");
  EXPECT_EQ(stored.passwordSalt, "salt");
  ASSERT_TRUE(run(repos.disableProtectionAsync(set.id)));
  stored = *run(repos.getAsync(set.id));
  EXPECT_FALSE(stored.isProtected);
  // Hash and salt must go together with the flag, so that no half of a password is left behind.
  EXPECT_FALSE(stored.passwordHash || stored.passwordSalt);
}

TEST_F(StudySetReposTest, RowsAreReadTolerantly) {
  // Raw SQL stores values of mixed types. The number 1 in tags becomes the text "1", and an
  // isProtected of 2 reads as false.
  execute("INSERT INTO StudySets (id, name, dir, ownerAccountId, tags, isProtected, creationTime, lastOpenTime) "
          "VALUES ('a', 'A', '/d', '', '[1,\"b\"]', 2, 5, 6)");
  const auto set = *run(repos.getAsync("a"));
  EXPECT_EQ(set.tags, QStringList({"1", "b"}));
  EXPECT_FALSE(set.isProtected);
  EXPECT_EQ(set.creationTime.toMSecsSinceEpoch(), 5);
  EXPECT_EQ(StudySet::fromMap(set.toMap()).toMap(), set.toMap());

  tk::Json map = set.toMap();
  // Null is accepted for tags and owner and gives empty values, but a creation time stored as text
  // is an error and throws.
  map["tags"] = nullptr;
  map["ownerAccountId"] = nullptr;
  const auto tolerant = StudySet::fromMap(map);
  EXPECT_TRUE(tolerant.tags.isEmpty());
  EXPECT_EQ(tolerant.ownerAccountId, "");
  map["creationTime"] = "5";
  EXPECT_THROW(StudySet::fromMap(map), tk::JsonError);
}

TEST_F(StudySetReposTest, WritesThatFindNoRowOrBreakARuleGiveFalse) {
  const StudySet set = makeSet("s", "acct");
  EXPECT_FALSE(run(repos.renameAsync(set.id, "x")));
  EXPECT_FALSE(run(repos.updateAsync(set)));
  EXPECT_FALSE(run(repos.deleteAsync(set.id)));
  // Finding no row gives false without a failure message; the duplicate insert below gives false
  // and logs one.
  EXPECT_FALSE(messages.contains("失败"));

  ASSERT_TRUE(run(repos.insertAsync(set, *database())));
  EXPECT_FALSE(run(repos.insertAsync(set, *database())));
  EXPECT_TRUE(messages.contains("添加失败: "));
  // Map keys become column names only when the table has such a column.
  EXPECT_FALSE(run(repos.updateByIdAsync(set.id, {{"name\" = 'x', \"dir", "y"}})));
  EXPECT_TRUE(messages.contains("更新失败: "));
  // The key above contains a quoted assignment to name. The name is still s, so no part of that
  // key ran as SQL.
  EXPECT_EQ(run(repos.getAsync(set.id))->name, "s");

  ASSERT_TRUE(run(repos.updateMapAsync(set, {{"ownerAccountId", "acct2"}, {"lastOpenTime", 42}})));
  const auto stored = *run(repos.getAsync(set.id));
  EXPECT_EQ(stored.ownerAccountId, "acct2");
  EXPECT_EQ(stored.lastOpenTime.toMSecsSinceEpoch(), 42);
  EXPECT_TRUE(run(repos.deleteAsync(set.id)));
  EXPECT_TRUE(changes().empty());
}

TEST(StudySet, CopyWithHonoursItsClearFlags) {
  StudySet set = makeSet("s", "acct", QDateTime::currentDateTime());
  set.coverPath = "c.png";
  set.isProtected = true;
  set.passwordSalt = "salt";
  set.passwordHash = "hash";

  // Clearing the protection wins over the new hash passed in the same call and removes the salt as
  // well.
  const auto unlocked = set.copyWith({.passwordHash = "new", .clearProtection = true});
  EXPECT_FALSE(unlocked.isProtected || unlocked.passwordHash || unlocked.passwordSalt);
  // Without a clear flag, the fields that are not mentioned keep their old values.
  const auto relocked = set.copyWith({.isProtected = true});
  EXPECT_EQ(relocked.passwordSalt, "salt");
  EXPECT_EQ(relocked.passwordHash, "hash");
  const auto cleared = set.copyWith({.coverPath = "d.png", .trashedAt = QDateTime::currentDateTime(),
                                     .clearCoverPath = true, .clearTrashedAt = true});
  EXPECT_FALSE(cleared.coverPath || cleared.trashedAt);
  EXPECT_EQ(cleared.id, set.id);
  EXPECT_EQ(set.copyWith({.name = "t"}).name, "t");
}

TEST_F(StudySetReposTest, FilesAreFoundFromTheIdAndStayInsideTheSetsFolder) {
  StudySet set = makeSet("s", "acct");
  // A dir pointing elsewhere must have no effect, since the folder is derived from the id.
  set.dir = "/etc";
  const QString folder = run(AppPaths::studySetDirectoryAsync(set.id));
  EXPECT_EQ(run(set.directoryAsync()), folder);

  struct Case {
    std::optional<QString> coverPath;
    std::optional<QString> file;
  };
  // Only a relative path that stays inside the set's folder gives a file. The default cover under
  // assets/covers gives none although it is relative, and neither do a path that climbs out, an
  // absolute one or a missing one.
  const Case cases[] = {
      {QStringLiteral("covers/c.png"), folder + "/covers/c.png"},
      {QStringLiteral("assets/covers/default.png"), std::nullopt},
      {QStringLiteral("../other/c.png"), std::nullopt},
      {QStringLiteral("/etc/passwd"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    set.coverPath = c.coverPath;
    EXPECT_EQ(run(set.coverFileAsync()), c.file) << c.coverPath.value_or("null").toStdString();
  }
  // An id that would lead out of the data folder throws instead of giving an empty result, because
  // without a folder there is nothing to return.
  set.id = "../../escape";
  EXPECT_THROW(run(set.directoryAsync()), std::invalid_argument);
}

TEST(StudyTagDefinition, ReadsWithDefaultsAndTextForms) {
  // A missing colour gets the default, a numeric name is turned into text, and a missing name
  // becomes empty. A colour given as text has no such fallback and throws.
  EXPECT_EQ(StudyTagDefinition::fromJson({{"name", "t"}}).colorValue, 0xFFFFF0BFu);
  EXPECT_EQ(StudyTagDefinition::fromJson({{"name", 5}}).name, "5");
  EXPECT_EQ(StudyTagDefinition::fromJson({{"colorValue", nullptr}}).name, "");
  EXPECT_THROW(StudyTagDefinition::fromJson({{"name", "t"}, {"colorValue", "red"}}), tk::JsonError);
  const StudyTagDefinition tag{"t", 0xFF112233};
  // 0xFF112233 is 4279312947, which is above the signed 32-bit range, so the colour must be
  // written as an unsigned number.
  EXPECT_EQ(tag.toJson().dump(), R"({"name":"t","colorValue":4279312947})");
  EXPECT_EQ(tag.copyWith("u").colorValue, tag.colorValue);
}

}  // namespace
