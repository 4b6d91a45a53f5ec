#include "utils/stroke_document_cache.h"

#include "toolkit/async/error_router.h"
#include "toolkit/channel/channel_codec_error.h"
#include "toolkit/channel/standard_message_codec.h"
#include "toolkit/storage/private_directory.h"
#include "utils/app_paths.h"
#include "utils/format_error.h"
#include "utils/gzip_stream.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>

namespace {

constexpr int formatVersion = 1;
constexpr int rowsPerTurn = 128;
constexpr qint64 rowOverheadBytes = 1024;

// A failure of the file system, not of the file's content.
class CacheFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

tk::ChannelValue channelValueOf(const tk::Json& value) {
  switch (value.type()) {
    case tk::Json::value_t::number_integer:
      return value.get<qint64>();
    case tk::Json::value_t::number_unsigned:
      return static_cast<qint64>(value.get<quint64>());
    case tk::Json::value_t::number_float:
      return value.get<double>();
    case tk::Json::value_t::string:
      return QString::fromStdString(value.get<std::string>());
    case tk::Json::value_t::boolean:
      return value.get<bool>();
    default:
      return nullptr;
  }
}

tk::Json jsonOf(const tk::ChannelValue& value, const QString& key) {
  if (value.isNull()) return nullptr;
  if (const auto* integer = value.getIf<qint32>()) return *integer;
  if (const auto* integer = value.getIf<qint64>()) return *integer;
  if (const auto* real = value.getIf<double>()) return *real;
  if (const auto* text = value.getIf<QString>()) return text->toStdString();
  if (const auto* flag = value.getIf<bool>()) return *flag;
  throw tk::JsonError(("field " + key + " has a value of the wrong kind").toStdString());
}

qint64 estimatedBytes(const std::vector<tk::ChannelMap>& rows) {
  qint64 total = 0;
  for (const auto& row : rows) {
    const auto* samples = row.find(QStringLiteral("samples"));
    const auto* values = samples ? samples->getIf<std::vector<double>>() : nullptr;
    total += (values ? static_cast<qint64>(values->size() * sizeof(double)) : 0) + rowOverheadBytes;
  }
  return total;
}

DrawPath strokeFromRow(const tk::ChannelValue& entry) {
  const auto* row = entry.getIf<tk::ChannelMap>();
  if (!row) throw tk::JsonError("a cached row is not a map");
  tk::Json map = tk::Json::object();
  const std::vector<double>* samples = nullptr;
  for (const auto& [key, value] : *row) {
    const auto* name = key.getIf<QString>();
    if (!name) throw tk::JsonError("a cached row has a key that is not a string");
    if (*name == QStringLiteral("samples")) {
      samples = value.getIf<std::vector<double>>();
      if (!samples) throw tk::JsonError("samples is not a float array");
      continue;
    }
    map[name->toStdString()] = jsonOf(value, *name);
  }
  if (!samples) throw tk::JsonError("a cached row has no samples");
  if (samples->size() % 3 != 0) throw FormatError(QStringLiteral("采样缓存长度错误"));
  std::vector<DrawPoint> points;
  points.reserve(samples->size() / 3);
  for (std::size_t i = 0; i < samples->size(); i += 3) {
    points.push_back({(*samples)[i], (*samples)[i + 1], (*samples)[i + 2]});
  }
  return DrawPath::fromMap(map, std::move(points));
}

QString readFailureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CacheFileError&) {
    return QStringLiteral("[StrokeCache] 读取失败，改读权威数据库：");
  } catch (const tk::JsonError&) {
    return QStringLiteral("[StrokeCache] 字段类型无效，改读权威数据库：");
  } catch (const tk::ChannelCodecError& codec) {
    return QString::fromUtf8(codec.what()).startsWith(QStringLiteral("message truncated"))
               ? QStringLiteral("[StrokeCache] 容器截断，改读权威数据库：")
               : QStringLiteral("[StrokeCache] 格式损坏，改读权威数据库：");
  } catch (const FormatError&) {
    return QStringLiteral("[StrokeCache] 格式损坏，改读权威数据库：");
  } catch (...) {
    return {};
  }
}

// QtConcurrent hands a worker's exception over only as QUnhandledException;
// the original one is carried back by hand instead.
template <typename T>
struct Outcome {
  T value{};
  std::exception_ptr error;
};

template <typename Work>
auto runInBackground(Work work) -> QCoro::Task<decltype(work())> {
  using T = decltype(work());
  Outcome<T> outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable {
    Outcome<T> result;
    try {
      result.value = work();
    } catch (...) {
      result.error = std::current_exception();
    }
    return result;
  });
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(outcome.value);
}

QString surfaceFile(const QString& directory, const QString& key) { return directory + "/" + key + ".bin"; }

}  // namespace

QString StrokeDocumentCache::key(const QString& databasePath, const QString& studySetId, const QString& filePathName,
                                 const QString& revision) {
  const tk::Json parts = {formatVersion, databasePath.toStdString(), studySetId.toStdString(),
                          filePathName.toStdString(), revision.toStdString()};
  const QByteArray text = QByteArray::fromStdString(parts.dump());
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

tk::ChannelMap StrokeDocumentCache::snapshot(const DrawPath& stroke) {
  tk::ChannelMap row;
  const tk::Json map = stroke.toMap(false);
  for (const auto& [name, value] : map.items()) row.insert(QString::fromStdString(name), channelValueOf(value));
  std::vector<double> samples;
  samples.reserve(stroke.points.size() * 3);
  for (const DrawPoint& point : stroke.points) samples.insert(samples.end(), {point.x, point.y, point.pressure});
  row.insert(QStringLiteral("samples"), std::move(samples));
  return row;
}

tk::SharedTask<void> StrokeDocumentCache::writeAsync(QString key, std::vector<tk::ChannelMap> rows) {
  if (estimatedBytes(rows) > maxBytes) return tk::SharedTask<void>([]() -> QCoro::Task<void> { co_return; }());
  if (const auto running = _writes.find(key); running != _writes.end()) return running->second;
  tk::SharedTask<void> write(_write(key, std::move(rows)));
  // A write that ended at once has already left the map.
  if (!write.isFinished()) _writes.insert_or_assign(key, write);
  return write;
}

QCoro::Task<void> StrokeDocumentCache::_write(QString key, std::vector<tk::ChannelMap> rows) {
  std::exception_ptr failure;
  try {
    const std::size_t count = rows.size();
    QByteArray bytes;
    try {
      bytes = co_await runInBackground([rows = std::move(rows)] { return encode(rows); });
    } catch (const FormatError& error) {
      qWarning().noquote() << QStringLiteral("[StrokeCache] 快照超出缓存限制：") + error.message();
    }
    if (!bytes.isEmpty() && bytes.size() <= maxBytes) {
      const QString directory = co_await directoryAsync();
      QSaveFile file(surfaceFile(directory, key));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw CacheFileError(file.errorString().toStdString());
      }
      co_await trimAsync();
      qInfo().noquote() << QStringLiteral("[StrokeCache] saved paths=%1 bytes=%2").arg(count).arg(bytes.size());
    }
  } catch (const CacheFileError& error) {
    qWarning().noquote() << QStringLiteral("[StrokeCache] 写入失败，不影响笔迹保存：") + QString::fromUtf8(error.what());
  } catch (const tk::PrivateDirectoryError& error) {
    qWarning().noquote() << QStringLiteral("[StrokeCache] 写入失败，不影响笔迹保存：") + QString::fromUtf8(error.what());
  } catch (...) {
    failure = std::current_exception();
  }
  _writes.erase(key);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<DrawPathList>> StrokeDocumentCache::readAsync(QString key) {
  std::exception_ptr failure;
  std::optional<DrawPathList> strokes;
  try {
    strokes = co_await _read(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return strokes;
  const QString text = readFailureText(failure);
  if (text.isEmpty()) std::rethrow_exception(failure);
  qWarning().noquote() << text + tk::ErrorRouter::describe(failure);
  co_return std::nullopt;
}

QCoro::Task<std::optional<DrawPathList>> StrokeDocumentCache::_read(QString key) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  QString directory;
  try {
    directory = co_await directoryAsync();
  } catch (const std::exception& error) {
    throw CacheFileError(error.what());
  }
  QFile file(surfaceFile(directory, key));
  if (!file.exists()) co_return std::nullopt;
  if (file.size() > maxBytes) throw FormatError(QStringLiteral("采样缓存过大"));
  if (!file.open(QIODevice::ReadOnly)) throw CacheFileError(file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw CacheFileError(file.errorString().toStdString());
  // Shared, so that the rows leave the worker without a copy on this loop.
  auto rows = co_await runInBackground([bytes] { return std::make_shared<tk::ChannelList>(decode(bytes)); });
  DrawPathList strokes = co_await _buildStrokes(std::move(*rows));
  qInfo().noquote() << QStringLiteral("[StrokeCache] hit paths=%1 bytes=%2 ms=%3")
                           .arg(strokes.size())
                           .arg(bytes.size())
                           .arg(stopwatch.elapsed());
  co_return strokes;
}

QCoro::Task<DrawPathList> StrokeDocumentCache::_buildStrokes(tk::ChannelList rows) {
  DrawPathList strokes;
  strokes.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    strokes.push_back(std::make_shared<DrawPath>(strokeFromRow(rows[i])));
    // Freed as it goes, so that no single turn frees them all.
    rows[i] = tk::ChannelValue();
    if ((i + 1) % rowsPerTurn == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  co_return strokes;
}

QByteArray StrokeDocumentCache::encode(const std::vector<tk::ChannelMap>& rows) {
  tk::ChannelList list;
  list.reserve(rows.size());
  for (const auto& row : rows) list.emplace_back(row);
  const QByteArray payload = tk::StandardMessageCodec().encodeMessage(tk::ChannelList{formatVersion, std::move(list)});
  if (payload.size() > maxBytes) throw FormatError(QStringLiteral("采样容器超过预算"));
  return gzip_stream::compress(payload, 6);
}

tk::ChannelList StrokeDocumentCache::decode(const QByteArray& bytes) {
  const tk::ChannelValue value = tk::StandardMessageCodec().decodeMessage(decompressBounded(bytes, maxBytes));
  const auto* outer = value.getIf<tk::ChannelList>();
  if (!outer || outer->size() != 2 || (*outer)[0].toInteger() != formatVersion || !(*outer)[1].is<tk::ChannelList>()) {
    throw FormatError(QStringLiteral("采样缓存格式版本错误"));
  }
  const auto& rows = (*outer)[1].get<tk::ChannelList>();
  for (const auto& row : rows) {
    if (!row.is<tk::ChannelMap>()) throw tk::JsonError("a cached row is not a map");
  }
  return rows;
}

QByteArray StrokeDocumentCache::decompressBounded(const QByteArray& gzip, qint64 limit) {
  return gzip_stream::decompressBounded(gzip, limit);
}

QCoro::Task<QString> StrokeDocumentCache::directoryAsync() { return AppPaths::userCacheDirectoryAsync(directoryName); }

QCoro::Task<void> StrokeDocumentCache::trimAsync() {
  const QString directory = co_await directoryAsync();
  QFileInfoList files = QDir(directory).entryInfoList({QStringLiteral("*.bin")}, QDir::Files | QDir::NoSymLinks);
  std::sort(files.begin(), files.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  qint64 total = 0;
  for (const auto& info : files) total += info.size();
  for (const auto& info : files) {
    if (total <= maxDirectoryBytes) break;
    QFile::remove(info.absoluteFilePath());
    total -= info.size();
  }
}
