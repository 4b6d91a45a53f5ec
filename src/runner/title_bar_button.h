#pragma once

#include <QAbstractButton>

// One of the title strip's three large buttons, drawn by itself so that it
// looks the same on every desktop: its fill shows hover and press, its glyph
// is a thin line drawing centred in it.
class TitleBarButton : public QAbstractButton {
 public:
  enum class Glyph { minimise, maximise, restore, close };

  static constexpr int width = 48;
  static constexpr int glyphHalfWidth = 6;
  static constexpr int restoreOffset = 3;
  static constexpr int focusInset = 4;

  TitleBarButton(Glyph glyph, QWidget* parent);

  void setGlyph(Glyph glyph);
  // Light or dark like the strip it stands on.
  void setDark(bool dark);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool highlighted() const { return _hovered || isDown(); }
  QColor fillColour() const;
  QColor glyphColour() const;
  void drawGlyph(QPainter& painter, const QRectF& square) const;

  Glyph _glyph;
  bool _dark = false;
  bool _hovered = false;
};
