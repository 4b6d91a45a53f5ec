/*
 * Checks how LocalStorage reads, writes and protects its settings, against a real preferences file
 * in a temporary folder. seed puts a raw value under a key and store() shows the raw value a
 * writer left, so readers and writers are tested apart from each other. Tests of stored secrets
 * also look at the file's text and at the opened profile store. Because Preferences is one shared
 * instance, SetUp points it at the test's file and TearDown drops it.
 */
#include "middlewares/local_storage.h"

#include "support/run_task.h"
#include "toolkit/storage/preferences.h"
#include "toolkit/storage/secret_store.h"
#include "base/format_error.h"
#include "base/state_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <functional>

namespace {

using tk::Preferences;
using tk::test::run;

class LocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before the store is pointed at a file in it.
    ASSERT_TRUE(QDir().mkpath(directory()));
    Preferences::useFile(directory() + "/preferences.json");
  }
  // Without the reset, the shared instance would keep pointing at a file in a temporary folder
  // that is about to be deleted.
  void TearDown() override { Preferences::resetInstance(); }

  // A subfolder and not the temporary root itself, so that breakWrites can put a plain file in its
  // place.
  QString directory() const { return _root.path() + "/prefs"; }
  static std::shared_ptr<Preferences> store() { return Preferences::instance(); }
  // Stores the value with the setter of the type it holds, so a case decides the stored type:
  // qint64(1) is kept as an integer and 1.7 as a double. Reader tests depend on that difference.
  void seed(const QString& key, const Preferences::Value& value) {
    auto write = std::visit(
        [&](const auto& v) -> QCoro::Task<bool> {
          using T = std::decay_t<decltype(v)>;
          // The branches are chosen at compile time because v has a different type in each, and
          // one setter would not accept the types of the others.
          if constexpr (std::is_same_v<T, bool>) {
            return store()->setBool(key, v);
          } else if constexpr (std::is_same_v<T, qint64>) {
            return store()->setInt(key, v);
          } else if constexpr (std::is_same_v<T, double>) {
            return store()->setDouble(key, v);
          } else if constexpr (std::is_same_v<T, QString>) {
            return store()->setString(key, v);
          } else {
            return store()->setStringList(key, v);
          }
        },
        value);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(run(std::move(write)));
  }
  // The loaded store stays, but no write reaches the disk any more.
  void breakWrites() {
    // A plain file takes the folder's name, so preferences.json has no folder to be written to,
    // and the folder cannot be made again either.
    ASSERT_TRUE(QDir(directory()).removeRecursively());
    QFile blocker(directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // The per-phone profiles as stored, opened.
  static tk::Json storedProfiles() {
    // The key must be present, as the optional is dereferenced unchecked. A value that cannot be
    // opened gives a null JSON, which has size 0 and is not an object.
    const std::optional<QByteArray> opened =
        tk::SecretStore::forCurrentUser().unprotect(*store()->getString("account_profile_store"));
    return opened ? tk::json::parse(QString::fromUtf8(*opened)) : tk::Json();
  }
  // Reads the disk and not the loaded store, so it shows what really lands in the file. The text
  // is empty when the file cannot be opened.
  QString fileText() const {
    QFile file(directory() + "/preferences.json");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir _root;
};

// Gives the case table one type to compare. Times are turned to UTC, so the expected texts hold in
// any time zone, and an absent value reads "none".
template <typename T>
QString text(const std::optional<T>& value) {
  if (!value) return "none";
  if constexpr (std::is_same_v<T, QDate>) return value->toString(Qt::ISODate);
  if constexpr (std::is_same_v<T, QDateTime>) return value->toUTC().toString(Qt::ISODateWithMs);
  if constexpr (std::is_same_v<T, qint64>) return QString::number(*value);
  if constexpr (std::is_same_v<T, QString>) return *value;
}

QString text(bool value) { return value ? "true" : "false"; }
QString text(double value) { return QString::number(value); }

ShortcutTrigger key(qint64 keyId, int modifiers, ShortcutTapCount tapCount = ShortcutTapCount::single) {
  ShortcutTrigger trigger;
  trigger.keyId = keyId;
  trigger.modifiers = modifiers;
  trigger.tapCount = tapCount;
  return trigger;
}

ShortcutBinding binding(const QString& id, const ShortcutTrigger& trigger, ShortcutGestureAction action) {
  return ShortcutBinding{id, trigger, action};
}

// Walks one table of stored values: each case clears the store, stores at most one key and
// compares the reader's answer as text.
TEST_F(LocalStorageTest, ReadersGiveTheirDefaultsAndClampWhatIsStored) {
  struct Case {
    const char* key;
    // nullopt leaves the key absent, which is how the defaults are tested.
    std::optional<Preferences::Value> stored;
    std::function<QString()> read;
    QString expected;
  };
  const auto penBox = [] { return text(run(LocalStorage::getPenBoxVerticalFactorAsync())); };
  // The enum is compared by its number: dark is 1, and an absent or any other text gives 0.
  const auto theme = [] { return QString::number(int(run(LocalStorage::getAppThemeModeAsync()))); };
  const auto cursor = [] { return run(LocalStorage::getPenCursorStyleAsync()).name(); };
  const auto upload = [] { return text(run(LocalStorage::getExceptionMonitorUploadEnabledAsync())); };
  const auto invert = [] { return text(run(LocalStorage::getCanvasAutoInvertInDarkModeAsync())); };
  // The stored version must be the current one; an acceptance of an earlier version does not
  // count.
  const auto privacy = [] { return text(run(LocalStorage::isPrivacyAgreementAcceptedAsync())); };
  // Whole texts are compared, so an ignored "2.1" does not cover 2.1.0.
  const auto ignored = [] { return text(run(LocalStorage::isUpdateVersionIgnoredAsync("2.1.0"))); };
  const auto launch = [] { return text(run(LocalStorage::getLastAppLaunchReportedDateAsync())); };
  const auto lastCheck = [] { return text(run(LocalStorage::getLastUpdateAutoCheckAtAsync())); };
  const auto sortOption = [] { return text(run(LocalStorage::getStudySetSortOptionAsync())); };
  const auto groupSort = [] { return text(run(LocalStorage::getReviewGroupSortOptionAsync())); };
  const auto tab = [] { return text(run(LocalStorage::getCardBookmarkTabIndexAsync())); };
  // The plain reader gives the text with its blanks, whereas ensureDeviceIdAsync trims it.
  const auto device = [] { return text(run(LocalStorage::getDeviceAsync())); };
  const auto phone = [] { return text(run(LocalStorage::getPhoneAsync())); };
  // Version 1 counts as pending and version 2 does not, so the number itself is compared, not just
  // the key's presence.
  const auto seedPending = [] { return text(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync())); };
  // The factor is limited to 0 to 1: 1.7 reads as 1 and -0.2 as 0, and a stored integer 1 is
  // accepted as a double. Names are matched with case, so "Dark" and "Crosshair" fall back to the
  // defaults.
  const Case cases[] = {
      {"pen_box_vertical_factor", std::nullopt, penBox, "0"},
      {"pen_box_vertical_factor", 1.7, penBox, "1"},
      {"pen_box_vertical_factor", -0.2, penBox, "0"},
      {"pen_box_vertical_factor", 0.35, penBox, "0.35"},
      {"pen_box_vertical_factor", qint64(1), penBox, "1"},
      {"app_theme_mode", std::nullopt, theme, "0"},
      {"app_theme_mode", QString("dark"), theme, "1"},
      {"app_theme_mode", QString("Dark"), theme, "0"},
      {"app_theme_mode", QString("light"), theme, "0"},
      {"windows_pen_cursor_style", std::nullopt, cursor, "pencil"},
      {"windows_pen_cursor_style", QString("crosshair"), cursor, "crosshair"},
      {"windows_pen_cursor_style", QString("system"), cursor, "system"},
      {"windows_pen_cursor_style", QString("Crosshair"), cursor, "pencil"},
      {"windows_pen_cursor_style", QString(""), cursor, "pencil"},
      {"exception_monitor_upload_enabled", std::nullopt, upload, "true"},
      {"exception_monitor_upload_enabled", false, upload, "false"},
      {"canvas_auto_invert_in_dark_mode", std::nullopt, invert, "true"},
      {"canvas_auto_invert_in_dark_mode", false, invert, "false"},
      {"privacy_agreement_accepted_version", std::nullopt, privacy, "false"},
      {"privacy_agreement_accepted_version", QString("2025-01-01"), privacy, "false"},
      {"privacy_agreement_accepted_version", QString("2026-07-30-wechat-opensdk-android-disclosure"), privacy, "true"},
      {"ignored_update_version", std::nullopt, ignored, "false"},
      {"ignored_update_version", QString("2.1.0"), ignored, "true"},
      {"ignored_update_version", QString("2.1"), ignored, "false"},
      {"last_app_launch_reported_date", std::nullopt, launch, "none"},
      {"last_app_launch_reported_date", QString("2026-03-05"), launch, "2026-03-05"},
      {"last_app_launch_reported_date", QString("5.3.2026"), launch, "none"},
      {"last_update_auto_check_at", std::nullopt, lastCheck, "none"},
      {"last_update_auto_check_at", QString(""), lastCheck, "none"},
      {"last_update_auto_check_at", QString("yesterday"), lastCheck, "none"},
      {"last_update_auto_check_at", QString("2026-03-05T08:30:00.250Z"), lastCheck, "2026-03-05T08:30:00.250Z"},
      {"study_set_sort_option", std::nullopt, sortOption, "none"},
      {"study_set_sort_option", QString("nameAsc"), sortOption, "nameAsc"},
      {"review_group_sort_option", std::nullopt, groupSort, "none"},
      {"card_bookmark_tab_index", std::nullopt, tab, "none"},
      {"card_bookmark_tab_index", qint64(3), tab, "3"},
      {"user_device", std::nullopt, device, "none"},
      {"user_device", QString(" as stored "), device, " as stored "},
      {"user_phone", std::nullopt, phone, "none"},
      {"factory_default_study_set_seed_pending_version", std::nullopt, seedPending, "false"},
      {"factory_default_study_set_seed_pending_version", qint64(1), seedPending, "true"},
      {"factory_default_study_set_seed_pending_version", qint64(2), seedPending, "false"},
  };
  for (const Case& c : cases) {
    // Clearing first keeps a key of the previous case from turning a test of the default into
    // something else.
    run(store()->clear());
    if (c.stored) seed(c.key, *c.stored);
    EXPECT_EQ(c.read(), c.expected) << c.key << " stored " << (c.stored ? c.stored->index() : -1);
  }
}

TEST_F(LocalStorageTest, AValueOfAnotherTypeIsAnErrorOfItsReader) {
  // A number where text is read, then text where a number is read. Both throw instead of giving
  // the default; of the other types, the factor's reader takes an integer, as the table above
  // shows.
  seed("user_device", qint64(5));
  seed("pen_box_vertical_factor", QString("0.5"));
  EXPECT_THROW(run(LocalStorage::getDeviceAsync()), tk::PreferencesError);
  EXPECT_THROW(run(LocalStorage::getPenBoxVerticalFactorAsync()), tk::PreferencesError);
}

TEST_F(LocalStorageTest, WritersStoreTheirKeysAndClampThePenBoxFactor) {
  struct Case {
    double saved, stored;
  };
  // NaN is a case of its own because it compares false with both limits, so an ordinary clamp
  // would let it through. It has to be stored as 0.
  for (const Case c : {Case{-0.3, 0}, Case{1.7, 1}, Case{0.25, 0.25}, Case{std::nan(""), 0}}) {
    run(LocalStorage::savePenBoxVerticalFactorAsync(c.saved));
    EXPECT_EQ(store()->getDouble("pen_box_vertical_factor"), c.stored) << c.saved;
  }
  run(LocalStorage::saveAppThemeModeAsync(AppThemeModeSetting::dark));
  run(LocalStorage::savePenCursorStyleAsync(PenCursorStyle::crosshair));
  run(LocalStorage::savePrivacyAgreementAcceptedAsync());
  run(LocalStorage::saveLastAppLaunchReportedDateAsync(QDate(2026, 3, 5)));
  run(LocalStorage::saveCardBookmarkTabIndexAsync(2));
  EXPECT_EQ(store()->getString("app_theme_mode"), QString("dark"));
  EXPECT_EQ(store()->getString("windows_pen_cursor_style"), QString("crosshair"));
  // The flag is written together with the accepted version. The reader goes by the version, which
  // the table test above stores without any flag.
  EXPECT_EQ(store()->getBool("privacy_agreement_accepted"), true);
  EXPECT_TRUE(run(LocalStorage::isPrivacyAgreementAcceptedAsync()));
  EXPECT_EQ(store()->getString("last_app_launch_reported_date"), QString("2026-03-05"));
  EXPECT_EQ(store()->getInt("card_bookmark_tab_index"), 2);

  // This is 2026-03-05T08:30:00.250 UTC. The odd 250 milliseconds show whether fractions of a
  // second survive storage.
  const QDateTime checked = QDateTime::fromMSecsSinceEpoch(1772699400250);
  run(LocalStorage::saveLastUpdateAutoCheckAtAsync(checked));
  EXPECT_EQ(run(LocalStorage::getLastUpdateAutoCheckAtAsync()), checked);
}

TEST_F(LocalStorageTest, TheFourCheckedWritersFailWhenTheStoreRefusesTheWrite) {
  // The writes are wrapped in functions, so that they run after breakWrites and not while this
  // table is built.
  const std::pair<std::function<void()>, QString> cases[] = {
      {[] { run(LocalStorage::savePenCursorStyleAsync(PenCursorStyle::system)); }, "保存笔类光标失败"},
      {[] { run(LocalStorage::saveStudySetSortOptionAsync("nameAsc")); }, "保存学习集排序失败"},
      {[] { run(LocalStorage::saveReviewGroupSortOptionAsync("dueAsc")); }, "保存复习组排序失败"},
      {[] { run(LocalStorage::saveShortcutBindingsAsync({})); }, "快捷方式保存失败"},
  };
  breakWrites();
  for (const auto& [write, message] : cases) {
    try {
      write();
      // Reached when the write returned normally. An exception of another type is not caught here
      // and fails the test by itself.
      ADD_FAILURE() << "no error for " << message.toStdString();
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
  // This writer meets the same refusal but does not report it.
  EXPECT_NO_THROW(run(LocalStorage::saveAppThemeModeAsync(AppThemeModeSetting::dark))) << "others ignore the answer";
}

TEST_F(LocalStorageTest, AFreshInstallEmptiesTheStoreAndTheSampleSetIsSeededOnce) {
  seed("user_phone", QString("13800000000"));
  // A mark that the sample set was already seeded. The reset must drop it too, or the new install
  // would not be seeded.
  seed("factory_default_study_set_seed_completed_version", qint64(1));
  run(LocalStorage::resetForFreshInstallAsync());
  // The store is emptied first and the pending mark written afterwards, so that mark is the one
  // key left.
  EXPECT_EQ(store()->keys(), QStringList{"factory_default_study_set_seed_pending_version"});
  EXPECT_TRUE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));

  run(LocalStorage::markFactoryDefaultStudySetSeedCompletedAsync());
  EXPECT_FALSE(store()->contains("factory_default_study_set_seed_pending_version"));
  EXPECT_FALSE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
  // Even with the pending mark put back, the completed mark decides and the sample set is not
  // seeded a second time.
  seed("factory_default_study_set_seed_pending_version", qint64(1));
  EXPECT_FALSE(run(LocalStorage::isFactoryDefaultStudySetSeedPendingAsync()));
}

TEST_F(LocalStorageTest, ShortcutBindingListsThatCannotLoadFailWithTheirMessage) {
  // The trigger's %1 takes the tap count.
  const char* ctrlZ = R"({"keyId":122,"modifiers":1,"stylusButton":null,"applePencilDoubleTap":false,"tapCount":"%1"})";
  const auto entry = [&](const char* id, const char* tapCount, const char* action = "undo") {
    // The trigger is completed before it goes into the outer text; its own %1 would otherwise
    // still stand there among the entry's placeholders.
    return QString(R"({"id":"%1","trigger":%2,"action":"%3"})").arg(id, QString(ctrlZ).arg(tapCount), action);
  };
  struct Case {
    QString stored;
    QString error;  // empty: loads
    int count;
  };
  // A list is refused for two entries with the same id, even with different triggers, and for two
  // with the same trigger, even with different ids. The same key with single and double tap makes
  // two different triggers and loads.
  const Case cases[] = {
      {"[]", "", 0},
      {"[" + entry("a", "single") + "," + entry("b", "double", "redo") + "]", "", 2},
      {"{}", "快捷方式列表无效", 0},
      {"not json", "快捷方式列表无效", 0},
      {"", "快捷方式列表无效", 0},
      {"[" + entry("a", "single") + "," + entry("a", "double") + "]", "快捷方式配置重复", 0},
      {"[" + entry("a", "single") + "," + entry("b", "single") + "]", "快捷方式配置重复", 0},
      {"[" + entry("", "single") + "]", "快捷方式配置无效", 0},
      {R"([{"id":"a","trigger":"x","action":"undo"}])", "快捷方式配置无效", 0},
      {"[" + entry("a", "triple") + "]", "快捷方式触发方式无效", 0},
      {R"([{"id":"p","trigger":{"applePencilDoubleTap":true,"tapCount":"single"},"action":"undo"}])",
       "Apple Pencil 只支持系统双击", 0},
  };
  for (const Case& c : cases) {
    seed("shortcut_bindings", c.stored);
    try {
      const QList<ShortcutBinding> bindings = run(LocalStorage::getShortcutBindingsAsync());
      // Reached when the list loaded, so a case that expects an error fails here. A case that
      // should load but throws fails in the handler, where its expected message is empty.
      EXPECT_TRUE(c.error.isEmpty()) << c.stored.toStdString();
      EXPECT_EQ(bindings.size(), c.count) << c.stored.toStdString();
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), c.error) << c.stored.toStdString();
    }
  }
  // An entry that is no object, or an unknown action, gives a JsonError and not the FormatError of
  // the cases above.
  for (const char* invalid : {"[1]", R"([{"id":"a","trigger":{"stylusButton":2,"modifiers":0},"action":"fly"}])"}) {
    seed("shortcut_bindings", QString(invalid));
    EXPECT_THROW(run(LocalStorage::getShortcutBindingsAsync()), tk::JsonError) << invalid;
  }
  // An absent key is an empty list, while a stored empty text was an error above.
  run(store()->remove("shortcut_bindings"));
  EXPECT_TRUE(run(LocalStorage::getShortcutBindingsAsync()).isEmpty());
}

TEST_F(LocalStorageTest, SavingBindingsChecksDuplicatesAndMovesTheRevisionOnlyOnSuccess) {
  // The counter is shared by the whole program and other tests may have moved it, so the checks
  // are relative to its value at the start.
  tk::Rx<int>& revision = LocalStorage::shortcutBindingsRevision();
  std::vector<int> changed;
  // Keeping the subscription in a variable keeps it alive. It is declared after the vector it
  // writes to and so is destroyed before it.
  auto listening = revision.subscribe([&](int value) { changed.push_back(value); });
  const int start = revision.value();
  const QList<ShortcutBinding> saved = {
      binding("a", key(122, 1), ShortcutGestureAction::undo),
      binding("b", key(122, 1, ShortcutTapCount::double_), ShortcutGestureAction::redo),
  };
  run(LocalStorage::saveShortcutBindingsAsync(saved));
  EXPECT_EQ(revision.value(), start + 1);
  ASSERT_EQ(changed.size(), 1);
  // The listener is called once, with the new value.
  EXPECT_EQ(changed.front(), start + 1);
  EXPECT_EQ(run(LocalStorage::getShortcutBindingsAsync()), saved);

  // First one trigger under two ids, then one id with two triggers.
  const QList<QList<ShortcutBinding>> refused = {
      {binding("a", key(122, 1), ShortcutGestureAction::undo), binding("c", key(122, 1), ShortcutGestureAction::redo)},
      {binding("a", key(122, 1), ShortcutGestureAction::undo), binding("a", key(121, 1), ShortcutGestureAction::redo)},
  };
  for (const auto& bindings : refused) {
    try {
      run(LocalStorage::saveShortcutBindingsAsync(bindings));
      ADD_FAILURE() << "duplicates saved";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "存在重复快捷方式");
    }
  }
  // A refused list is not written: the earlier one is still read back.
  EXPECT_EQ(run(LocalStorage::getShortcutBindingsAsync()), saved);

  // Comes last, as the store cannot be written to again in this test.
  breakWrites();
  EXPECT_THROW(run(LocalStorage::saveShortcutBindingsAsync({})), StateError);
  // The revision moves after a successful write. Moving it before would make listeners reload
  // bindings that were not saved.
  EXPECT_EQ(revision.value(), start + 1);
  EXPECT_EQ(changed.size(), 1);
}

// Unlike the bindings, damaged gesture settings do not throw.
TEST_F(LocalStorageTest, GestureSettingsFallBackToNoneForAnythingUnreadable) {
  using A = ShortcutGestureAction;
  struct Case {
    std::optional<QString> stored;
    A two, three;
  };
  // Each gesture falls back by itself: with "undo" and the unknown "fly", the first is kept and
  // the second becomes none. A number in place of a name is treated like an unknown one.
  const Case cases[] = {
      {std::nullopt, A::none, A::none},
      {"", A::none, A::none},
      {"garbage", A::none, A::none},
      {"[]", A::none, A::none},
      {"{}", A::none, A::none},
      {R"({"twoFingerTap":"undo","threeFingerTap":"fly"})", A::undo, A::none},
      {R"({"twoFingerTap":3,"threeFingerTap":"toggleLasso"})", A::none, A::toggleLasso},
  };
  for (const Case& c : cases) {
    run(store()->clear());
    if (c.stored) seed("shortcut_gesture_settings", *c.stored);
    const ShortcutGestureSettings settings = run(LocalStorage::getShortcutGestureSettingsAsync());
    EXPECT_EQ(settings.twoFingerTap, c.two) << c.stored.value_or("none").toStdString();
    EXPECT_EQ(settings.threeFingerTap, c.three) << c.stored.value_or("none").toStdString();
  }
  run(LocalStorage::saveShortcutGestureSettingsAsync({A::redo, A::documentZoomIn}));
  // Compared as text, so the names and their order in the stored JSON are fixed too.
  EXPECT_EQ(store()->getString("shortcut_gesture_settings"),
            QString(R"({"twoFingerTap":"redo","threeFingerTap":"documentZoomIn"})"));
}

TEST_F(LocalStorageTest, ZoomFavouritesKeepOnlyPositiveFiniteValuesInStoredOrder) {
  // "abc" and the empty text are no numbers, 0 and -2 are not positive, and inf and nan are not
  // finite. That leaves 1.5, 2 and the second 1.5: repeated values stay and nothing is sorted.
  seed("document_zoom_favorites", QStringList{"1.5", "abc", "0", "-2", "2", "1.5", "inf", "nan", ""});
  EXPECT_EQ(run(LocalStorage::getZoomFavoritesAsync()), (QList<double>{1.5, 2, 1.5}));
  // The mind map has a list of its own, untouched by the document's.
  EXPECT_TRUE(run(LocalStorage::getMindMapZoomFavoritesAsync()).isEmpty());

  // Whole numbers are written with ".0". The last value needs 17 significant digits; with fewer it
  // would be read back as 3.
  run(LocalStorage::saveZoomFavoritesAsync({1.0, 1.25, 2.5, 0.1, 3.0000000000000004}));
  EXPECT_EQ(store()->getStringList("document_zoom_favorites"),
            (QStringList{"1.0", "1.25", "2.5", "0.1", "3.0000000000000004"}));
  EXPECT_EQ(run(LocalStorage::getZoomFavoritesAsync()), (QList<double>{1.0, 1.25, 2.5, 0.1, 3.0000000000000004}));
  run(LocalStorage::saveMindMapZoomFavoritesAsync({4.0}));
  EXPECT_EQ(store()->getStringList("mind_map_zoom_favorites"), QStringList{"4.0"});
}

// Reading also writes: a stored coefficient is moved to a level of 0, 12, 24 or 36, and when there
// is none the level comes from the old on/off setting.
TEST_F(LocalStorageTest, PredictionCoefficientsMigrateToTheirLevel) {
  struct Case {
    std::optional<Preferences::Value> coefficient, enabled;
    double read;
    std::optional<double> storedAfter;
  };
  // The nearest level wins, with the middle going up: 5.9 gives 0, 6.0 gives 12, 17.99 gives 12
  // and 18.0 gives 24. Values outside are limited, so 250 gives 36 and -4 gives 0. Without a
  // usable coefficient, true means 36 and false means 0; if the old setting is not a boolean
  // either, 0 is returned and nothing is stored.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0, std::nullopt},
      {0.0, std::nullopt, 0, 0},
      {5.9, std::nullopt, 0, 0},
      {6.0, std::nullopt, 12, 12},
      {12.0, std::nullopt, 12, 12},
      {17.99, std::nullopt, 12, 12},
      {18.0, std::nullopt, 24, 24},
      {qint64(29), std::nullopt, 24, 24},
      {30.0, std::nullopt, 36, 36},
      {250.0, true, 36, 36},
      {-4.0, true, 0, 0},
      {std::nullopt, true, 36, 36},
      {std::nullopt, false, 0, 0},
      {std::nullopt, QString("yes"), 0, std::nullopt},
      {QString("12"), true, 36, 36},
  };
  for (const Case& c : cases) {
    run(store()->clear());
    if (c.coefficient) seed("stroke_prediction_coefficient", *c.coefficient);
    if (c.enabled) seed("stroke_prediction_enabled", *c.enabled);
    // This read does the migration, so the stored value is fetched after it.
    EXPECT_EQ(run(LocalStorage::getStrokePredictionCoefficientAsync()), c.read);
    const auto stored = store()->value("stroke_prediction_coefficient");
    if (c.storedAfter) {
      ASSERT_TRUE(stored.has_value());
      // Either number type is accepted here; the case fixes the value, not how it is stored.
      EXPECT_EQ(std::holds_alternative<double>(*stored) ? std::get<double>(*stored) : double(std::get<qint64>(*stored)),
                *c.storedAfter);
    } else {
      EXPECT_FALSE(stored.has_value());
    }
    EXPECT_EQ(store()->contains("stroke_prediction_enabled"), c.enabled.has_value()) << "the old key stays";
  }
  // The writer applies the same levels: 20 is nearer to 24 than to 12.
  run(LocalStorage::saveStrokePredictionCoefficientAsync(20));
  EXPECT_EQ(store()->getDouble("stroke_prediction_coefficient"), 24.0);
}

TEST_F(LocalStorageTest, DeviceIdsAreKeptTrimmedOrCreated) {
  seed("user_device", QString("  device-1 "));
  // The trimmed id is returned while the stored text keeps its blanks.
  EXPECT_EQ(run(LocalStorage::ensureDeviceIdAsync()), "device-1");
  EXPECT_EQ(store()->getString("user_device"), QString("  device-1 ")) << "not rewritten";
  // A text of blanks counts as no id, like an empty one: a new id is made and stored.
  for (const QString blank : {"   ", ""}) {
    seed("user_device", blank);
    const QString created = run(LocalStorage::ensureDeviceIdAsync());
    // A random (version 4) UUID. A text that is no UUID would give another version and fail.
    EXPECT_EQ(QUuid(created).version(), QUuid::Random);
    EXPECT_EQ(store()->getString("user_device"), created);
  }
  run(store()->remove("user_device"));
  const QString created = run(LocalStorage::ensureDeviceIdAsync());
  EXPECT_EQ(store()->getString("user_device"), created);
  EXPECT_EQ(LocalStorage::getDeviceTypeName(), "pc");
}

// Both tokens contain "token-value", so a single search of the file's text covers the two.
AccountSession sampleSession() {
  AccountSession session;
  session.accessToken = "access-token-value";
  session.refreshToken = "refresh-token-value";
  session.deviceId = "device-1";
  session.deviceType = "pc";
  // The 250 milliseconds would be lost by a format that stores whole seconds, and the sessions
  // would then differ.
  session.accessTokenExpiresAt = QDateTime::fromMSecsSinceEpoch(1772699400250);
  session.sessionExpiresAt = QDateTime::fromMSecsSinceEpoch(1775291400000);
  session.lastSyncAt = QDateTime::fromMSecsSinceEpoch(1772600000000);
  return session;
}

TEST_F(LocalStorageTest, TheSessionIsStoredProtectedAndReadBack) {
  run(LocalStorage::saveSessionAsync(sampleSession()));
  const QString stored = *store()->getString("auth_session");
  // Checked on the value in the store; the next line checks the text on disk.
  EXPECT_TRUE(tk::SecretStore::isProtected(stored));
  EXPECT_FALSE(fileText().contains("token-value"));
  EXPECT_EQ(run(LocalStorage::getSessionAsync()), sampleSession());
}

TEST_F(LocalStorageTest, APlainSessionOfAnEarlierVersionIsReadAndProtected) {
  // Stored as plain JSON, without the protection that saveSessionAsync adds.
  seed("auth_session", tk::json::dump(sampleSession().toJson()));
  EXPECT_EQ(run(LocalStorage::getSessionAsync()), sampleSession());
  // The read itself replaced the plain text by a protected one.
  EXPECT_TRUE(tk::SecretStore::isProtected(*store()->getString("auth_session")));
  EXPECT_FALSE(fileText().contains("token-value"));
  // The second read goes through the protected form, which shows that the replacement can be
  // opened and holds the same session.
  EXPECT_EQ(run(LocalStorage::getSessionAsync()), sampleSession());
}

TEST_F(LocalStorageTest, ThePhoneIsKeptProtectedAndOneInTheClearIsProtectedOnItsFirstRead) {
  run(LocalStorage::savePhoneAsync("13812345678"));
  EXPECT_TRUE(tk::SecretStore::isProtected(*store()->getString("user_phone")));
  EXPECT_FALSE(fileText().contains("13812345678"));
  EXPECT_EQ(run(LocalStorage::getPhoneAsync()), QString("13812345678"));

  // Overwrites the protected number with a plain one. Its first read must return it and also
  // protect it, and the last read opens that protected value.
  seed("user_phone", QString("13987654321"));
  EXPECT_EQ(run(LocalStorage::getPhoneAsync()), QString("13987654321"));
  EXPECT_TRUE(tk::SecretStore::isProtected(*store()->getString("user_phone")));
  EXPECT_FALSE(fileText().contains("13987654321"));
  EXPECT_EQ(run(LocalStorage::getPhoneAsync()), QString("13987654321"));
}

TEST_F(LocalStorageTest, MissingUnreadableAndForeignSessions) {
  EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value());
  // An empty text counts as no session, like an absent key.
  seed("auth_session", QString(""));
  EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value());
  // Carries the prefix of a protected value, but its content cannot be opened. The reader answers
  // with no session instead of throwing.
  seed("auth_session", QString("tk-secret:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value()) << "cannot be opened: signed out";
  // Without the prefix the text is taken for a plain session, so damage shows as an error. "[1,2]"
  // is valid JSON but no object, and throws as well. Neither text is replaced.
  for (const char* broken : {"{not json", "[1,2]"}) {
    seed("auth_session", QString(broken));
    EXPECT_THROW(run(LocalStorage::getSessionAsync()), tk::JsonError) << broken;
    EXPECT_EQ(store()->getString("auth_session"), QString(broken)) << "left as it was";
  }
}

// All identifying fields derive from the phone, so profiles for two phones differ throughout. The
// mask keeps the first three and the last four characters: 13800000000 becomes 138****0000.
AccountProfile sampleProfile(const QString& phone) {
  AccountProfile profile;
  profile.userId = "u-" + phone;
  profile.accountId = "a-" + phone;
  profile.nickname = "岚屿";
  profile.phone = phone;
  profile.phoneMasked = phone.left(3) + "****" + phone.right(4);
  profile.phoneVerified = true;
  profile.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
  return profile;
}

TEST_F(LocalStorageTest, AccountStateIsClearedOnSignOutAndPerPhoneProfilesStay) {
  run(LocalStorage::saveSessionAsync(sampleSession()));
  run(LocalStorage::saveProfileSnapshotAsync(sampleProfile("13800000000")));
  run(LocalStorage::savePhoneAsync("13800000000"));
  run(LocalStorage::saveDeviceAsync("device-1"));
  EXPECT_EQ(run(LocalStorage::getProfileSnapshotAsync()), sampleProfile("13800000000"));

  // Started together: neither read-modify-write may lose the other.
  auto first = LocalStorage::saveProfileByPhoneAsync("13800000000", sampleProfile("13800000000"));
  auto second = LocalStorage::saveProfileByPhoneAsync("13900000000", sampleProfile("13900000000"));
  // Both calls were made before either is waited for, so the two updates of the one stored object
  // can overlap.
  run(std::move(first));
  run(std::move(second));
  const tk::Json profiles = storedProfiles();
  EXPECT_EQ(profiles.size(), 2u);
  // Entries are found by the phone as key.
  EXPECT_EQ(AccountProfile::fromJson(profiles["13900000000"]), sampleProfile("13900000000"));
  run(LocalStorage::removeStoredProfileAsync("13800000000"));
  EXPECT_EQ(storedProfiles().size(), 1u);

  // Removes the session and the profile. The phone, the device id and the per-phone profiles
  // belong to the next sign-in and stay.
  run(LocalStorage::clearCurrentAccountStateAsync());
  EXPECT_FALSE(run(LocalStorage::getSessionAsync()).has_value());
  EXPECT_FALSE(run(LocalStorage::getProfileSnapshotAsync()).has_value());
  EXPECT_EQ(run(LocalStorage::getPhoneAsync()), QString("13800000000"));
  EXPECT_EQ(run(LocalStorage::getDeviceAsync()), QString("device-1"));
  EXPECT_TRUE(store()->contains("account_profile_store"));
}

// The profile and the per-phone profiles hold the phone whole, and the
// per-phone profiles are keyed by it: both are kept protected as the
// session is. Clear ones of an earlier version are protected when the
// profile is read at start, since nothing reads the per-phone profiles.
TEST_F(LocalStorageTest, ProfilesAreKeptProtectedAndOnesInTheClearAreProtectedOnTheProfilesFirstRead) {
  run(LocalStorage::saveProfileSnapshotAsync(sampleProfile("13812345678")));
  run(LocalStorage::saveProfileByPhoneAsync("13812345678", sampleProfile("13812345678")));
  for (const char* key : {"account_profile", "account_profile_store"})
    EXPECT_TRUE(tk::SecretStore::isProtected(*store()->getString(key))) << key;
  EXPECT_FALSE(fileText().contains("13812345678"));
  EXPECT_EQ(run(LocalStorage::getProfileSnapshotAsync()), sampleProfile("13812345678"));

  // Both keys are now given plain JSON. The single profile read that follows has to protect the
  // two of them.
  const AccountProfile earlier = sampleProfile("13987654321");
  seed("account_profile", tk::json::dump(earlier.toJson()));
  seed("account_profile_store", tk::json::dump(tk::Json{{"13987654321", earlier.toJson()}}));
  EXPECT_EQ(run(LocalStorage::getProfileSnapshotAsync()), earlier);
  for (const char* key : {"account_profile", "account_profile_store"})
    EXPECT_TRUE(tk::SecretStore::isProtected(*store()->getString(key))) << key;
  EXPECT_FALSE(fileText().contains("13987654321"));
  // Reads the profile once more, now from its protected form.
  EXPECT_EQ(run(LocalStorage::getProfileSnapshotAsync()), earlier);
  // Adding and removing another entry runs the protected store through two full rewrites; the
  // migrated entry must come out unchanged.
  run(LocalStorage::saveProfileByPhoneAsync("13800000000", sampleProfile("13800000000")));
  run(LocalStorage::removeStoredProfileAsync("13800000000"));
  EXPECT_EQ(storedProfiles(), (tk::Json{{"13987654321", earlier.toJson()}})) << "the clear entries were kept";
}

TEST_F(LocalStorageTest, AnUnreadableProfileStoreFailsItsWritersAndANonObjectStartsEmpty) {
  // Text that is not JSON stops the writer, so it is not replaced by a store holding just the new
  // profile.
  seed("account_profile_store", QString("{broken"));
  EXPECT_THROW(run(LocalStorage::saveProfileByPhoneAsync("1", sampleProfile("1"))), tk::JsonError);
  // Valid JSON of the wrong kind does not stop the writer: it begins with an empty object and adds
  // the profile to that.
  seed("account_profile_store", QString("[]"));
  run(LocalStorage::saveProfileByPhoneAsync("1", sampleProfile("1")));
  EXPECT_TRUE(storedProfiles().is_object());
}

// One save writes the configuration and the support info, which has its own key and its own
// reader.
TEST_F(LocalStorageTest, TheBootstrapConfigCarriesTheSupportInfoSeparately) {
  EXPECT_FALSE(run(LocalStorage::getBootstrapConfigAsync()).has_value());
  // An absent configuration reads as none, but absent support info reads as the defaults, so
  // callers get something to show either way.
  EXPECT_EQ(run(LocalStorage::getSupportInfoAsync()), SupportInfo::defaults());
  seed("support_info", QString(""));
  EXPECT_EQ(run(LocalStorage::getSupportInfoAsync()), SupportInfo::defaults());

  BootstrapConfig config;
  config.authCapabilities.wechatLoginEnabled = true;
  SupportChannel phone;
  phone.type = "phone";
  phone.label = "客服电话";
  phone.value = "400-000-0000";
  // Fields beyond type, label and value travel in extra and must survive the round trip too.
  phone.extra = {{"hours", "9-18"}};
  config.supportInfo = {"全天", {phone}};
  config.lastSyncAt = QDateTime::fromMSecsSinceEpoch(1772600000000);
  run(LocalStorage::saveBootstrapConfigAsync(config));
  EXPECT_EQ(run(LocalStorage::getBootstrapConfigAsync()), config);
  // Read through its own key, without going through the configuration.
  EXPECT_EQ(run(LocalStorage::getSupportInfoAsync()), config.supportInfo);

  // A damaged copy reads as the defaults, so that the support dialog still
  // opens.
  seed("support_info", QString("{oops"));
  EXPECT_EQ(run(LocalStorage::getSupportInfoAsync()), SupportInfo::defaults());
}

}  // namespace
