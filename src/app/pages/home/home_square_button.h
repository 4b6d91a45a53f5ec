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
  // An arrow other than 0 is drawn small at the glyph's lower right.
  void setGlyph(char32_t glyph, char32_t arrow = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _glyph;
  char32_t _arrow = 0;
  Metrics _metrics;
};
