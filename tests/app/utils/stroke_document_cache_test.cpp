/*
 * Round-trips strokes through the on-disk cache of a document and feeds its reader files planted
 * by hand. An entry is an eight-byte index length, an index, and gzip chunks of strokes by page;
 * its file is named by a key hashed from database, document and revision. A read gives the strokes
 * in their written order or nothing, and a damaged entry is a miss with a log line, not an
 * exception. The helpers gzip, entryWithIndex, cacheEntry and rowWithSamples build on each other
 * to make entries with a chosen fault.
 */
#include "utils/stroke_document_cache.h"

#include "support/captured_messages.h"
#include "support/run_task.h"
#include "toolkit/channel/standard_message_codec.h"
#include "base/format_error.h"
#include "utils/stroke_cache_failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <new>

namespace {

using tk::test::run;

// Thirds and 2e-9 have no short decimal form, so a rounding anywhere on the way to the file and
// back shows up when the maps are compared.
std::shared_ptr<DrawPath> cachedStroke(const QString& id) {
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

// A random revision gives each caller a key of its own, so entries left in the cache directory by
// other tests or earlier runs are not met.
QString freshKey() { return StrokeRepository::cacheKey("/db", "s", "a.pdf", QUuid::createUuid().toString()); }

// Must match the name the cache itself uses, or planted files would read as plain misses and the
// damage cases would find no log line.
QString fileOf(const QString& key) { return run(StrokeDocumentCache::directoryAsync()) + "/" + key + ".bin"; }

// The file is closed, and so flushed, when the helper returns, before the caller reads it. A
// failed ASSERT_TRUE leaves the helper, not the calling test.
void writeFile(const QString& key, const QByteArray& bytes) {
  QFile file(fileOf(key));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(StrokeDocumentCache, KeysNameTheDatabaseDocumentAndRevision) {
  const QString key = StrokeRepository::cacheKey("/a/note.db", "s", "a.pdf", "R");
  EXPECT_EQ(key.size(), 64);
  EXPECT_EQ(key, key.toLower());
  EXPECT_NE(key, StrokeRepository::cacheKey("/b/note.db", "s", "a.pdf", "R"));
  EXPECT_NE(key, StrokeRepository::cacheKey("/a/note.db", "s", "a.pdf", "R2"));
  // Pins the exact text that is hashed, a compact JSON array beginning with 1. Any change to it,
  // even a space, gives each document another key, and entries already on disk would no longer be
  // found.
  EXPECT_EQ(key, QString::fromLatin1(QCryptographicHash::hash(R"([1,"/a/note.db","s","a.pdf","R"])",
                                                             QCryptographicHash::Sha256)
                                         .toHex()));
}

TEST(StrokeDocumentCache, StrokesComeBackAsTheyWereWritten) {
  const DrawPathList strokes{cachedStroke("a"), cachedStroke("b")};
  std::vector<StrokeSnapshot> snapshots;
  for (const auto& s : strokes) snapshots.push_back(StrokeDocumentCache::snapshot(*s));
  EXPECT_FALSE(snapshots[0].map.contains("points"));
  // Two points of three values each, x, y and pressure, lie flat in one list instead of under
  // points in the map.
  EXPECT_EQ(snapshots[0].samples.size(), 6u);

  const QString key = freshKey();
  // No file yet: a miss is an empty optional.
  EXPECT_FALSE(run(StrokeDocumentCache::readAsync(key)));
  run(StrokeDocumentCache::writeAsync(key, snapshots));
  const auto read = run(StrokeDocumentCache::readAsync(key));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(read->at(i)->toMap(), strokes[i]->toMap());

  // A document without strokes is a hit with an empty list, which callers must be able to tell
  // from a miss.
  const QString empty = freshKey();
  run(StrokeDocumentCache::writeAsync(empty, {}));
  EXPECT_EQ(run(StrokeDocumentCache::readAsync(empty)), std::optional<DrawPathList>(DrawPathList{}));
}

TEST(StrokeDocumentCache, ThePreferredPageComesFirstThenEveryStrokeInItsOrder) {
  // Page 3 spans several chunks; the pages interleave in the stroke order.
  DrawPathList strokes;
  // Every seventh stroke goes to page 1, which makes 100 there and 600 on page 3. Reading chunk by
  // chunk would therefore give the wrong order unless each stroke is put back at its stored place.
  for (int i = 0; i < 700; ++i) {
    auto made = cachedStroke(QStringLiteral("s%1").arg(i, 3, 10, QChar('0')));
    made->pageNumber = i % 7 == 0 ? 1 : 3;
    strokes.push_back(std::move(made));
  }
  strokes.push_back(cachedStroke("on-2"));
  std::vector<StrokeSnapshot> snapshots;
  for (const auto& s : strokes) snapshots.push_back(StrokeDocumentCache::snapshot(*s));
  const QString key = freshKey();
  run(StrokeDocumentCache::writeAsync(key, snapshots));
  const auto same = [](const DrawPathList& read, const DrawPathList& written) {
    if (read.size() != written.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i]->toMap() != written[i]->toMap()) return false;
    }
    return true;
  };
  // Page 2 holds just the last stroke, and page 9 holds none: nothing is reported for it, but the
  // read still returns the whole document.
  for (const qint64 page : {1, 2, 3, 9}) {
    SCOPED_TRACE(page);
    std::vector<std::pair<qint64, DrawPathList>> reported;
    const auto read = run(StrokeDocumentCache::readAsync(
        key, {.preferredPage = [page] { return std::optional<qint64>(page); },
              .onPageReady = [&](qint64 at, const DrawPathList& onPage) { reported.emplace_back(at, onPage); }}));
    ASSERT_TRUE(read);
    EXPECT_TRUE(same(*read, strokes));
    if (page == 9) {
      EXPECT_TRUE(reported.empty());
      continue;
    }
    // One report even for page 3, whose strokes lie in several chunks: it has to wait until the
    // last of them is decoded.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, page);
    DrawPathList expected;
    std::copy_if(strokes.begin(), strokes.end(), std::back_inserter(expected),
                 [page](const auto& s) { return s->pageNumber == page; });
    EXPECT_TRUE(same(reported[0].second, expected));
  }
  // The same bytes decoded directly, without a file or a preferred page, must give the same order.
  EXPECT_TRUE(same(StrokeDocumentCache::decode(StrokeDocumentCache::encode(key, snapshots), key), strokes));
}

TEST(StrokeDocumentCache, AWriteUnderWayIsJoinedNotRepeated) {
  const QString key = freshKey();
  auto first = StrokeDocumentCache::writeAsync(key, {StrokeDocumentCache::snapshot(*cachedStroke("a"))});
  // Started under the same key before the first write has been waited for. The file ends up with
  // a, so this snapshot is dropped, which suits callers as long as equal keys stand for equal
  // strokes; the revision in the key is there for that.
  auto second = StrokeDocumentCache::writeAsync(key, {StrokeDocumentCache::snapshot(*cachedStroke("b"))});
  run(std::move(first));
  run(std::move(second));
  const auto read = run(StrokeDocumentCache::readAsync(key));
  ASSERT_TRUE(read && read->size() == 1u);
  EXPECT_EQ(read->front()->id, "a");
}

QByteArray gzip(const QByteArray& plain) {
  z_stream stream{};
  // For zlib, 15 + 16 asks for the largest window and a gzip header and trailer in place of the
  // zlib ones.
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH below can
  // finish the stream; the spare bytes are cut off afterwards.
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

// An entry whose index is the given payload, followed by the chunk bytes.
QByteArray entryWithIndex(const tk::ChannelValue& index, const QByteArray& chunks) {
  const QByteArray header = tk::StandardMessageCodec().encodeMessage(index);
  QByteArray bytes(8, '\0');
  // The length comes first, in a fixed byte order, so a reader knows where the index ends. The
  // chunks begin right after it, at 8 plus this length.
  qToLittleEndian<quint64>(quint64(header.size()), bytes.data());
  return bytes + header + chunks;
}

// An entry of strokeCount strokes in one chunk on page 2 whose payload is
// chunk.
QByteArray cacheEntry(const QString& key, const tk::ChannelValue& chunk, qint64 strokeCount = 1, qint64 version = 3) {
  const QByteArray packed = gzip(tk::StandardMessageCodec().encodeMessage(chunk));
  // The flat list describes the one chunk: page 2, starting 0 bytes after the index, packed.size()
  // bytes long. The length is that of the packed bytes, not of the plain ones.
  return entryWithIndex(tk::ChannelList{version, key, strokeCount, std::vector<qint64>{2, 0, packed.size(), 1}}, packed);
}

tk::ChannelMap rowWithSamples(std::vector<double> samples) {
  tk::ChannelMap row;
  // The map is taken without its points, because an entry carries them as the flat samples list
  // added below.
  const tk::Json map = cachedStroke("a")->toMap(false);
  for (const auto& [key, value] : map.items()) {
    // Integers are kept apart from doubles, so that the row has sound field kinds and a case fails
    // for the fault it plants, not for this conversion.
    row.insert(QString::fromStdString(key), value.is_string() ? tk::ChannelValue(QString::fromStdString(value.get<std::string>()))
                                            : value.is_number_integer() ? tk::ChannelValue(value.get<qint64>())
                                                                        : tk::ChannelValue(value.get<double>()));
  }
  row.insert(QStringLiteral("samples"), tk::ChannelValue(std::move(samples)));
  return row;
}

TEST(StrokeDocumentCache, DamagedEntriesAreMissesWithALogLine) {
  const std::vector<StrokeSnapshot> snapshots{StrokeDocumentCache::snapshot(*cachedStroke("a"))};
  // Each of these rows is sound but for one change; inserting under an existing key replaces the
  // value there.
  tk::ChannelMap textSamples = rowWithSamples({});
  textSamples.insert(QStringLiteral("samples"), QStringLiteral("1,2,3"));
  tk::ChannelMap listField = rowWithSamples({});
  listField.insert(QStringLiteral("color"), tk::ChannelList{1, 2});
  tk::ChannelMap manyFields = rowWithSamples({});
  for (int i = 0; i < 100; ++i) manyFields.insert(QStringLiteral("extra%1").arg(i), i);
  using Bytes = std::function<QByteArray(const QString& key)>;
  const auto rows = [](tk::ChannelValue row) {
    // A chunk is a pair of lists: the places of its strokes in the document, and their rows. Here
    // a single row goes to place 0.
    return [row](const QString& key) { return cacheEntry(key, tk::ChannelList{std::vector<qint32>{0}, tk::ChannelList{row}}); };
  };
  const auto damaged = [&](const std::function<void(QByteArray&)>& damage) {
    // The damage is copied into the closure because the parameter is gone by the time the case
    // runs; snapshots lives until the end of the test and can be held by reference.
    return [&, damage](const QString& key) {
      QByteArray bytes = StrokeDocumentCache::encode(key, snapshots);
      damage(bytes);
      return bytes;
    };
  };
  // bytes builds the entry from the key it will be stored under, since the key is written into the
  // index as well. logPart is the text expected in the log, which tells a broken layout from a
  // field of the wrong kind and from a payload that ends early.
  struct Case {
    const char* name;
    Bytes bytes;
    const char* logPart;
  };
  const Case cases[] = {
      {"not an entry", [](const QString&) { return QByteArray("garbage"); }, "格式损坏"},
      {"truncated", damaged([](QByteArray& bytes) { bytes.chop(10); }), "格式损坏"},
      {"a chunk damaged inside", damaged([](QByteArray& bytes) { bytes[bytes.size() - 20] = char(~bytes[bytes.size() - 20]); }),
       "格式损坏"},
      {"the format before chunks",
       [](const QString& key) {
         // The earlier layout is gzip from its first byte. Its header bytes, read as an index
         // length, come to 559903, far more than this file holds.
         return gzip(tk::StandardMessageCodec().encodeMessage(tk::ChannelList{2, key, tk::ChannelList{rowWithSamples({})}}));
       },
       "格式损坏"},
      {"a later format",
       [](const QString& key) { return cacheEntry(key, tk::ChannelList{std::vector<qint32>{0}, tk::ChannelList{rowWithSamples({})}}, 1, 4); },
       "格式损坏"},
      {"another document's entry", [&](const QString&) { return StrokeDocumentCache::encode(freshKey(), snapshots); },
       "格式损坏"},
      {"an index that overstates the strokes",
       [](const QString& key) { return cacheEntry(key, tk::ChannelList{std::vector<qint32>{0}, tk::ChannelList{rowWithSamples({})}}, 2); },
       "格式损坏"},
      {"a chunk that leaves the file",
       [](const QString& key) { return entryWithIndex(tk::ChannelList{3, key, 1, std::vector<qint64>{2, 0, 64, 1}}, "short"); },
       "格式损坏"},
      {"a place outside the strokes",
       [](const QString& key) { return cacheEntry(key, tk::ChannelList{std::vector<qint32>{5}, tk::ChannelList{rowWithSamples({})}}); },
       "格式损坏"},
      {"samples not in triples", rows(rowWithSamples({1, 2, 3, 4})), "格式损坏"},
      {"far too many fields", rows(manyFields), "格式损坏"},
      {"samples of the wrong kind", rows(textSamples), "字段类型无效"},
      {"a field that is a list", rows(listField), "字段类型无效"},
      {"row that is no map", rows(tk::ChannelValue(5)), "字段类型无效"},
      {"payload cut short",
       [](const QString& key) {
         // Cut before packing, so the gzip stream and the lengths in the index are all in order,
         // and the fault shows up only when the values are decoded.
         const QByteArray chunk = tk::StandardMessageCodec()
                                      .encodeMessage(tk::ChannelList{std::vector<qint32>{0}, tk::ChannelList{rowWithSamples({1, 2, 3})}})
                                      .left(100);
         const QByteArray packed = gzip(chunk);
         return entryWithIndex(tk::ChannelList{3, key, 1, std::vector<qint64>{2, 0, packed.size(), 1}}, packed);
       },
       "容器截断"},
  };
  for (const auto& c : cases) {
    const QString key = freshKey();
    writeFile(key, c.bytes(key));
    // Capturing begins after the file is planted, and anew for each case, so a line from an
    // earlier case cannot satisfy this one.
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
  // /dev/zero has no end, so a reader that followed the link and read to the end would not come
  // back.
  ASSERT_TRUE(QFile::link("/dev/zero", fileOf(linked)));
  const QString piped = freshKey();
  // Opening a pipe for reading normally blocks until someone opens it for writing, which nobody
  // does here: a careless open would hang the test.
  ASSERT_EQ(mkfifo(QFile::encodeName(fileOf(piped)).constData(), 0600), 0);
  const QString directory = freshKey();
  ASSERT_TRUE(QDir().mkdir(fileOf(directory)));
  for (const QString& key : {linked, piped, directory}) {
    tk::test::CapturedMessages messages;
    EXPECT_FALSE(run(StrokeDocumentCache::readAsync(key)));
    EXPECT_TRUE(messages.contains("[StrokeCache] 读取失败")) << messages.lines.join('\n').toStdString();
  }
  // Taken away by hand, as these names would otherwise stay behind in the cache directory.
  QFile::remove(fileOf(linked));
  QFile::remove(fileOf(piped));
  QDir().rmdir(fileOf(directory));
}

TEST(StrokeDocumentCache, RunningOutOfMemoryIsNoCacheFault) {
  // A failed allocation says nothing about the entry, so it gets a kind of its own and is not
  // taken for damage.
  const StrokeCacheFailure failure = StrokeCacheFailure::of(std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(failure.kind, StrokeCacheFailure::Kind::memory);
}

TEST(StrokeDocumentCache, DecompressionStopsAtItsLimit) {
  // Zeros shrink about a thousandfold, so the packed size gives no hint of the memory needed; the
  // limit has to hold while unpacking. It is inclusive: 100000 bytes pass under a limit of 100000
  // and throw under 99999.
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
    // Set after the resize, which would itself renew the modification time that trimming goes by.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
  };
  const qint64 mib = 1024 * 1024;
  make("oldest.bin", 100 * mib, 300);
  make("older.mesh.bin", 100 * mib, 200);
  make("new.bin", 100 * mib, 100);
  // The oldest file here, at 400 seconds, yet it must stay: the .tmp ending marks a file that is
  // not an entry yet. Among the others, dropping oldest.bin is enough, and the mesh file and the
  // newest entry remain.
  make("pending.bin.tmp", 100 * mib, 400);
  StrokeDocumentCache::trim(directory.path());
  EXPECT_FALSE(QFile::exists(directory.filePath("oldest.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("older.mesh.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("new.bin")));
  EXPECT_TRUE(QFile::exists(directory.filePath("pending.bin.tmp")));
}

}  // namespace
