#pragma once

#include <QString>

// The texts of the about panel that come with the build.
namespace AboutTexts {

QString officialWebsite();
QString websiteFilingNumber();
// The support mailbox, the default e-mail channel of the support information.
QString supportEmail();
QString supportSubtitle();
QString rightsNotice();
QString rightsNoticeEnglish();

}  // namespace AboutTexts
