#include "utils/stroke_document_cache.h"

#include "toolkit/async/error_router.h"
#include "toolkit/async/outcome.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/async/take_result.h"
#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/standard_message_codec.h"
#include "utils/app_paths.h"
#include "utils/format_error.h"
#include "utils/stroke_cache_failure.h"

#include <QCoroFuture>
#include <QtEndian>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtConcurrent>

#include <zlib.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <variant>

namespace {

// Version 2 names the entry's key inside the file.
constexpr qint64 kFormatVersion = 2;
// A stroke row holds about 25 fields; more can only come from a damaged or
// crafted file, and each one costs a search of those read before it.
constexpr qsizetype kMostFieldsPerStroke = 64;
// Keys have kept their form since the first format.
constexpr qint64 kKeyVersion = 1;
constexpr qint64 kBytesPerSnapshot = 1024;
constexpr int kInflateSlice = 4096;
// How much new payload the row decoders wait for before they look again.
constexpr qsizetype kProgressStep = 1024 * 1024;
// Small enough that all workers share the rows, large enough that handing
// out chunks costs nothing.
constexpr qsizetype kRowsPerWorkerChunk = 256;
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

// The format's list of three, up to the row count: [2, key, rows]. An
// entry of another key, copied or moved here, is refused.
qsizetype rowCountAfterHeader(tk::ReadBuffer& buffer, const tk::StandardMessageCodec& codec, const QString& key) {
  if (!isType(buffer, ValueType::list) || tk::StandardMessageCodec::readSize(buffer) != 3 ||
      codec.readValue(buffer).toInteger() != kFormatVersion) {
    throw FormatError(QStringLiteral("采样缓存格式版本错误"));
  }
  if (!isType(buffer, ValueType::string) || tk::StandardMessageCodec::readUtf8(buffer) != key.toUtf8()) {
    throw FormatError(QStringLiteral("采样缓存不属于此文档版本"));
  }
  if (!isType(buffer, ValueType::list)) throw FormatError(QStringLiteral("采样缓存格式版本错误"));
  const qsizetype rows = tk::StandardMessageCodec::readSize(buffer);
  buffer.require(rows);
  return rows;
}

struct DecodedRows {
  DrawPathList strokes;
  std::exception_ptr failure;
};

// count rows, the first of them at firstOffset of the payload.
DecodedRows strokesIn(QByteArrayView payload, qsizetype firstOffset, qsizetype count) {
  DecodedRows decoded;
  try {
    const tk::StandardMessageCodec codec;
    tk::ReadBuffer buffer(payload);
    // Alignment counts from the start of the message, so the reader starts
    // there and moves to the first row.
    buffer.getBytes(firstOffset);
    decoded.strokes.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) decoded.strokes.push_back(strokeAt(buffer, codec));
  } catch (...) {
    decoded.failure = std::current_exception();
  }
  return decoded;
}

// Decodes the rows of a payload while it is still being inflated: each
// chunk of complete rows goes to the worker pool as soon as its bytes are
// there. The payload buffer must not move meanwhile.
class RowPipeline {
 public:
  RowPipeline(const QByteArray& payload, QString key) : _payload(payload), _key(std::move(key)) {}
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;
  // The workers read the payload: they must be done before it goes.
  ~RowPipeline() {
    // A chunk whose result was taken is no longer valid and has no end.
    for (auto& chunk : _chunks) {
      if (chunk.isValid()) chunk.waitForFinished();
    }
  }

  // The first available bytes of the payload are final; finished when the
  // payload is complete. Until then, a row cut short waits for more bytes.
  void advance(qsizetype available, bool finished) {
    tk::ReadBuffer buffer(QByteArrayView(_payload.constData(), available));
    buffer.getBytes(_scanned);
    try {
      if (!_rows) {
        _rows = rowCountAfterHeader(buffer, _codec, _key);
        _scanned = buffer.position();
        _dispatchedOffset = _scanned;
      }
      while (_scannedRows < *_rows) {
        _codec.skipValue(buffer);
        _scanned = buffer.position();
        if (++_scannedRows - _dispatchedRows == kRowsPerWorkerChunk) dispatch();
      }
      if (finished) buffer.requireEnd();
    } catch (const tk::ChannelCodecError&) {
      if (finished) throw;
    }
    if (finished) dispatch();
  }

  // Waits for the workers; raises the failure of the first bad row.
  DrawPathList strokes() {
    DrawPathList strokes;
    strokes.reserve(std::size_t(_scannedRows));
    for (auto& chunk : _chunks) {
      const DecodedRows decoded = chunk.takeResult();
      if (decoded.failure) std::rethrow_exception(decoded.failure);
      strokes.insert(strokes.end(), decoded.strokes.begin(), decoded.strokes.end());
    }
    return strokes;
  }

 private:
  void dispatch() {
    if (_scannedRows == _dispatchedRows) return;
    _chunks.push_back(QtConcurrent::run(strokesIn, QByteArrayView(_payload.constData(), _scanned), _dispatchedOffset,
                                        _scannedRows - _dispatchedRows));
    _dispatchedRows = _scannedRows;
    _dispatchedOffset = _scanned;
  }

  const QByteArray& _payload;
  const QString _key;
  const tk::StandardMessageCodec _codec;
  std::optional<qsizetype> _rows;
  qsizetype _scanned = 0;  // the end of the header or of the last whole row
  qsizetype _scannedRows = 0;
  qsizetype _dispatchedRows = 0;
  qsizetype _dispatchedOffset = 0;
  std::vector<QFuture<DecodedRows>> _chunks;
};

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

// Inflates gzip into out, which boundedBuffer made for limit, reporting the
// bytes produced so far now and then. The payload size.
qsizetype inflateInto(const QByteArray& gzip, QByteArray& out, qint64 limit,
                      const std::function<void(qsizetype)>& onProgress) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw FormatError(QStringLiteral("缓存数据损坏"));
  int result = Z_OK;
  qsizetype offset = 0;
  qsizetype reported = 0;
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
    } else if (onProgress && produced - reported >= kProgressStep) {
      reported = produced;
      try {
        onProgress(produced);
      } catch (...) {
        failure = std::current_exception();
      }
    }
  }
  const auto produced = static_cast<qsizetype>(stream.total_out);
  inflateEnd(&stream);
  if (failure) std::rethrow_exception(failure);
  if (result != Z_STREAM_END) throw FormatError(QStringLiteral("缓存数据不完整"));
  return produced;
}

CacheFileError systemError(const char* what) { return CacheFileError(std::string(what) + ": " + std::strerror(errno)); }

// The cache file opened for reading, or none when there is no file; raises
// as StrokeDocumentCache::readFile. Only a regular file is read: a link is
// not followed, and the open never waits for a writer, so a link to a
// device or a pipe in place of the file cannot make the read endless.
std::unique_ptr<QFile> openBounded(const QString& path, qint64 sizeLimit, const QString& tooLargeText) {
  const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return nullptr;
    throw systemError("cannot open the cache file");
  }
  struct stat status{};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw CacheFileError("the cache file is not a regular file");
  }
  auto file = std::make_unique<QFile>();
  if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    throw CacheFileError(file->errorString().toStdString());
  }
  if (status.st_size > sizeLimit) throw FormatError(tooLargeText);
  return file;
}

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

struct ReadOutcome {
  std::optional<DrawPathList> strokes;
  qint64 fileSize = 0;
  std::exception_ptr failure;
};

ReadOutcome readEntry(const QString& path, const QString& key) {
  ReadOutcome outcome;
  try {
    const std::unique_ptr<QFile> file =
        openBounded(path, StrokeDocumentCache::sizeLimit, QStringLiteral("采样缓存过大"));
    if (!file) return outcome;
    // Mapped rather than read: the pages of a fresh buffer this large cost
    // more to fault in than the file costs to read. Entries are replaced by
    // renaming, never rewritten in place, so the mapped file stays whole.
    outcome.fileSize = file->size();
    const uchar* mapped = outcome.fileSize > 0 ? file->map(0, outcome.fileSize) : nullptr;
    if (outcome.fileSize > 0 && !mapped) throw CacheFileError(file->errorString().toStdString());
    outcome.strokes =
        StrokeDocumentCache::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), outcome.fileSize), key);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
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
  const WriteOutcome outcome =
      co_await tk::takeResult(QtConcurrent::run([directory, key, snapshots = std::move(snapshots)]() mutable {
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

QString StrokeDocumentCache::key(const QString& databasePath, const QString& studySetId, const QString& filePathName,
                                 const QString& revision) {
  const tk::Json parts = {kKeyVersion, databasePath.toStdString(), studySetId.toStdString(),
                          filePathName.toStdString(), revision.toStdString()};
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::fromStdString(parts.dump()), QCryptographicHash::Sha256).toHex());
}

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

QCoro::Task<std::optional<DrawPathList>> StrokeDocumentCache::readAsync(QString key) {
  QElapsedTimer timer;
  timer.start();
  std::exception_ptr failure;
  try {
    const QString path = entryPath(co_await directoryAsync(), key);
    ReadOutcome outcome = co_await tk::takeResult(QtConcurrent::run([path, key] { return readEntry(path, key); }));
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    if (!outcome.strokes) co_return std::nullopt;
    DrawPathList strokes = std::move(*outcome.strokes);
    qInfo().noquote() << QStringLiteral("[StrokeCache] hit paths=%1 bytes=%2 ms=%3")
                             .arg(strokes.size())
                             .arg(outcome.fileSize)
                             .arg(timer.elapsed());
    co_return strokes;
  } catch (...) {
    failure = std::current_exception();
  }
  qWarning().noquote() << readFailureLine(failure);
  co_return std::nullopt;
}

QByteArray StrokeDocumentCache::encode(const QString& key, const std::vector<StrokeSnapshot>& snapshots) {
  tk::ChannelList rows;
  rows.reserve(snapshots.size());
  for (const auto& snapshot : snapshots) rows.push_back(channelMapOf(snapshot));
  const QByteArray payload =
      tk::StandardMessageCodec().encodeMessage(tk::ChannelList{tk::ChannelValue(kFormatVersion), key, std::move(rows)});
  if (payload.size() > sizeLimit) throw FormatError(QStringLiteral("采样容器超过预算"));
  return compress(payload);
}

DrawPathList StrokeDocumentCache::decode(const QByteArray& bytes, const QString& key) {
  QByteArray payload = boundedBuffer(sizeLimit);
  RowPipeline rows(payload, key);
  const qsizetype size = inflateInto(bytes, payload, sizeLimit,
                                     [&](qsizetype available) { rows.advance(available, false); });
  rows.advance(size, true);
  return rows.strokes();
}

QByteArray StrokeDocumentCache::decompressBounded(const QByteArray& gzip, qint64 limit) {
  QByteArray out = boundedBuffer(limit);
  out.truncate(inflateInto(gzip, out, limit, {}));
  return out;
}

QByteArray StrokeDocumentCache::compress(const QByteArray& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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
  const std::unique_ptr<QFile> file = openBounded(path, sizeLimit, tooLargeText);
  if (!file) return std::nullopt;
  QByteArray bytes = file->readAll();
  if (file->error() != QFile::NoError) throw CacheFileError(file->errorString().toStdString());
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
