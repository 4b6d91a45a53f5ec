/*
 * Drives StudyController against a test database, a data directory and preferences, and checks its
 * return values, the rows left behind and its published lists side by side. Tests mostly seed rows
 * through StudySetRepos, behind the controller's back, so a reload has to run before studySets or
 * trashedStudySets reflect them. Failures are provoked with SQL triggers that abort one statement,
 * which shows what a half-done operation leaves behind. Folders are looked up by set id under the
 * managed study-sets directory, whatever the dir field of a set says. The tag tests work on two
 * JSON documents kept as module settings, one for the library and one for the palette.
 */
#include "controllers/study_controller.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <filesystem>

#include "app/database/repos_test_fixture.h"
#include "app/database/schema_row.h"
#include "controllers/auth_controller.h"
#include "controllers/review_controller.h"
#include "database/repos/module_setting_repos.h"
#include "middlewares/local_storage.h"
#include "support/scoped_preferences.h"
#include "toolkit/di/container.h"
#include "base/app_paths.h"

namespace {

using tk::test::run;

// Milliseconds in a day, 86,400,000. The LL suffix keeps the arithmetic in 64 bits: 30 * kDay is
// 2,592,000,000, which is more than a 32-bit int can hold.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Creates the parent folders first, because QFile::open does not. The ASSERT leaves only this
// helper when opening fails; the calling test carries on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QStringList setIdsOf(const std::vector<StudySet>& sets) {
  QStringList ids;
  for (const auto& set : sets) ids << set.id;
  return ids;
}

QStringList namesOf(const std::vector<StudySet>& sets) {
  QStringList names;
  for (const auto& set : sets) names << set.name;
  return names;
}

// The controller is declared after the preferences, so it is built once they are in place and
// destroyed before they go.
class StudyControllerTest : public ReposTest {
 protected:
  // Builds a set in memory only. Its dir deliberately points away from the managed folder, so code
  // that trusts dir instead of the id shows up in the folder checks.
  StudySet makeSet(const QString& name, const QString& owner = StudySet::guestOwnerId) {
    return {.id = newId(), .name = name, .dir = "/elsewhere", .ownerAccountId = owner};
  }
  // Inserts through the repository, so the controller's lists stay unaware of the set until a
  // reload. A failed insert is recorded, yet the set is still returned.
  StudySet stored(const StudySet& set) {
    EXPECT_TRUE(run(StudySetRepos().insertAsync(set, *database())));
    return set;
  }
  // The statement has to name its result n, as in COUNT(*) AS n. An aggregate without GROUP BY
  // gives one row even on an empty table, so front() has something to read.
  qint64 count(const QString& sql, tk::SqlArgs args = {}) {
    return query(sql, std::move(args)).front()["n"].get<qint64>();
  }
  // Derived from the id alone, never from the set's dir.
  QString folderOf(const QString& id) { return run(AppPaths::studySetsDirectoryAsync()) + "/" + id; }

  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> controller = std::make_shared<StudyController>();
};

TEST_F(StudyControllerTest, CreatingAStudySetWritesItsRowAndItsMasterMindMapTogether) {
  const StudySet set = makeSet("新学习集");
  ASSERT_TRUE(run(controller->addStudySetAsync(set)));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets WHERE id = ?", {set.id.toStdString()}), 1);
  const auto maps = query("SELECT name, isMaster FROM MindMaps WHERE studySetId = ?", {set.id.toStdString()});
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps.front()["name"], "主脑图");
  EXPECT_EQ(maps.front()["isMaster"], 1);
  EXPECT_EQ(setIdsOf(controller->studySets.value()), QStringList{set.id});

  // From here on no mind map can be inserted. The refused set must then have no row either, which
  // proves that the two inserts succeed or fail together and that the list is touched only on
  // success.
  execute("CREATE TRIGGER refuse_maps BEFORE INSERT ON MindMaps BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const StudySet refused = makeSet("refused");
  EXPECT_FALSE(run(controller->addStudySetAsync(refused)));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets WHERE id = ?", {refused.id.toStdString()}), 0);
  EXPECT_EQ(setIdsOf(controller->studySets.value()), QStringList{set.id});

  // The trigger is still active, so success here shows that a call with false does not depend on a
  // mind-map insert. The owner is not a visible one, hence the list stays at one entry.
  EXPECT_TRUE(run(controller->addStudySetAsync(makeSet("invisible", "someone"), false)));
  EXPECT_EQ(controller->studySets.value().size(), 1u);
}

// An empty owner marks a set that both guests and signed-in users see. Guest sets disappear once
// an account is active, and account sets appear only then. Names are sorted before comparing
// because list order is not the subject here.
TEST_F(StudyControllerTest, TheListsShowTheSetsOfTheVisibleOwners) {
  stored(makeSet("guest"));
  stored(makeSet("shared", ""));
  stored(makeSet("account", "acct"));
  run(controller->reloadForCurrentAccountAsync());
  QStringList guestNames = namesOf(controller->studySets.value());
  guestNames.sort();
  EXPECT_EQ(guestNames, QStringList({"guest", "shared"}));

  // The controller picks up the signed-in account from this instance in the container. Both the
  // account id and a session with a token are set before the reload.
  auto auth = tk::Container::instance().put(std::make_shared<AuthController>());
  auth->currentAccountId.set("acct");
  auth->session.set(AccountSession{.accessToken = "token"});
  run(controller->reloadForCurrentAccountAsync());
  QStringList names = namesOf(controller->studySets.value());
  names.sort();
  EXPECT_EQ(names, QStringList({"account", "shared"}));
  // The container outlives the test, so a leftover AuthController would make later tests run as a
  // signed-in user. The checks above are EXPECTs, which do not return early and skip this line.
  tk::Container::instance().remove<AuthController>(true);
}

TEST_F(StudyControllerTest, ReloadsPurgeSetsTrashedThirtyDaysAgoOfEveryOwner) {
  // The two sets lie on either side of the 30-day limit: one is past it by a second, the other
  // short of it by a minute. That minute covers the time the test itself takes, since the reload
  // runs later than this reading of the clock.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const StudySet expired = stored(
      makeSet("expired", "someone").copyWith({.trashedAt = QDateTime::fromMSecsSinceEpoch(now - 30 * kDay - 1000)}));
  const StudySet recent =
      stored(makeSet("recent").copyWith({.trashedAt = QDateTime::fromMSecsSinceEpoch(now - 30 * kDay + 60'000)}));
  // A row whose id names no folder: its folder step fails, the others go on.
  stored(StudySet{.id = "../../outside", .name = "broken", .dir = "/", .trashedAt = QDateTime::fromMSecsSinceEpoch(0)});
  writeFile(folderOf(expired.id) + "/a.pdf");
  run(controller->reloadForCurrentAccountAsync());
  // Only the recent set is left. The broken row is gone as well, so a failing folder step does not
  // hold back the deletion of its row; it is merely logged.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets"), 1);
  EXPECT_FALSE(QFileInfo::exists(folderOf(expired.id)));
  EXPECT_EQ(setIdsOf(controller->trashedStudySets.value()), QStringList{recent.id});
  EXPECT_TRUE(messages.contains("删除学习集目录失败"));
}

TEST_F(StudyControllerTest, AFolderFromAnotherDataDirectoryIsRepairedAtLoad) {
  const QString id = newId();
  // Both paths carry the prefix of another data directory but end in this set's id. The reload
  // must swap the prefix and keep the rest, so .meta/cover.png survives, and must write the result
  // to the row as well as to the list.
  stored({.id = id,
          .name = "moved",
          .dir = "/old/data/study_sets/" + id,
          .coverPath = "/old/data/study_sets/" + id + "/.meta/cover.png"});
  run(controller->reloadForCurrentAccountAsync());
  const auto row = query("SELECT dir, coverPath FROM StudySets WHERE id = ?", {id.toStdString()}).front();
  EXPECT_EQ(tk::json::toText(row["dir"]), folderOf(id));
  EXPECT_EQ(tk::json::toText(row["coverPath"]), folderOf(id) + "/.meta/cover.png");
  EXPECT_EQ(controller->studySets.value().front().dir, folderOf(id));
}

TEST_F(StudyControllerTest, RenamingTrashingAndRestoringWriteRowsThenLists) {
  const StudySet set = stored(makeSet("name"));
  run(controller->reloadForCurrentAccountAsync());
  // An unchanged name and a blank one are both refused. Accepted names are trimmed, so " new " is
  // stored as "new".
  EXPECT_FALSE(run(controller->renameStudySetAsync(set.id, "name")));
  EXPECT_FALSE(run(controller->renameStudySetAsync(set.id, "   ")));
  EXPECT_TRUE(run(controller->renameStudySetAsync(set.id, " new ")));
  EXPECT_EQ(controller->studySets.value().front().name, "new");

  // Restoring answers false for a set that is not in the trash.
  EXPECT_FALSE(run(controller->restoreStudySetAsync(set.id)));
  ASSERT_TRUE(run(controller->moveStudySetToTrashAsync(set.id)));
  const auto trashedAt = run(StudySetRepos().getAsync(set.id))->trashedAt;
  ASSERT_TRUE(trashedAt.has_value());
  // Trashing twice succeeds but keeps the first timestamp; a new one would restart the 30 days
  // before the purge.
  EXPECT_TRUE(run(controller->moveStudySetToTrashAsync(set.id)));
  EXPECT_EQ(run(StudySetRepos().getAsync(set.id))->trashedAt, trashedAt);
  EXPECT_TRUE(controller->studySets.value().empty());
  EXPECT_EQ(setIdsOf(controller->trashedStudySets.value()), QStringList{set.id});

  ASSERT_TRUE(run(controller->restoreStudySetAsync(set.id)));
  EXPECT_FALSE(run(StudySetRepos().getAsync(set.id))->trashedAt.has_value());
  EXPECT_EQ(setIdsOf(controller->studySets.value()), QStringList{set.id});
  EXPECT_TRUE(controller->trashedStudySets.value().empty());
}

TEST_F(StudyControllerTest, SearchMatchesNamesAndTagsAndTiesSortByName) {
  // The first two sets share an opening time, so the name decides between them, without regard to
  // case: plain code-point order would put "Beta" before "alpha". The third was opened a day
  // earlier and comes last under the default most-recent-first order.
  const QDateTime opened = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  stored(makeSet("Beta").copyWith({.lastOpenTime = opened}));
  stored(makeSet("alpha").copyWith({.lastOpenTime = opened}));
  stored(makeSet("gamma").copyWith({.tags = QStringList{"Abc"}, .lastOpenTime = opened.addDays(-1)}));
  run(controller->reloadForCurrentAccountAsync());
  EXPECT_EQ(namesOf(controller->displayedStudySets()), QStringList({"alpha", "Beta", "gamma"}));
  // The query is trimmed and compared without case. "ab" occurs in none of the names, only in the
  // tag "Abc" of gamma. A blank query filters nothing.
  controller->setSearchQuery(" AB ");
  EXPECT_EQ(namesOf(controller->displayedStudySets()), QStringList({"gamma"}));
  controller->setSearchQuery("   ");
  EXPECT_EQ(controller->displayedStudySets().size(), 3u);
  controller->setSearchQuery("ET");
  EXPECT_EQ(namesOf(controller->displayedStudySets()), QStringList({"Beta"}));
}

class StudyControllerTagTest : public StudyControllerTest {
 protected:
  QStringList libraryNames() {
    QStringList names;
    for (const auto& tag : controller->tagDefinitions.value()) names << tag.name;
    return names;
  }
  // Needs a document already saved for the module, as the result is dereferenced unchecked.
  QString storedDocument(const QString& module) { return run(ModuleSettingRepos().getByModuleNameAsync(module))->settingsData; }
  // Passes a fresh id each time. Documents are found by module name, so a second save for the same
  // module is what the next load reads.
  void storeDocument(const QString& module, const QString& text) {
    ASSERT_TRUE(run(ModuleSettingRepos().saveByModuleNameAsync(ModuleSetting(newId(), module, text))));
  }
};

TEST_F(StudyControllerTagTest, ANameDifferingOnlyInCaseOrSpacesAnswersTheExistingTagWithItsColour) {
  // The first spelling and colour win. Creating "physik" with another colour answers the existing
  // "Physik" with 0xFF112233 and adds nothing, so callers must use the returned tag rather than
  // what they passed in.
  const auto created = run(controller->createTagDefinitionAsync(0xFF112233, "  Physik "));
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->name, "Physik");
  const auto again = run(controller->createTagDefinitionAsync(0xFF445566, "physik"));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->colorValue, 0xFF112233u);
  EXPECT_FALSE(run(controller->createTagDefinitionAsync(0xFF445566, "   ")).has_value());
  EXPECT_EQ(libraryNames(), QStringList{"Physik"});
  EXPECT_EQ(controller->findTagDefinition(" PHYSIK")->colorValue, 0xFF112233u);

  // A second controller starts with nothing in memory, so equal lists prove that the library was
  // written to storage.
  auto reloaded = std::make_shared<StudyController>();
  run(reloaded->loadTagLibraryAsync());
  EXPECT_EQ(reloaded->tagDefinitions.value(), controller->tagDefinitions.value());
}

TEST_F(StudyControllerTagTest, DeletingATagTakesItOffEverySetIncludingOnesTheLibraryNeverKnew) {
  // Neither tag is ever created in the library; they exist on the sets alone. Deleting "LOOSE"
  // must still find "Loose" and " loose", ignoring case and surrounding spaces, and must reach
  // trashed sets too.
  const StudySet carrier = stored(makeSet("a").copyWith({.tags = QStringList{"Keep", "Loose"}}));
  const StudySet trashed =
      stored(makeSet("b").copyWith({.tags = QStringList{" loose"}, .trashedAt = QDateTime::currentDateTime()}));
  run(controller->reloadForCurrentAccountAsync());
  EXPECT_TRUE(run(controller->deleteTagDefinitionAsync("LOOSE")));
  EXPECT_EQ(run(StudySetRepos().getAsync(carrier.id))->tags, QStringList{"Keep"});
  EXPECT_TRUE(run(StudySetRepos().getAsync(trashed.id))->tags.isEmpty());
  EXPECT_EQ(controller->studySets.value().front().tags, QStringList{"Keep"});
  EXPECT_TRUE(controller->trashedStudySets.value().front().tags.isEmpty());
  // Success means that something was removed, so repeating the deletion answers false, as does a
  // blank name.
  EXPECT_FALSE(run(controller->deleteTagDefinitionAsync("loose"))) << "nothing left to delete";
  EXPECT_FALSE(run(controller->deleteTagDefinitionAsync(" ")));
}

TEST_F(StudyControllerTagTest, ReorderingPlacesBeforeTheNextOrAfterThePreviousName) {
  for (const QString name : {"a", "b", "c", "d"}) run(controller->createTagDefinitionAsync(0xFF000000, name));
  // The arguments are the previous name, the next name and the moved name. With next "b", d goes
  // in front of it: a b c d becomes a d b c. With previous "c", a goes right behind it: d b c a.
  EXPECT_TRUE(run(controller->reorderTagDefinitionsAsync(std::nullopt, QString("b"), "d")));
  EXPECT_EQ(libraryNames(), QStringList({"a", "d", "b", "c"}));
  EXPECT_TRUE(run(controller->reorderTagDefinitionsAsync(QString("c"), std::nullopt, "a")));
  EXPECT_EQ(libraryNames(), QStringList({"d", "b", "c", "a"}));
  // A neighbour that no longer exists does not fail the move; the tag goes to the end instead, so
  // d b c a becomes b c a d.
  EXPECT_TRUE(run(controller->reorderTagDefinitionsAsync(std::nullopt, QString("gone"), "d")));
  EXPECT_EQ(libraryNames(), QStringList({"b", "c", "a", "d"}));
  // Unlike creating and deleting, reordering compares the moved name with case, so "D" does not
  // find "d". A name outside the library is refused too.
  EXPECT_FALSE(run(controller->reorderTagDefinitionsAsync(std::nullopt, QString("a"), "D"))) << "moved names match exactly";
  EXPECT_FALSE(run(controller->reorderTagDefinitionsAsync(std::nullopt, QString("a"), "only-on-sets")));
}

TEST_F(StudyControllerTagTest, StoredDocumentsLoadLeniently) {
  struct Case {
    QString library;
    QStringList names;
  };
  // In the first document the number, the blank name and the entry without a name are skipped,
  // while "y" is kept despite having no colour. A colour of the wrong type, however, yields no
  // tag. An object at the top level or text that is not JSON gives an empty library.
  const std::vector<Case> libraries = {
      {R"([{"name":"x","colorValue":1}, 7, {"name":"  "}, {"colorValue":2}, {"name":"y"}])", {"x", "y"}},
      {R"({"name":"x"})", {}},
      {"not json", {}},
      {R"([{"name":"x","colorValue":"red"}])", {}},
  };
  // One controller loads all the documents in turn, so an empty result also shows that the tags of
  // the previous case were replaced. Loading must not write back, or entries it could not read
  // would be lost.
  for (const Case& entry : libraries) {
    run(ModuleSettingRepos().saveByModuleNameAsync(ModuleSetting(newId(), "studyTagLibrary", entry.library)));
    run(controller->loadTagLibraryAsync());
    EXPECT_EQ(libraryNames(), entry.names) << entry.library.toStdString();
    EXPECT_EQ(storedDocument("studyTagLibrary"), entry.library) << "the document is left as it was";
  }
  // The palette has exactly five slots. Six stored colours are cut to the first five; four are too
  // few, and the whole default palette is used instead of a partly filled one.
  const std::array<QRgb, 5> first{1, 2, 3, 4, 5};
  storeDocument("studyTagPalette", "[1,2,3,4,5,6]");
  run(controller->loadTagColorPaletteAsync());
  EXPECT_EQ(controller->tagColorPalette(), first);
  storeDocument("studyTagPalette", "[1,2,3,4]");
  run(controller->loadTagColorPaletteAsync());
  EXPECT_EQ(controller->tagColorPalette(), StudyController::defaultTagColorPalette);
  // Slots run from 0 to 4, so index 5 is refused and index 4 is the last valid one.
  EXPECT_FALSE(run(controller->replaceTagColorPaletteColorAsync(0xFF00FF00, 5)));
  EXPECT_TRUE(run(controller->replaceTagColorPaletteColorAsync(0xFF00FF00, 4)));
  EXPECT_EQ(controller->tagColorPalette()[4], 0xFF00FF00u);
  // Colours are stored as unsigned decimals: 0xFF00FF00 is 4278255360. The other four come from
  // the default palette in use at that moment, so replacing one colour saves all five.
  EXPECT_EQ(storedDocument("studyTagPalette"), "[4290700287,4292988159,4294961514,4294956720,4278255360]");
}

TEST_F(StudyControllerTest, PasswordsLockChangeAndUnlockASet) {
  const StudySet set = stored(makeSet("locked"));
  // A set without protection accepts any password, so a true answer alone does not mean that the
  // set is locked.
  EXPECT_TRUE(run(controller->verifyStudySetPasswordAsync(set.id, "anything")));
  EXPECT_FALSE(run(controller->enableStudySetProtectionAsync(set.id, "")));
  ASSERT_TRUE(run(controller->enableStudySetProtectionAsync(set.id, "pw")));
  EXPECT_TRUE(run(controller->verifyStudySetPasswordAsync(set.id, "pw")));
  // Passwords are compared as typed. The trailing space counts, unlike in names, tags and search
  // queries, which are trimmed.
  EXPECT_FALSE(run(controller->verifyStudySetPasswordAsync(set.id, "pw ")));
  // A change with the wrong current password leaves the old one working. After a successful change
  // the old one can no longer switch protection off.
  EXPECT_FALSE(run(controller->changeStudySetPasswordAsync(set.id, "wrong", "new")));
  EXPECT_TRUE(run(controller->verifyStudySetPasswordAsync(set.id, "pw")));
  ASSERT_TRUE(run(controller->changeStudySetPasswordAsync(set.id, "pw", "new")));
  EXPECT_FALSE(run(controller->disableStudySetProtectionAsync(set.id, "pw")));
  ASSERT_TRUE(run(controller->disableStudySetProtectionAsync(set.id, "new")));
  // Switching protection off must clear the salt and hash to NULL, not just reset the flag.
  const auto row =
      query("SELECT isProtected, passwordSalt, passwordHash FROM StudySets WHERE id = ?", {set.id.toStdString()})
          .front();
  EXPECT_EQ(row["isProtected"], 0);
  EXPECT_TRUE(row["passwordSalt"].is_null());
  EXPECT_TRUE(row["passwordHash"].is_null());
}

TEST_F(StudyControllerTest, PermanentDeletionLeavesNoRowNoFolderAndNoTombstone) {
  // The set's dir is the data directory that holds the database. Deletion must go by the id-based
  // folder; following dir would wipe the database, which the check on databaseFile() below would
  // reveal.
  const StudySet set = stored(makeSet("doomed").copyWith({.dir = dataDir.path()}));
  const StudySet kept = stored(makeSet("kept"));
  const std::string id = set.id.toStdString();
  using tk::test::insertRow;
  insertRow("StudyDocuments", {{"studysetId", id}, {"filePathName", "a.pdf"}});
  insertRow("DrawPaths", {{"id", "p"}, {"studySetId", id}, {"filePathName", "a.pdf"}, {"points", "[]"}});
  insertRow("StudyDocumentBookmarks", {{"id", "b"}, {"studySetId", id}, {"filePathName", "a.pdf"}});
  insertRow("MindMaps", {{"id", "m"}, {"studySetId", id}, {"name", "map"}, {"isMaster", 1}});
  insertRow("ReviewCardGroups", {{"id", "g"}, {"studySetId", id}, {"name", "group"}});
  insertRow("ReviewCards", {{"id", "rc"}, {"groupId", "g"}, {"studySetId", id}, {"studyCardId", "card"}});
  insertRow("ReviewRecords", {{"id", "r"}, {"reviewCardId", "rc"}, {"reviewedAt", 1}, {"difficulty", 1}});
  const QString folder = folderOf(set.id);
  writeFile(folder + "/docs/a.pdf");
  QTemporaryDir outside;
  writeFile(outside.filePath("precious.txt"));
  // The link sits inside the doomed folder and leads to a directory outside it. Deletion has to
  // remove the link itself without descending into it, so precious.txt must remain.
  std::filesystem::create_directory_symlink(outside.path().toStdString(), (folder + "/link").toStdString());
  run(controller->reloadForCurrentAccountAsync());
  // Cleared so that the later check sees only what the deletion records. It must record nothing,
  // as the set is to vanish without a tombstone.
  changes().clear();

  ASSERT_TRUE(run(controller->permanentlyDeleteStudySetAsync(set.id)));
  const std::pair<const char*, const char*> columns[] = {
      {"StudySets", "id"},          {"StudyDocuments", "studysetId"},
      {"DrawPaths", "studySetId"},  {"StudyDocumentBookmarks", "studySetId"},
      {"MindMaps", "studySetId"},   {"ReviewCardGroups", "studySetId"},
      {"ReviewCards", "studySetId"}};
  for (const auto& [table, column] : columns) {
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2 = ?").arg(table, column), {id}), 0) << table;
  }
  // Review records hang on a card and not on a set, so the whole table is counted; its single row
  // belonged to the deleted set.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewRecords"), 0);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("precious.txt")));
  EXPECT_TRUE(QFileInfo::exists(dataDir.databaseFile()));
  EXPECT_TRUE(changes().empty());
  EXPECT_EQ(setIdsOf(controller->studySets.value()), QStringList{kept.id});
  // The set is gone, so deleting it again answers false. Deleting the sets of an owner who has
  // none leaves the kept set alone.
  EXPECT_FALSE(run(controller->permanentlyDeleteStudySetAsync(set.id)));
  run(controller->deleteOwnedStudySetsAsync("nobody"));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets"), 1);
}

TEST_F(StudyControllerTest, AFailedDeletionKeepsEverythingOfTheSet) {
  const StudySet set = stored(makeSet("kept"));
  const std::string id = set.id.toStdString();
  tk::test::insertRow("ReviewCardGroups", {{"id", "g"}, {"studySetId", id}, {"name", "group"}});
  writeFile(folderOf(set.id) + "/a.pdf");
  // SQLite fires the trigger once per deleted row, so without this row the refusal would never
  // happen and the deletion would go through.
  tk::test::insertRow("DrawPaths", {{"id", "p"}, {"studySetId", id}, {"filePathName", "a.pdf"}, {"points", "[]"}});
  execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON DrawPaths BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(run(controller->permanentlyDeleteStudySetAsync(set.id)));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets"), 1);
  // The group has no trigger of its own; its survival shows that the row deletions are undone or
  // abandoned as a whole. The file survives as well, so the folder must not be removed before the
  // rows are gone.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM ReviewCardGroups"), 1);
  EXPECT_TRUE(QFileInfo::exists(folderOf(set.id) + "/a.pdf"));
}

}  // namespace

namespace {

// Adds nothing to the fixture and only gives the cover test a suite name of its own.
class StudyControllerCoverTest : public StudyControllerTest {};

TEST_F(StudyControllerCoverTest, ManagedCoversReplaceEachOtherInsideTheSetsFolder) {
  const StudySet set = stored(makeSet("covered"));
  QTemporaryDir images;
  writeFile(images.filePath("noextension"));
  writeFile(images.filePath("upper.PNG"));
  // The stored extension comes from the source name in lower case, with .jpg when there is none,
  // so upper.PNG ends up as .png. Covers handed over as bytes get .png.
  ASSERT_TRUE(run(controller->updateStudySetCoverAsync(set.id, images.filePath("noextension"))));
  const QString first = *run(StudySetRepos().getAsync(set.id))->coverPath;
  EXPECT_TRUE(first.startsWith(folderOf(set.id) + "/.meta/cover_"));
  EXPECT_TRUE(first.endsWith(".jpg"));
  ASSERT_TRUE(run(controller->updateStudySetCoverAsync(set.id, images.filePath("upper.PNG"))));
  const QString second = *run(StudySetRepos().getAsync(set.id))->coverPath;
  EXPECT_TRUE(second.endsWith(".png"));
  EXPECT_FALSE(QFileInfo::exists(first));
  ASSERT_TRUE(run(controller->updateStudySetCoverFromBytesAsync(set.id, "bytes")));
  EXPECT_TRUE(run(StudySetRepos().getAsync(set.id))->coverPath->endsWith(".png"));
  // The old and the new cover both end in .png here, so the old file can only be gone if each
  // update picks a new name and then removes the previous file.
  EXPECT_FALSE(QFileInfo::exists(second));
  EXPECT_FALSE(run(controller->updateStudySetCoverAsync(set.id, images.filePath("missing"))));

  // Puts a cover outside the set's folder directly into the row. Replacing it must not delete that
  // file, because only covers inside the managed folder belong to the controller.
  execute("UPDATE StudySets SET coverPath = ? WHERE id = ?",
          {images.filePath("upper.PNG").toStdString(), set.id.toStdString()});
  ASSERT_TRUE(run(controller->updateStudySetCoverFromBytesAsync(set.id, "bytes")));
  EXPECT_TRUE(QFileInfo::exists(images.filePath("upper.PNG")));
  EXPECT_TRUE(StudyController::usesDefaultCover(makeSet("x")));
  EXPECT_TRUE(StudyController::usesDefaultCover(makeSet("x").copyWith({.coverPath = "assets/pdf_icon.jpg"})));
}

}  // namespace

namespace {

TEST_F(StudyControllerTest, GuestSetsMoveToTheAccountThatSignsIn) {
  const StudySet guest = stored(makeSet("guest"));
  stored(makeSet("guest-trashed").copyWith({.trashedAt = QDateTime::currentDateTime()}));
  stored(makeSet("other", "acct"));
  tk::test::insertRow("StudyDocuments", {{"studysetId", guest.id.toStdString()}, {"filePathName", "a.pdf"}});
  // The preview includes trashed guest sets, hence two, but not the set the account already owns.
  // After the move the account has 2 + 1 = 3.
  const auto preview = run(controller->buildGuestMigrationPreviewAsync());
  EXPECT_EQ(preview.studySetCount, 2);
  EXPECT_EQ(preview.documentCount, 1);
  run(controller->migrateGuestStudySetsToAccountAsync("acct"));
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM StudySets WHERE ownerAccountId = 'acct'"), 3);
  // Nobody is signed in during this test, so the moved sets are not visible and the list is empty.
  EXPECT_TRUE(controller->studySets.value().empty());
  EXPECT_EQ(run(controller->buildGuestMigrationPreviewAsync()).studySetCount, 0);
}

TEST_F(StudyControllerTest, AStoredSortOptionAppliesUnlessOneWasChosen) {
  run(LocalStorage::saveStudySetSortOptionAsync("nameDesc"));
  run(controller->loadSortOptionAsync());
  EXPECT_EQ(controller->sortOption.value(), StudySetSortOption::nameDesc);
  // An explicit choice takes precedence over a later load. Storing a different value afterwards
  // makes the two distinguishable: had the load won, nameAsc would show.
  run(controller->setSortOption(StudySetSortOption::createdAsc));
  run(LocalStorage::saveStudySetSortOptionAsync("nameAsc"));
  run(controller->loadSortOptionAsync());
  EXPECT_EQ(controller->sortOption.value(), StudySetSortOption::createdAsc);

  // The first controller already holds a choice and would ignore the load, so a fresh one is
  // needed to show that unknown text leaves the default order.
  const auto fresh = std::make_shared<StudyController>();
  run(LocalStorage::saveStudySetSortOptionAsync("no such option"));
  run(fresh->loadSortOptionAsync());
  EXPECT_EQ(fresh->sortOption.value(), StudySetSortOption::recentOpenDesc);
}

}  // namespace
