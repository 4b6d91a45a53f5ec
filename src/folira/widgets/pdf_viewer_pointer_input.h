#pragma once

#include "folira/widgets/pdf_viewer_params.h"

#include <QPointF>

#include <functional>
#include <optional>

class QEvent;

// Reads the viewport's pointer events for the layers above the page images:
// a press released close to where it went down is a tap; a mouse moving
// with no button down hovers. The events go on to the viewport unchanged.
class PdfViewerPointerInput {
 public:
  struct Handlers {
    std::function<void(QPointF local, PdfPointerDeviceKind kind)> onTap;
    std::function<void(QPointF local)> onHover;
    std::function<void()> onLeave;
    std::function<void(QPointF local, QPointF global)> onContextMenu;
  };

  // Farther than this from the press (logical pixels) the pointer drags.
  static constexpr double tapSlop = 18;

  explicit PdfViewerPointerInput(Handlers handlers) : _handlers(std::move(handlers)) {}

  void handle(QEvent& event);

 private:
  void press(QPointF local, PdfPointerDeviceKind kind);
  void release(QPointF local);
  void move(QPointF local);

  Handlers _handlers;
  struct Press {
    QPointF local;
    PdfPointerDeviceKind kind;
  };
  std::optional<Press> _press;
};
