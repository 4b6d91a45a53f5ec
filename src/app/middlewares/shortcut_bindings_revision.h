#pragma once

#include <QObject>

// A process-wide counter that grows by one after every successful save of
// the shortcut bindings; open shortcut scopes reload when it changes.
class ShortcutBindingsRevision : public QObject {
  Q_OBJECT

 public:
  int value() const { return _value; }

 Q_SIGNALS:
  void changed(int revision);

 private:
  friend class LocalStorage;
  void increment();

  int _value = 0;
};
