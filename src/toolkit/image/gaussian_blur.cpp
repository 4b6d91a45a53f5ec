/*
 * Blurs by running a one-dimensional Gaussian kernel along the rows and then along the columns,
 * which gives the same result as a square kernel at far less cost. apply() unpacks the pixels into
 * floats, so rounding happens only once, when the second pass is packed back into the image.
 */
#include "toolkit/image/gaussian_blur.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tk {

namespace {

// Cuts the curve off at three sigma: sigma 1 gives radius 3 and 7 weights. Dividing by the sum
// makes them add up to 1, which keeps the brightness.
std::vector<float> kernelFor(double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> weights(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double w = std::exp(-(i * i) / (2 * sigma * sigma));
    weights[i + radius] = static_cast<float>(w);
    sum += w;
  }
  for (float& w : weights) w = static_cast<float>(w / sum);
  return weights;
}

using Pixel = std::array<float, 4>;

// One pass along rows (step 1) or columns (step width) of a float image.
void convolve(const std::vector<Pixel>& in, std::vector<Pixel>& out, int lines, int length, int lineStride, int step,
              const std::vector<float>& kernel) {
  const int radius = static_cast<int>(kernel.size() / 2);
  for (int line = 0; line < lines; ++line) {
    const int base = line * lineStride;
    for (int i = 0; i < length; ++i) {
      Pixel sum{0, 0, 0, 0};
      // Neighbours beyond the border are left out without rescaling the weights, so edges fade
      // towards transparent.
      const int from = std::max(0, i - radius);
      const int to = std::min(length - 1, i + radius);
      for (int j = from; j <= to; ++j) {
        const float w = kernel[j - i + radius];
        const Pixel& p = in[base + j * step];
        for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
      }
      out[base + i * step] = sum;
    }
  }
}

}  // namespace

void GaussianBlur::apply(QImage& image, double sigma) {
  // Written as a negation so that a NaN sigma also returns here.
  if (!(sigma > 0) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  }
  const int width = image.width();
  const int height = image.height();
  std::vector<Pixel> a(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb p = row[x];
      a[y * width + x] = {float(qAlpha(p)), float(qRed(p)), float(qGreen(p)), float(qBlue(p))};
    }
  }
  const std::vector<float> kernel = kernelFor(sigma);
  std::vector<Pixel> b(a.size());
  convolve(a, b, height, width, width, 1, kernel);
  // For columns, lines start 1 apart and steps are width long. The buffers swap roles because
  // convolve() must not overwrite pixels it still reads.
  convolve(b, a, width, height, 1, width, kernel);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const Pixel& p = a[y * width + x];
      auto channel = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
      const int alpha = channel(p[0]);
      // Premultiplied colours may not exceed their alpha, which separate rounding could otherwise
      // cause.
      row[x] =
          qRgba(std::min(channel(p[1]), alpha), std::min(channel(p[2]), alpha), std::min(channel(p[3]), alpha), alpha);
    }
  }
}

}  // namespace tk
