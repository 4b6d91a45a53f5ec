/*
 * Draws one layer as a row and sorts left presses on it into taps and drags. A press starts a
 * timer: a release before it fires is a tap, and its firing starts a drag, after which moves and
 * the release are passed on. The tile changes no layer itself but reports through its callbacks,
 * and it shows the layer as it was at construction, so a changed layer needs a new tile. Its look
 * can be changed later through setLook.
 */
#include "pages/study/document_layer_tile.h"

#include "pages/study/study_detail_icon.h"
#include "pages/study/study_detail_night_palette.h"
#include "pages/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// Fill and border of each look, by day and by night.
QString styleOf(LayerTileLook look, bool dark) {
  // The plain look leaves the switch and shares the final return, which also gives the function a
  // result for a value outside the enum.
  switch (look) {
    case LayerTileLook::current:
      return dark ? QStringLiteral("background: #1D3B6E; border: 1.5px solid #7BA2FF;")
                  : QStringLiteral("background: #EEF3FF; border: 1.5px solid #2D5BFF;");
    case LayerTileLook::mergeAllowed:
      return dark ? QStringLiteral("background: #1F2937; border: 1.5px solid #7BA2FF;")
                  : QStringLiteral("background: #F8FAFF; border: 1.5px solid #2D5BFF;");
    case LayerTileLook::mergeRefused:
      return dark ? QStringLiteral("background: #3A1F24; border: 1.5px solid #FF7A7A;")
                  : QStringLiteral("background: #FFF5F5; border: 1.5px solid #E5484D;");
    case LayerTileLook::lifted:
      return dark ? QStringLiteral("background: #2A3548; border: 1.5px solid #7BA2FF;")
                  : QStringLiteral("background: #FFFFFF; border: 1.5px solid #AFC5FF;");
    case LayerTileLook::plain:
      break;
  }
  return dark ? QStringLiteral("background: #1F2937; border: 1.5px solid #2A3548;")
              : QStringLiteral("background: #F7F8FB; border: 1.5px solid #E4E9F8;");
}

// The button belongs to the parent; the caller connects its click and places it in a layout.
QToolButton* actionButton(QWidget* parent, StudyDetailIcon icon, const QColor& color, const QString& tooltip,
                          const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(studyDetailIcon(icon, color, 18));
  button->setIconSize(QSize(18, 18));
  button->setFixedSize(28, 28);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  return button;
}

}  // namespace

DocumentLayerTile::DocumentLayerTile(QWidget* parent, const DocumentLayer& layer, bool current, bool dark,
                                     QWidget* thumbnail, Actions actions)
    : QFrame(parent), _layerId(layer.id), _current(current), _dark(dark), _actions(std::move(actions)) {
  // Must be set before setLook, which uses the name as the selector of its style sheet.
  setObjectName(QStringLiteral("layer_tile_") + layer.id);
  const StudyDetailNightPalette& colours = dark ? StudyDetailNightPalette::night() : StudyDetailNightPalette::day();
  setFixedHeight(58);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 4, 6);
  row->setSpacing(4);
  auto* handle = new QLabel(this);
  handle->setPixmap(studyDetailIcon(StudyDetailIcon::dragHandle, QColor(QRgb(0x9CA3AF)), 16).pixmap(16, 16));
  // The handle, the name and the pill let mouse events through to the tile, so a press on them can
  // become a tap or a drag too.
  handle->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(handle);
  // Takes over the thumbnail, which the panel creates without a parent.
  thumbnail->setParent(this);
  row->addWidget(thumbnail);
  // The name gives way first when the panel is narrow.
  auto* name = new ElidedLabel(layer.name, this);
  name->setObjectName(QStringLiteral("layer_name"));
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  name->setStyleSheet(QStringLiteral("border: none; background: transparent; font-size: 13px; color: %1;")
                          .arg(colours.strongText.name()));
  row->addWidget(name, 1);
  if (current) {
    auto* pill = new QLabel(QStringLiteral("当前"), this);
    pill->setObjectName(QStringLiteral("layer_current_pill"));
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    pill->setStyleSheet(
        QStringLiteral("background: #2D5BFF; color: white; border: none; border-radius: 8px; padding: 0 6px;"
                       "font-size: 10px;"));
    pill->setFixedHeight(16);
    row->addWidget(pill);
  }
  // The icon shows the present state while the tooltip names what a click will do: a visible layer
  // has the open eye and the tip for hiding. The lock button follows the same scheme.
  auto* visible = actionButton(this, layer.isVisible ? StudyDetailIcon::eye : StudyDetailIcon::eyeOff, colours.icon,
                               layer.isVisible ? QStringLiteral("隐藏图层") : QStringLiteral("显示图层"),
                               QStringLiteral("layer_visibility"));
  auto* lock = actionButton(this, layer.isLocked ? StudyDetailIcon::lock : StudyDetailIcon::unlock, colours.icon,
                            layer.isLocked ? QStringLiteral("解锁图层") : QStringLiteral("锁定图层"),
                            QStringLiteral("layer_lock"));
  auto* more = actionButton(this, StudyDetailIcon::more, colours.icon, QStringLiteral("更多"), QStringLiteral("layer_more"));
  connect(visible, &QToolButton::clicked, this, [this] { _actions.toggleVisible(); });
  connect(lock, &QToolButton::clicked, this, [this] { _actions.toggleLocked(); });
  // The button itself is handed over so that the menu can be placed beside it.
  connect(more, &QToolButton::clicked, this, [this, more] {
    if (_actions.showMenu) _actions.showMenu(*more);
  });
  row->addWidget(visible);
  row->addWidget(lock);
  row->addWidget(more);
  _pressTimer.setSingleShot(true);
  _pressTimer.setInterval(pressDelayMs);
  // A press held for the full delay becomes a drag even if the pointer hasn't moved. It starts
  // from the point of the press, so the grab offset is that of the place first touched.
  connect(&_pressTimer, &QTimer::timeout, this, [this] {
    _dragging = true;
    if (_actions.dragStarted) _actions.dragStarted(_pressedAt);
  });
  setLook(current ? LayerTileLook::current : LayerTileLook::plain);
}

void DocumentLayerTile::setLook(LayerTileLook look) {
  // Callers may ask for plain without knowing whether the layer is current; the current tile then
  // gets its own look back, for example after a drag has passed over it.
  if (look == LayerTileLook::plain && _current) look = LayerTileLook::current;
  _look = look;
  // The selector limits fill and border to the tile itself; without it, the rule would apply to
  // the child widgets as well.
  setStyleSheet(QStringLiteral("#%1 { %2 border-radius: 10px; }").arg(objectName(), styleOf(look, _dark)));
}

void DocumentLayerTile::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class and never start the timer, so they can neither select nor
  // drag.
  if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  // Kept in global coordinates, which stay valid when the tile is moved or flattened during the
  // drag.
  _pressedAt = event->globalPosition().toPoint();
  _dragging = false;
  _pressTimer.start();
}

void DocumentLayerTile::mouseMoveEvent(QMouseEvent* event) {
  // Moves before the delay has passed are ignored: they neither start the drag sooner nor cancel
  // the press.
  if (_dragging && _actions.dragMoved) _actions.dragMoved(event->globalPosition().toPoint());
}

void DocumentLayerTile::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the timer is stopped, since stopping makes it inactive. With a delay of 180 ms, a
  // release after 120 ms finds it active and is a tap; one after 250 ms ends a drag.
  const bool wasPress = _pressTimer.isActive();
  _pressTimer.stop();
  if (_dragging) {
    // Cleared before the callback, which may end the drag and replace this tile by a rebuild.
    _dragging = false;
    if (_actions.dragReleased) _actions.dragReleased(event->globalPosition().toPoint());
  } else if (wasPress && rect().contains(event->position().toPoint())) {
    // Reached only if the pointer is still inside the tile, so sliding off before release cancels
    // the tap.
    _actions.makeCurrent();
  }
}
