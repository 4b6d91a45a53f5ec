/*
 * Builds the screenshot panel as a column of header, switch and start button, and shows it through
 * a panel host near an anchor. The panel keeps no flag of its own: the switch reads and writes it
 * through the callbacks in the options. The start action is wrapped before the panel is built, so
 * a click hides the host first and starts the capture second.
 */
#include "pages/study/screenshot_setting_panel.h"

#include "pages/study/document_tool_icon.h"
#include "pages/study/tool_bar_helper.h"
#include "pages/study/tool_panel_host.h"
#include "pages/study/tool_setting_header.h"
#include "pages/study/tool_setting_icon.h"
#include "pages/study/tool_switch_row.h"
#include "theme/app_theme.h"

#include <QPushButton>
#include <QVBoxLayout>

void ScreenshotSettingPanel::show(ToolPanelHost& host, QPoint anchor, Options options) {
  auto start = std::move(options.startCapture);
  // The host is captured by reference and must outlive the panel it shows. The caller's action is
  // copied into the wrapper and may be empty, in which case a click only closes the panel.
  options.startCapture = [&host, start] {
    host.hide();
    if (start) start();
  };
  host.show(new ScreenshotSettingPanel(host.context(), std::move(options)), host.resolveLayout(anchor, nominalHeight));
}

ScreenshotSettingPanel::ScreenshotSettingPanel(const QWidget& context, Options options, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("screenshot_setting_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const QColor iconColor = AppTheme::isDark(context.palette()) ? QColor(Qt::white) : QColor::fromRgba(0xFF12449B);
  column->addWidget(buildToolSettingHeader(documentToolIcon(DocumentTool::screenshot, iconColor, std::nullopt),
                                           QStringLiteral("截图"), this));
  column->addWidget(new ToolSwitchRow(
      {.label = QStringLiteral("隐藏本应用"), .value = options.hideApp, .onToggled = options.setHideApp, .card = true, .height = 48},
      this));
  auto* start = new QPushButton(toolSettingIcon(ToolSettingIcon::camera, Qt::white), QStringLiteral("开始截图"), this);
  start->setObjectName(QStringLiteral("screenshot_start"));
  start->setFixedHeight(44);
  start->setCursor(Qt::PointingHandCursor);
  start->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                      " font-weight: 600; }")
                           .arg(ToolBarHelper::toolSettingAccentColor(context).name()));
  // The action is copied into the connection because the options end with this constructor, long
  // before a click.
  connect(start, &QPushButton::clicked, this, [startCapture = options.startCapture] {
    if (startCapture) startCapture();
  });
  column->addWidget(start);
}
