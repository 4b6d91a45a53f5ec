#pragma once

#include "pages/study/page_expansion_dialog_frame.h"

#include <QWidget>

#include <functional>
#include <optional>

// The page of the vertical margin dialog inside its margins, with a handle
// on the top edge of the top margin and one on the bottom edge of the
// bottom margin. While a handle is dragged the scale and the page's top
// stay those of the drag's start, so the page stands still; on release the
// canvas fits the new height.
class VerticalMarginDialogCanvas : public QWidget {
 public:
  using Changed = std::function<void(int top, int bottom)>;

  static constexpr QRgb guideColor = 0xFF239CDE;
  static constexpr QRgb handleColor = 0xFFE81818;

  VerticalMarginDialogCanvas(QWidget* parent, PageExpansionPreviewPage page, int top, int bottom, Changed changed);

  double scale() const;
  // The y of the page's own top edge.
  double pageTop() const;
  double pageLeft() const;
  // A margin handle's band, in widget coordinates.
  QRectF handleRect(bool top) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct DragSession {
    bool top;
    int startValue;
    double scale;
    double pageTop;
    double startY;
  };

  double _edgeY(bool top) const;

  PageExpansionPreviewPage _page;
  int _top;
  int _bottom;
  Changed _changed;
  std::optional<DragSession> _drag;
};
