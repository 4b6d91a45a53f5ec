#pragma once

#include <QLayout>

#include <vector>

// Lays its items out left to right at their preferred sizes and starts a
// new row where the next one would not fit, so that a narrow parent shows
// every item whole.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(int spacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in the rectangle's width (only when asked to) and
  // answers the height they take.
  int _arrange(const QRect& rect, bool place) const;

  std::vector<QLayoutItem*> _items;
  int _spacing;
};
