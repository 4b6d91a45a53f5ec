/*
 * Lays out a title, a wrapping description and a switch, and reports what the user does with the
 * switch. The switch itself holds the value, with no copy kept in the tile. Setting the value from
 * code is silent, so the change action hears user changes only.
 */
#include "pages/settings/settings_switch_tile.h"

#include "pages/settings/settings_label.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_text_sizes.h"
#include "pages/study/tool_setting_switch.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsSwitchTile::SettingsSwitchTile(const QString& title, const QString& subtitle, bool narrow, bool value,
                                       std::function<void(bool)> onChange, QWidget* parent)
    : QWidget(parent), _switch(new ToolSettingSwitch) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(narrow ? 14 : 18, narrow ? 10 : 13, narrow ? 12 : 16, narrow ? 10 : 13);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(
      new SettingsLabel(title, &SettingsPalette::inkColor, SettingsTextSizes::title(narrow), QFont::DemiBold));
  auto* description = new SettingsLabel(subtitle, &SettingsPalette::mutedColor, SettingsTextSizes::subtitle(narrow));
  description->setWordWrap(true);
  texts->addWidget(description);
  row->addLayout(texts, 1);
  // Checkable comes first, because a button that is not checkable ignores setChecked.
  _switch->setCheckable(true);
  _switch->setChecked(value);
  // Connected after the initial value is set, so that building the tile does not report a change.
  // The action is called without a check and must hold a function.
  connect(_switch, &ToolSettingSwitch::toggled, this, [change = std::move(onChange)](bool on) { change(on); });
  row->addWidget(_switch);
}

void SettingsSwitchTile::setValue(bool value) {
  // Without the blocker, showing a value that came from the settings would be reported back as a
  // new change.
  const QSignalBlocker quiet(_switch);
  _switch->setChecked(value);
}

bool SettingsSwitchTile::value() const { return _switch->isChecked(); }
