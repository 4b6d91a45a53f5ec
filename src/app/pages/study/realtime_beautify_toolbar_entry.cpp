/*
 * Paints the wand button that switches realtime beautification and carries a small arrow for its
 * panel. A click only starts the change on the controller; the subscription to its enabled value
 * then calls _refresh, which updates the arrow and repaints. The controller may be null: the entry
 * then looks switched off and a click reports a message instead. The actions are optional too and
 * are tested before each call. Opening and hiding the panel is left to whoever supplies them.
 */
#include "pages/study/realtime_beautify_toolbar_entry.h"

#include "controllers/realtime_beautify_controller.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "toolkit/async/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

const QString RealtimeBeautifyToolbarEntry::unavailable = QStringLiteral("字迹美化暂不可用");

RealtimeBeautifyToolbarEntry::RealtimeBeautifyToolbarEntry(QWidget* parent,
                                                           std::shared_ptr<RealtimeBeautifyController> controller,
                                                           Actions actions)
    : QWidget(parent), _controller(std::move(controller)), _actions(std::move(actions)), _arrow(new QToolButton(this)) {
  setObjectName(QStringLiteral("beautify_toolbar_entry"));
  setToolTip(QStringLiteral("字迹美化"));
  setFixedSize(44, 32);
  setCursor(Qt::PointingHandCursor);
  _arrow->setObjectName(QStringLiteral("beautify_panel_arrow"));
  _arrow->setFixedSize(16, 16);
  _arrow->setIconSize(QSize(12, 12));
  // The arrow is a button of its own and handles its clicks itself, so they do not reach
  // mouseReleaseEvent and leave the switch alone.
  connect(_arrow, &QToolButton::clicked, this, [this] {
    if (_actions.togglePanel) _actions.togglePanel();
  });
  if (_controller) _enabled = _controller->enabled.subscribe([this](bool) { _refresh(); });
  // Needed even without a controller, as it gives the arrow its first icon and colours and hides
  // it while the feature is off.
  _refresh();
}

bool RealtimeBeautifyToolbarEntry::_isOn() const { return _controller && _controller->enabled.value(); }

void RealtimeBeautifyToolbarEntry::_refresh() {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  _arrow->setIcon(studyDetailIcon(StudyDetailIcon::arrowDown, colors.accent, 12));
  _arrow->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; }")
                            .arg(colors.topBarBackground.name(), colors.divider.name()));
  _arrow->setVisible(_isOn());
  update();
}

void RealtimeBeautifyToolbarEntry::resizeEvent(QResizeEvent*) {
  // Keeps the arrow in the lower right corner: in an entry of 44 by 32 its top left is at (28,
  // 16).
  _arrow->move(width() - _arrow->width(), height() - _arrow->height());
}

void RealtimeBeautifyToolbarEntry::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the entry cancels the click, as with an ordinary button.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (!_controller) {
    if (_actions.showMessage) _actions.showMessage(unavailable);
    return;
  }
  const bool enable = !_controller->enabled.value();
  // The panel is hidden before switching off, because the arrow that toggles it disappears once
  // the value is false.
  if (!enable && _actions.hidePanel) _actions.hidePanel();
  // Nothing is redrawn here; the look changes when the controller's enabled value does.
  tk::detach(_controller->setEnabledAsync(enable), QStringLiteral("switching realtime beautification"));
}

void RealtimeBeautifyToolbarEntry::paintEvent(QPaintEvent*) {
  const StudyDetailNightPalette& colors = StudyDetailNightPalette::of(*this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool on = _isOn();
  if (on) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.dragPlaceholderBackground);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // The 20 pixel icon is centred, which puts it at (12, 6) in the fixed 44 by 32 entry.
  const QRect iconBox(QPoint((width() - 20) / 2, (height() - 20) / 2), QSize(20, 20));
  studyDetailIcon(StudyDetailIcon::magicWand, on ? colors.accent : colors.icon, 20).paint(&painter, iconBox);
  if (on) {
    painter.setBrush(colors.accent);
    painter.drawEllipse(QRectF(iconBox.right() - 5, iconBox.bottom() - 5, 7, 7));
  }
}
