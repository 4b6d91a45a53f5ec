#pragma once

#include <QPointer>
#include <QWidget>

// The study list's own short notice of a picked package, in the middle of
// the window a little above the centre: a dark translucent box with a white
// icon above the white message. Every other notice is a Messager bar. Only
// one is shown at a time: a new one replaces the current one at once. It
// takes no input and goes after 2 seconds.
class HomeToast : public QWidget {
 public:
  static constexpr int durationMillis = 2000;

  // Shown over the root navigator's window; without one only a debug line is
  // written.
  static void show(char32_t glyph, const QString& message);
  // The toast on screen now, or null.
  static HomeToast* current();

  const QString& message() const { return _message; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HomeToast(char32_t glyph, QString message);
  QRect cardRect() const;

  char32_t _glyph;
  QString _message;
};
