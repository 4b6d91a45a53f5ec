#pragma once

#include <QColor>
#include <QLabel>

// A label of the settings panels whose colour comes from SettingsPalette
// (or any colour of the theme) and follows the theme it is shown in.
class SettingsLabel : public QLabel {
 public:
  using Colour = QColor (*)(const QWidget& context);

  // A pixel size of 0 keeps the inherited size (for a font set later).
  SettingsLabel(const QString& text, Colour colour, int pixelSize, QFont::Weight weight = QFont::Normal,
                QWidget* parent = nullptr);

  void setColour(Colour colour);

 protected:
  bool event(QEvent* event) override;

 private:
  void recolour();

  Colour _colour;
};
