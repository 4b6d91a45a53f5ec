#pragma once

#include <QToolButton>

// The square button of the home search bars: the input surface with a
// border and one icon in the middle, tinted with the primary text colour.
class HomeSquareButton : public QToolButton {
 public:
  struct Metrics {
    int buttonSize = 46;
    int iconSize = 22;
    int cornerRadius = 14;
  };

  HomeSquareButton(char32_t glyph, Metrics metrics, QWidget* parent = nullptr);

  char32_t glyph() const { return _glyph; }
  void setGlyph(char32_t glyph);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _glyph;
  Metrics _metrics;
};
