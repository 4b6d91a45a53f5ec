/*
 * Builds a row from an optional icon, a stretching label and a switch, and keeps no on/off state
 * of its own. A click is reported through onToggled, and refresh() then reads the value callback
 * again, so a change the owner did not take over flips back. Sources passed to follow() end in the
 * same refresh().
 */
#include "pages/study/tool_switch_row.h"

#include "pages/study/tool_setting_card.h"
#include "pages/study/tool_setting_switch.h"

#include <QHBoxLayout>
#include <QLabel>

ToolSwitchRow::ToolSwitchRow(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setFixedHeight(_options.height);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(_options.card ? 12 : 0, 0, _options.card ? 10 : 0, 0);
  row->setSpacing(10);
  if (!_options.icon.isNull()) {
    auto* icon = new QLabel(this);
    icon->setPixmap(_options.icon.pixmap(20, 20));
    row->addWidget(icon);
  }
  auto* label = new QLabel(_options.label, this);
  label->setObjectName(QStringLiteral("tool_switch_label"));
  row->addWidget(label, 1);
  _switch = new ToolSettingSwitch(this);
  _switch->setAccessibleName(_options.label);
  row->addWidget(_switch);
  // setChecked() does not emit clicked, so refresh() can set the switch without calling onToggled
  // again.
  connect(_switch, &QAbstractButton::clicked, this, [this](bool on) {
    if (_options.onToggled) _options.onToggled(on);
    refresh();
  });
  refresh();
}

void ToolSwitchRow::refresh() {
  // Without a value reader the switch shows off.
  _switch->setChecked(_options.value && _options.value());
  _switch->update();
}

void ToolSwitchRow::paintEvent(QPaintEvent*) {
  if (_options.card) ToolSettingCard::paintCard(*this);
}
