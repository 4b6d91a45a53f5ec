#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// One colour of the extract palette, numbered from 1; the selected one has
// a blue frame. The number is dark on pale colours and white otherwise.
class ExtractPaletteColorButton : public QAbstractButton {
 public:
  static constexpr double paleLuminance = 0.6;

  ExtractPaletteColorButton(QWidget* parent, QColor color, int number, bool selected, std::function<void()> onTap);

  bool isSelectedColor() const { return _selected; }
  // The number's colour on that background.
  static QColor numberColorOn(const QColor& color);
  QSize sizeHint() const override { return QSize(64, 36); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _color;
  int _number;
  bool _selected;
};
