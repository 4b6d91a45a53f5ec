/*
 * Lays out a label, an optional value and, for rows with a tap action, a trailing icon. The stored
 * action decides both whether the icon and hand cursor appear and whether a left click does
 * anything.
 */
#include "pages/settings/about_info_row.h"

#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/widgets/icon_glyph.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace {

SettingsLabel* aboutValueLabel(const AboutInfoRow::Value& value, bool narrow) {
  // A multi-line value takes the narrow layout's font size even in a wide one.
  const int size = value.multiLine ? SettingsTextSizes::subtitle(true) : SettingsTextSizes::subtitle(narrow);
  auto* label = new SettingsLabel(value.text, value.accent ? &SettingsPalette::accent : &SettingsPalette::mutedColor,
                                  size);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const int lines = value.multiLine || narrow ? 2 : 1;
  label->setWordWrap(lines > 1);
  // The height is capped at one or two lines of the label's font, plus 2 pixels of slack.
  label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2);
  // With its width hint ignored, a long value can't widen the row; it gets the space left beside
  // the label.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace

AboutInfoRow::AboutInfoRow(const QString& label, std::optional<Value> value, bool narrow, std::function<void()> onTap,
                           std::optional<char32_t> trailingIcon, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("aboutInfoRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(narrow ? 14 : 18, narrow ? 12 : 14, narrow ? 10 : 14, narrow ? 12 : 14);
  row->setSpacing(12);
  row->addWidget(new SettingsLabel(label, &SettingsPalette::inkColor, SettingsTextSizes::title(narrow), QFont::DemiBold));
  if (value) {
    row->addWidget(aboutValueLabel(*value, narrow), 1);
  } else {
    // Without a value the stretch still pushes the icon to the right edge.
    row->addStretch(1);
  }
  // Tests the member, since the parameter has been moved from.
  if (!_onTap) return;
  setCursor(Qt::PointingHandCursor);
  auto* icon = new SettingsLabel(IconGlyph::text(trailingIcon.value_or(SettingsIcon::chevronRight)),
                                 &SettingsPalette::mutedColor, 0);
  icon->setFont(IconGlyph::font(trailingIcon ? 18 : 22));
  row->addWidget(icon);
}

// Releasing outside the row cancels the tap.
void AboutInfoRow::mouseReleaseEvent(QMouseEvent* event) {
  if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
}
