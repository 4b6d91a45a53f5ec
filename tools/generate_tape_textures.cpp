// Writes the three paper textures of covering tapes as seamless JPEG tiles,
// deterministically, so the committed images can be made again. From the
// build folder:
//   ninja generate_tape_textures
//   tools/generate_tape_textures <source folder>/assets/textures
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kSize = 256;

// Smooth random values on a lattice that wraps around the tile, so the
// texture repeats without seams.
class PeriodicNoise {
 public:
  PeriodicNoise(int periodX, int periodY, quint32 seed)
      : _periodX(periodX), _periodY(periodY), _values(std::size_t(periodX) * periodY) {
    QRandomGenerator random(seed);
    for (double& value : _values) value = random.generateDouble() * 2 - 1;
  }

  // The value at a pixel of the tile.
  double at(int px, int py) const {
    const double x = double(px) * _periodX / kSize, y = double(py) * _periodY / kSize;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = smooth(x - x0), fy = smooth(y - y0);
    const double top = std::lerp(value(x0, y0), value(x0 + 1, y0), fx);
    const double bottom = std::lerp(value(x0, y0 + 1), value(x0 + 1, y0 + 1), fx);
    return std::lerp(top, bottom, fy);
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double value(int x, int y) const { return _values[std::size_t(y % _periodY) * _periodX + x % _periodX]; }

  int _periodX;
  int _periodY;
  std::vector<double> _values;
};

// Octaves of noise, the first with periodX by periodY cells across the tile
// and each further one twice as fine; a smaller periodX draws the grain out
// sideways. Roughly -1 to 1.
class PaperGrain {
 public:
  PaperGrain(int periodX, int periodY, int octaves, quint32 seed) {
    for (int i = 0; i < octaves; ++i) _octaves.emplace_back(periodX << i, periodY << i, seed + quint32(i) * 7919);
  }

  double at(int px, int py) const {
    double sum = 0, amplitude = 1, total = 0;
    for (const PeriodicNoise& octave : _octaves) {
      sum += amplitude * octave.at(px, py);
      total += amplitude;
      amplitude *= 0.55;
    }
    return sum / total;
  }

 private:
  std::vector<PeriodicNoise> _octaves;
};

QColor shaded(QColor base, double amount) {
  auto channel = [&](int c) { return std::clamp(int(std::lround(c * (1 + amount))), 0, 255); };
  return QColor(channel(base.red()), channel(base.green()), channel(base.blue()));
}

QImage grainImage(QColor base, double strength, const std::function<double(int, int)>& grain) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) image.setPixelColor(x, y, shaded(base, strength * grain(x, y)));
  }
  return image;
}

// Short fibres, each drawn also one tile over in every direction so that
// those crossing an edge come back on the other side.
void addFibres(QImage& image, int count, QColor light, QColor dark, double maxLength, double angleSpread,
               quint32 seed) {
  QRandomGenerator random(seed);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < count; ++i) {
    const QPointF start(random.bounded(double(kSize)), random.bounded(double(kSize)));
    const double angle = (random.generateDouble() - 0.5) * angleSpread;
    const double length = 3 + random.bounded(maxLength);
    const QPointF end = start + QPointF(std::cos(angle), std::sin(angle)) * length;
    QColor colour = random.bounded(2) ? light : dark;
    colour.setAlpha(40 + int(random.bounded(60)));
    painter.setPen(QPen(colour, 0.6 + random.bounded(0.8), Qt::SolidLine, Qt::RoundCap));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const QPointF shift(dx * kSize, dy * kSize);
        painter.drawLine(start + shift, end + shift);
      }
    }
  }
}

// Brown kraft paper.
QImage kraft() {
  const PaperGrain grain(4, 4, 6, 11);
  QImage image = grainImage(QColor(0xD4, 0xAA, 0x62), 0.09, [&](int x, int y) { return grain.at(x, y); });
  addFibres(image, 900, QColor(0xF2, 0xD9, 0xA8), QColor(0x8A, 0x62, 0x2E), 10, std::numbers::pi, 12);
  return image;
}

// Cream crepe paper whose creases run across the tape.
QImage crepe() {
  const PaperGrain grain(1, 6, 6, 21);
  QImage image = grainImage(QColor(0xEC, 0xDD, 0xBC), 0.07, [&](int x, int y) { return grain.at(x, y); });
  addFibres(image, 500, QColor(0xFF, 0xFA, 0xEE), QColor(0xB8, 0xA2, 0x78), 14, 0.5, 22);
  return image;
}

// Card with faint ribs every 16 pixels.
QImage card() {
  const PaperGrain grain(4, 4, 6, 31);
  QImage image = grainImage(QColor(0xBE, 0x96, 0x5F), 0.08, [&](int x, int y) {
    const double ribs = std::sin(x * 2 * std::numbers::pi / 16);
    return 0.7 * grain.at(x, y) + 0.3 * ribs;
  });
  addFibres(image, 600, QColor(0xE0, 0xC0, 0x8C), QColor(0x6E, 0x4E, 0x26), 8, std::numbers::pi, 32);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_tape_textures <output folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const std::vector<std::pair<QString, QImage>> textures = {
      {QStringLiteral("tape_texture1.jpeg"), kraft()},
      {QStringLiteral("tape_texture2.jpeg"), crepe()},
      {QStringLiteral("tape_texture3.jpeg"), card()},
  };
  for (const auto& [name, image] : textures) {
    if (!image.save(folder.filePath(name), "JPEG", 88)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(folder.filePath(name)));
      return 1;
    }
  }
  return 0;
}
