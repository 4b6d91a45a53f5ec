/*
 * Turns a list of options into a bottom dialog with one tile per option and waits for the answer.
 * Tapping a tile closes the dialog with that option's key, and this key is what the awaiting
 * caller receives.
 */
#include "pages/settings/settings_sheet.h"

#include "pages/settings/settings_dialog.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_tile.h"

#include <QBoxLayout>
#include <QPointer>

// Title and options are taken by value, so the coroutine owns them and does not depend on the
// caller's objects while it is suspended.
QCoro::Task<std::optional<QString>> showSettingsSheetAsync(QString title, std::vector<SettingsSheetOption> options) {
  auto* sheet = new SettingsDialog(title, 520);
  sheet->setObjectName(QStringLiteral("settingsSheet"));
  sheet->placeAtBottom();
  auto* card = new SettingsSurfaceCard;
  std::vector<QWidget*> rows;
  // Turns null when the dialog is destroyed, so a tap that arrives after that does nothing.
  QPointer<SettingsDialog> guard(sheet);
  for (const SettingsSheetOption& option : options) {
    auto* row = new SettingsTile(option.title, option.subtitle, false, [guard, key = option.key] {
      if (guard) guard->close(key);
    });
    row->setObjectName(QStringLiteral("settingsSheetOption"));
    // The optional type is spelled out because a glyph and nullopt have no common type for the
    // conditional.
    row->setTrailingGlyph(option.selected ? std::optional<char32_t>(SettingsIcon::checkCircle) : std::nullopt,
                          &SettingsPalette::selection);
    if (option.picture) row->setLeading(option.picture);
    rows.push_back(row);
  }
  card->addRows(rows);
  sheet->body()->addWidget(card);
  co_return co_await sheet->showAsync();
}
