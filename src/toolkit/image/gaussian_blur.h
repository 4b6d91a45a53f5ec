#pragma once

class QImage;

namespace tk {

// Blurs an image in place with a Gaussian of the given standard deviation in
// pixels; outside the image counts as transparent. The image is converted to
// premultiplied ARGB first, so colours never bleed from transparent pixels.
class GaussianBlur {
 public:
  static void apply(QImage& image, double sigma);
};

}  // namespace tk
