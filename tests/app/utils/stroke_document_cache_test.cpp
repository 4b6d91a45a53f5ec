#include "utils/stroke_document_cache.h"

#include "support/run_task.h"
#include "support/test_strokes.h"
#include "toolkit/channel/standard_message_codec.h"
#include "utils/format_error.h"
#include "utils/gzip_stream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

QStringList& capturedWarnings() {
  static QStringList lines;
  return lines;
}

void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) capturedWarnings() << message;
}

class StrokeDocumentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = run(StrokeDocumentCache::directoryAsync());
    QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
    capturedWarnings().clear();
    previousHandler = qInstallMessageHandler(captureWarning);
  }
  void TearDown() override { qInstallMessageHandler(previousHandler); }

  void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(directory + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  std::optional<DrawPathList> readExpectingLog(const QString& key, const QString& logged) {
    auto result = run(StrokeDocumentCache::readAsync(key));
    EXPECT_TRUE(capturedWarnings().join("\n").contains(logged)) << capturedWarnings().join("\n").toStdString();
    return result;
  }

  static QByteArray payload(const tk::ChannelValue& value) {
    return gzip_stream::compress(tk::StandardMessageCodec().encodeMessage(value), 6);
  }

  QString directory;
  QtMessageHandler previousHandler = nullptr;
  const QString cacheKey = StrokeDocumentCache::key("/data/note.db", "set", "doc", "ABCDEF");
};

TEST_F(StrokeDocumentCacheTest, KeysNameTheDatabaseAndRevision) {
  EXPECT_EQ(cacheKey.size(), 64);
  EXPECT_EQ(cacheKey, cacheKey.toLower());
  EXPECT_NE(cacheKey, StrokeDocumentCache::key("/other/note.db", "set", "doc", "ABCDEF"));
  EXPECT_NE(cacheKey, StrokeDocumentCache::key("/data/note.db", "set", "doc", "ABCDE0"));
}

TEST_F(StrokeDocumentCacheTest, ReadsBackWhatWasWritten) {
  DrawPathList strokes = {tk::test::sharedStroke({.id = "a", .points = {{1.5, 2.25, 0.3}, {4, 5, 1}}, .offsetX = 7}),
                          tk::test::sharedStroke({.id = "b", .points = {}, .position = EPositionType::pdfPage})};
  std::vector<tk::ChannelMap> rows;
  for (const auto& stroke : strokes) rows.push_back(StrokeDocumentCache::snapshot(*stroke));
  const auto write = StrokeDocumentCache::writeAsync(cacheKey, rows);
  const auto again = StrokeDocumentCache::writeAsync(cacheKey, {});
  EXPECT_FALSE(again.isFinished());
  run([](tk::SharedTask<void> task) -> QCoro::Task<void> { co_await task; }(again));
  // The second call waited for the first write and wrote nothing of its own.

  const auto read = run(StrokeDocumentCache::readAsync(cacheKey));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    EXPECT_EQ((*read)[i]->toMap(false), strokes[i]->toMap(false));
    EXPECT_EQ((*read)[i]->points, strokes[i]->points);
  }
  EXPECT_FALSE(run(StrokeDocumentCache::readAsync(StrokeDocumentCache::key("x", "y", "z", "w"))));
}

TEST_F(StrokeDocumentCacheTest, AnEmptySurfaceIsAHit) {
  run([](QString key) -> QCoro::Task<void> { co_await StrokeDocumentCache::writeAsync(key, {}); }(cacheKey));
  const auto read = run(StrokeDocumentCache::readAsync(cacheKey));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());
}

TEST_F(StrokeDocumentCacheTest, DamagedFilesReadAsNoCache) {
  tk::ChannelMap row = StrokeDocumentCache::snapshot(tk::test::makeStroke({}));
  const QByteArray good = payload(tk::ChannelList{1, tk::ChannelList{row}});
  const struct {
    QByteArray bytes;
    QString logged;
  } cases[] = {
      {good.left(good.size() / 2), "格式损坏"},
      {payload(tk::ChannelList{2, tk::ChannelList{row}}), "格式损坏"},
      {payload(tk::ChannelList{1}), "格式损坏"},
      {gzip_stream::compress(tk::StandardMessageCodec().encodeMessage(tk::ChannelList{1, tk::ChannelList{row}}).chopped(4), 6),
       "容器截断"},
      {payload(tk::ChannelList{1, tk::ChannelList{tk::ChannelValue("not a row")}}), "字段类型无效"},
      {QByteArray("plain bytes"), "格式损坏"},
  };
  for (const auto& c : cases) {
    capturedWarnings().clear();
    writeFile(cacheKey + ".bin", c.bytes);
    EXPECT_FALSE(readExpectingLog(cacheKey, c.logged)) << c.logged.toStdString();
  }
  tk::ChannelMap odd;
  for (const auto& [key, value] : row) {
    if (key == tk::ChannelValue("samples")) {
      odd.insert(key, std::vector<double>{1, 2, 3, 4});
    } else {
      odd.insert(key, value);
    }
  }
  writeFile(cacheKey + ".bin", payload(tk::ChannelList{1, tk::ChannelList{row, odd}}));
  EXPECT_FALSE(readExpectingLog(cacheKey, "格式损坏"));
}

TEST_F(StrokeDocumentCacheTest, DecompressionStopsAtItsBudget) {
  const QByteArray zeros = gzip_stream::compress(QByteArray(100000, '\0'), 6);
  EXPECT_EQ(StrokeDocumentCache::decompressBounded(zeros, 100000).size(), 100000);
  EXPECT_THROW(StrokeDocumentCache::decompressBounded(zeros, 99999), FormatError);
}

TEST_F(StrokeDocumentCacheTest, TrimsTheOldestFilesToTheDirectoryBudget) {
  const QDateTime start = QDateTime::currentDateTime().addDays(-1);
  constexpr qint64 mebibyte = 1024 * 1024;
  for (int i = 0; i < 30; ++i) {
    QFile file(directory + QStringLiteral("/%1%2").arg(i, 2, 10, QChar('0')).arg(i % 2 ? ".mesh.bin" : ".bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(10 * mebibyte));
    ASSERT_TRUE(file.setFileTime(start.addSecs(i), QFileDevice::FileModificationTime));
  }
  writeFile("keep.tmp", QByteArray(10, 'x'));
  run(StrokeDocumentCache::trimAsync());
  const QStringList left = QDir(directory).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(left.size(), 26);
  EXPECT_EQ(left.first(), "05.mesh.bin");
  EXPECT_TRUE(left.contains("keep.tmp"));
}

}  // namespace
