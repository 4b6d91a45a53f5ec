/*
 * Builds the list of finger-tap gestures, one tile for each of the two kinds, and hands every tap
 * on to the controller, which does the navigation. The tiles show the bound action's label and
 * follow the controller's settings, so a new choice appears here without rebuilding the page.
 */
#include "pages/settings/shortcut_gesture_list_content.h"

#include "controllers/settings_controller.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_scroll_list.h"
#include "pages/settings/settings_surface_card.h"
#include "pages/settings/settings_tile.h"
#include "toolkit/rx/observe.h"

#include <QVBoxLayout>

ShortcutGestureListContent::ShortcutGestureListContent(bool compact, bool narrow,
                                                       std::shared_ptr<SettingsController> controller, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("settings_shortcut_gestures"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SettingsPageHeader(QStringLiteral("快捷手势"), narrow, [controller] { controller->backToSettings(); }));
  auto* list = new QWidget;
  QVBoxLayout* rows = settingsListColumn(*list, compact);
  auto* card = new SettingsSurfaceCard;
  std::vector<QWidget*> tiles;
  for (const ShortcutGestureKind kind : {ShortcutGestureKind::twoFingerTap, ShortcutGestureKind::threeFingerTap}) {
    auto* tile = new SettingsTile(shortcutGestureKindName(kind), QString(), narrow,
                                  [controller, kind] { controller->openShortcutGestureAction(kind); });
    // Each tile looks up its own gesture in the whole settings object, so one change refreshes
    // both tiles. The direct call below fills in the label before any change arrives.
    const auto show = [tile, kind](const ShortcutGestureSettings& settings) {
      tile->setValue(shortcutGestureActionLabel(settings.actionOf(kind)));
    };
    show(controller->shortcutGestureSettings.value());
    tk::observe(tile, controller->shortcutGestureSettings, show);
    tiles.push_back(tile);
  }
  card->addRows(tiles);
  rows->addWidget(card);
  rows->addStretch(1);
  column->addWidget(settingsScrollList(list), 1);
}
