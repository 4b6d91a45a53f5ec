/*
 * Sizes, places, colours and builds the floating bars shown beside a target, without keeping any
 * state between calls. A bar's size comes from the button width estimates plus one pixel per
 * divider. The placement functions turn that size and a target in global coordinates into a bar
 * corner and an arrow corner. The overlay functions then subtract the window's global origin, so
 * their rectangles are window coordinates. Colours are read from the theme at each call, so a
 * finished button or divider keeps the colours it was built with.
 */
#include "pages/study/tool_bar_helper.h"

#include "theme/app_theme.h"
#include "utils/triangle_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

bool dark(const QWidget& context) { return AppTheme::isDarkAt(context); }

// A widget under a style sheet keeps the application's light palette: the
// theme's colours are those of the widget that carries the theme.
QColor themeColor(const QWidget& context, QPalette::ColorRole role) {
  return AppTheme::themeRoot(context).palette().color(role);
}

// Both colours are written as 0xAARRGGBB. fromRgba keeps the alpha byte, which the plain QColor
// constructor from QRgb would drop; 0x00000000 therefore stays fully transparent.
QColor themed(const QWidget& context, QRgb darkColor, QRgb lightColor) {
  return QColor::fromRgba(dark(context) ? darkColor : lightColor);
}

// Alpha is written on the 0 to 255 scale, like the other channels: 0xDD000000 becomes
// rgba(0,0,0,221).
QString cssColor(const QColor& color) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

constexpr int colorDiscSide = 16;

// Draws the disc once per pixel density, 16 and 32 pixels wide, so that the icon has a sharp image
// on both normal and double-density screens.
QIcon colorDisc(const QColor& color) {
  QIcon icon;
  for (const qreal dpr : {1.0, 2.0}) {
    QPixmap pixmap(QSize(colorDiscSide, colorDiscSide) * dpr);
    // With the ratio set before painting, the painter works in logical units, and the same 16 by
    // 16 ellipse fills both pixmaps.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, colorDiscSide, colorDiscSide));
    // Painting ends before the icon takes the pixmap, so the icon does not copy a device that is
    // still being painted.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The bar's button look: its background, and rounded ends where the bar ends.
QPushButton* barButton(QWidget& context, bool rightRounded, bool leftRounded, QSize size,
                       std::function<void()> onTap) {
  // The button has no parent yet; the caller owns it until a layout or parent takes it. The
  // context only supplies colours.
  auto* button = new QPushButton;
  button->setFixedSize(size);
  button->setCursor(Qt::PointingHandCursor);
  // Without a focus policy, a click leaves the keyboard focus where it was, for instance in the
  // text whose selection the bar serves.
  button->setFocusPolicy(Qt::NoFocus);
  const QString left = leftRounded ? QString::number(ToolBarHelper::buttonCornerRadius) : QStringLiteral("0");
  const QString right = rightRounded ? QString::number(ToolBarHelper::buttonCornerRadius) : QStringLiteral("0");
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 16px; border: none;"
                                       " padding: 4px 6px; border-top-left-radius: %2px; border-bottom-left-radius: %2px;"
                                       " border-top-right-radius: %3px; border-bottom-right-radius: %3px; }"
                                       " QPushButton:pressed { background: rgba(255,255,255,40); }")
                            .arg(cssColor(ToolBarHelper::toolbarBackgroundColor(context)), left, right));
  // The button is also the connection's context object, so the callback goes away together with
  // the button. An empty callback would throw when clicked, so callers must pass a real one.
  QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
  return button;
}

}  // namespace

QColor ToolBarHelper::toolbarBackgroundColor(const QWidget& context) { return themed(context, 0xFF1E293B, 0xDD000000); }
QColor ToolBarHelper::toolbarBorderColor(const QWidget& context) { return themed(context, 0xFF64748B, 0x00000000); }
QColor ToolBarHelper::toolbarDividerColor(const QWidget& context) { return themed(context, 0xFF475569, 0xFF9E9E9E); }
QColor ToolBarHelper::toolbarArrowBorderColor(const QWidget& context) {
  return themed(context, 0xFF94A3B8, 0x00000000);
}

QColor ToolBarHelper::toolSettingSurfaceColor(const QWidget& context) {
  return dark(context) ? themeColor(context, QPalette::Base) : QColor::fromRgba(0xFFFCFDFF);
}

QColor ToolBarHelper::toolSettingBorderColor(const QWidget& context) {
  if (!dark(context)) return QColor::fromRgba(0xFFE4EAF8);
  // Only the alpha is changed: the theme's Mid colour is laid on at 90 of 255, a faint outline in
  // the dark theme.
  QColor outline = themeColor(context, QPalette::Mid);
  outline.setAlpha(90);
  return outline;
}

QColor ToolBarHelper::toolSettingCardColor(const QWidget& context) {
  return dark(context) ? themeColor(context, QPalette::AlternateBase) : QColor::fromRgba(0xFFF4F6FC);
}

QColor ToolBarHelper::toolSettingAccentColor(const QWidget& context) { return themed(context, 0xFF8AA8FF, 0xFF2D5BFF); }

QColor ToolBarHelper::toolSettingLabelColor(const QWidget& context) {
  return dark(context) ? toolSettingAccentColor(context) : QColor::fromRgba(0xFF244C99);
}

// A given width wins over the estimate. Otherwise the width follows the number of code points, so
// a character stored as a surrogate pair counts once: two characters give 48, three give 68.5,
// four give 16 * 4 + 12 = 76.
double ToolBarHelper::estimateToolBarTextButtonWidth(const QString& label, std::optional<double> width) {
  if (width) return *width;
  const auto count = label.toUcs4().size();
  if (count <= 2) return 48;
  if (count == 3) return 68.5;
  return 16.0 * double(count) + 12;
}

// Adds one pixel between neighbouring buttons, the width of a vertical divider: 48, 76 and 48 give
// 172 + 2 = 174. The empty case returns early because size() - 1 would wrap around on an unsigned
// zero.
double ToolBarHelper::estimateToolBarWidth(const std::vector<double>& widths) {
  if (widths.empty()) return 0;
  double sum = 0;
  for (const double width : widths) sum += width;
  return sum + double(widths.size() - 1);
}

ToolBarHelper::Placement ToolBarHelper::calculateToolBarPos(const QRectF& screen, const QRectF& target,
                                                            QSizeF barSize, double arrowHeight, bool arrowUpDefault,
                                                            double arrowWidth) {
  // The bar is centred on the target, then pushed inside the screen. The left edge is checked
  // last, so a bar too wide for the screen starts at the left inset and overflows to the right. On
  // a screen 0 to 800 wide, a 200 wide bar for a target from 760 to 800 starts at 680, would end
  // at 880, and moves to 592.
  double left = target.center().x() - barSize.width() / 2;
  if (left + barSize.width() > screen.right()) left = screen.right() - barSize.width() - screenInset;
  if (left < screen.left()) left = screen.left() + screenInset;
  // The arrow points at the middle of the stretch shared by target and bar, not at the target's
  // centre, so it stays attached to a shifted bar. In the example above the stretch is 760 to 792,
  // and a 16 wide arrow starts at 768.
  const double spanLeft = std::max(target.left(), left);
  const double spanRight = std::min(target.right(), left + barSize.width());
  const double arrowLeft = (spanLeft + spanRight) / 2 - arrowWidth / 2;
  const double needed = barSize.height() + arrowHeight;
  const double below = target.bottom() + targetGap;
  const double above = target.top() - needed - targetGap;
  bool arrowUp = arrowUpDefault;
  // Only the preferred side is tested for room; when it fails, the opposite side is taken without
  // a further test. Both conditions look at the default rather than at arrowUp, so one flip cannot
  // undo the other.
  if (arrowUpDefault && below + needed > screen.bottom()) arrowUp = false;
  if (!arrowUpDefault && above < screen.top()) arrowUp = true;
  const double y = arrowUp ? below : above;
  // y is the top of bar and arrow together. Below the target the arrow comes first and the bar
  // starts arrowHeight lower; above it the bar comes first and the arrow hangs from its bottom
  // edge.
  if (arrowUp) return {true, {left, y + arrowHeight}, {arrowLeft, y}};
  return {false, {left, y}, {arrowLeft, y + barSize.height()}};
}

ToolBarHelper::Placement ToolBarHelper::calculateTextExtractToolBarPos(const QRectF& screen, QPointF first,
                                                                       QPointF second, QSizeF barSize,
                                                                       double lineHeight, double padding) {
  // On the same line, the greater x counts as the later anchor. Equal points give false, which
  // puts the bar above.
  const bool below = first.y() > second.y() || (first.y() == second.y() && first.x() > second.x());
  double left = first.x() - barSize.width() / 2;
  if (left + barSize.width() > screen.right()) left = screen.right() - barSize.width() - screenInset;
  if (left < screen.left()) left = screen.left() + screenInset;
  // The arrow stays centred on the first anchor even when the bar has been shifted to fit the
  // screen.
  const QPointF arrow(first.x() - arrowWidth / 2, 0);
  if (below) {
    const double tip = first.y() + lineHeight / 2 + padding;
    return {true, {left, tip + arrowHeight}, {arrow.x(), tip}};
  }
  // The anchor is taken as the middle of its line, so half the line height clears the text. With y
  // 200, line height 20, padding 10 and a 30 high bar, the arrow starts at 172 and the bar at 142.
  const double arrowTop = first.y() - lineHeight / 2 - padding - arrowHeight;
  return {false, {left, arrowTop - barSize.height()}, {arrow.x(), arrowTop}};
}

// Shallow enough that a label filling its end button stays clear of the
// curve, which a half-height pill would cut into.
double ToolBarHelper::barEndRadius(double barHeight) { return std::min(cornerRadius, barHeight * 0.3); }

ToolBarHelper::OverlayRects ToolBarHelper::overlayRectsIn(const QWidget& window, QSizeF barSize,
                                                          const Placement& placement) {
  constexpr int outlineMargin = 2;
  const QPointF origin(window.mapToGlobal(QPoint(0, 0)));
  // The placement is global while a child's geometry is relative to its window, hence the
  // subtraction of the origin.
  const QRect bar(QPointF(placement.barTopLeft - origin).toPoint(), barSize.toSize());
  const QRect arrow(QPointF(placement.arrowTopLeft - origin).toPoint(), QSize(int(arrowWidth), int(arrowHeight)));
  // A 200 by 30 bar at (100, 133) with a 16 by 8 arrow at (192, 125) gives an overlay at (98, 123)
  // of 204 by 42.
  return {bar.united(arrow).adjusted(-outlineMargin, -outlineMargin, outlineMargin, outlineMargin), bar, arrow};
}

ToolBarHelper::OverlayRow ToolBarHelper::layOverlayRow(QWidget& overlay, const QWidget& window, QSizeF barSize,
                                                       const Placement& placement) {
  const OverlayRects rects = overlayRectsIn(window, barSize, placement);
  // The rectangle is in window coordinates, so the overlay must be a direct child of that window
  // or cover the same origin.
  overlay.setGeometry(rects.overlay);
  auto* row = new QWidget(&overlay);
  // The row is a child of the overlay, so the bar is shifted into the overlay's own coordinates.
  // Each call adds a new row, which the overlay owns.
  row->setGeometry(rects.bar.translated(-rects.overlay.topLeft()));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QPainterPath shape;
  const double radius = barEndRadius(barSize.height());
  shape.addRoundedRect(QRectF(QPointF(), QSizeF(rects.bar.size())), radius, radius);
  // The mask clips the square corners of the buttons to the same radius that paintToolbarSurface
  // uses, and clicks outside it miss the row.
  row->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  return {rects, layout};
}

void ToolBarHelper::paintToolbarSurface(QPainter& painter, const QWidget& context, const QRectF& bar,
                                        const QRectF& arrow, bool arrowUp) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(toolbarBorderColor(context), 1));
  painter.setBrush(toolbarBackgroundColor(context));
  const double radius = barEndRadius(bar.height());
  // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it inside the bar.
  painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  // The triangle is given only a size, so the origin moves to the arrow's corner first; restore
  // undoes the shift for the caller.
  painter.translate(arrow.topLeft());
  TrianglePainter(toolbarBackgroundColor(context), arrowUp ? ArrowSide::up : ArrowSide::down,
                  toolbarArrowBorderColor(context), 1)
      .paint(painter, arrow.size());
  painter.restore();
}

QRectF ToolBarHelper::screenOf(const QWidget& context) {
  const QWidget* window = context.window();
  return QRectF(window->mapToGlobal(QPoint(0, 0)), window->size());
}

QPushButton* ToolBarHelper::buildToolBarButton(const QString& label, QWidget& context, bool rightRounded,
                                               std::function<void()> onTap, bool leftRounded, double height,
                                               std::optional<double> width) {
  // Fixed sizes are whole pixels, and lround takes halves away from zero: an estimate of 68.5
  // becomes 69.
  const QSize size(int(std::lround(estimateToolBarTextButtonWidth(label, width))), int(std::lround(height)));
  QPushButton* button = barButton(context, rightRounded, leftRounded, size, std::move(onTap));
  button->setText(label);
  return button;
}

QPushButton* ToolBarHelper::buildToolBarColorButton(const QColor& color, QWidget& context, bool rightRounded,
                                                    std::function<void()> onTap, bool leftRounded, double height) {
  const int side = int(std::lround(height));
  QPushButton* button = barButton(context, rightRounded, leftRounded, QSize(side, side), std::move(onTap));
  button->setIcon(colorDisc(color));
  button->setIconSize(QSize(colorDiscSide, colorDiscSide));
  return button;
}

QPushButton* ToolBarHelper::buildIconButton(QWidget& context, bool rightRounded, const QIcon& icon,
                                            std::function<void()> onTap, bool leftRounded, double height,
                                            std::optional<double> width) {
  // Without a width the button is square, with the height as its side.
  const QSize size(int(std::lround(width.value_or(height))), int(std::lround(height)));
  QPushButton* button = barButton(context, rightRounded, leftRounded, size, std::move(onTap));
  button->setIcon(icon);
  button->setIconSize(QSize(18, 18));
  return button;
}

QWidget* ToolBarHelper::buildVerticalDivider(QWidget& context) {
  auto* divider = new QFrame;
  divider->setFixedWidth(1);
  divider->setAttribute(Qt::WA_StyledBackground);
  // The margins shorten the visible line at both ends: in a bar 30 high, 10 pixels of it remain.
  divider->setStyleSheet(QStringLiteral("QFrame { background: %1; margin-top: 10px; margin-bottom: 10px; border: none; }")
                             .arg(cssColor(toolbarDividerColor(context))));
  return divider;
}
