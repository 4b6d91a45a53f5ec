#pragma once

#include "runner/title_bar_button.h"

#include <QWidget>

#include <array>

class DesktopColorScheme;

// The strip across the top of the frameless main window: the window's icon,
// its title and three large buttons (minimise, maximise or restore, close)
// that work with finger and pen as well as with the mouse. It follows the
// window's title, icon, state and activation, and the desktop's light or
// dark preference. Dragging and double-clicking the strip are the frame's.
class TouchTitleBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int height = 41;
  static constexpr int buttonStripWidth = 3 * TitleBarButton::width;
  static constexpr int iconLeft = 10;
  static constexpr int iconSize = 17;
  static constexpr int titleLeft = 34;
  static constexpr int titleGap = 7;

  enum Button { minimise, maximise, close };

  explicit TouchTitleBar(QWidget* window);

  TitleBarButton* button(Button which) const { return _buttons[which]; }
  bool isDark() const { return _dark; }

  // Gives the keyboard focus to the minimise button, from where Tab goes on
  // through the buttons and back to the window's content.
  void focusFirstButton();

  static QColor backgroundColour(const QPalette& palette, bool dark);

 Q_SIGNALS:
  // Tab past the last button or Shift+Tab before the first one.
  void focusLeft();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void press(Button which);
  void refresh();
  void moveFocusFrom(int index, int step);
  QColor titleColour() const;

  QWidget* _window;
  DesktopColorScheme* _scheme;
  std::array<TitleBarButton*, 3> _buttons{};
  bool _dark = false;
};
