/*
 * Lays a row of command buttons over the context's window and routes each press through tap to the
 * caller's action. Bar and arrow are kept in window coordinates, so masking and painting first
 * move them into the widget's own. An optional barrier reports taps elsewhere, and dismiss shuts
 * off barrier and taps before the widget is deleted.
 */
#include "pages/study/state_machine/command_toolbar_overlay.h"

#include "pages/study/state_machine/toolbar_tap_barrier.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>


CommandToolbarOverlay::CommandToolbarOverlay(QWidget& context, std::vector<ToolbarCommand> commands,
                                             const Icons& icons, QSizeF size,
                                             const ToolBarHelper::Placement& placement,
                                             std::function<void(const ToolbarCommand&)> onTap,
                                             std::function<void()> onBarrierTap)
    : QWidget(context.window()), _commands(std::move(commands)), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("commandToolbar"));
  _arrowUp = placement.arrowUp;
  const auto [rects, layout] = ToolBarHelper::layOverlayRow(*this, *context.window(), size, placement);
  const auto [all, bar, arrow] = rects;
  _bar = bar;
  _arrow = arrow;
  const int count = int(_commands.size());
  for (int index = 0; index < count; ++index) {
    if (index > 0) layout->addWidget(ToolBarHelper::buildVerticalDivider(context));
    // Each button's handler keeps its own copy of the command, independent of the _commands
    // vector.
    const ToolbarCommand command = _commands[std::size_t(index)];
    const bool first = index == 0;
    const bool last = index == count - 1;
    auto tapIt = [this, command] { tap(command); };
    const auto icon = icons.find(command.name);
    // A colour takes precedence over an icon of the same name, and the name itself is shown only
    // when there is neither. The width estimate below relies on the same choice.
    QPushButton* button =
        command.color ? ToolBarHelper::buildToolBarColorButton(QColor::fromRgba(*command.color), context, last, tapIt,
                                                               first, size.height())
        : icon != icons.end()
            ? ToolBarHelper::buildIconButton(context, last, icon->second, tapIt, first, size.height())
            : ToolBarHelper::buildToolBarButton(command.name, context, last, tapIt, first, size.height());
    button->setAccessibleName(command.name);
    layout->addWidget(button);
  }
  layout->addStretch();
  // Only the bar and its arrow take presses; the page shows and answers
  // around them.
  const QPoint origin = all.topLeft();
  // With the overlay at (100, 200), a bar at (100, 210) starts at (0, 10) in the widget and its
  // mask at (-2, 8). The small margins keep the edges from being cut off.
  setMask(QRegion(bar.translated(-origin).adjusted(-2, -2, 2, 2)) + QRegion(arrow.translated(-origin).adjusted(-1, -1, 1, 1)));
  if (onBarrierTap) _barrier = std::make_unique<ToolbarTapBarrier>(*this, std::move(onBarrierTap));
  show();
  raise();
}

// Defined here, where ToolbarTapBarrier is a complete type, as the unique_ptr needs it to delete
// the barrier.
CommandToolbarOverlay::~CommandToolbarOverlay() = default;

double CommandToolbarOverlay::estimateCommandToolbarWidth(const std::vector<ToolbarCommand>& commands,
                                                          const std::set<QString>& iconNames, double height) {
  std::vector<double> widths;
  widths.reserve(commands.size());
  // Must stay in step with the buttons built in the constructor, or the estimated bar will not fit
  // its row.
  for (const ToolbarCommand& command : commands)
    widths.push_back(command.color || iconNames.contains(command.name)
                         ? height
                         : ToolBarHelper::estimateToolBarTextButtonWidth(command.name));
  return ToolBarHelper::estimateToolBarWidth(widths);
}

void CommandToolbarOverlay::tap(const ToolbarCommand& command) {
  // The action may dismiss the bar; it runs from a copy.
  if (const auto onTap = _onTap) onTap(command);
}

void CommandToolbarOverlay::dismiss() {
  // The barrier goes first, so no outside tap is reported for a bar already closing. Deletion is
  // deferred because dismiss may run inside the click of one of this widget's own buttons.
  _barrier.reset();
  _onTap = nullptr;
  hide();
  deleteLater();
}

void CommandToolbarOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ToolBarHelper::paintToolbarSurface(painter, *this, QRectF(_bar.translated(-geometry().topLeft())),
                                     QRectF(_arrow.translated(-geometry().topLeft())), _arrowUp);
}
