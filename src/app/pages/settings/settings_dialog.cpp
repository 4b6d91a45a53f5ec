#include "pages/settings/settings_dialog.h"

#include "pages/settings/settings_palette.h"

#include <QFrame>

SettingsDialog::SettingsDialog(const QString& title, int maxWidth, QWidget* parent)
    : HomeDialog(title, true, maxWidth, parent) {
  restyle();
}

void SettingsDialog::restyle() {
  const QString sheet = QStringLiteral("#homeDialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(SettingsPalette::panelBackground(*this).name(), SettingsPalette::border(*this).name());
  if (card()->styleSheet() != sheet) card()->setStyleSheet(sheet);
}
