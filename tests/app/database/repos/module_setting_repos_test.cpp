/*
 * Checks the store of module settings, where a row is found by its module name and carries an id
 * of its own. Saving replaces what is there, updating needs an existing row, and the row count
 * shows whether old rows were really removed. The repository tests share a fixture with a
 * temporary database and a recording sink; the last test needs neither and checks the map form
 * alone.
 */
#include "database/repos/module_setting_repos.h"

#include "support/recording_sync_change_sink.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <gtest/gtest.h>

namespace {

using tk::test::run;

ModuleSetting setting(const QString& id, const QString& module, const QString& data, qint64 time) {
  return ModuleSetting(id, module, data, QDateTime::fromMSecsSinceEpoch(time));
}

class ModuleSettingReposTest : public ::testing::Test {
 protected:
  qint64 rowCount() {
    auto database = run(DBHelper::instance().database());
    // Counts in SQL rather than through the repository, so a leftover row shows up even if no
    // lookup by name would return it.
    return run(database->query("SELECT COUNT(*) AS n FROM ModuleSettings"))[0]["n"].get<qint64>();
  }

  tk::test::TemporaryDataDirectory dataDir;
  tk::test::ScopedRecordingSink journal;
  ModuleSettingRepos repos;
};

TEST_F(ModuleSettingReposTest, SavingAgainReplacesTheRowOfThatModuleName) {
  EXPECT_FALSE(run(repos.getByModuleNameAsync("drawSettings")).has_value());
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("1", "drawSettings", "{\"a\":1}", 10))));
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("2", "drawSettings", "{\"a\":2}", 20))));
  const auto stored = run(repos.getByModuleNameAsync("drawSettings"));
  ASSERT_TRUE(stored.has_value());
  // The second save brings its own id, and the row takes it over: "2" replaces "1" along with the
  // data and the time.
  EXPECT_EQ(stored->id, "2");
  EXPECT_EQ(stored->settingsData, "{\"a\":2}");
  EXPECT_EQ(stored->lastUpdateTime.toMSecsSinceEpoch(), 20);
  EXPECT_EQ(rowCount(), 1);
  // Settings are saved without reporting a change to the sink.
  EXPECT_TRUE(journal.changes().empty());
}

TEST_F(ModuleSettingReposTest, SavingWithTheIdOfAnotherModulesRowReplacesThatRowToo) {
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("1", "lassoSettings", "{}", 1))));
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("2", "tapeSettings", "{}", 1))));
  // This save collides twice: id "1" belongs to the lassoSettings row and the name to the row with
  // id "2". Both rows give way, so one row remains.
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("1", "tapeSettings", "{\"x\":1}", 2))));
  EXPECT_FALSE(run(repos.getByModuleNameAsync("lassoSettings")).has_value());
  EXPECT_EQ(run(repos.getByModuleNameAsync("tapeSettings"))->id, "1");
  EXPECT_EQ(rowCount(), 1);
}

TEST_F(ModuleSettingReposTest, UpdatingAnUnknownModuleNameInsertsNothing) {
  // Unlike a save, an update of an unknown name gives false and leaves the table empty.
  EXPECT_FALSE(run(repos.updateByModuleNameAsync(setting("1", "reviewSettings", "{}", 1))));
  EXPECT_EQ(rowCount(), 0);
  ASSERT_TRUE(run(repos.saveByModuleNameAsync(setting("1", "reviewSettings", "{}", 1))));
  const auto stored = run(repos.getByModuleNameAsync("reviewSettings"));
  EXPECT_TRUE(run(repos.updateByModuleNameAsync(stored->copyWith("{\"b\":1}", QDateTime::fromMSecsSinceEpoch(5)))));
  EXPECT_EQ(run(repos.getByModuleNameAsync("reviewSettings"))->settingsData, "{\"b\":1}");
}

TEST(ModuleSetting, MapFormKeepsKeyOrderAndRefusesWrongTypes) {
  const auto map = setting("1", "m", "{}", 42).toMap();
  // Compares the dumped text because it fixes the order of the keys as well as their values.
  EXPECT_EQ(map.dump(), R"({"id":"1","moduleName":"m","settingsData":"{}","lastUpdateTime":42})");
  EXPECT_EQ(ModuleSetting::fromMap(map).toMap(), map);
  auto wrong = map;
  // The same digits as text: the time must be a number and is not converted.
  wrong["lastUpdateTime"] = "42";
  EXPECT_THROW(ModuleSetting::fromMap(wrong), tk::JsonError);
}

}  // namespace
