#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// The side panel's row of tab titles, one equal cell each: the current one
// in the accent colour over an underline, the others plain above a
// transparent one, so that the titles never move.
class CardsViewTabBar : public QWidget {
 public:
  static constexpr int barHeight = 40;

  CardsViewTabBar(QWidget* parent, QStringList titles, std::function<void(int)> onTap);

  void setCurrentIndex(int index);
  int currentIndex() const { return _current; }
  // The cell of a point; -1 outside every cell.
  int cellAt(QPoint point) const;
  QRect cellRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList _titles;
  std::function<void(int)> _onTap;
  int _current = 0;
};
