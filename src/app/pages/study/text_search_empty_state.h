#pragma once

#include <QScrollArea>

class QLabel;

// An icon, a title and a centred text in the middle of the space given,
// scrolling when that is too low; below 150 pixels of height the compact
// sizes are used.
class TextSearchEmptyState : public QScrollArea {
 public:
  static constexpr int compactBelowHeight = 150;

  TextSearchEmptyState(QWidget* parent, const QString& icon, const QString& title, const QString& text);

  bool isCompact() const { return _compact; }
  void applyPalette();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _applySizes();

  QLabel* _icon;
  QLabel* _title;
  QLabel* _text;
  bool _compact = false;
};
