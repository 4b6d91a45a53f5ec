#pragma once

#include <QCoroTask>
#include <QImage>

// The one place where an image rendered off screen would be turned the
// right way up on devices that render such images upside down; this system
// is not one of them.
class OffscreenImageFix {
 public:
  static QCoro::Task<bool> shouldFlipVerticallyAsync();
  static QCoro::Task<QImage> normalizeAsync(QImage image);
};
