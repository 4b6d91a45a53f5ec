#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace tk {

// Pages that slide in from the right: a page that opens moves in over a
// picture of the page it covers; one that closes moves out as a picture,
// uncovering the page beneath. Only pictures stand in for pages that are
// not shown, so a page deleted meanwhile never dangles. A transition ends at
// once when the moving page or the host goes, or when the next one starts.
class SlideTransition {
 public:
  explicit SlideTransition(std::chrono::milliseconds duration) : _duration(duration) {}

  std::chrono::milliseconds duration() const { return _duration; }

  // The page is already the host's shown page; beneath is the picture of the
  // one it covers.
  void slideIn(QWidget& page, const QPixmap& beneath);
  // The leaving page is gone from the host already; leaving is its picture.
  void slideOut(QWidget& host, const QPixmap& leaving);

 private:
  // Moves the widget horizontally; the picture goes when the move ends.
  void move(QWidget& widget, int fromX, int toX, QWidget* picture);
  void finishRunning();

  std::chrono::milliseconds _duration;
  QPointer<QVariantAnimation> _running;
};

}  // namespace tk
