#include "utils/offscreen_image_fix.h"

QCoro::Task<bool> OffscreenImageFix::shouldFlipVerticallyAsync() { co_return false; }

QCoro::Task<QImage> OffscreenImageFix::normalizeAsync(QImage image) {
  if (co_await shouldFlipVerticallyAsync()) co_return image.mirrored(false, true);
  co_return image;
}
