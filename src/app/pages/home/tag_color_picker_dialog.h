#pragma once

#include <QCoroTask>
#include <QRgb>

#include <memory>
#include <optional>

#include "pages/home/home_dialog.h"

class PaletteChannelSlider;
class PaletteHsvArea;
class QLabel;
class QLineEdit;

// A colour for a tag: a saturation and value area over a hue slider, the
// colour's RGB values and an editable hex field; no opacity.
class TagColorPickerDialog : public HomeDialog {
 public:
  static constexpr int pickerWidth = 300;

  explicit TagColorPickerDialog(QRgb color);

  // The picked colour as opaque ARGB; none when cancelled.
  static QCoro::Task<std::optional<QRgb>> pickAsync(QRgb color);

  QRgb currentColor() const { return *_current; }
  QLineEdit& hexField() const { return *_hex; }
  QString rgbText() const;

 private:
  void _setHsv(double hue, double saturation, double value);
  void _show(bool typed);

  std::shared_ptr<QRgb> _current;
  // Kept apart from the colour so that a grey keeps its hue.
  double _hue;
  PaletteHsvArea* _area;
  PaletteChannelSlider* _hueSlider;
  QLabel* _rgb;
  QLineEdit* _hex;
};
