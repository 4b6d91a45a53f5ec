/*
 * Maps each notice kind to the toast call of the same meaning and hands the message on unchanged;
 * a kind outside the three shows nothing.
 */
#include "pages/settings/settings_notice.h"

#include "pages/home/home_toast.h"

void showSettingsNotice(SettingsNoticeKind kind, const QString& message) {
  switch (kind) {
    case SettingsNoticeKind::success:
      HomeToast::success(message);
      return;
    case SettingsNoticeKind::warning:
      HomeToast::warning(message);
      return;
    case SettingsNoticeKind::error:
      HomeToast::error(message);
      return;
  }
}
