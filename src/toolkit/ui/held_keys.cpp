#include "toolkit/ui/held_keys.h"

#include "toolkit/ui/key_event_data.h"
#include "toolkit/ui/logical_key_table.h"
#include "toolkit/ui/logical_keyboard_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace tk {

namespace {

// Follows every key press and release of the application. A key's release
// goes to the window that has the keyboard when it comes: once the keyboard
// moves to another window (Return closing a dialog), the keys held before
// are forgotten, or one never seen released would stay held for good.
class HeldKeyFilter : public QObject {
 public:
  explicit HeldKeyFilter(QObject* parent) : QObject(parent) {
    // Leaving the application moves the keyboard to no window of it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { held.clear(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A key event reaches the filter once per object on its way up; only
    // its first delivery changes the set, which is idempotent anyway.
    if (event->type() == QEvent::KeyPress) {
      held.insert(LogicalKeyTable::logicalKeyOf(static_cast<QKeyEvent*>(event)->key()));
    } else if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      held.remove(LogicalKeyTable::logicalKeyOf(static_cast<QKeyEvent*>(event)->key()));
    }
    return QObject::eventFilter(watched, event);
  }

  QSet<qint64> held;
};

HeldKeyFilter*& filter() {
  static HeldKeyFilter* instance = nullptr;
  return instance;
}

}  // namespace

void HeldKeys::ensureInstalled() {
  if (filter() || !qApp) return;
  filter() = new HeldKeyFilter(qApp);
  qApp->installEventFilter(filter());
}

QSet<qint64> HeldKeys::heldFor(const QKeyEvent& event) {
  namespace K = LogicalKeyboardKey;
  QSet<qint64> held = filter() ? filter()->held : QSet<qint64>{};
  const KeyEventData data = KeyEventData::of(event);
  if (data.type == KeyEventData::Type::up) {
    held.remove(data.logicalKey);
  } else {
    held.insert(data.logicalKey);
  }
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  if (modifiers & Qt::ControlModifier) held.insert(K::controlLeft);
  if (modifiers & Qt::AltModifier) held.insert(K::altLeft);
  if (modifiers & Qt::ShiftModifier) held.insert(K::shiftLeft);
  if (modifiers & Qt::MetaModifier) held.insert(K::metaLeft);
  return held;
}

}  // namespace tk
