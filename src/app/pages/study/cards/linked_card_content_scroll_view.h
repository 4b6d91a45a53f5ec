#pragma once

#include <QScrollArea>

class QAbstractScrollArea;

// The content area of a card tile: as tall as its contents up to a
// limit, scrolling inside beyond it. Scrolled past its top or bottom, it
// hands the rest of the scroll to the list around the tile.
class LinkedCardContentScrollView : public QScrollArea {
 public:
  // Smaller rests of a scroll stay with the inner view.
  static constexpr double minimumHandedOver = 0.01;

  LinkedCardContentScrollView(QWidget* contents, int maxHeight, QWidget* parent);

  void setMaxContentHeight(int maxHeight);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Scrolls by delta pixels (positive: down); what the inner view cannot
  // take goes to the enclosing list, clamped to its range.
  void scrollByLinked(double delta);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractScrollArea* _enclosingList() const;

  int _maxHeight;
};
