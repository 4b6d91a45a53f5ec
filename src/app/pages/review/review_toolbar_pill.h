#pragma once

#include <QPushButton>
#include <QVariantAnimation>

#include <functional>

// A pill of the review session's tool bar on the dark backdrop: an icon and
// a label, or the label alone when compact. When it changes between the
// two its width eases to the new one over resizeMillis; onResize runs at
// every step, so the bar can place it again.
class ReviewToolbarPill : public QPushButton {
 public:
  static constexpr int resizeMillis = 180;

  ReviewToolbarPill(const QString& label, char32_t glyph, std::function<void()> onResize, QWidget* parent = nullptr);

  void setCompact(bool compact);
  bool isCompact() const { return _compact; }
  // The width the pill eases to.
  int targetWidth() const;

 private:
  char32_t _glyph;
  bool _compact = false;
  QVariantAnimation _resize;
  std::function<void()> _onResize;
};
