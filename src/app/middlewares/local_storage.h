#pragma once

#include "api/models/account_profile.h"
#include "api/models/account_session.h"
#include "api/models/bootstrap_config.h"
#include "api/models/support_info.h"
#include "middlewares/e_device_type.h"
#include "toolkit/rx/rx.h"
#include "models/app_theme_mode_setting.h"
#include "models/pen_cursor_style.h"
#include "models/shortcut_binding.h"
#include "models/shortcut_gesture_settings.h"
#include "toolkit/json/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tk {
class Preferences;
}

// The application's typed access to the preferences store: one reading and
// one writing operation per key, structured values as JSON text. A value of
// another type than its reader expects raises tk::PreferencesError; JSON that
// does not decode raises tk::JsonError.
class LocalStorage {
 public:
  static tk::Rx<int>& shortcutBindingsRevision();

  // Empties the store (a new database means a new installation) and marks
  // the sample study set as pending.
  static QCoro::Task<> resetForFreshInstallAsync();
  static QCoro::Task<bool> isFactoryDefaultStudySetSeedPendingAsync();
  static QCoro::Task<> markFactoryDefaultStudySetSeedCompletedAsync();

  // FormatError "快捷方式列表无效", "快捷方式配置重复" or the binding's own;
  // tk::JsonError for an entry that is no object.
  static QCoro::Task<QList<ShortcutBinding>> getShortcutBindingsAsync();
  // FormatError "存在重复快捷方式" (nothing written), StateError "快捷方式保存失败".
  static QCoro::Task<> saveShortcutBindingsAsync(QList<ShortcutBinding> bindings);
  static QCoro::Task<ShortcutGestureSettings> getShortcutGestureSettingsAsync();
  static QCoro::Task<> saveShortcutGestureSettingsAsync(ShortcutGestureSettings settings);

  static QCoro::Task<bool> isPrivacyAgreementAcceptedAsync();
  static QCoro::Task<> savePrivacyAgreementAcceptedAsync();
  static QCoro::Task<bool> getExceptionMonitorUploadEnabledAsync();
  static QCoro::Task<> saveExceptionMonitorUploadEnabledAsync(bool enabled);

  static QCoro::Task<std::optional<QString>> getDeviceAsync();
  static QCoro::Task<> saveDeviceAsync(QString deviceId);
  static QCoro::Task<QString> ensureDeviceIdAsync();
  static EDeviceType getDeviceType();
  static QString getDeviceTypeName();

  static QCoro::Task<std::optional<QString>> getPhoneAsync();
  static QCoro::Task<> savePhoneAsync(QString phone);
  // The session is kept protected for the current user; a plain session left
  // by an earlier version is read and then stored protected.
  static QCoro::Task<std::optional<AccountSession>> getSessionAsync();
  static QCoro::Task<> saveSessionAsync(AccountSession session);
  // The profile and the per-phone profiles hold the phone whole: they are
  // kept protected as the session is, plain ones of an earlier version
  // protected when the profile is read.
  static QCoro::Task<std::optional<AccountProfile>> getProfileSnapshotAsync();
  static QCoro::Task<> saveProfileSnapshotAsync(AccountProfile profile);
  static QCoro::Task<> saveProfileByPhoneAsync(QString phone, AccountProfile profile);
  static QCoro::Task<> removeStoredProfileAsync(QString phone);
  // Sign-out: the session and the profile go; phone, per-phone profiles,
  // device id and caches stay.
  static QCoro::Task<> clearCurrentAccountStateAsync();
  static QCoro::Task<std::optional<BootstrapConfig>> getBootstrapConfigAsync();
  static QCoro::Task<> saveBootstrapConfigAsync(BootstrapConfig config);
  // The stored copy; the built-in defaults when there is none or it is no
  // readable JSON.
  static QCoro::Task<SupportInfo> getSupportInfoAsync();

  // What each download of a cloud copy under way made, by study-set id, so
  // that the next start can take back one the process did not finish. An
  // unreadable value counts as none.
  static QCoro::Task<tk::Json> getUnfinishedCloudDownloadsAsync();
  static QCoro::Task<> saveUnfinishedCloudDownloadAsync(QString studySetId, tk::Json made);
  static QCoro::Task<> removeUnfinishedCloudDownloadAsync(QString studySetId);

  static QCoro::Task<std::optional<QDate>> getLastAppLaunchReportedDateAsync();
  static QCoro::Task<> saveLastAppLaunchReportedDateAsync(QDate date);

  static QCoro::Task<QList<double>> getZoomFavoritesAsync();
  static QCoro::Task<> saveZoomFavoritesAsync(QList<double> values);
  static QCoro::Task<QList<double>> getMindMapZoomFavoritesAsync();
  static QCoro::Task<> saveMindMapZoomFavoritesAsync(QList<double> values);

  static QCoro::Task<double> getPenBoxVerticalFactorAsync();
  static QCoro::Task<> savePenBoxVerticalFactorAsync(double factor);
  static QCoro::Task<double> getStrokePredictionCoefficientAsync();
  static QCoro::Task<> saveStrokePredictionCoefficientAsync(double value);
  static QCoro::Task<AppThemeModeSetting> getAppThemeModeAsync();
  static QCoro::Task<> saveAppThemeModeAsync(AppThemeModeSetting mode);
  static QCoro::Task<bool> getCanvasAutoInvertInDarkModeAsync();
  static QCoro::Task<PenCursorStyle> getPenCursorStyleAsync();
  // StateError "保存笔类光标失败".
  static QCoro::Task<> savePenCursorStyleAsync(PenCursorStyle style);

  static QCoro::Task<std::optional<QString>> getStudySetSortOptionAsync();
  // StateError "保存学习集排序失败".
  static QCoro::Task<> saveStudySetSortOptionAsync(QString name);
  static QCoro::Task<std::optional<QString>> getReviewGroupSortOptionAsync();
  // StateError "保存复习组排序失败".
  static QCoro::Task<> saveReviewGroupSortOptionAsync(QString name);
  static QCoro::Task<std::optional<qint64>> getCardBookmarkTabIndexAsync();
  static QCoro::Task<> saveCardBookmarkTabIndexAsync(qint64 index);

  static QCoro::Task<bool> isUpdateVersionIgnoredAsync(QString version);
  static QCoro::Task<> saveIgnoredUpdateVersionAsync(QString version);
  static QCoro::Task<std::optional<QDateTime>> getLastUpdateAutoCheckAtAsync();
  static QCoro::Task<> saveLastUpdateAutoCheckAtAsync(QDateTime time);

 private:
  static QCoro::Task<QList<double>> _getZoomFavoritesByKeyAsync(QString key);
  static QCoro::Task<> _saveZoomFavoritesByKeyAsync(QString key, QList<double> values);
};
