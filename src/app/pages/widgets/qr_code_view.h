#pragma once

#include <QWidget>

#include <vector>

// A text drawn as a QR code (error correction level M) with a quiet zone of
// four modules, black on white, as large as the widget allows.
class QrCodeView : public QWidget {
 public:
  explicit QrCodeView(const QString& text, int side, QWidget* parent = nullptr);

  int moduleCount() const { return _width; }
  bool isDark(int x, int y) const { return _modules[size_t(y) * _width + x]; }
  // The code at this many pixels per module, quiet zone included.
  QImage render(int pixelsPerModule) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintCode(QPainter& painter, const QRectF& area) const;

  int _width = 0;
  std::vector<bool> _modules;
};
