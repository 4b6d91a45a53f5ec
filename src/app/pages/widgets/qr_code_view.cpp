/*
 * Encodes a text with libqrencode once, in the constructor, and keeps just the module grid, so
 * painting needs no further library call. The widget's paint event and the offscreen render both
 * go through paintCode, which scales the grid to the area it is given.
 */
#include "pages/widgets/qr_code_view.h"

#include "pages/widgets/qrencode_functions.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kQuietZone = 4;

}  // namespace

QrCodeView::QrCodeView(const QString& text, int side, QWidget* parent) : QWidget(parent) {
  setFixedSize(side, side);
  const QByteArray bytes = text.toUtf8();
  const QrencodeFunctions& library = libqrencode();
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(library.QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M),
                                                  library.QRcode_free);
  // A failed encoding leaves _width at 0 and _modules empty, so paintCode stops after the white
  // fill.
  if (!code) return;
  _width = code->width;
  _modules.resize(size_t(_width) * _width);
  // Bit 0 of each byte is the module's colour; the other bits describe it.
  for (size_t i = 0; i < _modules.size(); ++i) _modules[i] = code->data[i] & 1;
}

void QrCodeView::paintCode(QPainter& painter, const QRectF& area) const {
  painter.fillRect(area, Qt::white);
  if (_width == 0) return;
  // A 21-module code takes 29 modules with its margins, so a 290-pixel side gives 10 pixels each.
  const double module = std::min(area.width(), area.height()) / (_width + 2 * kQuietZone);
  const QPointF origin = area.center() - QPointF(module * _width / 2, module * _width / 2);
  for (int y = 0; y < _width; ++y) {
    for (int x = 0; x < _width; ++x) {
      if (isDark(x, y)) painter.fillRect(QRectF(origin + QPointF(x * module, y * module), QSizeF(module, module)), Qt::black);
    }
  }
}

QImage QrCodeView::render(int pixelsPerModule) const {
  const int side = (_width + 2 * kQuietZone) * pixelsPerModule;
  QImage image(side, side, QImage::Format_RGB32);
  QPainter painter(&image);
  paintCode(painter, QRectF(0, 0, side, side));
  return image;
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintCode(painter, rect());
}
