#include "toolkit/ui/key_event_data.h"

#include "toolkit/ui/logical_key_table.h"
#include "toolkit/ui/logical_keyboard_key.h"

#include <QApplication>
#include <QKeyEvent>

namespace tk {

namespace {

// Follows every key press and release of the application; the held keys are
// forgotten when the application stops being active, since their releases
// then go elsewhere.
class HeldKeyFilter : public QObject {
 public:
  explicit HeldKeyFilter(QObject* parent) : QObject(parent) {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) held.clear();
    });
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

KeyEventData KeyEventData::of(const QKeyEvent& event) {
  KeyEventData data;
  data.type = event.type() == QEvent::KeyRelease ? Type::up : event.isAutoRepeat() ? Type::repeat : Type::down;
  data.logicalKey = LogicalKeyTable::logicalKeyOf(event.key());
  data.physicalKey = event.nativeScanCode();
  data.timestamp = qint64(event.timestamp());
  return data;
}

const char* KeyEventData::typeName() const {
  switch (type) {
    case Type::down:
      return "KeyDownEvent";
    case Type::repeat:
      return "KeyRepeatEvent";
    case Type::up:
      break;
  }
  return "KeyUpEvent";
}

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
