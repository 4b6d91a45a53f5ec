#pragma once

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

// The floating bar of a lasso selection: a dark row of text buttons with
// an arrow towards the selection, laid over the window. It sits 5 pixels
// below the selection's frame, or above it when there is no room below,
// and stays on the screen. A press anywhere outside it closes it without
// keeping the press from what lies below.
class LassoToolBar : public QWidget {
 public:
  static constexpr int buttonWidth = 48;
  static constexpr int buttonHeight = 35;
  static constexpr int arrowWidth = 16;
  static constexpr int arrowHeight = 8;

  // Where the bar goes for a target (the selection frame in window
  // coordinates) in a window of that size.
  struct Placement {
    QPoint topLeft;
    bool arrowUp = true;
    // From the bar's left edge.
    int arrowLeft = 0;
  };
  static Placement place(const QRect& target, int barWidth, QSize window);

  // onTap runs with the tapped label after the bar closed itself; onOutside
  // when a press outside closed it.
  LassoToolBar(QWidget* window, QStringList labels, const QRect& target, std::function<void(QString)> onTap,
               std::function<void()> onOutside);
  ~LassoToolBar() override;

  const QStringList& labels() const { return _labels; }
  // Runs a button as a tap on it does.
  void tap(const QString& label);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect _barRect() const;

  QStringList _labels;
  Placement _placement;
  std::function<void(QString)> _onTap;
  std::function<void()> _onOutside;
};
