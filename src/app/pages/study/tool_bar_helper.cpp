#include "pages/study/tool_bar_helper.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace {

bool dark(const QWidget& context) { return AppTheme::isDarkAt(context); }

QColor themed(const QWidget& context, QRgb darkColor, QRgb lightColor) {
  return QColor::fromRgba(dark(context) ? darkColor : lightColor);
}

QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

}  // namespace

QColor ToolBarHelper::toolbarBackgroundColor(const QWidget& context) { return themed(context, 0xFF1E293B, 0xDD000000); }
QColor ToolBarHelper::toolbarBorderColor(const QWidget& context) { return themed(context, 0xFF64748B, 0x00000000); }
QColor ToolBarHelper::toolbarDividerColor(const QWidget& context) { return themed(context, 0xFF475569, 0xFF9E9E9E); }
QColor ToolBarHelper::toolbarArrowBorderColor(const QWidget& context) {
  return themed(context, 0xFF94A3B8, 0x00000000);
}

QColor ToolBarHelper::toolSettingSurfaceColor(const QWidget& context) {
  return dark(context) ? context.palette().color(QPalette::Base) : QColor::fromRgba(0xFFFCFDFF);
}

QColor ToolBarHelper::toolSettingBorderColor(const QWidget& context) {
  if (!dark(context)) return QColor::fromRgba(0xFFE4EAF8);
  QColor outline = context.palette().color(QPalette::Mid);
  outline.setAlpha(90);
  return outline;
}

QColor ToolBarHelper::toolSettingCardColor(const QWidget& context) {
  return dark(context) ? context.palette().color(QPalette::AlternateBase) : QColor::fromRgba(0xFFF4F6FC);
}

QColor ToolBarHelper::toolSettingAccentColor(const QWidget& context) { return themed(context, 0xFF8AA8FF, 0xFF2D5BFF); }

double ToolBarHelper::estimateToolBarTextButtonWidth(const QString& label, std::optional<double> width) {
  if (width) return *width;
  const auto count = label.toUcs4().size();
  if (count <= 2) return 48;
  if (count == 3) return 68.5;
  return 16.0 * double(count) + 12;
}

double ToolBarHelper::estimateToolBarWidth(const std::vector<double>& widths) {
  if (widths.empty()) return 0;
  double sum = 0;
  for (const double width : widths) sum += width;
  return sum + double(widths.size() - 1);
}

ToolBarHelper::Placement ToolBarHelper::calculateToolBarPos(const QRectF& screen, const QRectF& target,
                                                            QSizeF barSize, double arrowHeight, bool arrowUpDefault,
                                                            double arrowWidth) {
  double left = target.center().x() - barSize.width() / 2;
  if (left + barSize.width() > screen.right()) left = screen.right() - barSize.width() - screenInset;
  if (left < screen.left()) left = screen.left() + screenInset;
  const double spanLeft = std::max(target.left(), left);
  const double spanRight = std::min(target.right(), left + barSize.width());
  const double arrowLeft = (spanLeft + spanRight) / 2 - arrowWidth / 2;
  const double needed = barSize.height() + arrowHeight;
  const double below = target.bottom() + targetGap;
  const double above = target.top() - needed - targetGap;
  bool arrowUp = arrowUpDefault;
  if (arrowUpDefault && below + needed > screen.bottom()) arrowUp = false;
  if (!arrowUpDefault && above < screen.top()) arrowUp = true;
  const double y = arrowUp ? below : above;
  if (arrowUp) return {true, {left, y + arrowHeight}, {arrowLeft, y}};
  return {false, {left, y}, {arrowLeft, y + barSize.height()}};
}

QRectF ToolBarHelper::screenOf(const QWidget& context) {
  const QWidget* window = context.window();
  return QRectF(window->mapToGlobal(QPoint(0, 0)), window->size());
}

QPushButton* ToolBarHelper::buildToolBarButton(const QString& label, QWidget& context, bool rightRounded,
                                               std::function<void()> onTap, bool leftRounded, double height,
                                               std::optional<double> width) {
  auto* button = new QPushButton(label);
  button->setFixedSize(int(std::lround(estimateToolBarTextButtonWidth(label, width))), int(std::lround(height)));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::NoFocus);
  const QString left = leftRounded ? QString::number(buttonCornerRadius) : QStringLiteral("0");
  const QString right = rightRounded ? QString::number(buttonCornerRadius) : QStringLiteral("0");
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 16px; border: none;"
                                       " padding: 4px 6px; border-top-left-radius: %2px; border-bottom-left-radius: %2px;"
                                       " border-top-right-radius: %3px; border-bottom-right-radius: %3px; }"
                                       " QPushButton:pressed { background: rgba(255,255,255,40); }")
                            .arg(cssColor(toolbarBackgroundColor(context)), left, right));
  QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return button;
}

QWidget* ToolBarHelper::buildVerticalDivider(QWidget& context) {
  auto* divider = new QFrame;
  divider->setFixedWidth(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  divider->setStyleSheet(QStringLiteral("QFrame { background: %1; margin-top: 10px; margin-bottom: 10px; border: none; }")
                             .arg(cssColor(toolbarDividerColor(context))));
  return divider;
}
