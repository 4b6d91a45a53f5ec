/*
 * Draws the window's icon and title and runs the three buttons that act on the window. The
 * window's state is not tracked step by step: its events, the colour scheme's signal and palette
 * changes lead to refresh, which reads the state again and brings the buttons into line. The same
 * event filter also watches the buttons' keys, so that Tab walks along the strip and focusLeft is
 * emitted when it runs off either end.
 */
#include "runner/touch_title_bar.h"

#include "runner/desktop_color_scheme.h"
#include "runner/frameless_window_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {

const QColor kDarkBackground(32, 32, 32);
const QColor kDarkTitle(242, 242, 242);

struct ButtonFace {
  TitleBarButton::Glyph glyph;
  const char* name;
};

// The order must match the Button enum, because the constructor uses one index for the face, the
// slot in _buttons and the action passed to press.
const ButtonFace kFaces[] = {
    {TitleBarButton::Glyph::minimise, "最小化"},
    {TitleBarButton::Glyph::maximise, "最大化"},
    {TitleBarButton::Glyph::close, "关闭"},
};

}  // namespace

TouchTitleBar::TouchTitleBar(QWidget* window)
    : QWidget(window), _window(window), _scheme(new DesktopColorScheme(this)) {
  setFixedHeight(height);
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The stretch pushes the buttons to the right end, where paintEvent leaves buttonStripWidth free
  // for them.
  layout->addStretch();
  for (int index = 0; index < int(_buttons.size()); ++index) {
    auto* button = new TitleBarButton(kFaces[index].glyph, this);
    const QString name = QString::fromUtf8(kFaces[index].name);
    button->setText(name);
    button->setAccessibleName(name);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this, index] { press(Button(index)); });
    layout->addWidget(button);
    _buttons[index] = button;
  }
  _window->installEventFilter(this);
  connect(_scheme, &DesktopColorScheme::changed, this, &TouchTitleBar::refresh);
  // Comes after the loop because it uses the buttons.
  refresh();
}

void TouchTitleBar::focusFirstButton() { _buttons[minimise]->setFocus(Qt::TabFocusReason); }

QColor TouchTitleBar::backgroundColour(const QPalette& palette, bool dark) {
  return dark ? kDarkBackground : palette.color(QPalette::Window);
}

void TouchTitleBar::press(Button which) {
  switch (which) {
    case minimise: _window->showMinimized(); break;
    case maximise: FramelessWindowFrame::toggleMaximized(_window); break;
    case close: _window->close(); break;
  }
  // The focus goes back to where the user works.
  Q_EMIT focusLeft();
}

void TouchTitleBar::refresh() {
  _dark = _scheme->prefersDark();
  const bool maximized = _window->isMaximized();
  TitleBarButton* toggle = _buttons[maximise];
  const QString name = maximized ? QStringLiteral("还原") : QStringLiteral("最大化");
  toggle->setText(name);
  toggle->setAccessibleName(name);
  // The glyph shows what a click will do, so a maximised window offers restore.
  toggle->setGlyph(maximized ? TitleBarButton::Glyph::restore : TitleBarButton::Glyph::maximise);
  for (TitleBarButton* button : _buttons) button->setDark(_dark);
  update();
}

QColor TouchTitleBar::titleColour() const {
  // An inactive window's title is greyed in light and dark alike.
  if (!_window->isActiveWindow()) return palette().color(QPalette::Disabled, QPalette::WindowText);
  return _dark ? kDarkTitle : palette().color(QPalette::WindowText);
}

void TouchTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), backgroundColour(palette(), _dark));
  // With a height of 41 and an icon of 17, 12 rows stay free above and below.
  const QRect iconRect(iconLeft, (height - iconSize) / 2, iconSize, iconSize);
  _window->windowIcon().paint(&painter, iconRect);
  // Both corners are inclusive, hence the - 1: in a strip 800 wide the buttons start at 656 and
  // the title runs from 34 to 648, which leaves the gap of 7.
  const QRect titleRect(QPoint(titleLeft, 0), QPoint(width() - buttonStripWidth - titleGap - 1, height - 1));
  if (titleRect.width() <= 0) return;
  painter.setPen(titleColour());
  painter.setFont(font());
  const QString title = painter.fontMetrics().elidedText(_window->windowTitle(), Qt::ElideRight, titleRect.width());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

bool TouchTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window) {
    switch (event->type()) {
      case QEvent::WindowStateChange:
      case QEvent::WindowTitleChange:
      case QEvent::WindowIconChange:
      case QEvent::ActivationChange:
        refresh();
        break;
      default:
        break;
    }
    // The window still has to handle its own events, so they are watched but not consumed.
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Shift+Tab arrives as a key of its own, Key_Backtab.
  const int step = key->key() == Qt::Key_Tab ? 1 : key->key() == Qt::Key_Backtab ? -1 : 0;
  if (step == 0) return false;
  const auto found = std::find(_buttons.begin(), _buttons.end(), watched);
  if (found == _buttons.end()) return false;
  moveFocusFrom(int(found - _buttons.begin()), step);
  // Consuming the key keeps Qt from moving the focus a second time.
  return true;
}

void TouchTitleBar::moveFocusFrom(int index, int step) {
  // From close, index 2, Tab leads to 3 and from minimise Shift+Tab leads to -1; both lie outside
  // the strip.
  const int next = index + step;
  if (next < 0 || next >= int(_buttons.size())) {
    Q_EMIT focusLeft();
    return;
  }
  _buttons[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TouchTitleBar::changeEvent(QEvent* event) {
  // A new application palette may turn the fallback light or dark.
  if (event->type() == QEvent::PaletteChange) refresh();
  QWidget::changeEvent(event);
}
