/*
 * Checks the shared image caches and the rule that limits decode size. Images are loaded
 * asynchronously, held in memory at a bounded size, and can then be read synchronously until they
 * are evicted. Icon glyphs are instead requested by polling: the first call finds nothing, and a
 * later one returns the image.
 */
#include "folira/widgets/resolve_screen_image_decode_size.h"
#include "support/run_task.h"
#include "utils/icon_image_cache.h"
#include "utils/image_helper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

using tk::test::run;

QString writePng(const QTemporaryDir& dir, const QString& name, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

TEST(ImageHelperTest, ALargeImageIsHeldAtMost2048PixelsLong) {
  QTemporaryDir dir;
  const QString wide = writePng(dir, "wide.png", {4096, 1024});
  const QString small = writePng(dir, "small.png", {1000, 800});
  int callbacks = 0;
  // The long side of 4096 is halved to 2048, and the height follows from 1024 to 512.
  EXPECT_EQ(run(ImageHelper::instance().getImageAsync(wide, [&] { ++callbacks; }))->size(), QSize(2048, 512));
  EXPECT_EQ(run(ImageHelper::instance().getImageAsync(small))->size(), QSize(1000, 800));
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(ImageHelper::instance().getImageBuff(wide)->size(), QSize(2048, 512));
  ImageHelper::instance().evictImage(wide);
  // Evicting a path that is no longer held must do no harm.
  ImageHelper::instance().evictImage(wide);
  EXPECT_EQ(ImageHelper::instance().getImageBuff(wide), std::nullopt);
  ImageHelper::instance().evictImage(small);
}

TEST(ImageHelperTest, AMissingFileOrAFailingCallbackGivesNothing) {
  QTemporaryDir dir;
  EXPECT_EQ(run(ImageHelper::instance().getImageAsync(dir.filePath("missing.png"))), std::nullopt);
  EXPECT_EQ(ImageHelper::instance().getImageBuff(dir.filePath("missing.png")), std::nullopt);
  const QString path = writePng(dir, "a.png", {10, 10});
  // An exception from the callback does not reach the awaiting caller; the load just gives
  // nothing.
  EXPECT_EQ(run(ImageHelper::instance().getImageAsync(path, [] { throw std::runtime_error("callback"); })),
            std::nullopt);
  // The helper is one instance for the whole process, so each test evicts what it loaded.
  ImageHelper::instance().evictImage(path);
}

TEST(ImageHelperTest, TheDecodeSizeRule) {
  // Height comes before width in the arguments, while QSize puts width first. A nullopt means the
  // image can be decoded at its own size; it is never enlarged, even for a target of 1000.
  EXPECT_EQ(resolveScreenImageDecodeSize(1024, 4096), QSize(2048, 512));
  EXPECT_EQ(resolveScreenImageDecodeSize(2048, 2048), std::nullopt);
  EXPECT_EQ(resolveScreenImageDecodeSize(200, 400, 100.0, 100.0), QSize(200, 100));
  EXPECT_EQ(resolveScreenImageDecodeSize(200, 400, 1000.0, 1000.0), std::nullopt);
  // Scaled exactly, the height would be about 0.41, so it is held at 1 to avoid an empty image.
  EXPECT_EQ(resolveScreenImageDecodeSize(1, 5000), QSize(2048, 1));
}

TEST(IconImageCacheTest, TheGlyphIsReadyOnALaterTurn) {
  const char32_t handleIcon = 0xE53F;
  // A green no screen asks for: the cache lives as long as the test run, and
  // the rotate handle of a selected object is this glyph in 0xFF4CAF50.
  const QRgb colour = 0xFF43A047;
  EXPECT_EQ(IconImageCache::getIcon(handleIcon, 100, colour), std::nullopt);
  std::optional<QImage> icon;
  // Waiting runs the event loop, which gives the glyph a chance to be made between calls.
  EXPECT_TRUE(QTest::qWaitFor([&] { return (icon = IconImageCache::getIcon(handleIcon, 100, colour)).has_value(); }));
  EXPECT_EQ(icon->size(), QSize(100, 100));
  // The glyph left green pixels on the transparent square.
  bool green = false;
  for (int y = 0; y < 100 && !green; ++y) {
    // The alpha limit skips faint edge pixels, and the requested colour's green of 160 lies just
    // above 150.
    for (int x = 0; x < 100 && !green; ++x) green = qAlpha(icon->pixel(x, y)) > 200 && qGreen(icon->pixel(x, y)) > 150;
  }
  EXPECT_TRUE(green);
}

}  // namespace
