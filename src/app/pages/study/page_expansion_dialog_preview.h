#pragma once

#include "pages/study/page_expansion_dialog_frame.h"

#include <QWidget>

#include <functional>
#include <optional>

// The page of the page expansion dialog with its two lines: the page is
// centred in a box 72 pixels narrower than the widget, the left line lies
// the left expansion (times the scale) left of it, the right line the right
// expansion right of it. A mouse drag on a line's hit area moves it; the
// scale of the drag's start holds until it ends.
class PageExpansionDialogPreview : public QWidget {
 public:
  using Changed = std::function<void(int left, int right)>;

  static constexpr QRgb pointColor = 0xFFE81818;
  static constexpr QRgb lineColor = 0xFF239CDE;

  PageExpansionDialogPreview(QWidget* parent, PageExpansionPreviewPage page, int left, int right, Changed changed);

  void setExpansions(int left, int right);
  double scale() const;
  // The preview box, in widget coordinates.
  QRectF boxRect() const;
  // Line positions in box coordinates.
  double lineX(bool left) const;
  // A line's hit area, in widget coordinates.
  QRectF handleRect(bool left) const;
  QString valueText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct DragSession {
    bool left;
    int startValue;
    double scale;
    double startX;
  };

  double _pageLeft() const;
  void _paintLabel(class QPainter& painter, bool left);

  PageExpansionPreviewPage _page;
  int _left;
  int _right;
  Changed _changed;
  std::optional<DragSession> _drag;
};
