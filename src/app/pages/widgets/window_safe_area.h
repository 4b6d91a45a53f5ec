#pragma once

#include <QMargins>
#include <QSize>
#include <QWidget>

// Keeps a page clear of the window's safe-area insets, but never of an
// inset that covers 45% or more of the window: such a value is a fault of
// the system's report, not a bar. With applyPadding off the child is laid
// out over the whole area and only sees the corrected insets.
class WindowSafeArea : public QWidget {
 public:
  WindowSafeArea(QWidget* child, bool bottom, bool applyPadding, QWidget* parent = nullptr);

  // The corrected insets the child sees.
  QMargins sanitizedInsets() const;
  // The insets the window reports (none on a desktop window).
  void setSafeAreaInsets(QMargins insets);

  static QMargins _sanitizedPadding(QMargins insets, QSize windowSize, QSize layoutSize, bool bottom);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOutChild();

  QWidget* _child;
  bool _bottom;
  bool _applyPadding;
  QMargins _insets;
};
