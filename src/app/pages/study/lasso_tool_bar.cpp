/*
 * Shows a floating row of buttons with an arrow towards a target rectangle, for a single use.
 * place works out the geometry once, and the buttons and the painting both follow the stored
 * placement. A tap on a button, or a press outside seen by an application-wide event filter, hides
 * the bar, schedules its deletion and then runs the matching callback. The bar shows itself on
 * construction and must be created with new, since it deletes itself.
 */
#include "pages/study/lasso_tool_bar.h"

#include "utils/triangle_painter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabletEvent>
#include <QTouchEvent>

namespace {

// Dark in both themes.
const QColor background(0x33, 0x33, 0x33);
const QColor arrowBorder(0x44, 0x44, 0x44);
const QColor divider(0x55, 0x55, 0x55);

// Reduces mouse, pen and touch presses to one global position; other events, and a touch without
// points, give none.
std::optional<QPointF> pressPosition(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
      return static_cast<const QSinglePointEvent&>(event).globalPosition();
    case QEvent::TouchBegin: {
      const auto& touch = static_cast<const QTouchEvent&>(event);
      if (touch.points().isEmpty()) return std::nullopt;
      return touch.points().front().globalPosition();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

LassoToolBar::Placement LassoToolBar::place(const QRect& target, int barWidth, QSize window) {
  Placement placement;
  const QPoint anchor = target.center();
  int x = anchor.x() - barWidth / 2;
  // With a window 400 wide, a bar of 200 and a target centred at 379, x starts at 279, would end
  // at 479 and is moved to 192, leaving a margin of 8. The next line comes second so that a bar
  // wider than the window starts at 8 rather than left of it.
  if (x + barWidth > window.width()) x = window.width() - barWidth - 8;
  if (x < 0) x = 8;
  const int lo = std::max(x, target.left());
  const int hi = std::min(x + barWidth, target.right() + 1);
  // The arrow is centred on the stretch shared by bar and target, then made relative to the bar.
  // For a bar from 192 to 392 and a target from 360 to 400 the middle is 376, or 184 within the
  // bar, less half the arrow. Clamping keeps the arrow within the bar's width.
  placement.arrowLeft = std::clamp((lo + hi) / 2 - arrowWidth / 2 - x, 0, barWidth - arrowWidth);
  // QRect::bottom is the last row inside the target, hence the extra 1 before the gap of 5: bottom
  // 299 gives y 305.
  int y = target.bottom() + 1 + 5;
  const int height = buttonHeight + arrowHeight;
  if (y + height > window.height()) {
    y = target.top() - height - 5;
    placement.arrowUp = false;
  }
  placement.topLeft = QPoint(x, y);
  return placement;
}

LassoToolBar::LassoToolBar(QWidget* window, QStringList labels, const QRect& target,
                           std::function<void(QString)> onTap, std::function<void()> onOutside)
    : QWidget(window), _labels(std::move(labels)), _onTap(std::move(onTap)), _onOutside(std::move(onOutside)) {
  // One pixel is added between neighbouring buttons for the divider, so three labels need three
  // button widths plus 2.
  const int width = buttonWidth * int(_labels.size()) + int(_labels.size()) - 1;
  _placement = place(target, width, window->size());
  setGeometry(QRect(_placement.topLeft, QSize(width, buttonHeight + arrowHeight)));
  setAttribute(Qt::WA_TranslucentBackground);
  const int top = _placement.arrowUp ? arrowHeight : 0;
  for (int i = 0; i < _labels.size(); ++i) {
    auto* button = new QPushButton(_labels[i], this);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(i * (buttonWidth + 1), top, buttonWidth, buttonHeight);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 13px; }"
                                         "QPushButton:pressed { background: rgba(255,255,255,40); }"));
    connect(button, &QPushButton::clicked, this, [this, label = _labels[i]] { tap(label); });
  }
  // Presses outside are not delivered to the bar, so they have to be watched on the application;
  // the destructor takes the filter off again.
  qApp->installEventFilter(this);
  show();
  raise();
}

LassoToolBar::~LassoToolBar() { qApp->removeEventFilter(this); }

void LassoToolBar::tap(const QString& label) {
  // The bar goes first, so that one bar never starts two actions.
  auto onTap = _onTap;
  hide();
  deleteLater();
  onTap(label);
}

QRect LassoToolBar::_barRect() const {
  return QRect(0, _placement.arrowUp ? arrowHeight : 0, width(), buttonHeight);
}

void LassoToolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath surface;
  surface.addRoundedRect(QRectF(_barRect()), 5, 5);
  painter.fillPath(surface, background);
  painter.setPen(divider);
  const QRect bar = _barRect();
  for (int i = 1; i < _labels.size(); ++i) {
    // The free pixel just left of button i; for i = 1 that is x = buttonWidth, right after the
    // first button.
    const int x = i * (buttonWidth + 1) - 1;
    painter.drawLine(x, bar.top() + 8, x, bar.bottom() - 8);
  }
  painter.save();
  // An upward arrow fills the strip above the bar, a downward one starts on the row just below it.
  painter.translate(_placement.arrowLeft, _placement.arrowUp ? 0 : bar.bottom() + 1);
  TrianglePainter(background, _placement.arrowUp ? ArrowSide::up : ArrowSide::down, arrowBorder)
      .paint(painter, QSizeF(arrowWidth, arrowHeight));
  painter.restore();
}

bool LassoToolBar::eventFilter(QObject*, QEvent* event) {
  const auto pressed = pressPosition(*event);
  // A hidden bar is only waiting for its deletion. Ignoring it here keeps the callback from
  // running again when the same press is delivered to further objects.
  if (!pressed || !isVisible()) return false;
  if (rect().contains(mapFromGlobal(pressed->toPoint()))) return false;
  // Copied so that the callback stays valid even if running it destroys the bar.
  auto onOutside = _onOutside;
  hide();
  deleteLater();
  onOutside();
  // The press is not swallowed, so it still reaches whatever lies under it.
  return false;
}
