#pragma once

#include "base/user_notice.h"

#include <QString>
#include <QWidget>

#include <chrono>

// The short notices that operations show over the current screen when they
// end: a full-width bar sliding in at the top, green, orange or red. A new
// notice lies over the earlier ones and each leaves when its own time is
// over. Without the root's overlay layer a notice is dropped. It presents
// the notices of UserNotice.
class Messager : public QWidget, public UserNotice {
  Q_OBJECT
 public:
  static std::chrono::milliseconds durationOf(Kind kind);
  Kind kind() const { return _kind; }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Messager(Kind kind, QString text);
  static void show(Kind kind, const QString& text);
  static const bool _presenting;
  QRect barRect() const;

  Kind _kind;
  QString _text;
  qreal _slide = 0;  // 0 hidden above the window, 1 fully in
};
