/*
 * Supplies the about panel's texts from three sources: build macros, without which compilation
 * stops, the default support channels, and fixed strings.
 */
#include "pages/settings/about_texts.h"

#include "api/models/support_info.h"

#ifndef VORAZO_OFFICIAL_WEBSITE
#error "VORAZO_OFFICIAL_WEBSITE must be set by the build"
#endif
#ifndef VORAZO_WEBSITE_FILING_NUMBER
#error "VORAZO_WEBSITE_FILING_NUMBER must be set by the build"
#endif

namespace AboutTexts {

// QStringLiteral accepts only a string literal, so the build must define the macro with its
// quotes.
QString officialWebsite() { return QStringLiteral(VORAZO_OFFICIAL_WEBSITE); }

QString websiteFilingNumber() { return QString::fromUtf8(VORAZO_WEBSITE_FILING_NUMBER); }

// The first channel of type "email" wins; without one the result is an empty string.
QString supportEmail() {
  for (const SupportChannel& channel : SupportInfo::defaults().channels) {
    if (channel.type == QStringLiteral("email")) return channel.value;
  }
  return QString();
}

QString supportSubtitle() { return QStringLiteral("使用问题、账号与同步、意见反馈"); }

QString rightsNotice() { return QStringLiteral("© 2026 瑟岚软件有限公司 版权所有"); }

QString rightsNoticeEnglish() { return QStringLiteral("© 2026 Selvane Software Co., Ltd. All rights reserved."); }

}  // namespace AboutTexts
