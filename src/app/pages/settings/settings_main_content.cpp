/*
 * Assembles the main settings panel: a fixed header above a scrolling list of three sections. Rows
 * take their first values from the controller, and the theme and cursor rows also observe it, so
 * they follow changes made elsewhere. Taps go one of two ways: to the controller, for stored
 * settings and for panels it opens, or to the callbacks in Actions, which the owner of the panel
 * supplies.
 */
#include "pages/settings/settings_main_content.h"

#include "controllers/review_controller.h"
#include "controllers/settings_controller.h"
#include "base/registered_controller.h"
#include "pages/settings/diagnostics_settings_card.h"
#include "pages/settings/pen_cursor_picker.h"
#include "pages/settings/review_settings_card.h"
#include "pages/settings/settings_icon.h"
#include "pages/settings/settings_page_header.h"
#include "pages/settings/settings_scroll_list.h"
#include "pages/settings/settings_section.h"
#include "pages/settings/settings_tile.h"
#include "pages/settings/stroke_prediction_settings_card.h"
#include "pages/settings/theme_mode_tile.h"
#include "toolkit/async/detach.h"
#include "toolkit/rx/observe.h"

#include <QPointer>
#include <QVBoxLayout>

SettingsMainContent::SettingsMainContent(bool compact, bool narrow, std::shared_ptr<SettingsController> controller,
                                         Actions actions, QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)) {
  // From here on the controller is reached through the member, as the parameter was moved from
  // above.
  setObjectName(QStringLiteral("settings_main"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SettingsPageHeader(QStringLiteral("设置"), narrow, actions.back));
  auto* list = new QWidget;
  QVBoxLayout* sections = settingsListColumn(*list, compact);
  sections->addWidget(appearanceSection(narrow));
  sections->addWidget(basicSection(narrow, actions));
  sections->addWidget(featureSection(narrow));
  // The stretch takes up spare height, so that the sections stay at the top when the list is
  // shorter than the panel.
  sections->addStretch(1);
  // Only the list has a stretch factor, so it gets the height that the header leaves.
  column->addWidget(settingsScrollList(list), 1);
}

// Both rows are set up in the same way: created with the current value, then updated by an
// observer. A tap on a theme mode only asks the controller to store it.
QWidget* SettingsMainContent::appearanceSection(bool narrow) {
  SettingsController& controller = *_controller;
  auto* theme = new ThemeModeTile(narrow, controller.themeMode.value(), [controller = _controller](AppThemeModeSetting mode) {
    tk::detach(controller->setAppThemeModeAsync(mode), QStringLiteral("the theme mode"));
  });
  tk::observe(theme, controller.themeMode, [theme](AppThemeModeSetting mode) { theme->setMode(mode); });
  // This row captures the panel itself because the picker needs a widget as its context, whose
  // existence it checks after its waits.
  auto* cursor = new SettingsTile(QStringLiteral("笔类工具光标"), controller.penCursorStyle.value().label(), narrow,
                                  [this] {
                                    tk::detach(showPenCursorPickerAsync(this, _controller),
                                               QStringLiteral("the pen cursor picker"));
                                  });
  cursor->setObjectName(QStringLiteral("penCursorTile"));
  tk::observe(cursor, controller.penCursorStyle, [cursor](PenCursorStyle style) { cursor->setSubtitle(style.label()); });
  return new SettingsSection(QStringLiteral("外观"), SettingsIcon::darkMode, narrow, {theme, cursor});
}

// The about row calls the controller directly, while the other three are given their callbacks
// from Actions. The two legal rows have no subtitle.
QWidget* SettingsMainContent::basicSection(bool narrow, const Actions& actions) {
  return new SettingsSection(
      QStringLiteral("基础"), SettingsIcon::tune, narrow,
      {new SettingsTile(QStringLiteral("关于岚屿学册"), QStringLiteral("版本、更新、联系与信息说明"), narrow,
                        [controller = _controller] { controller->openAbout(); }),
       new SettingsTile(QStringLiteral("检查更新"), QStringLiteral("手动检查最新版本"), narrow, actions.checkForUpdates),
       new SettingsTile(QStringLiteral("用户服务协议"), QString(), narrow, actions.showUserAgreement),
       new SettingsTile(QStringLiteral("隐私政策"), QString(), narrow, actions.showPrivacyPolicy)});
}

// The rows are collected in a vector because their number varies: without a registered review
// controller the section starts with the stroke prediction card. Their order here is the order
// handed to the section.
QWidget* SettingsMainContent::featureSection(bool narrow) {
  std::vector<QWidget*> rows;
  // The review controller lives from the home screen on.
  if (const auto review = registeredController<ReviewController>()) rows.push_back(new ReviewSettingsCard(review, narrow));
  // Inserting at the end keeps the review card first when there is one. The last two rows lead to
  // other panels, the gestures through a controller method and the shortcuts by setting the
  // controller's panel value.
  rows.insert(rows.end(),
              {new StrokePredictionSettingsCard(narrow), new DiagnosticsSettingsCard(narrow),
               new SettingsTile(QStringLiteral("快捷手势"), QStringLiteral("设置双指点击和三指点击的快捷动作"), narrow,
                                [controller = _controller] { controller->openShortcutGestures(); }),
               new SettingsTile(QStringLiteral("快捷方式（测试版）"), QStringLiteral("自定义键盘或触控笔按键的快捷动作"),
                                narrow, [controller = _controller] { controller->panel.set(SettingsPanel::shortcuts); })});
  return new SettingsSection(QStringLiteral("功能设置"), SettingsIcon::build, narrow, rows);
}
