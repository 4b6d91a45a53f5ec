#include "toolkit/ui/overlay_host.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace tk {

OverlayHost::OverlayHost(QWidget& window) : QObject(&window), _window(window) { window.installEventFilter(this); }

OverlayHost* OverlayHost::of(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    for (QObject* child : widget->children()) {
      if (auto* host = dynamic_cast<OverlayHost*>(child)) return host;
    }
  }
  return nullptr;
}

void OverlayHost::insert(QWidget* overlay) {
  std::erase(_overlays, overlay);
  _overlays.emplace_back(overlay);
  overlay->setParent(&_window);
  overlay->setGeometry(_window.rect());
  overlay->show();
  overlay->raise();
}

void OverlayHost::remove(QWidget* overlay) {
  if (std::erase(_overlays, overlay) == 0) return;
  overlay->hide();
  overlay->deleteLater();
}

std::vector<QWidget*> OverlayHost::overlays() const {
  std::vector<QWidget*> shown;
  for (const QPointer<QWidget>& overlay : _overlays) {
    if (overlay) shown.push_back(overlay);
  }
  return shown;
}

void OverlayHost::keepOverlaysOnTop() {
  for (QWidget* overlay : overlays()) overlay->raise();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &_window) return false;
  if (event->type() == QEvent::Resize) {
    for (QWidget* overlay : overlays()) overlay->setGeometry(_window.rect());
  } else if (event->type() == QEvent::ChildAdded) {
    // Content added later would otherwise lie above the overlays; the new
    // child is not fully made yet, so the order is fixed after this turn.
    QTimer::singleShot(0, this, &OverlayHost::keepOverlaysOnTop);
  }
  return false;
}

}  // namespace tk
