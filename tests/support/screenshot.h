#pragma once

// Renders a widget as the user would see it and, when VORAZO_SCREENSHOT_DIR
// is set, keeps the picture there for a look.
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace tk::test {

inline QImage screenshot(QWidget& widget, const QString& name) {
  const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
  if (!directory.isEmpty() && QDir().mkpath(directory)) image.save(QDir(directory).filePath(name + ".png"));
  return image;
}

// The window's picture at device pixel ratios 1 and 2, kept as
// NAME_dpr1.png and NAME_dpr2.png when VORAZO_SCREENSHOT_DIR is set.
inline void saveShotsAtEachRatio(QWidget& window, const QString& name) {
  const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
  if (directory.isEmpty() || !QDir().mkpath(directory)) return;
  // What was just shown is laid out on the next turn of the loop.
  QTest::qWait(50);
  for (const int dpr : {1, 2}) {
    QImage image(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    window.render(&image);
    image.save(QDir(directory).filePath(QStringLiteral("%1_dpr%2.png").arg(name).arg(dpr)));
  }
}

inline bool near(QRgb pixel, QColor expected, int tolerance = 4) {
  return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

}  // namespace tk::test
