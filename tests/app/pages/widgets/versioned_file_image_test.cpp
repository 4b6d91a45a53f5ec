/*
 * Checks the picture view and the byte cache beneath it, which keys file contents by path and
 * version. A view reads its file in the background and shows the picture, or a message when
 * nothing usable came. The tests control when a read can finish, by holding the pool's workers or
 * by putting a pipe in the file's place, so that the loading state can be observed.
 */
#include "pages/widgets/versioned_file_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "pages/widgets/versioned_file_bytes_cache.h"
#include "support/held_pool_workers.h"
#include "support/run_task.h"

namespace {

using tk::test::run;

class VersionedFileImageTest : public ::testing::Test {
 protected:
  QString write(const QString& name, const QByteArray& bytes) {
    QFile file(_dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  static QByteArray png(QColor colour, QSize size = {4, 2}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // The view is sized 40 by 20, ten times the default 4 by 2 picture, so the ratio matches and the
  // centre pixel lies inside the picture.
  static QColor shownColour(VersionedFileImage& view) {
    view.resize(40, 20);
    return view.grab().toImage().pixelColor(20, 10);
  }
  static void waitLoaded(VersionedFileImage& view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }));
  }

  QTemporaryDir _dir;
  VersionedFileBytesCache& cache = VersionedFileBytesCache::shared();
};

TEST_F(VersionedFileImageTest, OnlyReadableNonEmptyFilesAreCachedAndTheOldestKeyGoesFirst) {
  const QString first = write("first.png", png(Qt::red));
  ASSERT_TRUE(run(cache.loadAsync(first, 1)));
  EXPECT_TRUE(cache.getCached(first, 1));
  // Adds capacity - 1 further versions of the same file, so key 1 is now the oldest of exactly
  // capacity entries.
  for (int i = 0; i < int(VersionedFileBytesCache::capacity) - 1; ++i) run(cache.loadAsync(first, 100 + i));
  // Reading key 1 again keeps it; the next new key pushes out key 100.
  EXPECT_TRUE(cache.getCached(first, 1));
  run(cache.loadAsync(first, 999));
  EXPECT_FALSE(cache.getCached(first, 100));
  EXPECT_TRUE(cache.getCached(first, 1));

  const QString empty = write("empty.png", {});
  // An empty file answers an empty array and a missing one nullopt; the cache stores neither.
  EXPECT_EQ(run(cache.loadAsync(empty, 1)), QByteArray());
  EXPECT_FALSE(cache.getCached(empty, 1));
  EXPECT_EQ(run(cache.loadAsync(_dir.filePath("missing.png"), 1)), std::nullopt);
  EXPECT_FALSE(cache.getCached(_dir.filePath("missing.png"), 1));
}

TEST_F(VersionedFileImageTest, AMissingOrEmptyFileSaysThePictureIsLost) {
  for (const QString& path : {_dir.filePath("missing.png"), write("empty.png", {})}) {
    // The read waits for a free worker: until it ends the view says nothing.
    tk::test::HeldPoolWorkers workers;
    VersionedFileImage view(path, 1);
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(view.placeholderText(), "");
    workers.release();
    waitLoaded(view);
    EXPECT_EQ(view.placeholderText(), "图片丢失！");
  }
}

TEST_F(VersionedFileImageTest, ANewVersionKeepsTheOldPictureUntilItsBytesArrive) {
  const QString path = write("card.png", png(Qt::red));
  VersionedFileImage view(path, 1);
  waitLoaded(view);
  EXPECT_EQ(shownColour(view), QColor(Qt::red));

  // The new version's bytes arrive only when the test writes them: the file
  // is a pipe now.
  QFile::remove(path);
  // mkfifo fails on an existing path, which is why the file is removed first.
  ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
  view.setSource(path, 2);
  EXPECT_TRUE(view.isLoading());
  EXPECT_EQ(shownColour(view), QColor(Qt::red));
  QFile pipe(path);
  // Opening a pipe for writing blocks until a reader has it open, so this returns once the view's
  // worker has begun to read.
  ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
  pipe.write(png(Qt::blue));
  // Closing the write end gives the reader its end of file; without it the load would not finish.
  pipe.close();
  waitLoaded(view);
  EXPECT_EQ(shownColour(view), QColor(Qt::blue));

  // A deleted file whose version stayed still shows from the cache.
  QFile::remove(path);
  VersionedFileImage again(path, 2);
  EXPECT_EQ(shownColour(again), QColor(Qt::blue));

  // Another path drops the old picture at once.
  view.setSource(_dir.filePath("other.png"), 2);
  EXPECT_FALSE(view.hasPicture());
}

}  // namespace
