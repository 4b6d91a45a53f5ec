#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

// The short notices that operations show over the current screen when they
// end: a full-width bar sliding in at the top, green, orange or red. A new
// notice lies over the earlier ones and each leaves when its own time is
// over. Without the root's overlay layer a notice is dropped.
class Messager : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { success, warning, error };

  static void success(const QString& text);
  static void warn(const QString& text);
  static void error(const QString& text);

  static std::chrono::milliseconds durationOf(Kind kind);
  Kind kind() const { return _kind; }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Messager(Kind kind, QString text);
  static void show(Kind kind, const QString& text);
  QRect barRect() const;

  Kind _kind;
  QString _text;
  qreal _slide = 0;  // 0 hidden above the window, 1 fully in
};
