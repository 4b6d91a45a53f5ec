/*
 * Builds a row of text or icon buttons as a child of the context's window and paints the bar and
 * arrow behind it. The order matters: button widths are estimated first, the resulting size
 * decides the placement, and the placement yields the layout the buttons go into. Every button
 * ends in tap, which passes its label to the owner's callback and leaves the bar open.
 */
#include "pages/study/floating_tool_bar.h"

#include "pages/study/tool_bar_helper.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <cmath>


// The default geometry gives a height of 35, the shared placement and no icons.
FloatingToolBar::FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                                 std::function<void(const QString& label)> onTap)
    : FloatingToolBar(context, labels, target, std::move(onTap), Geometry{}) {}

FloatingToolBar::FloatingToolBar(QWidget& context, const QStringList& labels, const QRectF& target,
                                 std::function<void(const QString& label)> onTap, Geometry geometry)
    : QWidget(context.window()), _labels(labels), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("floatingToolBar"));
  std::vector<double> widths;
  for (const QString& label : labels) {
    const auto icon = geometry.icons.find(label);
    // The estimate must use the same width the icon button is built with below, or the row would
    // no longer fit the bar that was placed for it.
    widths.push_back(icon != geometry.icons.end() ? icon->second.width
                                                  : ToolBarHelper::estimateToolBarTextButtonWidth(label));
  }
  const QSizeF size(ToolBarHelper::estimateToolBarWidth(widths), geometry.height);
  const QRectF screen = ToolBarHelper::screenOf(context);
  const ToolBarHelper::Placement placement = geometry.place ? geometry.place(screen, target, size)
                                                            : ToolBarHelper::calculateToolBarPos(screen, target, size);
  _arrowUp = placement.arrowUp;
  const auto [rects, layout] = ToolBarHelper::layOverlayRow(*this, *context.window(), size, placement);
  _bar = rects.bar;
  _arrow = rects.arrow;
  for (int index = 0; index < labels.size(); ++index) {
    if (index > 0) layout->addWidget(ToolBarHelper::buildVerticalDivider(context));
    const QString label = labels[index];
    // A single label is both first and last; the builders are told both.
    const bool first = index == 0;
    const bool last = index == labels.size() - 1;
    const auto tapIt = [this, label] { tap(label); };
    const auto icon = geometry.icons.find(label);
    QPushButton* button =
        icon != geometry.icons.end()
            ? ToolBarHelper::buildIconButton(context, last, icon->second.icon, tapIt, first, geometry.height,
                                             icon->second.width)
            : ToolBarHelper::buildToolBarButton(label, context, last, tapIt, first, geometry.height);
    button->setAccessibleName(label);
    if (icon != geometry.icons.end()) button->setToolTip(icon->second.tooltip);
    layout->addWidget(button);
  }
  // A child added to a window that is already visible stays hidden until shown; raising puts it
  // above its siblings.
  show();
  raise();
}

void FloatingToolBar::tap(const QString& label) {
  if (_onTap) _onTap(label);
}

void FloatingToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Both rectangles are in window coordinates while painting is local, so the widget's own
  // position is taken off: a bar at (110, 210) in a widget at (100, 200) is painted at (10, 10).
  ToolBarHelper::paintToolbarSurface(painter, *this, QRectF(_bar.translated(-geometry().topLeft())),
                                     QRectF(_arrow.translated(-geometry().topLeft())), _arrowUp);
}
