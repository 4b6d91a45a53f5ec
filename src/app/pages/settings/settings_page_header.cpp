/*
 * Builds the bar that heads a settings panel and the round buttons used in it. The header lays out
 * the back button, a stretching title and a balancing space in one row, and setTrailing later
 * swaps that space for a button. The round button paints itself from the palette according to its
 * pressed and enabled state; the back button only fixes its icon and tooltip.
 */
#include "pages/settings/settings_page_header.h"

#include "pages/home/home_icon.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"

#include <QHBoxLayout>
#include <QPainter>

SettingsPageHeader::SettingsPageHeader(const QString& title, bool narrow, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent), _back(new SettingsBackButton) {
  setObjectName(QStringLiteral("settingsPageHeader"));
  _back->setObjectName(QStringLiteral("settingsBack"));
  // The callback is invoked without a check, so it must hold a function.
  connect(_back, &QAbstractButton::clicked, this, [back = std::move(onBack)] { back(); });
  auto* heading =
      new SettingsLabel(title, &SettingsPalette::inkColor, SettingsTextSizes::header(narrow), QFont::Bold);
  heading->setObjectName(QStringLiteral("settingsPageTitle"));
  heading->setAlignment(Qt::AlignCenter);
  auto* row = new QHBoxLayout(this);
  // The bottom margin is one pixel larger than the top one, which leaves room for the divider that
  // paintEvent draws on the last pixel row.
  row->setContentsMargins(narrow ? 10 : 16, 10, narrow ? 10 : 16, 11);
  row->addWidget(_back);
  row->addWidget(heading, 1);
  // As wide as the back button, so that the title stands in the middle.
  row->addSpacing(_back->sizeHint().width());
}

void SettingsPageHeader::setTrailing(QAbstractButton* button) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Removes whatever item stands last, which is the balancing space only on the first call, so
  // this is meant for one call per header. takeAt hands over ownership of the item, hence the
  // delete.
  delete row->takeAt(row->count() - 1);
  row->addWidget(button);
}

void SettingsPageHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SettingsPalette::panelBackground(*this));
  painter.fillRect(QRect(0, height() - 1, width(), 1), SettingsPalette::divider(*this));
}

SettingsRoundButton::SettingsRoundButton(char32_t glyph, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(tooltip);
}

SettingsBackButton::SettingsBackButton(QWidget* parent)
    : SettingsRoundButton(SettingsIcon::chevronLeft, QStringLiteral("返回"), parent) {}

void SettingsRoundButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards puts the one-pixel outline on pixel centres and keeps it inside the
  // widget. At the hinted size of 36 the circle is 35 wide, and the inset of 8 below leaves 19 for
  // the icon.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(SettingsPalette::border(*this), 1));
  painter.setBrush(isDown() ? SettingsPalette::sectionHeaderBackground(*this) : SettingsPalette::surfaceBackground(*this));
  painter.drawEllipse(circle);
  const QColor ink = isEnabled() ? SettingsPalette::inkColor(*this) : SettingsPalette::mutedColor(*this);
  HomeIcon::paint(painter, circle.adjusted(8, 8, -8, -8), _glyph, ink);
}
