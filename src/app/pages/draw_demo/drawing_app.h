#pragma once

#include <QWidget>

namespace draw_demo {

class DrawingPage;

// The drawing board as an application root of its own: its title, a light
// theme around the primary blue, and the board as its only page. It keeps
// nothing: leaving it discards every stroke.
class DrawingApp : public QWidget {
 public:
  explicit DrawingApp(QWidget* parent = nullptr);

  DrawingPage* home() const { return _home; }

 private:
  DrawingPage* _home;
};

}  // namespace draw_demo
