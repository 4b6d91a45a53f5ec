#include "utils/stroke_document_cache.h"

#include "support/captured_messages.h"
#include "support/run_task.h"
#include "toolkit/channel/standard_message_codec.h"
#include "utils/format_error.h"
#include "utils/stroke_cache_failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <new>

namespace {

using tk::test::run;

std::shared_ptr<DrawPath> stroke(const QString& id) {
  return std::make_shared<DrawPath>(DrawPath::Init{.id = id,
                                                   .studySetId = "s",
                                                   .filePathName = "a.pdf",
                                                   .layerId = "l",
                                                   .pageNumber = 2,
                                                   .brushType = EBrushType::marker,
                                                   .pathType = EPathType::arrow,
                                                   .color = 0x80FF0000,
                                                   .baseStrokeWidth = 1.25,
                                                   .opacity = 128,
                                                   .points = StrokePointList::make({{0, 0, 0.5}, {1.0 / 3, 2e-9, 1}}),
                                                   .positionType = EPositionType::canvas,
                                                   .offsetXOfPage = 7,
                                                   .offsetYOfPage = 8,
                                                   .width = 1.0 / 3,
                                                   .height = 2e-9,
                                                   .creationTime = QDateTime::fromMSecsSinceEpoch(10),
                                                   .lastUpdateTime = QDateTime::fromMSecsSinceEpoch(20)});
}

QString freshKey() { return StrokeDocumentCache::key("/db", "s", "a.pdf", QUuid::createUuid().toString()); }

QString fileOf(const QString& key) { return run(StrokeDocumentCache::directoryAsync()) + "/" + key + ".bin"; }

void writeFile(const QString& key, const QByteArray& bytes) {
  QFile file(fileOf(key));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(StrokeDocumentCache, KeysNameTheDatabaseDocumentAndRevision) {
  const QString key = StrokeDocumentCache::key("/a/note.db", "s", "a.pdf", "R");
  EXPECT_EQ(key.size(), 64);
  EXPECT_EQ(key, key.toLower());
  EXPECT_NE(key, StrokeDocumentCache::key("/b/note.db", "s", "a.pdf", "R"));
  EXPECT_NE(key, StrokeDocumentCache::key("/a/note.db", "s", "a.pdf", "R2"));
  EXPECT_EQ(key, QString::fromLatin1(QCryptographicHash::hash(R"([1,"/a/note.db","s","a.pdf","R"])",
                                                             QCryptographicHash::Sha256)
                                         .toHex()));
}

TEST(StrokeDocumentCache, StrokesComeBackAsTheyWereWritten) {
  const DrawPathList strokes{stroke("a"), stroke("b")};
  std::vector<StrokeSnapshot> snapshots;
  for (const auto& s : strokes) snapshots.push_back(StrokeDocumentCache::snapshot(*s));
  EXPECT_FALSE(snapshots[0].map.contains("points"));
  EXPECT_EQ(snapshots[0].samples.size(), 6u);

  const QString key = freshKey();
  EXPECT_FALSE(run(StrokeDocumentCache::readAsync(key)));
  run(StrokeDocumentCache::writeAsync(key, snapshots));
  const auto read = run(StrokeDocumentCache::readAsync(key));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(read->at(i)->toMap(), strokes[i]->toMap());

  const QString empty = freshKey();
  run(StrokeDocumentCache::writeAsync(empty, {}));
  EXPECT_EQ(run(StrokeDocumentCache::readAsync(empty)), std::optional<DrawPathList>(DrawPathList{}));
}

TEST(StrokeDocumentCache, AWriteUnderWayIsJoinedNotRepeated) {
  const QString key = freshKey();
  auto first = StrokeDocumentCache::writeAsync(key, {StrokeDocumentCache::snapshot(*stroke("a"))});
  auto second = StrokeDocumentCache::writeAsync(key, {StrokeDocumentCache::snapshot(*stroke("b"))});
  run(std::move(first));
  run(std::move(second));
  const auto read = run(StrokeDocumentCache::readAsync(key));
  ASSERT_TRUE(read && read->size() == 1u);
  EXPECT_EQ(read->front()->id, "a");
}

QByteArray gzip(const QByteArray& plain) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  stream.avail_in = uInt(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.truncate(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return out;
}

QByteArray entry(tk::ChannelValue version, const QString& key, tk::ChannelValue rows) {
  return gzip(tk::StandardMessageCodec().encodeMessage(tk::ChannelList{std::move(version), key, std::move(rows)}));
}

tk::ChannelMap rowWithSamples(std::vector<double> samples) {
  tk::ChannelMap row;
  const tk::Json map = stroke("a")->toMap(false);
  for (const auto& [key, value] : map.items()) {
    row.insert(QString::fromStdString(key), value.is_string() ? tk::ChannelValue(QString::fromStdString(value.get<std::string>()))
                                            : value.is_number_integer() ? tk::ChannelValue(value.get<qint64>())
                                                                        : tk::ChannelValue(value.get<double>()));
  }
  row.insert(QStringLiteral("samples"), tk::ChannelValue(std::move(samples)));
  return row;
}

TEST(StrokeDocumentCache, DamagedEntriesAreMissesWithALogLine) {
  const std::vector<StrokeSnapshot> snapshots{StrokeDocumentCache::snapshot(*stroke("a"))};
  tk::ChannelMap textSamples = rowWithSamples({});
  textSamples.insert(QStringLiteral("samples"), QStringLiteral("1,2,3"));
  tk::ChannelMap listField = rowWithSamples({});
  listField.insert(QStringLiteral("color"), tk::ChannelList{1, 2});
  tk::ChannelMap manyFields = rowWithSamples({});
  for (int i = 0; i < 100; ++i) manyFields.insert(QStringLiteral("extra%1").arg(i), i);
  using Bytes = std::function<QByteArray(const QString& key)>;
  const auto rows = [](tk::ChannelMap row) {
    return [row](const QString& key) { return entry(2, key, tk::ChannelList{row}); };
  };
  struct Case {
    const char* name;
    Bytes bytes;
    const char* logPart;
  };
  const Case cases[] = {
      {"not gzip", [](const QString&) { return QByteArray("garbage"); }, "格式损坏"},
      {"truncated gzip",
       [&](const QString& key) {
         const QByteArray good = StrokeDocumentCache::encode(key, snapshots);
         return good.left(good.size() / 2);
       },
       "格式损坏"},
      {"version 3", [](const QString& key) { return entry(3, key, tk::ChannelList{}); }, "格式损坏"},
      {"the format before keys",
       [](const QString&) {
         return gzip(tk::StandardMessageCodec().encodeMessage(tk::ChannelList{1, tk::ChannelList{rowWithSamples({})}}));
       },
       "格式损坏"},
      {"another document's entry", [&](const QString&) { return StrokeDocumentCache::encode(freshKey(), snapshots); },
       "格式损坏"},
      {"not a triple", [](const QString&) { return gzip(tk::StandardMessageCodec().encodeMessage(tk::ChannelList{2})); },
       "格式损坏"},
      {"samples not in triples", rows(rowWithSamples({1, 2, 3, 4})), "格式损坏"},
      {"far too many fields", rows(manyFields), "格式损坏"},
      {"samples of the wrong kind", rows(textSamples), "字段类型无效"},
      {"a field that is a list", rows(listField), "字段类型无效"},
      {"row that is no map", [](const QString& key) { return entry(2, key, tk::ChannelList{tk::ChannelValue(5)}); },
       "字段类型无效"},
      {"payload cut short",
       [](const QString& key) {
         return gzip(tk::StandardMessageCodec()
                         .encodeMessage(tk::ChannelList{2, key, tk::ChannelList{rowWithSamples({1, 2, 3})}})
                         .left(100));
       },
       "容器截断"},
  };
  for (const auto& c : cases) {
    const QString key = freshKey();
    writeFile(key, c.bytes(key));
    tk::test::CapturedMessages messages;
    EXPECT_FALSE(run(StrokeDocumentCache::readAsync(key))) << c.name;
    EXPECT_TRUE(messages.contains(QStringLiteral("[StrokeCache] ") + QString::fromUtf8(c.logPart)))
        << c.name << ": " << messages.lines.join('\n').toStdString();
    // The file stays for the next load to try again.
    EXPECT_TRUE(QFile::exists(fileOf(key))) << c.name;
  }
}

TEST(StrokeDocumentCache, OnlyARegularFileIsRead) {
  const QString linked = freshKey();
  ASSERT_TRUE(QFile::link("/dev/zero", fileOf(linked)));
  const QString piped = freshKey();
  ASSERT_EQ(mkfifo(QFile::encodeName(fileOf(piped)).constData(), 0600), 0);
  const QString directory = freshKey();
  ASSERT_TRUE(QDir().mkdir(fileOf(directory)));
  for (const QString& key : {linked, piped, directory}) {
    tk::test::CapturedMessages messages;
    EXPECT_FALSE(run(StrokeDocumentCache::readAsync(key)));
    EXPECT_TRUE(messages.contains("[StrokeCache] 读取失败")) << messages.lines.join('\n').toStdString();
  }
  QFile::remove(fileOf(linked));
  QFile::remove(fileOf(piped));
  QDir().rmdir(fileOf(directory));
}

TEST(StrokeDocumentCache, RunningOutOfMemoryIsNoCacheFault) {
  const StrokeCacheFailure failure = StrokeCacheFailure::of(std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(failure.kind, StrokeCacheFailure::Kind::memory);
}

TEST(StrokeDocumentCache, DecompressionStopsAtItsLimit) {
  const QByteArray zeros = gzip(QByteArray(100000, '\0'));
  EXPECT_EQ(StrokeDocumentCache::decompressBounded(zeros, 100000).size(), 100000);
  EXPECT_THROW(StrokeDocumentCache::decompressBounded(zeros, 99999), FormatError);
}

TEST(StrokeDocumentCache, TrimmingDropsTheOldestEntriesFirst) {
  QTemporaryDir directory;
  const auto make = [&](const QString& name, qint64 size, int ageSeconds) {
    QFile file(directory.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
  };
  const qint64 mib = 1024 * 1024;
  make("oldest.bin", 100 * mib, 300);
  make("older.mesh.bin", 100 * mib, 200);
  make("new.bin", 100 * mib, 100);
  make("pending.bin.tmp", 100 * mib, 400);
  StrokeDocumentCache::trim(directory.path());
  EXPECT_FALSE(QFile::exists(directory.filePath("oldest.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("older.mesh.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("new.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("pending.bin.tmp")));
}

}  // namespace
