/*
 * Insets a single child by the safe-area margins after dropping implausible ones. New insets and
 * resizes both end in layOutChild, which works the margins out afresh from the current window and
 * widget sizes.
 */
#include "pages/widgets/window_safe_area.h"

#include <cmath>

namespace {

bool usable(int length) { return length > 0; }

// Picks the smaller positive length: 500 and 800 give 500, 0 and 800 give 800.
int effectiveLength(int given, int window) {
  return usable(given) && (given < window || !usable(window)) ? given : window;
}

// At a length of 800 an inset of 300 stays and one of 400 becomes 0.
int keptInset(int inset, int length) { return inset > 0 && length > 0 && inset >= 0.45 * length ? 0 : inset; }

}  // namespace

WindowSafeArea::WindowSafeArea(QWidget* child, bool bottom, bool applyPadding, QWidget* parent)
    : QWidget(parent), _child(child), _bottom(bottom), _applyPadding(applyPadding) {
  _child->setParent(this);
}

QMargins WindowSafeArea::_sanitizedPadding(QMargins insets, QSize windowSize, QSize layoutSize, bool bottom) {
  const int width = effectiveLength(layoutSize.width(), windowSize.width());
  const int height = effectiveLength(layoutSize.height(), windowSize.height());
  return QMargins(keptInset(insets.left(), width), keptInset(insets.top(), height), keptInset(insets.right(), width),
                  bottom ? keptInset(insets.bottom(), height) : 0);
}

QMargins WindowSafeArea::sanitizedInsets() const {
  QMargins sanitized = _sanitizedPadding(_insets, window()->size(), size(), _bottom);
  // The padding leaves the bottom out, so the reported inset is passed on for the child to handle.
  if (!_bottom) sanitized.setBottom(_insets.bottom());
  return sanitized;
}

void WindowSafeArea::setSafeAreaInsets(QMargins insets) {
  _insets = insets;
  layOutChild();
}

void WindowSafeArea::resizeEvent(QResizeEvent*) { layOutChild(); }

void WindowSafeArea::layOutChild() {
  if (!_applyPadding) {
    _child->setGeometry(rect());
    return;
  }
  QMargins padding = _sanitizedPadding(_insets, window()->size(), size(), _bottom);
  _child->setGeometry(rect().marginsRemoved(padding));
}
