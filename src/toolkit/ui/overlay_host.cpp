/*
 * Keeps a list of overlays, bottom first, and lays them out as children of one window. Both insert
 * paths end in show, which records the overlay, places it and raises it. An event filter on the
 * window and on the anchors' ancestor chains places all overlays again when geometry changes, and
 * restores the stacking when the window gains a child.
 */
#include "toolkit/ui/overlay_host.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace tk {

namespace {

// A widget without a layout usually has an invalid size hint, so its current size is used then.
QSize ownSize(const QWidget& overlay) {
  const QSize hint = overlay.sizeHint();
  return hint.isValid() ? hint.expandedTo(overlay.minimumSize()) : overlay.size();
}

}  // namespace

// Being a child of the window ties the host's life to it and is also how of() finds the host.
OverlayHost::OverlayHost(QWidget& window) : QObject(&window), _window(window) { window.installEventFilter(this); }

void OverlayHost::coverWindow(const QWidget& context, QWidget* overlay) {
  if (auto* overlays = of(&context)) {
    overlays->insert(overlay);
    return;
  }
  overlay->setGeometry(context.window()->rect());
  overlay->show();
  overlay->raise();
}

QWidget& OverlayHost::coveredArea(const QWidget& context) {
  if (OverlayHost* host = of(&context)) return host->window();
  // From the top-level window, the host lies within.
  QWidget* window = context.window();
  // OverlayHost has no Q_OBJECT macro, which Qt's typed child search needs, so each descendant is
  // tested with dynamic_cast.
  for (QObject* object : window->findChildren<QObject*>()) {
    if (auto* host = dynamic_cast<OverlayHost*>(object)) return host->window();
  }
  return *window;
}

OverlayHost* OverlayHost::of(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    for (QObject* child : widget->children()) {
      if (auto* host = dynamic_cast<OverlayHost*>(child)) return host;
    }
  }
  return nullptr;
}

void OverlayHost::insert(QWidget* overlay) { show(overlay, std::nullopt); }

void OverlayHost::insertAnchored(QWidget* overlay, QWidget& anchor, OverlayPlacement placement) {
  watchAnchorChain(anchor);
  show(overlay, Anchor{&anchor, {}, placement});
}

void OverlayHost::insertAnchored(QWidget* overlay, const QRect& anchor, OverlayPlacement placement) {
  show(overlay, Anchor{nullptr, anchor, placement});
}

void OverlayHost::show(QWidget* overlay, std::optional<Anchor> anchor) {
  // Showing an overlay again replaces its entry, so it has one entry, on top, with the new anchor.
  std::erase_if(_overlays, [overlay](const Shown& shown) { return shown.overlay == overlay; });
  _overlays.push_back({overlay, std::move(anchor)});
  overlay->setParent(&_window);
  place(_overlays.back());
  // setParent hides a widget that gets a new parent, so show must come after it; placing first
  // avoids a frame at the old geometry.
  overlay->show();
  overlay->raise();
}

// A widget gets no move event when an ancestor moves, though its place in the window changes, so
// every widget between the anchor and the window is watched.
void OverlayHost::watchAnchorChain(QWidget& anchor) {
  for (QWidget* widget = &anchor; widget && widget != &_window; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
  }
}

void OverlayHost::remove(QWidget* overlay) {
  // An overlay without an entry is left alone, so removing one twice does nothing the second time.
  if (std::erase_if(_overlays, [overlay](const Shown& shown) { return shown.overlay == overlay; }) == 0) return;
  overlay->hide();
  overlay->deleteLater();
}

std::vector<QWidget*> OverlayHost::overlays() const {
  std::vector<QWidget*> shown;
  for (const Shown& entry : _overlays) {
    // The pointer is null when the overlay was deleted elsewhere; its entry may still be in the
    // list.
    if (entry.overlay) shown.push_back(entry.overlay);
  }
  return shown;
}

void OverlayHost::place(Shown& shown) {
  if (!shown.overlay) return;
  if (!shown.anchor) {
    shown.overlay->setGeometry(_window.rect());
    return;
  }
  Anchor& anchor = *shown.anchor;
  // The rectangle is stored back, so that the last one known still serves once the widget is gone.
  if (anchor.widget) anchor.rect = QRect(anchor.widget->mapTo(&_window, QPoint(0, 0)), anchor.widget->size());
  shown.overlay->setGeometry(placeOverlay(anchor.rect, ownSize(*shown.overlay), anchor.placement, _window.rect()));
}

void OverlayHost::placeAll() {
  for (Shown& shown : _overlays) place(shown);
}

void OverlayHost::keepOverlaysOnTop() {
  // Raising from the bottom up leaves the latest overlay on top and the order among them
  // unchanged.
  for (QWidget* overlay : overlays()) overlay->raise();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize || type == QEvent::Move) {
    // The window's own moves change nothing inside it.
    if (watched != &_window || type == QEvent::Resize) placeAll();
  } else if (watched == &_window && type == QEvent::ChildAdded) {
    // Content added later would otherwise lie above the overlays; the new
    // child is not fully made yet, so the order is fixed after this turn.
    QTimer::singleShot(0, this, &OverlayHost::keepOverlaysOnTop);
  }
  return false;
}

}  // namespace tk
