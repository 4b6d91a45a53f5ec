/*
 * Lays out, paints and hit-tests a row of colour circles. The colours and the selection are read
 * from callbacks at each use, so the row caches neither. Painting and pressing share slotCenter,
 * which keeps the tap targets on the drawn circles. A press selects another slot, or starts a
 * detached coroutine that waits for a picked colour and passes it to onReplace.
 */
#include "pages/study/tool_palette_slots.h"

#include "pages/study/palette_color_slot.h"

#include "toolkit/async/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

ToolPaletteSlots::ToolPaletteSlots(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setFixedHeight(slotDiameter + 4);
  setCursor(Qt::PointingHandCursor);
}

int ToolPaletteSlots::slotCount() const { return _options.colors ? int(_options.colors().size()) : 0; }

QPoint ToolPaletteSlots::slotCenter(int index) const {
  const int count = slotCount();
  // The extra 2 matches the spare height set in the constructor. At width 234 with five slots the
  // radius is 17 and the step (234 - 34) / 4 = 50, so the centres lie at 17, 67, 117, 167 and 217.
  const double radius = slotDiameter / 2.0 + 2;
  // Equal space between the slots, the outer ones against the edges.
  const double step = count > 1 ? (width() - 2 * radius) / (count - 1) : 0;
  const double x = count > 1 ? radius + index * step : width() / 2.0;
  return QPointF(x, height() / 2.0).toPoint();
}

void ToolPaletteSlots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PaletteColors colors = _options.colors ? _options.colors() : PaletteColors{};
  const int selected = _options.selected ? _options.selected() : -1;
  for (int index = 0; index < int(colors.size()); ++index) {
    const QPointF center = slotCenter(index);
    const QRectF box(center - QPointF(slotDiameter / 2.0, slotDiameter / 2.0), QSizeF(slotDiameter, slotDiameter));
    PaletteColorSlot::paintSlot(painter, box, QColor::fromRgba(colors[index]), index == selected,
                                _options.selectedBorder);
  }
}

void ToolPaletteSlots::mousePressEvent(QMouseEvent* event) {
  const PaletteColors colors = _options.colors ? _options.colors() : PaletteColors{};
  for (int index = 0; index < int(colors.size()); ++index) {
    // Measuring from the centre makes the target round: presses in the gaps or the corners of a
    // slot's box do nothing.
    if (QLineF(event->position(), slotCenter(index)).length() > slotDiameter / 2.0) continue;
    if (_options.selected && _options.selected() == index) {
      tk::detach(_replaceAsync(index, QColor::fromRgba(colors[index])), QStringLiteral("picking a palette colour"));
    } else if (_options.onSelect) {
      _options.onSelect(index);
      update();
    }
    return;
  }
}

QCoro::Task<void> ToolPaletteSlots::_replaceAsync(int index, QColor color) {
  if (!_options.pickColor) co_return;
  QPointer<ToolPaletteSlots> self(this);
  // The callbacks outlive the row, which the picker's closing may remove.
  const auto onReplace = _options.onReplace;
  const std::optional<QColor> picked = co_await _options.pickColor(color);
  // The row may be gone by now, so only locals and the guarded pointer are used. A cancelled pick
  // is nullopt and skips the callback.
  if (picked && onReplace) onReplace(index, picked->rgba());
  if (self) self->update();
}
