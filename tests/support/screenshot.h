#pragma once

// Renders a widget as the user would see it and, when VORAZO_SCREENSHOT_DIR
// is set, keeps the picture there for a look.
#include <QDir>
#include <QImage>
#include <QWidget>

namespace tk::test {

inline QImage screenshot(QWidget& widget, const QString& name) {
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
  if (!directory.isEmpty() && QDir().mkpath(directory)) image.save(QDir(directory).filePath(name + ".png"));
  return image;
}

inline bool near(QRgb pixel, QColor expected, int tolerance = 4) {
  return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

}  // namespace tk::test
