#include "pages/settings/settings_dialog.h"

#include "pages/settings/settings_palette.h"

#include <QFrame>

SettingsDialog::SettingsDialog(const QString& title, int maxWidth, QWidget* parent)
    : HomeDialog(title, true, maxWidth, parent) {
  restyle();
}

void SettingsDialog::restyle() {
  // A card with a style sheet gives its labels the application's palette,
  // not the theme's: the title, its direct child, is coloured here.
  const QString sheet = QStringLiteral("#homeDialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }"
                                       "#homeDialogCard > QLabel { color: %3; }")
                            .arg(SettingsPalette::panelBackground(*this).name(), SettingsPalette::border(*this).name(),
                                 SettingsPalette::inkColor(*this).name()) +
                        extraStyleSheet();
  if (card()->styleSheet() != sheet) card()->setStyleSheet(sheet);
}
