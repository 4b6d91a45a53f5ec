#pragma once

#include <QEvent>
#include <QWidget>

// Marks a part of the screen (a tab) as active or not for the stylus text
// fields inside it, so that hidden tabs keep no native input alive. The
// fields below it are told when the flag changes.
class NativeStylusInputActivity : public QWidget {
 public:
  explicit NativeStylusInputActivity(bool active, QWidget* parent = nullptr);

  bool isActive() const { return _active; }
  // Tells the widgets inside only when the flag changes.
  void setActive(bool active);

  // The flag of the nearest activity around the widget; true without one.
  static bool maybeActiveOf(const QWidget& widget);
  // The event the widgets inside receive when the flag changes.
  static QEvent::Type changedEvent();

 private:
  bool _active;
};
