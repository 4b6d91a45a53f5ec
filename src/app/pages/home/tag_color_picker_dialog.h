#pragma once

#include <QCoroTask>
#include <QRgb>

#include <optional>

#include "pages/home/home_dialog.h"

class QColorDialog;

// A colour for a tag: a saturation and value area with a hue slider, RGB
// and hex values, no opacity.
class TagColorPickerDialog : public HomeDialog {
 public:
  explicit TagColorPickerDialog(QRgb color);

  // The picked colour as opaque ARGB; none when cancelled.
  static QCoro::Task<std::optional<QRgb>> pickAsync(QRgb color);

  QColorDialog* picker() const { return _picker; }

 private:
  QColorDialog* _picker;
  std::shared_ptr<QRgb> _current;
};
