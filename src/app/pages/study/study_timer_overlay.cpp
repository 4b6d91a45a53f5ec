/*
 * Draws the study timer's pill over a page and turns its buttons into calls on the timer
 * controller. The controller's status, time and visibility come back through subscriptions into
 * one rebuild, which reads them afresh and then places the panel. The place is two fractions plus
 * the offset of a running drag; the event filter, set on both the page and the time label, moves
 * that offset, and the end of a drag folds it into the fractions.
 */
#include "pages/study/study_timer_overlay.h"

#include "pages/study/study_detail_shadow.h"
#include "controllers/study_timer_controller.h"
#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

QToolButton* circleButton(QWidget* parent, const QString& name, StudyDetailIcon icon, const QString& tooltip,
                          const QString& background) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setFixedSize(30, 30);
  button->setIcon(studyDetailIcon(icon, QColor(QRgb(0x394150)), 18));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(tooltip);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 15px; background: %1; }").arg(background));
  return button;
}

}  // namespace

StudyTimerOverlay::StudyTimerOverlay(QWidget& page, StudyTimerController& controller, std::function<void()> closeAction)
    : QFrame(&page), _controller(controller), _page(page) {
  setObjectName(QStringLiteral("study_timer_panel"));
  const StudyDetailNightPalette& colours = StudyDetailNightPalette::of(page);
  setStyleSheet(QStringLiteral("#study_timer_panel { background: %1; border: 1px solid %2; border-radius: 19px; }")
                    .arg(colours.menuBackground.name(), colours.divider.name()));
  applyStudyDetailShadow(*this, 18, 3, 50);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  _playPause = circleButton(this, QStringLiteral("study_timer_play_pause"), StudyDetailIcon::play, QStringLiteral("开始"),
                            QStringLiteral("#E3ECFF"));
  _value = new QLabel(this);
  _value->setObjectName(QStringLiteral("study_timer_value"));
  _value->setAlignment(Qt::AlignCenter);
  _value->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: %1;").arg(colours.strongText.name()));
  _value->setCursor(Qt::OpenHandCursor);
  _value->installEventFilter(this);
  auto* reset = circleButton(this, QStringLiteral("study_timer_reset"), StudyDetailIcon::refresh, QStringLiteral("重置"),
                             QStringLiteral("transparent"));
  auto* close = circleButton(this, QStringLiteral("study_timer_close"), StudyDetailIcon::close, QStringLiteral("关闭"),
                             QStringLiteral("#EEEEEE"));
  row->addWidget(_playPause);
  row->addWidget(_value, 1);
  row->addWidget(reset);
  row->addWidget(close);
  connect(_playPause, &QToolButton::clicked, this, [this] {
    if (_controller.isRunning()) {
      _controller.pause();
    } else {
      _controller.start();
    }
  });
  connect(reset, &QToolButton::clicked, this, [this] { _controller.reset(); });
  // Leaves the controller alone. closeAction must hold a function, since calling an empty
  // std::function throws.
  connect(close, &QToolButton::clicked, this, [closeAction] { closeAction(); });
  _subscriptions.push_back(_controller.status.subscribe([this](StudyTimerStatus) { _rebuild(); }));
  _subscriptions.push_back(_controller.displayedDuration.subscribe([this](std::chrono::milliseconds) { _rebuild(); }));
  _subscriptions.push_back(_controller.isVisible.subscribe([this](bool) { _rebuild(); }));
  _page.installEventFilter(this);
  _rebuild();
}

QString StudyTimerOverlay::_formatDuration(std::chrono::milliseconds duration) {
  // Part seconds are cut off and negative times become zero: 3725900 ms gives 3725 s, shown as
  // 01:02:05. From 100 hours on the first field grows wider.
  const qint64 s = std::clamp<qint64>(duration.count() / 1000, 0, 2147483647);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

StudyTimerOverlay::Room StudyTimerOverlay::roomIn(const QSize& page) {
  // A page of 1000 by 700 gives a width of 200 and leaves 1000 - 8 - 200 - 8 = 784 pixels of
  // travel across and 646 down. A page 190 wide would leave -6; the max makes that 0, because the
  // clamps in placeIn need an upper bound no less than the lower.
  const int width = std::clamp(page.width() - 16, 180, 200);
  const double x0 = 8;
  const double y0 = 8;
  return {width, x0, y0, std::max(0.0, page.width() - 8 - width - x0),
          std::max(0.0, page.height() - 8.0 - panelHeight - y0)};
}

QRect StudyTimerOverlay::placeIn(const QSize& page) const {
  const Room room = roomIn(page);
  // With 784 and 646 of room, the starting fractions 1 and 0.16 put the panel at 792 and 111. The
  // clamp covers the drag offset too, so the panel stops at the margin when the pointer goes
  // further.
  const double left = std::clamp(_horizontalFraction * room.fw + room.x0 + _dragOffset.x(), room.x0, room.x0 + room.fw);
  const double top = std::clamp(_verticalFraction * room.fh + room.y0 + _dragOffset.y(), room.y0, room.y0 + room.fh);
  return {int(left), int(top), room.width, panelHeight};
}

void StudyTimerOverlay::endDrag(const QSize& page, QPointF offset) {
  const Room room = roomIn(page);
  // The same limits as in placeIn, less the margin, so the panel does not jump on release. From
  // fraction 1 in 784 pixels, a drag of -196 gives 588 and so 0.75.
  const double x = std::clamp(_horizontalFraction * room.fw + offset.x(), 0.0, room.fw);
  const double y = std::clamp(_verticalFraction * room.fh + offset.y(), 0.0, room.fh);
  _horizontalFraction = room.fw == 0 ? 0 : x / room.fw;
  _verticalFraction = room.fh == 0 ? 0 : y / room.fh;
  // Cleared before placing, or the move would count twice.
  _dragOffset = {};
  _place();
}

void StudyTimerOverlay::_rebuild() {
  const bool running = _controller.isRunning();
  _playPause->setIcon(studyDetailIcon(running ? StudyDetailIcon::pause : StudyDetailIcon::play, QColor(QRgb(0x2D5BFF)), 18));
  _playPause->setToolTip(running ? QStringLiteral("暂停") : QStringLiteral("开始"));
  _value->setText(_formatDuration(_controller.displayedDuration.value()));
  setVisible(_controller.isVisible.value());
  _place();
}

void StudyTimerOverlay::_place() {
  setGeometry(placeIn(_page.size()));
  raise();
}

bool StudyTimerOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only observed: it goes on to the base class and still reaches the page.
  if (watched == &_page && event->type() == QEvent::Resize) _place();
  if (watched != _value) return QFrame::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      _dragging = true;
      // Global coordinates, because the label moves with the panel and a local position would
      // shift under the pointer.
      _dragStart = mouse->globalPosition();
      return true;
    case QEvent::MouseMove:
      if (!_dragging) break;
      // Kept in a member, so a rebuild in mid-drag, as when the time changes, leaves the panel
      // under the pointer.
      _dragOffset = mouse->globalPosition() - _dragStart;
      _place();
      return true;
    case QEvent::MouseButtonRelease:
      if (!_dragging) break;
      _dragging = false;
      endDrag(_page.size(), mouse->globalPosition() - _dragStart);
      return true;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}
