/*
 * Composes a titled group of settings from a header band and a surface card. The section takes
 * finished row widgets and passes them to the card, which places them and adds the dividers. The
 * header holds an icon and a title in its own layout and paints only the rounded band behind them.
 */
#include "pages/settings/settings_section.h"

#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/widgets/icon_glyph.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString& title, char32_t icon, bool narrow, const std::vector<QWidget*>& rows,
                                 QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  // The gap to the next section is part of this widget, as a bottom margin, so sections can be
  // stacked without extra spacing.
  column->setContentsMargins(0, 0, 0, narrow ? 12 : 18);
  column->setSpacing(narrow ? 8 : 10);
  column->addWidget(new SettingsSectionHeader(title, icon, narrow));
  auto* card = new SettingsSurfaceCard;
  // Being added to the card's layout gives the rows a parent, so from here on they are deleted
  // together with the section.
  card->addRows(rows);
  column->addWidget(card);
}

SettingsSectionHeader::SettingsSectionHeader(const QString& title, char32_t icon, bool narrow, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, narrow ? 6 : 8, 12, narrow ? 6 : 8);
  row->setSpacing(8);
  // The text size of 0 has no effect in the end, because the icon font set on the next line brings
  // its own size.
  auto* glyph = new SettingsLabel(IconGlyph::text(icon), &SettingsPalette::mutedColor, 0);
  glyph->setFont(IconGlyph::font(narrow ? 16 : 18));
  row->addWidget(glyph);
  row->addWidget(new SettingsLabel(title, &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(narrow), QFont::Bold),
                 1);
}

void SettingsSectionHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(SettingsPalette::sectionHeaderBackground(*this));
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}
