#include "utils/stroke_document_cache.h"

#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/async/take_result.h"
#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/standard_message_codec.h"
#include "base/app_paths.h"
#include "base/format_error.h"
#include "utils/stroke_cache_failure.h"
#include "utils/stroke_cache_workers.h"

#include <QCoroFuture>
#include <QtEndian>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtConcurrent>

#include <zlib.h>

#include <sys/mman.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <variant>

namespace {

// Version 2 names the entry's key inside the file; version 3 keeps the
// strokes of each page in chunks of their own, compressed apart and listed in
// an index, so that the page in view is read first.
constexpr qint64 kFormatVersion = 3;
// The index's length comes first, as eight bytes, little-endian.
constexpr qsizetype kIndexLengthBytes = 8;
// Each chunk in the index: its page, its offset after the index, its length
// and its row count.
constexpr qsizetype kIndexFieldsPerChunk = 4;
// An index value takes at least a byte.
constexpr qsizetype kIndexBytesPerValue = 1;
// A stroke row holds about 25 fields; more can only come from a damaged or
// crafted file, and each one costs a search of those read before it.
constexpr qsizetype kMostFieldsPerStroke = 64;
constexpr qint64 kBytesPerSnapshot = 1024;
constexpr int kInflateSlice = 4096;
// Small enough that all workers share the rows of a large page, large
// enough that handing out chunks costs nothing.
constexpr qsizetype kRowsPerChunk = 256;
constexpr char kSamplesKey[] = "samples";
const QString kSamples = QString::fromLatin1(kSamplesKey);

tk::ChannelValue channelValueOf(const tk::Json& value) {
  if (value.is_number_integer()) return tk::ChannelValue(value.get<qint64>());
  if (value.is_number_float()) return tk::ChannelValue(value.get<double>());
  if (value.is_string()) return tk::ChannelValue(QString::fromStdString(value.get<std::string>()));
  if (value.is_boolean()) return tk::ChannelValue(value.get<bool>());
  if (value.is_null()) return tk::ChannelValue();
  throw tk::JsonError(std::string("a snapshot value that the cache cannot hold: a ") + value.type_name());
}

tk::Json jsonOf(const tk::ChannelValue& value) {
  return std::visit(
      [](const auto& held) -> tk::Json {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint32> || std::is_same_v<T, qint64> ||
                             std::is_same_v<T, double>) {
          return held;
        } else if constexpr (std::is_same_v<T, QString>) {
          return held.toStdString();
        } else {
          // fieldValue lets no other kind through.
          return nullptr;
        }
      },
      value.storage());
}

tk::ChannelMap channelMapOf(const StrokeSnapshot& snapshot) {
  tk::ChannelMap row;
  for (const auto& [key, value] : snapshot.map.items()) row.insert(QString::fromStdString(key), channelValueOf(value));
  row.insert(kSamples, tk::ChannelValue(snapshot.samples));
  return row;
}

using ValueType = tk::StandardValueType;

bool isType(tk::ReadBuffer& buffer, ValueType type) { return buffer.getUint8() == quint8(type); }

bool isScalar(quint8 type) {
  switch (ValueType(type)) {
    case ValueType::null:
    case ValueType::trueValue:
    case ValueType::falseValue:
    case ValueType::int32:
    case ValueType::int64:
    case ValueType::float64:
    case ValueType::string:
      return true;
    default:
      return false;
  }
}

// One field as the stroke record's map reader takes it. Texts skip the
// codec's QString: the map holds UTF-8 anyway. Containers are refused
// unread: a stroke holds none.
tk::Json fieldValue(tk::ReadBuffer& buffer, const tk::StandardMessageCodec& codec) {
  const quint8 type = buffer.getUint8();
  if (!isScalar(type)) throw tk::JsonError("a cached stroke field of a kind a stroke never holds");
  if (type != quint8(ValueType::string)) return jsonOf(codec.readValueOfType(buffer, type));
  const QByteArrayView utf8 = tk::StandardMessageCodec::readUtf8(buffer);
  return std::string(utf8.data(), std::size_t(utf8.size()));
}

// The points of a "samples" value, read from the bytes without a float
// array in between.
DrawPath::Points pointsAt(tk::ReadBuffer& buffer) {
  if (!isType(buffer, ValueType::float64List)) throw tk::JsonError("cached samples are not a float array");
  const qsizetype count = tk::StandardMessageCodec::readArrayLength(buffer, sizeof(double));
  if (count % 3 != 0) throw FormatError(QStringLiteral("采样缓存长度错误"));
  buffer.require(count, sizeof(double));
  const char* sample = buffer.getBytes(count * qsizetype(sizeof(double))).data();
  std::vector<StrokePoint> points(std::size_t(count / 3));
  for (auto& point : points) {
    point = {qFromLittleEndian<double>(sample), qFromLittleEndian<double>(sample + sizeof(double)),
             qFromLittleEndian<double>(sample + 2 * sizeof(double))};
    sample += 3 * sizeof(double);
  }
  return StrokePointList::make(std::move(points));
}

std::shared_ptr<DrawPath> strokeAt(tk::ReadBuffer& buffer, const tk::StandardMessageCodec& codec) {
  if (!isType(buffer, ValueType::map)) throw tk::JsonError("a cached stroke is not a map");
  const qsizetype fields = tk::StandardMessageCodec::readSize(buffer);
  if (fields > kMostFieldsPerStroke) throw FormatError(QStringLiteral("缓存笔迹字段过多"));
  tk::Json map = tk::Json::object();
  DrawPath::Points points;
  for (qsizetype i = 0; i < fields; ++i) {
    if (!isType(buffer, ValueType::string)) throw tk::JsonError("a cached stroke has a key that is not a text");
    const QByteArrayView name = tk::StandardMessageCodec::readUtf8(buffer);
    if (name == QByteArrayView(kSamplesKey)) {
      points = pointsAt(buffer);
    } else {
      map[std::string(name.data(), std::size_t(name.size()))] = fieldValue(buffer, codec);
    }
  }
  if (!points) throw tk::JsonError("a cached stroke has no samples");
  return std::make_shared<DrawPath>(DrawPath::fromMap(map, std::move(points)));
}

// Where the chunks of an entry are and what they hold.
struct EntryIndex {
  struct Chunk {
    qint64 page;
    qsizetype offset;
    qsizetype length;
    qsizetype rows;
  };
  qsizetype strokeCount = 0;
  std::vector<Chunk> chunks;
  // The bytes after the index, where chunk offsets count from.
  QByteArrayView chunkArea;
};

// The inflated size a gzip member states in its last four bytes.
qsizetype statedSize(QByteArrayView gzip) {
  if (gzip.size() < 4) throw FormatError(QStringLiteral("缓存数据不完整"));
  return qsizetype(qFromLittleEndian<quint32>(gzip.data() + gzip.size() - 4));
}

// The index of an entry's bytes: [3, key, stroke count, chunk fields] after
// its length. An entry of another key or format, copied or moved here, is
// refused, and so is one whose chunks leave the file, do not add up to the
// stroke count or inflate past sizeLimit together.
EntryIndex indexOf(QByteArrayView bytes, const QString& key) {
  if (bytes.size() < kIndexLengthBytes) throw FormatError(QStringLiteral("采样缓存格式版本错误"));
  const quint64 indexLength = qFromLittleEndian<quint64>(bytes.data());
  if (indexLength > quint64(bytes.size() - kIndexLengthBytes)) throw FormatError(QStringLiteral("采样缓存索引截断"));
  const QByteArrayView header = bytes.sliced(kIndexLengthBytes, qsizetype(indexLength));
  const tk::ChannelValue payload =
      tk::StandardMessageCodec().decodeMessage(header, header.size() / kIndexBytesPerValue + 8);
  const auto* parts = payload.getIf<tk::ChannelList>();
  if (!parts || parts->size() != 4 || parts->at(0).toInteger() != kFormatVersion) {
    throw FormatError(QStringLiteral("采样缓存格式版本错误"));
  }
  const QString* owner = parts->at(1).getIf<QString>();
  if (!owner || *owner != key) throw FormatError(QStringLiteral("采样缓存不属于此文档版本"));
  const std::optional<qint64> strokeCount = parts->at(2).toInteger();
  const auto* fields = parts->at(3).getIf<std::vector<qint64>>();
  if (!strokeCount || !fields || fields->size() % kIndexFieldsPerChunk != 0) {
    throw FormatError(QStringLiteral("采样缓存索引无效"));
  }
  EntryIndex index;
  index.strokeCount = qsizetype(*strokeCount);
  index.chunkArea = bytes.sliced(kIndexLengthBytes + qsizetype(indexLength));
  qsizetype rows = 0;
  qint64 inflated = 0;
  for (std::size_t f = 0; f < fields->size(); f += kIndexFieldsPerChunk) {
    const EntryIndex::Chunk chunk{(*fields)[f], qsizetype((*fields)[f + 1]), qsizetype((*fields)[f + 2]),
                                  qsizetype((*fields)[f + 3])};
    if (chunk.offset < 0 || chunk.length <= 0 || chunk.rows <= 0 || chunk.offset > index.chunkArea.size() ||
        chunk.length > index.chunkArea.size() - chunk.offset) {
      throw FormatError(QStringLiteral("采样缓存分块越界"));
    }
    rows += chunk.rows;
    inflated += statedSize(index.chunkArea.sliced(chunk.offset, chunk.length));
    index.chunks.push_back(chunk);
  }
  if (index.strokeCount < 0 || rows != index.strokeCount) throw FormatError(QStringLiteral("采样缓存索引无效"));
  if (inflated > StrokeDocumentCache::sizeLimit) throw FormatError(QStringLiteral("缓存解压超过预算"));
  return index;
}

// The strokes of one chunk and the places they take among all the entry's
// strokes, or why the chunk cannot be read.
struct DecodedChunk {
  std::vector<qint32> ordinals;
  DrawPathList strokes;
  std::exception_ptr failure;
};

QByteArray inflateChunk(QByteArrayView gzip);

// A chunk inflates to [ordinals, rows]. Blocking: for a worker.
DecodedChunk chunkAt(const EntryIndex& index, const EntryIndex::Chunk& chunk) {
  DecodedChunk decoded;
  try {
    const QByteArray plain = inflateChunk(index.chunkArea.sliced(chunk.offset, chunk.length));
    const tk::StandardMessageCodec codec;
    tk::ReadBuffer buffer(plain);
    if (!isType(buffer, ValueType::list) || tk::StandardMessageCodec::readSize(buffer) != 2) {
      throw FormatError(QStringLiteral("采样缓存分块格式错误"));
    }
    const tk::ChannelValue ordinals = codec.readValue(buffer);
    const auto* places = ordinals.getIf<std::vector<qint32>>();
    if (!places || qsizetype(places->size()) != chunk.rows || !isType(buffer, ValueType::list) ||
        tk::StandardMessageCodec::readSize(buffer) != chunk.rows) {
      throw FormatError(QStringLiteral("采样缓存分块格式错误"));
    }
    decoded.ordinals = *places;
    decoded.strokes.reserve(std::size_t(chunk.rows));
    for (qsizetype i = 0; i < chunk.rows; ++i) decoded.strokes.push_back(strokeAt(buffer, codec));
    buffer.requireEnd();
  } catch (...) {
    decoded.failure = std::current_exception();
  }
  return decoded;
}

// The chunks at the given places of the index, side by side on the worker
// pool. Blocking: for a worker.
std::vector<DecodedChunk> chunksAt(const EntryIndex& index, const std::vector<std::size_t>& places) {
  std::vector<QFuture<DecodedChunk>> running;
  running.reserve(places.size());
  for (const std::size_t place : places) running.push_back(QtConcurrent::run(chunkAt, std::cref(index), index.chunks[place]));
  std::vector<DecodedChunk> decoded;
  decoded.reserve(places.size());
  for (auto& chunk : running) decoded.push_back(chunk.takeResult());
  return decoded;
}

// The places in the index of the chunks of page; all of them without one.
std::vector<std::size_t> chunksOfPage(const EntryIndex& index, std::optional<qint64> page, bool onPage) {
  std::vector<std::size_t> places;
  for (std::size_t c = 0; c < index.chunks.size(); ++c) {
    if ((page && index.chunks[c].page == *page) == onPage) places.push_back(c);
  }
  return places;
}

// The strokes of the chunks one after the other; raises the failure of the
// first bad one.
DrawPathList strokesOf(const std::vector<DecodedChunk>& chunks) {
  DrawPathList strokes;
  for (const auto& chunk : chunks) {
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    strokes.insert(strokes.end(), chunk.strokes.begin(), chunk.strokes.end());
  }
  return strokes;
}

// The strokes of the chunks in the order they were written; raises the
// failure of the first bad chunk, and unless
// every place is taken exactly once.
DrawPathList strokesInOrder(qsizetype strokeCount, std::vector<DecodedChunk> chunks) {
  DrawPathList strokes(std::size_t(strokeCount), nullptr);
  for (auto& chunk : chunks) {
    if (chunk.failure) std::rethrow_exception(chunk.failure);
    for (std::size_t i = 0; i < chunk.strokes.size(); ++i) {
      const qint32 place = chunk.ordinals[i];
      if (place < 0 || place >= strokeCount || strokes[std::size_t(place)]) {
        throw FormatError(QStringLiteral("采样缓存索引无效"));
      }
      strokes[std::size_t(place)] = std::move(chunk.strokes[i]);
    }
  }
  return strokes;
}

// Faulting in a large fresh buffer page by page can cost as much as
// inflating into it; huge pages cut the faults by a factor of 512.
void adviseHugePages(QByteArray& buffer) {
#ifdef Q_OS_LINUX
  constexpr auto hugePage = std::uintptr_t(2) * 1024 * 1024;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t alignedStart = (start + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t end = start + std::uintptr_t(buffer.size());
  if (end > alignedStart + hugePage) madvise(reinterpret_cast<void*>(alignedStart), end - alignedStart, MADV_HUGEPAGE);
#else
  Q_UNUSED(buffer);
#endif
}

// Room for one byte over the limit, which proves a payload too large. The
// buffer never grows, so decoders may read it while it fills; pages that
// inflating never reaches are never touched.
QByteArray boundedBuffer(qint64 limit) {
  QByteArray buffer(qsizetype(limit) + 1, Qt::Uninitialized);
  adviseHugePages(buffer);
  return buffer;
}

// Inflates gzip into out, which is at least a byte longer than limit. The
// payload size.
qsizetype inflateInto(const QByteArray& gzip, QByteArray& out, qint64 limit) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw FormatError(QStringLiteral("缓存数据损坏"));
  int result = Z_OK;
  qsizetype offset = 0;
  std::exception_ptr failure;
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  while (result != Z_STREAM_END && !failure) {
    const qsizetype slice = std::min<qsizetype>(kInflateSlice, gzip.size() - offset);
    if (slice == 0 && stream.avail_in == 0) break;
    if (stream.avail_in == 0) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData() + offset));
      stream.avail_in = static_cast<uInt>(slice);
      offset += slice;
    }
    result = inflate(&stream, Z_NO_FLUSH);
    const auto produced = static_cast<qsizetype>(stream.total_out);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      failure = std::make_exception_ptr(FormatError(QStringLiteral("缓存数据损坏")));
    } else if (produced > limit) {
      failure = std::make_exception_ptr(FormatError(QStringLiteral("缓存解压超过预算")));
    }
  }
  const auto produced = static_cast<qsizetype>(stream.total_out);
  inflateEnd(&stream);
  if (failure) std::rethrow_exception(failure);
  if (result != Z_STREAM_END) throw FormatError(QStringLiteral("缓存数据不完整"));
  return produced;
}

// A chunk is inflated to the size it states, no more: a damaged or crafted
// size either fails here or was refused with the index.
QByteArray inflateChunk(QByteArrayView gzip) {
  const qsizetype size = statedSize(gzip);
  QByteArray out(size + 1, Qt::Uninitialized);
  if (inflateInto(QByteArray::fromRawData(gzip.data(), gzip.size()), out, size) != size) {
    throw FormatError(QStringLiteral("缓存数据不完整"));
  }
  out.truncate(size);
  return out;
}

CacheFileError systemError(const char* what) { return CacheFileError(std::string(what) + ": " + std::strerror(errno)); }

struct OpenedFile {
  int descriptor;
  qint64 size;
};

// The cache file opened for reading, or none when there is no file; raises
// as StrokeDocumentCache::readFile. Only a regular file is read: a link is
// not followed, and the open never waits for a writer, so a link to a
// device or a pipe in place of the file cannot make the read endless.
std::optional<OpenedFile> openBounded(const QString& path, qint64 sizeLimit, const QString& tooLargeText) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw systemError("cannot open the cache file");
  }
  struct stat status{};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw CacheFileError("the cache file is not a regular file");
  }
  if (status.st_size > sizeLimit) {
    ::close(descriptor);
    throw FormatError(tooLargeText);
  }
  return OpenedFile{descriptor, qint64(status.st_size)};
}

// An entry's file mapped into memory, with its index, while its chunks are
// decoded: mapped rather than read, since the pages of a fresh buffer this
// large cost more to fault in than the file costs to read. Entries are
// replaced by renaming, never rewritten in place, so the mapped file stays
// whole. Plain data: it may pass between workers and the event loop.
class MappedEntry {
 public:
  // Takes the descriptor over.
  explicit MappedEntry(const OpenedFile& file) : _size(qsizetype(file.size)) {
    void* mapped = _size > 0 ? ::mmap(nullptr, std::size_t(_size), PROT_READ, MAP_PRIVATE, file.descriptor, 0) : nullptr;
    ::close(file.descriptor);
    if (mapped == MAP_FAILED) throw systemError("cannot map the cache file");
    _data = static_cast<const char*>(mapped);
  }
  ~MappedEntry() {
    if (_data) ::munmap(const_cast<char*>(_data), std::size_t(_size));
  }
  MappedEntry(const MappedEntry&) = delete;
  MappedEntry& operator=(const MappedEntry&) = delete;

  QByteArrayView bytes() const { return {_data, _size}; }

  // Refers into the mapping.
  EntryIndex index;

 private:
  const char* _data = nullptr;
  qsizetype _size;
};

QString entryPath(const QString& directory, const QString& key) { return directory + u'/' + key + QStringLiteral(".bin"); }

struct WriteOutcome {
  QString failure;  // empty when nothing failed
  qint64 bytes = -1;  // -1 when nothing was written
};

WriteOutcome writeEntry(const QString& directory, const QString& key, const std::vector<StrokeSnapshot>& snapshots) {
  QByteArray bytes;
  try {
    bytes = StrokeDocumentCache::encode(key, snapshots);
  } catch (const std::exception& error) {
    return {QStringLiteral("[StrokeCache] 快照超出缓存限制：") + QString::fromUtf8(error.what())};
  }
  if (bytes.size() > StrokeDocumentCache::sizeLimit) return {};
  if (const QString failure = StrokeDocumentCache::writeFileAtomically(entryPath(directory, key), bytes);
      !failure.isEmpty()) {
    return {QStringLiteral("[StrokeCache] 写入失败，不影响笔迹保存：") + failure};
  }
  StrokeDocumentCache::trim(directory);
  return {{}, bytes.size()};
}

struct OpenedEntry {
  std::shared_ptr<MappedEntry> entry;
  std::exception_ptr failure;
};

OpenedEntry openEntry(const QString& path, const QString& key) {
  OpenedEntry opened;
  try {
    const std::optional<OpenedFile> file = openBounded(path, StrokeDocumentCache::sizeLimit, QStringLiteral("采样缓存过大"));
    if (!file) return opened;
    auto entry = std::make_shared<MappedEntry>(*file);
    entry->index = indexOf(entry->bytes(), key);
    opened.entry = std::move(entry);
  } catch (...) {
    opened.failure = std::current_exception();
  }
  return opened;
}

// The places of the snapshots by page, pages in the order they first come.
std::vector<std::pair<qint64, std::vector<qint32>>> placesByPage(const std::vector<StrokeSnapshot>& snapshots) {
  std::vector<std::pair<qint64, std::vector<qint32>>> pages;
  QHash<qint64, std::size_t> slotOf;
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const qint64 page = snapshots[i].map.value("pageNumber", qint64(0));
    auto slot = slotOf.constFind(page);
    if (slot == slotOf.constEnd()) {
      slot = slotOf.insert(page, pages.size());
      pages.push_back({page, {}});
    }
    pages[*slot].second.push_back(qint32(i));
  }
  return pages;
}

// The log line of a read that cannot be used; raises what is no cache fault.
QString readFailureLine(std::exception_ptr failure) {
  const StrokeCacheFailure cause = StrokeCacheFailure::of(failure);
  switch (cause.kind) {
    case StrokeCacheFailure::Kind::fileSystem:
      return QStringLiteral("[StrokeCache] 读取失败，改读权威数据库：") + cause.message;
    case StrokeCacheFailure::Kind::truncated:
      return QStringLiteral("[StrokeCache] 容器截断，改读权威数据库：") + cause.message;
    case StrokeCacheFailure::Kind::format:
      return QStringLiteral("[StrokeCache] 格式损坏，改读权威数据库：") + cause.message;
    case StrokeCacheFailure::Kind::memory:
      return QStringLiteral("[StrokeCache] 内存不足，改读权威数据库：") + cause.message;
    case StrokeCacheFailure::Kind::fieldType:
    case StrokeCacheFailure::Kind::missingElement:
      break;
  }
  return QStringLiteral("[StrokeCache] 字段类型无效，改读权威数据库：") + cause.message;
}

struct PendingWrite {
  quint64 serial;
  tk::SharedTask<void> task;
};

QHash<QString, PendingWrite>& runningWrites() {
  static QHash<QString, PendingWrite> writes;
  return writes;
}

QCoro::Task<void> runWrite(QString key, std::vector<StrokeSnapshot> snapshots) {
  const auto found = co_await tk::awaitOutcome(StrokeDocumentCache::directoryAsync());
  if (!found) {
    qWarning().noquote() << QStringLiteral("[StrokeCache] 写入失败，不影响笔迹保存：") +
                                tk::ErrorRouter::describe(found.error());
    co_return;
  }
  const QString directory = found.value();
  const std::size_t count = snapshots.size();
  const WriteOutcome outcome = co_await tk::takeResult(
      QtConcurrent::run(&StrokeCacheWorkers::pool(), [directory, key, snapshots = std::move(snapshots)]() mutable {
        const WriteOutcome written = writeEntry(directory, key, snapshots);
        // Freed here: the job itself is released on the event loop, where
        // freeing tens of thousands of snapshots holds frames back.
        std::vector<StrokeSnapshot>().swap(snapshots);
        return written;
      }));
  if (!outcome.failure.isEmpty()) {
    qWarning().noquote() << outcome.failure;
  } else if (outcome.bytes >= 0) {
    qInfo().noquote() << QStringLiteral("[StrokeCache] saved paths=%1 bytes=%2").arg(count).arg(outcome.bytes);
  }
}

}  // namespace

StrokeSnapshot StrokeDocumentCache::snapshot(const DrawPath& stroke) {
  StrokeSnapshot snapshot{stroke.toMap(false), {}};
  const StrokePointList& points = *stroke.pointList();
  snapshot.samples.reserve(points.size() * 3);
  for (const auto& point : points.points()) {
    snapshot.samples.push_back(point.x);
    snapshot.samples.push_back(point.y);
    snapshot.samples.push_back(point.pressure);
  }
  return snapshot;
}

qint64 StrokeDocumentCache::estimatedSize(const std::vector<StrokeSnapshot>& snapshots) {
  qint64 size = 0;
  for (const auto& snapshot : snapshots) {
    size += static_cast<qint64>(snapshot.samples.size() * sizeof(double)) + kBytesPerSnapshot;
  }
  return size;
}

QCoro::Task<void> StrokeDocumentCache::writeAsync(QString key, std::vector<StrokeSnapshot> snapshots) {
  if (estimatedSize(snapshots) > sizeLimit) co_return;
  static quint64 serials = 0;
  auto& writes = runningWrites();
  if (!writes.contains(key)) writes.insert(key, {++serials, tk::SharedTask<void>(runWrite(key, std::move(snapshots)))});
  const PendingWrite write = *writes.constFind(key);
  const auto written = co_await tk::awaitOutcome(write.task);
  auto current = writes.find(key);
  if (current != writes.end() && current->serial == write.serial) writes.erase(current);
  written.rethrowIfFailed();
}

QCoro::Task<std::optional<DrawPathList>> StrokeDocumentCache::readAsync(QString key,
                                                                      StrokeRepository::LoadOptions options) {
  QElapsedTimer timer;
  timer.start();
  std::exception_ptr failure;
  try {
    const QString path = entryPath(co_await directoryAsync(), key);
    OpenedEntry opened = co_await tk::takeResult(QtConcurrent::run([path, key] { return openEntry(path, key); }));
    if (opened.failure) std::rethrow_exception(opened.failure);
    if (!opened.entry) co_return std::nullopt;
    std::shared_ptr<MappedEntry> entry = std::move(opened.entry);
    const qint64 fileSize = entry->bytes().size();
    const qsizetype strokeCount = entry->index.strokeCount;
    const std::optional<qint64> page = options.preferredPage ? options.preferredPage() : std::nullopt;
    std::vector<DecodedChunk> chunks;
    qint64 pageMs = -1;
    if (const auto onPage = chunksOfPage(entry->index, page, true); !onPage.empty()) {
      chunks = co_await tk::takeResult(QtConcurrent::run([entry, onPage] { return chunksAt(entry->index, onPage); }));
      const DrawPathList pageStrokes = strokesOf(chunks);
      pageMs = timer.elapsed();
      if (options.onPageReady) options.onPageReady(*page, pageStrokes);
    }
    const auto others = chunksOfPage(entry->index, page, false);
    // The mapping ends on the worker.
    std::vector<DecodedChunk> rest = co_await tk::takeResult(QtConcurrent::run([entry = std::move(entry), others]() mutable {
      std::vector<DecodedChunk> decoded = chunksAt(entry->index, others);
      entry.reset();
      return decoded;
    }));
    std::move(rest.begin(), rest.end(), std::back_inserter(chunks));
    DrawPathList strokes = strokesInOrder(strokeCount, std::move(chunks));
    qInfo().noquote() << QStringLiteral("[StrokeCache] hit paths=%1 bytes=%2 ms=%3 pageMs=%4")
                             .arg(strokes.size())
                             .arg(fileSize)
                             .arg(timer.elapsed())
                             .arg(pageMs);
    co_return strokes;
  } catch (...) {
    failure = std::current_exception();
  }
  qWarning().noquote() << readFailureLine(failure);
  co_return std::nullopt;
}

QByteArray StrokeDocumentCache::encode(const QString& key, const std::vector<StrokeSnapshot>& snapshots) {
  const tk::StandardMessageCodec codec;
  QByteArray chunks;
  std::vector<qint64> index;
  qint64 payload = 0;
  for (const auto& [page, places] : placesByPage(snapshots)) {
    for (std::size_t start = 0; start < places.size(); start += std::size_t(kRowsPerChunk)) {
      std::vector<qint32> slice(places.begin() + qsizetype(start),
                                places.begin() + qsizetype(std::min(places.size(), start + std::size_t(kRowsPerChunk))));
      tk::ChannelList rows;
      rows.reserve(slice.size());
      for (const qint32 place : slice) rows.push_back(channelMapOf(snapshots[std::size_t(place)]));
      const qint64 count = qint64(slice.size());
      const QByteArray plain = codec.encodeMessage(tk::ChannelList{tk::ChannelValue(std::move(slice)), std::move(rows)});
      payload += plain.size();
      if (payload > sizeLimit) throw FormatError(QStringLiteral("采样容器超过预算"));
      const QByteArray packed = compress(plain);
      index.insert(index.end(), {page, qint64(chunks.size()), qint64(packed.size()), count});
      chunks += packed;
    }
  }
  const QByteArray header = codec.encodeMessage(tk::ChannelList{tk::ChannelValue(kFormatVersion), key,
                                                                tk::ChannelValue(qint64(snapshots.size())),
                                                                tk::ChannelValue(std::move(index))});
  QByteArray bytes(kIndexLengthBytes, Qt::Uninitialized);
  qToLittleEndian<quint64>(quint64(header.size()), bytes.data());
  bytes.reserve(kIndexLengthBytes + header.size() + chunks.size());
  bytes += header;
  bytes += chunks;
  return bytes;
}

DrawPathList StrokeDocumentCache::decode(const QByteArray& bytes, const QString& key) {
  const EntryIndex index = indexOf(bytes, key);
  return strokesInOrder(index.strokeCount, chunksAt(index, chunksOfPage(index, std::nullopt, false)));
}

QByteArray StrokeDocumentCache::decompressBounded(const QByteArray& gzip, qint64 limit) {
  QByteArray out = boundedBuffer(limit);
  out.truncate(inflateInto(gzip, out, limit));
  return out;
}

QByteArray StrokeDocumentCache::compress(const QByteArray& bytes, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw FormatError(QStringLiteral("无法压缩笔迹缓存"));
  }
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  const auto written = static_cast<qsizetype>(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw FormatError(QStringLiteral("无法压缩笔迹缓存"));
  out.truncate(written);
  return out;
}

std::optional<QByteArray> StrokeDocumentCache::readFile(const QString& path, qint64 sizeLimit,
                                                        const QString& tooLargeText) {
  const std::optional<OpenedFile> opened = openBounded(path, sizeLimit, tooLargeText);
  if (!opened) return std::nullopt;
  QFile file;
  if (!file.open(opened->descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(opened->descriptor);
    throw CacheFileError(file.errorString().toStdString());
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFile::NoError) throw CacheFileError(file.errorString().toStdString());
  return bytes;
}

QString StrokeDocumentCache::writeFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
  return {};
}

QCoro::Task<QString> StrokeDocumentCache::directoryAsync() {
  co_return co_await AppPaths::userCacheDirectoryAsync(QStringLiteral("stroke_documents_v1"));
}

void StrokeDocumentCache::trim(const QString& directory) {
  QFileInfoList entries = QDir(directory).entryInfoList({QStringLiteral("*.bin")}, QDir::Files, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const auto& entry : entries) total += entry.size();
  for (const auto& entry : entries) {
    if (total <= directoryLimit) break;
    QFile::remove(entry.filePath());
    total -= entry.size();
  }
}
