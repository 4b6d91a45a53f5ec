/*
 * Builds the page where one finger-tap gesture gets its action. The constructor reads the selected
 * gesture once, then makes a tile for each entry of the action table. A tap on a tile only asks
 * the controller to set the action. The check mark follows the controller's observed settings, so
 * the page holds no state of its own to keep in step.
 */
#include "pages/settings/shortcut_gesture_action_content.h"

#include "controllers/settings_controller.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_palette.h"
#include "pages/settings/settings_scroll_list.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_tile.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QVBoxLayout>

namespace {

// The document actions are offered for keys and stylus buttons only.
constexpr ShortcutGestureAction kFingerTapActions[] = {
    ShortcutGestureAction::none,         ShortcutGestureAction::toggleEraser,
    ShortcutGestureAction::toggleTape,   ShortcutGestureAction::togglePreviousTool,
    ShortcutGestureAction::toggleLasso,  ShortcutGestureAction::enableRealtimeBeautify,
    ShortcutGestureAction::undo,         ShortcutGestureAction::redo,
};

}  // namespace

ShortcutGestureActionContent::ShortcutGestureActionContent(bool compact, bool narrow,
                                                           std::shared_ptr<SettingsController> controller,
                                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settings_shortcut_gesture_action"));
  // The gesture is fixed here for the life of the page: title, taps and check marks share this
  // copy, so a later change of the selection does not alter a page already built.
  const ShortcutGestureKind kind =
      controller->selectedShortcutGestureKind.value().value_or(ShortcutGestureKind::twoFingerTap);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(
      new SettingsPageHeader(shortcutGestureKindName(kind), narrow, [controller] { controller->backToShortcutGestures(); }));
  auto* list = new QWidget;
  QVBoxLayout* rows = settingsListColumn(*list, compact);
  auto* card = new SettingsSurfaceCard;
  std::vector<QWidget*> tiles;
  for (const ShortcutGestureAction action : kFingerTapActions) {
    auto* tile = new SettingsTile(shortcutGestureActionLabel(action), QString(), narrow, [controller, kind, action] {
      tk::detach(controller->setShortcutGestureActionAsync(kind, action), QStringLiteral("the finger-tap action"));
    });
    tile->setObjectName(QStringLiteral("shortcutGestureAction_") + shortcutGestureActionName(action));
    // With undo bound, the undo tile gets the check and the other seven are passed nullopt, so a
    // mark from an earlier choice does not stay. A bound action outside the table leaves every
    // tile unchecked.
    const auto mark = [tile, kind, action](const ShortcutGestureSettings& settings) {
      tile->setTrailingGlyph(settings.actionOf(kind) == action ? std::optional<char32_t>(SettingsIcon::check) : std::nullopt,
                             &SettingsPalette::selection);
    };
    // Marks the tile from the present settings; the observer below reuses the same function for
    // later changes.
    mark(controller->shortcutGestureSettings.value());
    tk::observe(tile, controller->shortcutGestureSettings, mark);
    tiles.push_back(tile);
  }
  card->addRows(tiles);
  rows->addWidget(card);
  rows->addStretch(1);
  column->addWidget(settingsScrollList(list), 1);
}
