// Draws the application icon, deterministically, so the committed images
// can be made again: a misty island over an open book on a blue-to-teal
// tile. Writes the window icons (PNG with rounded corners, 16 to 256
// pixels) and the square JPEG the application's screens show. From the
// build folder:
//   ninja generate_app_icon
//   tools/generate_app_icon <source folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The drawing is laid out on a 256-pixel tile.
constexpr double kDesign = 256;
constexpr int kWindowIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

void paintTile(QPainter& painter, bool rounded) {
  QLinearGradient sky(0, 0, kDesign, kDesign);
  sky.setColorAt(0, QColor(0x3B6FE0));
  sky.setColorAt(1, QColor(0x14A39B));
  QPainterPath tile;
  if (rounded) {
    tile.addRoundedRect(QRectF(0, 0, kDesign, kDesign), 56, 56);
  } else {
    tile.addRect(QRectF(0, 0, kDesign, kDesign));
  }
  painter.fillPath(tile, sky);
  painter.setClipPath(tile);

  // The sun behind the peaks.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xFFD36E));
  painter.drawEllipse(QPointF(178, 74), 22, 22);

  // The island: two peaks, the higher one on the left.
  QPainterPath island;
  island.moveTo(36, 160);
  island.lineTo(104, 70);
  island.lineTo(136, 110);
  island.lineTo(160, 88);
  island.lineTo(220, 160);
  island.closeSubpath();
  painter.setBrush(QColor(255, 255, 255, 245));
  painter.drawPath(island);

  // Mist across the foot of the island.
  painter.setBrush(QColor(255, 255, 255, 110));
  painter.drawRoundedRect(QRectF(28, 146, 150, 12), 6, 6);
  painter.drawRoundedRect(QRectF(96, 164, 132, 10), 5, 5);

  // The open book: two pages meeting at the spine.
  const auto page = [](double outerX, double spineX) {
    QPainterPath path;
    path.moveTo(spineX, 186);
    path.cubicTo((spineX + outerX) / 2, 174, outerX, 178, outerX, 182);
    path.lineTo(outerX, 218);
    path.cubicTo(outerX, 214, (spineX + outerX) / 2, 210, spineX, 222);
    path.closeSubpath();
    return path;
  };
  painter.setBrush(Qt::white);
  painter.drawPath(page(40, 126));
  painter.drawPath(page(216, 130));
  painter.setClipping(false);
}

QImage render(int side, bool rounded) {
  QImage image(side, side, rounded ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(side / kDesign, side / kDesign);
  paintTile(painter, rounded);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_app_icon <source folder>\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  bool written = render(256, false).save(root.filePath("assets/app_icon.jpg"), "JPG", 95);
  for (const int side : kWindowIconSizes)
    written = render(side, true).save(root.filePath(QStringLiteral("src/runner/icons/app_icon_%1.png").arg(side)), "PNG") && written;
  if (!written) std::fprintf(stderr, "generate_app_icon: an image could not be written\n");
  return written ? 0 : 1;
}
