/*
 * Builds the whole about panel in its constructor: a page header above a scrolling list that holds
 * the name and version, a card of rows and the rights notices. The helpers return finished widgets
 * that the constructor stacks from top to bottom. The narrow flag picks smaller margins and fonts
 * throughout, while compact goes only to the list column. Nothing is updated afterwards, so a
 * change of layout or version needs a new panel.
 */
#include "pages/settings/about_content.h"

#include "controllers/settings_controller.h"
#include "pages/settings/about_info_row.h"
#include "pages/settings/about_texts.h"
#include "pages/settings/legal_content_dialog.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_scroll_list.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/widgets/app_icon_view.h"
#include "pages/support_contact/show_support_contact_dialog.h"
#include "toolkit/async/detach.h"
#include "utils/package_info.h"
#include "widgets/messager.h"

#include <QApplication>
#include <QClipboard>
#include <QVBoxLayout>

namespace {

// Returns a widget without a parent; it gets one when the caller adds it to a layout. The version
// is shown as passed in, so its "v" prefix must already be there.
QWidget* aboutHero(const QString& version, bool narrow) {
  auto* hero = new QWidget;
  auto* column = new QVBoxLayout(hero);
  column->setContentsMargins(0, narrow ? 14 : 24, 0, narrow ? 14 : 22);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  // Equal stretches on both sides keep the icon and name together in the middle of the row.
  row->addStretch(1);
  row->addWidget(new AppIconView(narrow ? 48 : 64));
  row->addWidget(new SettingsLabel(QStringLiteral("岚屿学册"), &SettingsPalette::inkColor, narrow ? 26 : 32, QFont::Bold));
  row->addStretch(1);
  column->addLayout(row);
  auto* line = new SettingsLabel(QStringLiteral("版本号： ") + version, &SettingsPalette::mutedColor, narrow ? 13 : 14);
  line->setObjectName(QStringLiteral("aboutVersion"));
  line->setAlignment(Qt::AlignCenter);
  column->addWidget(line);
  return hero;
}

// Like the hero, the footer has no parent until it is added to a layout.
QWidget* companyFooter(bool narrow) {
  auto* footer = new QWidget;
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(0, narrow ? 16 : 24, 0, narrow ? 12 : 20);
  column->setSpacing(4);
  // Each notice is paired with its font size, the English one two steps smaller: 12 and 10 when
  // narrow, 13 and 11 otherwise.
  for (const auto& [text, size] : {std::pair{AboutTexts::rightsNotice(), narrow ? 12 : 13},
                                   std::pair{AboutTexts::rightsNoticeEnglish(), narrow ? 10 : 11}}) {
    auto* label = new SettingsLabel(text, &SettingsPalette::mutedColor, size);
    label->setAlignment(Qt::AlignCenter);
    // Wrapping lets a long notice break over several lines instead of forcing the panel wider.
    label->setWordWrap(true);
    column->addWidget(label);
  }
  return footer;
}

// Replaces whatever the clipboard held and then confirms it with a message. It captures nothing,
// so the address row can take it as a plain function pointer.
void copySupportEmail() {
  QApplication::clipboard()->setText(AboutTexts::supportEmail());
  Messager::success(QStringLiteral("联系邮箱已复制"));
}

}  // namespace

AboutContent::AboutContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settings_about"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The callback holds its own shared pointer, so the controller stays alive for as long as the
  // header can call it.
  column->addWidget(new SettingsPageHeader(QStringLiteral("关于岚屿学册"), narrow, [controller] {
    controller->backToSettings();
  }));
  auto* list = new QWidget;
  QVBoxLayout* rows = settingsListColumn(*list, compact);
  rows->addWidget(aboutHero(versionText(PackageInfo::current().version), narrow));
  auto* card = new SettingsSurfaceCard;
  // Rows appear in this order. The two legal rows have no value, only a label and a tap action. In
  // the others the first flag after the text selects the accent colour and the second allows two
  // lines, which the website uses in wide layouts too. The website and filing rows pass no action,
  // so they can't be tapped. The address row passes its own icon, which replaces the default
  // chevron.
  card->addRows({
      new AboutInfoRow(QStringLiteral("用户服务协议"), std::nullopt, narrow,
                       [] { showLegalDialog(LegalDocumentType::userAgreement); }),
      new AboutInfoRow(QStringLiteral("隐私政策"), std::nullopt, narrow,
                       [] { showLegalDialog(LegalDocumentType::privacyPolicy); }),
      new AboutInfoRow(QStringLiteral("联系客服"), AboutInfoRow::Value{AboutTexts::supportSubtitle()}, narrow,
                       [this] { tk::detach(showSupportContactDialogAsync(this), QStringLiteral("the support contacts")); }),
      new AboutInfoRow(QStringLiteral("官方网站"), AboutInfoRow::Value{AboutTexts::officialWebsite(), true, true}, narrow),
      new AboutInfoRow(QStringLiteral("联系邮箱"), AboutInfoRow::Value{AboutTexts::supportEmail(), true}, narrow,
                       &copySupportEmail,
                       SettingsIcon::contentCopy),
      new AboutInfoRow(QStringLiteral("备案号"), AboutInfoRow::Value{AboutTexts::websiteFilingNumber(), true}, narrow),
  });
  rows->addWidget(card);
  rows->addWidget(companyFooter(narrow));
  // The stretch takes up spare height, so short content stays at the top instead of spreading out.
  rows->addStretch(1);
  // The stretch factor gives the list all the height the header leaves.
  column->addWidget(settingsScrollList(list), 1);
}

// Takes the bare version without a prefix: "2.3.1" becomes "v2.3.1".
QString AboutContent::versionText(const QString& packageVersion) {
  return packageVersion.isEmpty() ? QStringLiteral("v1.0.0") : QStringLiteral("v") + packageVersion;
}
