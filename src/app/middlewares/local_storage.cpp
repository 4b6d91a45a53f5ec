/*
 * Reads and writes the application's settings, account data and small start-up records in one
 * shared preferences store, reached through store(). Structured values pass through JSON on the
 * way in and out. The phone, session and profiles also pass through openStoredSecret and
 * writeProtectedText, and a text found in the clear is written back protected after it is read.
 * The per-phone profiles and the unfinished downloads are maps under a single key, so their
 * updates read, change and rewrite the whole map under a mutex. A static initialiser hands the
 * fresh-install reset to DBHelper, which has to happen before a database is opened.
 */
#include "middlewares/local_storage.h"

#include "database/db_helper.h"
#include "models/stroke_prediction_level.h"
#include "toolkit/async/async_mutex.h"
#include "toolkit/storage/preferences.h"
#include "toolkit/storage/secret_store.h"
#include "base/format_error.h"
#include "base/state_error.h"

#include <QDebug>
#include <QSet>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// A new database means a new installation, whoever opens it first.
[[maybe_unused]] const bool freshInstallResetInstalled = [] {
  // Runs while the statics of this unit are initialised, and the key constants below are not built
  // yet at that point. Only the function's address may be handed over here; the reset itself needs
  // those keys.
  DBHelper::setFreshInstallReset(&LocalStorage::resetForFreshInstallAsync);
  return true;
}();

// These texts are the names the values are stored under. Changing one leaves the value saved under
// the old name unread, and the setting falls back to its default.
const QString kSeedPendingVersion = QStringLiteral("factory_default_study_set_seed_pending_version");
const QString kSeedCompletedVersion = QStringLiteral("factory_default_study_set_seed_completed_version");
const QString kShortcutBindings = QStringLiteral("shortcut_bindings");
const QString kShortcutGestureSettings = QStringLiteral("shortcut_gesture_settings");
const QString kPrivacyAgreementAccepted = QStringLiteral("privacy_agreement_accepted");
const QString kPrivacyAgreementAcceptedVersion = QStringLiteral("privacy_agreement_accepted_version");
const QString kExceptionMonitorUploadEnabled = QStringLiteral("exception_monitor_upload_enabled");
const QString kUserDevice = QStringLiteral("user_device");
const QString kUserPhone = QStringLiteral("user_phone");
const QString kAuthSession = QStringLiteral("auth_session");
const QString kAccountProfile = QStringLiteral("account_profile");
const QString kAccountProfileStore = QStringLiteral("account_profile_store");
const QString kBootstrapConfig = QStringLiteral("bootstrap_config");
const QString kSupportInfo = QStringLiteral("support_info");
const QString kLastAppLaunchReportedDate = QStringLiteral("last_app_launch_reported_date");
const QString kUnfinishedCloudDownloads = QStringLiteral("unfinished_cloud_downloads");
const QString kDocumentZoomFavorites = QStringLiteral("document_zoom_favorites");
const QString kMindMapZoomFavorites = QStringLiteral("mind_map_zoom_favorites");
const QString kPenBoxVerticalFactor = QStringLiteral("pen_box_vertical_factor");
const QString kStrokePredictionCoefficient = QStringLiteral("stroke_prediction_coefficient");
const QString kStrokePredictionEnabled = QStringLiteral("stroke_prediction_enabled");
const QString kAppThemeMode = QStringLiteral("app_theme_mode");
const QString kCanvasAutoInvertInDarkMode = QStringLiteral("canvas_auto_invert_in_dark_mode");
const QString kWindowsPenCursorStyle = QStringLiteral("windows_pen_cursor_style");
const QString kStudySetSortOption = QStringLiteral("study_set_sort_option");
const QString kReviewGroupSortOption = QStringLiteral("review_group_sort_option");
const QString kCardBookmarkTabIndex = QStringLiteral("card_bookmark_tab_index");
const QString kIgnoredUpdateVersion = QStringLiteral("ignored_update_version");
const QString kLastUpdateAutoCheckAt = QStringLiteral("last_update_auto_check_at");

// Changing this text asks every user for consent again.
const QString kPrivacyAgreementVersion = QStringLiteral("2026-07-30-wechat-opensdk-android-disclosure");
const QString kLaunchDateFormat = QStringLiteral("yyyy-MM-dd");

std::shared_ptr<tk::Preferences> store() { return tk::Preferences::instance(); }

// The decoded JSON under the key; nothing when the key is absent or empty.
std::optional<tk::Json> readJsonText(const tk::Preferences& preferences, const QString& key) {
  // An empty text is not valid JSON, so it is sorted out here and counts as absent; other
  // malformed text raises from the parse.
  const std::optional<QString> text = preferences.getString(key);
  if (!text || text->isEmpty()) return std::nullopt;
  return tk::json::parse(*text);
}

// A text kept protected under its key, opened; or one an earlier version
// kept in the clear, which its reader protects once it could read it.
struct StoredSecret {
  QString plain;
  // Tells the reader that the store still holds this text unprotected, so it has to be written
  // back through writeProtectedText.
  bool inTheClear = false;
};

// Nothing when the key is absent or empty, or when its text was protected
// under a key this user no longer has.
std::optional<StoredSecret> openStoredSecret(const QString& key) {
  const std::optional<QString> stored = store()->getString(key);
  if (!stored || stored->isEmpty()) return std::nullopt;
  // A text without protection is handed back as it stands with the flag set. Nothing is rewritten
  // here, because a reader that parses the text must first find it readable.
  if (!tk::SecretStore::isProtected(*stored)) return StoredSecret{*stored, true};
  const std::optional<QByteArray> opened = tk::SecretStore::forCurrentUser().unprotect(*stored);
  if (!opened) {
    // The warning names the key only, so no account data reaches the log.
    qWarning().noquote() << "LocalStorage: the stored" << key << "cannot be opened with this user's key";
    return std::nullopt;
  }
  return StoredSecret{QString::fromUtf8(*opened)};
}

// Takes both texts by value: a coroutine keeps its own copies across a suspension, while
// references could outlive what they refer to.
QCoro::Task<> writeProtectedText(QString key, QString plain) {
  co_await store()->setString(key, tk::SecretStore::forCurrentUser().protect(plain.toUtf8()));
}

// Turns a store write that reports false into a StateError carrying the message. Savers that do
// not go through it leave the write's result unreported.
void requireWritten(bool written, const QString& message) {
  if (!written) throw StateError(message);
}

// Walks the list once and stops at the first key already seen: for the keys a, b, a it returns
// true at the third. An empty list has no duplicates.
bool hasDuplicate(const QList<ShortcutBinding>& bindings, const std::function<QString(const ShortcutBinding&)>& keyOf) {
  QSet<QString> seen;
  for (const ShortcutBinding& binding : bindings) {
    const QString key = keyOf(binding);
    if (seen.contains(key)) return true;
    seen.insert(key);
  }
  return false;
}

bool hasDuplicateId(const QList<ShortcutBinding>& bindings) {
  return hasDuplicate(bindings, [](const ShortcutBinding& binding) { return binding.id; });
}

// Two bindings with different ids still clash when their triggers have the same signature, as one
// trigger could not tell them apart.
bool hasDuplicateSignature(const QList<ShortcutBinding>& bindings) {
  return hasDuplicate(bindings, [](const ShortcutBinding& binding) { return binding.trigger.signature(); });
}

// The shortest decimal text that reads back as the same double, always with
// a fraction or an exponent (1.0, 1.25, 2.5).
QString shortestDecimal(double value) {
  char buffer[64];
  // Without a precision argument to_chars writes the shortest text that reads back exactly, and it
  // ignores the locale, so the decimal sign is a point everywhere.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // to_chars adds no terminating zero, so the length has to come from the end pointer.
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  // 2.0 comes out as "2" and becomes "2.0"; 1.25 has its point and 1e+30 its exponent, so both
  // stay. Infinity and NaN are left out, since ".0" would spoil their text.
  if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

double clampToUnit(double value) {
  // Written as a negation so that NaN, which fails every comparison, also ends as 0. So -0.5 gives
  // 0, 0.4 stays 0.4 and 1.7 gives 1.
  if (!(value > 0)) return 0;
  return value > 1 ? 1 : value;
}

// Takes a coefficient to its level and back, so that reading and saving both yield only values
// that belong to a level.
double coefficientOfLevel(double value) { return StrokePredictionLevel::ofCoefficient(value).coefficient(); }

// Accepts a whole number as well as a real one, so a stored 1 counts as 1.0. A value of another
// type, such as a bool, gives nothing instead of raising.
std::optional<double> numberOf(const std::optional<tk::Preferences::Value>& value) {
  if (!value) return std::nullopt;
  if (const auto* integer = std::get_if<qint64>(&*value)) return double(*integer);
  if (const auto* real = std::get_if<double>(&*value)) return *real;
  return std::nullopt;
}

// Read-modify-write of the per-phone profiles spans a wait for the disk;
// this keeps two overlapping updates from losing one another.
tk::AsyncMutex& profileStoreLock() {
  // Built on first use and shared by every caller. The functions that update the profiles take it
  // before they read and hold it until their write is done.
  static tk::AsyncMutex lock;
  return lock;
}

// The per-phone profiles, opened: text that is not JSON raises; none, or
// anything but an object, counts as no profiles.
tk::Json storedProfiles() {
  // Profiles that cannot be opened also count as none here, so the next save begins a new map.
  const std::optional<StoredSecret> stored = openStoredSecret(kAccountProfileStore);
  if (!stored) return tk::Json::object();
  tk::Json profiles = tk::json::parse(stored->plain);
  return profiles.is_object() ? profiles : tk::Json::object();
}

QCoro::Task<> protectStoredProfilesLeftInTheClear() {
  // The lock comes before the read: otherwise a profile saved between the read and the write would
  // be overwritten with the old text.
  const tk::AsyncMutex::Lock lock = co_await profileStoreLock().lock();
  const std::optional<StoredSecret> stored = openStoredSecret(kAccountProfileStore);
  // The text is protected just as it was found, without parsing it, so this step does not fail on
  // malformed JSON.
  if (stored && stored->inTheClear) co_await writeProtectedText(kAccountProfileStore, stored->plain);
}

// Separate from the profile lock, so updates of the two maps do not wait for one another.
tk::AsyncMutex& unfinishedDownloadsLock() {
  static tk::AsyncMutex lock;
  return lock;
}

// Does not lock by itself: a caller that means to write the map back must hold
// unfinishedDownloadsLock() from before this read.
tk::Json unfinishedCloudDownloads() {
  try {
    const std::optional<tk::Json> map = readJsonText(*store(), kUnfinishedCloudDownloads);
    return map && map->is_object() ? *map : tk::Json::object();
  } catch (const tk::JsonError&) {
    // Only a JSON error is turned into an empty map; other errors from the store go on to the
    // caller.
    return tk::Json::object();
  }
}

}  // namespace

// One counter for the whole process, starting at 0. It says only that the bindings changed; an
// observer has to read the list again to learn how.
tk::Rx<int>& LocalStorage::shortcutBindingsRevision() {
  static tk::Rx<int> revision(0);
  return revision;
}

QCoro::Task<> LocalStorage::resetForFreshInstallAsync() {
  const auto preferences = store();
  // The clearing must come first, or it would wipe the pending mark as well. It also removes a
  // completed mark, which would otherwise outweigh the pending one.
  co_await preferences->clear();
  co_await preferences->setInt(kSeedPendingVersion, 1);
}

QCoro::Task<bool> LocalStorage::isFactoryDefaultStudySetSeedPendingAsync() {
  const auto preferences = store();
  // The completed mark wins even when the pending one is still there. With neither mark stored the
  // answer is false, so an existing installation is not seeded.
  if (preferences->getInt(kSeedCompletedVersion) == 1) co_return false;
  co_return preferences->getInt(kSeedPendingVersion) == 1;
}

QCoro::Task<> LocalStorage::markFactoryDefaultStudySetSeedCompletedAsync() {
  const auto preferences = store();
  // Completed is written before pending is removed. If the process stops in between, both marks
  // remain and the seed still counts as done; the other order could lose both.
  co_await preferences->setInt(kSeedCompletedVersion, 1);
  co_await preferences->remove(kSeedPendingVersion);
}

QCoro::Task<QList<ShortcutBinding>> LocalStorage::getShortcutBindingsAsync() {
  const std::optional<QString> text = store()->getString(kShortcutBindings);
  // An absent key simply means no bindings yet. Text that is there but holds no array raises
  // below, so damage is not mistaken for an empty list.
  if (!text) co_return QList<ShortcutBinding>{};
  const std::optional<tk::Json> list = tk::json::tryParse(text->toStdString());
  if (!list || !list->is_array()) throw FormatError(QStringLiteral("快捷方式列表无效"));
  QList<ShortcutBinding> bindings;
  for (const tk::Json& item : *list) {
    // One bad entry fails the whole read; no shortened list is returned, which a later save would
    // make permanent.
    if (!item.is_object()) throw tk::JsonError("a stored shortcut binding is not a JSON object");
    bindings.append(ShortcutBinding::fromJson(item));
  }
  // The stored list must keep the same two rules the save enforces: unique ids and unique trigger
  // signatures.
  if (hasDuplicateId(bindings) || hasDuplicateSignature(bindings)) {
    throw FormatError(QStringLiteral("快捷方式配置重复"));
  }
  co_return bindings;
}

QCoro::Task<> LocalStorage::saveShortcutBindingsAsync(QList<ShortcutBinding> bindings) {
  // Checked before anything is written, so a refused list leaves the stored one and the revision
  // as they were.
  if (hasDuplicateSignature(bindings) || hasDuplicateId(bindings)) {
    throw FormatError(QStringLiteral("存在重复快捷方式"));
  }
  tk::Json list = tk::Json::array();
  for (const ShortcutBinding& binding : bindings) list.push_back(binding.toJson());
  requireWritten(co_await store()->setString(kShortcutBindings, tk::json::dump(list)),
                 QStringLiteral("快捷方式保存失败"));
  // Raised only after the write is confirmed, so an observer that reads again finds the new list.
  // A failed write throws above and leaves the number unchanged.
  shortcutBindingsRevision().set(shortcutBindingsRevision().value() + 1);
}

QCoro::Task<ShortcutGestureSettings> LocalStorage::getShortcutGestureSettingsAsync() {
  const std::optional<QString> text = store()->getString(kShortcutGestureSettings);
  // More lenient than the bindings: absent, empty or undecodable text, or JSON that is no object,
  // gives the default settings instead of an error.
  if (!text || text->isEmpty()) co_return ShortcutGestureSettings{};
  const std::optional<tk::Json> map = tk::json::tryParse(text->toStdString());
  if (!map || !map->is_object()) co_return ShortcutGestureSettings{};
  co_return ShortcutGestureSettings::fromJson(*map);
}

QCoro::Task<> LocalStorage::saveShortcutGestureSettingsAsync(ShortcutGestureSettings settings) {
  co_await store()->setString(kShortcutGestureSettings, tk::json::dump(settings.toJson()));
}

QCoro::Task<bool> LocalStorage::isPrivacyAgreementAcceptedAsync() {
  // Only the version text decides. Nothing stored, or consent to another text, compares unequal
  // and counts as not accepted, whatever the boolean flag says.
  co_return store()->getString(kPrivacyAgreementAcceptedVersion) == kPrivacyAgreementVersion;
}

QCoro::Task<> LocalStorage::savePrivacyAgreementAcceptedAsync() {
  const auto preferences = store();
  // The version is what the check reads, so it is written last: consent counts only once both
  // writes have been made.
  co_await preferences->setBool(kPrivacyAgreementAccepted, true);
  co_await preferences->setString(kPrivacyAgreementAcceptedVersion, kPrivacyAgreementVersion);
}

QCoro::Task<bool> LocalStorage::getExceptionMonitorUploadEnabledAsync() {
  // Upload is on until a choice is stored.
  co_return store()->getBool(kExceptionMonitorUploadEnabled).value_or(true);
}

QCoro::Task<> LocalStorage::saveExceptionMonitorUploadEnabledAsync(bool enabled) {
  co_await store()->setBool(kExceptionMonitorUploadEnabled, enabled);
}

// Gives the stored id as it is, without the trimming or creating that ensureDeviceIdAsync does.
QCoro::Task<std::optional<QString>> LocalStorage::getDeviceAsync() { co_return store()->getString(kUserDevice); }

QCoro::Task<> LocalStorage::saveDeviceAsync(QString deviceId) { co_await store()->setString(kUserDevice, deviceId); }

QCoro::Task<QString> LocalStorage::ensureDeviceIdAsync() {
  const auto preferences = store();
  // A stored id of blanks only is treated like a missing one, and surrounding blanks are not part
  // of the returned id.
  const QString stored = preferences->getString(kUserDevice).value_or(QString()).trimmed();
  if (!stored.isEmpty()) co_return stored;
  const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Stored before it is returned, so that later calls find this id instead of making another.
  co_await preferences->setString(kUserDevice, created);
  co_return created;
}

// A desktop build: the platform has no phone or tablet to report.
EDeviceType LocalStorage::getDeviceType() { return EDeviceType::pc; }

QString LocalStorage::getDeviceTypeName() { return deviceTypeName(getDeviceType()); }

// The phone is sent again with every session refresh, so it is kept whole,
// protected as the session is.
QCoro::Task<std::optional<QString>> LocalStorage::getPhoneAsync() {
  const std::optional<StoredSecret> phone = openStoredSecret(kUserPhone);
  if (!phone) co_return std::nullopt;
  // A phone is plain text with nothing to parse, so one left in the clear can be protected at
  // once.
  if (phone->inTheClear) co_await writeProtectedText(kUserPhone, phone->plain);
  co_return phone->plain;
}

QCoro::Task<> LocalStorage::savePhoneAsync(QString phone) { co_await writeProtectedText(kUserPhone, phone); }

QCoro::Task<std::optional<AccountSession>> LocalStorage::getSessionAsync() {
  const std::optional<StoredSecret> stored = openStoredSecret(kAuthSession);
  if (!stored) co_return std::nullopt;
  // Decoded before the rewrite below: a session that cannot be read raises here and its stored
  // text stays untouched.
  AccountSession session = AccountSession::fromJson(tk::json::parse(stored->plain));
  if (stored->inTheClear) co_await writeProtectedText(kAuthSession, stored->plain);
  co_return session;
}

QCoro::Task<> LocalStorage::saveSessionAsync(AccountSession session) {
  co_await writeProtectedText(kAuthSession, tk::json::dump(session.toJson()));
}

// The per-phone profiles have no reader of their own: the profile's read
// at start protects them too when an earlier version left them in the clear.
QCoro::Task<std::optional<AccountProfile>> LocalStorage::getProfileSnapshotAsync() {
  // Done before the early return below, so the per-phone profiles are protected even when no
  // current profile is stored.
  co_await protectStoredProfilesLeftInTheClear();
  const std::optional<StoredSecret> stored = openStoredSecret(kAccountProfile);
  if (!stored) co_return std::nullopt;
  AccountProfile profile = AccountProfile::fromJson(tk::json::parse(stored->plain));
  // As with the session, the clear text is replaced only after it has been decoded.
  if (stored->inTheClear) co_await writeProtectedText(kAccountProfile, stored->plain);
  co_return profile;
}

QCoro::Task<> LocalStorage::saveProfileSnapshotAsync(AccountProfile profile) {
  co_await writeProtectedText(kAccountProfile, tk::json::dump(profile.toJson()));
}

QCoro::Task<> LocalStorage::saveProfileByPhoneAsync(QString phone, AccountProfile profile) {
  // The lock lives until the coroutine ends, so it also covers the wait for the write.
  const tk::AsyncMutex::Lock lock = co_await profileStoreLock().lock();
  tk::Json profiles = storedProfiles();
  // Adds the phone's profile or replaces the one it had; the other phones' entries are carried
  // over unchanged.
  profiles[phone.toStdString()] = profile.toJson();
  co_await writeProtectedText(kAccountProfileStore, tk::json::dump(profiles));
}

QCoro::Task<> LocalStorage::removeStoredProfileAsync(QString phone) {
  const tk::AsyncMutex::Lock lock = co_await profileStoreLock().lock();
  tk::Json profiles = storedProfiles();
  // Erasing a phone that has no entry does nothing, and the map is then written back with the same
  // content.
  profiles.erase(phone.toStdString());
  co_await writeProtectedText(kAccountProfileStore, tk::json::dump(profiles));
}

QCoro::Task<> LocalStorage::clearCurrentAccountStateAsync() {
  const auto preferences = store();
  co_await preferences->remove(kAuthSession);
  co_await preferences->remove(kAccountProfile);
}

QCoro::Task<tk::Json> LocalStorage::getUnfinishedCloudDownloadsAsync() { co_return unfinishedCloudDownloads(); }

QCoro::Task<> LocalStorage::saveUnfinishedCloudDownloadAsync(QString studySetId, tk::Json made) {
  const tk::AsyncMutex::Lock lock = co_await unfinishedDownloadsLock().lock();
  tk::Json downloads = unfinishedCloudDownloads();
  downloads[studySetId.toStdString()] = std::move(made);
  // The next start relies on this record to take back an unfinished download, so a failed write is
  // raised to the caller.
  requireWritten(co_await store()->setString(kUnfinishedCloudDownloads, tk::json::dump(downloads)),
                 QStringLiteral("云同步下载记录写入失败"));
}

QCoro::Task<> LocalStorage::removeUnfinishedCloudDownloadAsync(QString studySetId) {
  const tk::AsyncMutex::Lock lock = co_await unfinishedDownloadsLock().lock();
  tk::Json downloads = unfinishedCloudDownloads();
  // With no entry for the set there is nothing to write, and returning releases the lock.
  if (!downloads.contains(studySetId.toStdString())) co_return;
  downloads.erase(studySetId.toStdString());
  // When the last entry goes the key goes too, rather than leaving an empty object behind.
  if (downloads.empty()) co_await store()->remove(kUnfinishedCloudDownloads);
  else co_await store()->setString(kUnfinishedCloudDownloads, tk::json::dump(downloads));
}

QCoro::Task<std::optional<BootstrapConfig>> LocalStorage::getBootstrapConfigAsync() {
  const std::optional<tk::Json> map = readJsonText(*store(), kBootstrapConfig);
  // No stored configuration gives nothing, but a damaged one raises, unlike the support contacts
  // below.
  if (!map) co_return std::nullopt;
  co_return BootstrapConfig::fromJson(*map);
}

QCoro::Task<> LocalStorage::saveBootstrapConfigAsync(BootstrapConfig config) {
  const auto preferences = store();
  co_await preferences->setString(kBootstrapConfig, tk::json::dump(config.toJson()));
  // The support contacts get a copy under their own key, so getSupportInfoAsync can read them
  // without decoding the whole configuration.
  co_await preferences->setString(kSupportInfo, tk::json::dump(config.supportInfo.toJson()));
}

QCoro::Task<SupportInfo> LocalStorage::getSupportInfoAsync() {
  // A damaged copy must not keep the user from the support contacts.
  try {
    const std::optional<tk::Json> map = readJsonText(*store(), kSupportInfo);
    // A missing copy and an undecodable one both end in the built-in defaults; errors other than
    // JSON ones still go to the caller.
    co_return map ? SupportInfo::fromJson(*map) : SupportInfo::defaults();
  } catch (const tk::JsonError&) {
    co_return SupportInfo::defaults();
  }
}

QCoro::Task<std::optional<QDate>> LocalStorage::getLastAppLaunchReportedDateAsync() {
  const std::optional<QString> text = store()->getString(kLastAppLaunchReportedDate);
  if (!text) co_return std::nullopt;
  // Must use the format the save below uses. Text that is no date gives nothing, as if no launch
  // had been reported.
  const QDate date = QDate::fromString(*text, kLaunchDateFormat);
  co_return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

QCoro::Task<> LocalStorage::saveLastAppLaunchReportedDateAsync(QDate date) {
  co_await store()->setString(kLastAppLaunchReportedDate, date.toString(kLaunchDateFormat));
}

QCoro::Task<QList<double>> LocalStorage::getZoomFavoritesAsync() {
  return _getZoomFavoritesByKeyAsync(kDocumentZoomFavorites);
}

QCoro::Task<> LocalStorage::saveZoomFavoritesAsync(QList<double> values) {
  // Hands on the helper's task without being a coroutine itself. That works because the helper
  // takes the key and the list by value and so keeps its own.
  return _saveZoomFavoritesByKeyAsync(kDocumentZoomFavorites, std::move(values));
}

QCoro::Task<QList<double>> LocalStorage::getMindMapZoomFavoritesAsync() {
  return _getZoomFavoritesByKeyAsync(kMindMapZoomFavorites);
}

QCoro::Task<> LocalStorage::saveMindMapZoomFavoritesAsync(QList<double> values) {
  return _saveZoomFavoritesByKeyAsync(kMindMapZoomFavorites, std::move(values));
}

QCoro::Task<QList<double>> LocalStorage::_getZoomFavoritesByKeyAsync(QString key) {
  QList<double> values;
  for (const QString& text : store()->getStringList(key).value_or(QStringList())) {
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    // Drops entries that are no usable zoom and keeps the rest in order: "1.5", "abc", "-2", "inf"
    // gives only 1.5.
    if (parsed && std::isfinite(value) && value > 0) values.append(value);
  }
  co_return values;
}

QCoro::Task<> LocalStorage::_saveZoomFavoritesByKeyAsync(QString key, QList<double> values) {
  QStringList texts;
  // Values are written unfiltered; the reader above does the sorting out. The text form keeps them
  // exact, so a favourite compares equal after a restart.
  for (const double value : values) texts.append(shortestDecimal(value));
  co_await store()->setStringList(key, texts);
}

QCoro::Task<double> LocalStorage::getPenBoxVerticalFactorAsync() {
  // Limited on reading as well as on saving, so a stored value outside 0 to 1 does not reach the
  // caller. Nothing stored gives 0.
  co_return clampToUnit(store()->getDouble(kPenBoxVerticalFactor).value_or(0));
}

QCoro::Task<> LocalStorage::savePenBoxVerticalFactorAsync(double factor) {
  co_await store()->setDouble(kPenBoxVerticalFactor, clampToUnit(factor));
}

QCoro::Task<double> LocalStorage::getStrokePredictionCoefficientAsync() {
  const auto preferences = store();
  // Reads the raw value rather than a double, so that a coefficient stored as a whole number is
  // accepted too.
  if (const std::optional<double> stored = numberOf(preferences->value(kStrokePredictionCoefficient))) {
    const double coefficient = coefficientOfLevel(*stored);
    // A stored number that is not its level's own coefficient is corrected in the store; one that
    // already matches costs no write.
    if (coefficient != *stored) co_await preferences->setDouble(kStrokePredictionCoefficient, coefficient);
    co_return coefficient;
  }
  const std::optional<tk::Preferences::Value> enabled = preferences->value(kStrokePredictionEnabled);
  // Without a numeric coefficient the on/off flag decides: true becomes the strong level, false
  // becomes off. The result is stored as a coefficient, so the next read takes the first branch
  // and no longer looks at the flag.
  if (enabled && std::holds_alternative<bool>(*enabled)) {
    const StrokePredictionLevel level = std::get<bool>(*enabled) ? StrokePredictionLevel::strong
                                                                 : StrokePredictionLevel::off;
    co_await preferences->setDouble(kStrokePredictionCoefficient, level.coefficient());
    co_return level.coefficient();
  }
  // With neither value stored prediction is off, and nothing is written.
  co_return StrokePredictionLevel(StrokePredictionLevel::off).coefficient();
}

QCoro::Task<> LocalStorage::saveStrokePredictionCoefficientAsync(double value) {
  // The level's coefficient is stored, not the number passed in, so the two can differ.
  co_await store()->setDouble(kStrokePredictionCoefficient, coefficientOfLevel(value));
}

QCoro::Task<AppThemeModeSetting> LocalStorage::getAppThemeModeAsync() {
  // Only the exact text "dark" selects the dark theme; an absent or unknown text gives light.
  co_return store()->getString(kAppThemeMode) == QStringLiteral("dark") ? AppThemeModeSetting::dark
                                                                        : AppThemeModeSetting::light;
}

QCoro::Task<> LocalStorage::saveAppThemeModeAsync(AppThemeModeSetting mode) {
  co_await store()->setString(kAppThemeMode, mode == AppThemeModeSetting::dark ? QStringLiteral("dark")
                                                                               : QStringLiteral("light"));
}

QCoro::Task<bool> LocalStorage::getCanvasAutoInvertInDarkModeAsync() {
  // Inverting is on when nothing is stored.
  co_return store()->getBool(kCanvasAutoInvertInDarkMode).value_or(true);
}

QCoro::Task<PenCursorStyle> LocalStorage::getPenCursorStyleAsync() {
  // The optional is passed on as it is, leaving a missing or unknown name to PenCursorStyle.
  co_return PenCursorStyle::fromStorageValue(store()->getString(kWindowsPenCursorStyle));
}

QCoro::Task<> LocalStorage::savePenCursorStyleAsync(PenCursorStyle style) {
  requireWritten(co_await store()->setString(kWindowsPenCursorStyle, style.name()), QStringLiteral("保存笔类光标失败"));
}

QCoro::Task<std::optional<QString>> LocalStorage::getStudySetSortOptionAsync() {
  // Returns the bare name without checking that such an option exists; the caller has to deal with
  // an unknown one.
  co_return store()->getString(kStudySetSortOption);
}

QCoro::Task<> LocalStorage::saveStudySetSortOptionAsync(QString name) {
  requireWritten(co_await store()->setString(kStudySetSortOption, name), QStringLiteral("保存学习集排序失败"));
}

QCoro::Task<std::optional<QString>> LocalStorage::getReviewGroupSortOptionAsync() {
  co_return store()->getString(kReviewGroupSortOption);
}

QCoro::Task<> LocalStorage::saveReviewGroupSortOptionAsync(QString name) {
  requireWritten(co_await store()->setString(kReviewGroupSortOption, name), QStringLiteral("保存复习组排序失败"));
}

QCoro::Task<std::optional<qint64>> LocalStorage::getCardBookmarkTabIndexAsync() {
  // Nothing when no tab was ever saved. The number is not compared with the tabs there are, so a
  // caller must check its range.
  co_return store()->getInt(kCardBookmarkTabIndex);
}

QCoro::Task<> LocalStorage::saveCardBookmarkTabIndexAsync(qint64 index) {
  co_await store()->setInt(kCardBookmarkTabIndex, index);
}

QCoro::Task<bool> LocalStorage::isUpdateVersionIgnoredAsync(QString version) {
  // Holds one version at a time and compares the text exactly: after ignoring 2.1.0 and then
  // 2.2.0, 2.1.0 no longer counts as ignored.
  co_return store()->getString(kIgnoredUpdateVersion) == version;
}

QCoro::Task<> LocalStorage::saveIgnoredUpdateVersionAsync(QString version) {
  co_await store()->setString(kIgnoredUpdateVersion, version);
}

QCoro::Task<std::optional<QDateTime>> LocalStorage::getLastUpdateAutoCheckAtAsync() {
  const std::optional<QString> text = store()->getString(kLastUpdateAutoCheckAt);
  if (!text || text->isEmpty()) co_return std::nullopt;
  // Unreadable text counts as no earlier check.
  const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
  co_return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QCoro::Task<> LocalStorage::saveLastUpdateAutoCheckAtAsync(QDateTime time) {
  // In local time the ISO text carries no offset, and the reader above takes such text as local
  // time again. Milliseconds are kept. An invalid time becomes an empty text, which reads back as
  // nothing.
  co_await store()->setString(kLastUpdateAutoCheckAt, time.toLocalTime().toString(Qt::ISODateWithMs));
}
