#include "utils/stroke_mesh_disk_cache.h"

#include "folira/drawpath/insertion_ordered_map.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/take_result.h"
#include "toolkit/channel/standard_message_codec.h"
#include "utils/format_error.h"
#include "utils/stroke_cache_failure.h"
#include "utils/stroke_document_cache.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

using MeshRow = StrokeMeshDiskCache::MeshRow;
using RowPtr = std::shared_ptr<const MeshRow>;
using CapturedBatch = FountainStrokeGeometry::CapturedBatch;

// Version 2 names the entry's key inside the file.
constexpr qint64 kFormatVersion = 2;
constexpr qint64 kBytesPerRow = 512;
constexpr qint64 kBytesPerIndex = 4;
constexpr qint32 kIndexLimit = 65535;
constexpr int kRowsBetweenYields = 64;
// A row is about a dozen values and the smallest weighs a few hundred bytes;
// a file of more values per byte holds something else and would cost far
// more memory than its size.
constexpr qint64 kBytesPerDecodedValue = 8;

std::chrono::milliseconds& saveDelay() {
  static std::chrono::milliseconds delay{3000};
  return delay;
}

QString meshPath(const QString& directory, const QString& key) {
  return directory + u'/' + key + QStringLiteral(".mesh.bin");
}

template <typename Batches>
qint64 bytesOf(const Batches& batches) {
  qint64 bytes = kBytesPerRow;
  for (const auto& batch : batches) {
    bytes += qint64(batch.positions.size() * sizeof(float)) + kBytesPerIndex * qint64(batch.indices.size());
  }
  return bytes;
}

tk::ChannelValue channelValueOf(const MeshRow& row) {
  tk::ChannelList batches;
  batches.reserve(row.batches.size());
  for (const auto& batch : row.batches) batches.push_back(tk::ChannelList{batch.positions, batch.indices});
  const QRectF& box = row.bounds;
  return tk::ChannelMap{{"id", row.id},
                        {"signature", row.signature},
                        {"batches", std::move(batches)},
                        {"bounds", std::vector<double>{box.left(), box.top(), box.right(), box.bottom()}}};
}

// Plain data in and out: for a worker.
QByteArray encodeRows(const QString& key, const std::vector<RowPtr>& rows) {
  tk::ChannelList list;
  list.reserve(rows.size());
  for (const RowPtr& row : rows) list.push_back(channelValueOf(*row));
  return StrokeDocumentCache::compress(
      tk::StandardMessageCodec().encodeMessage(tk::ChannelList{tk::ChannelValue(kFormatVersion), key, std::move(list)}));
}

// The error text, or an empty text once the file is in place.
QString writeMeshFile(const QString& directory, const QString& path, const QByteArray& bytes) {
  const QString failure = StrokeDocumentCache::writeFileAtomically(path, bytes);
  if (failure.isEmpty()) StrokeDocumentCache::trim(directory);
  return failure;
}

struct MeshFile {
  bool exists = false;
  qint64 size = 0;
  std::vector<tk::ChannelValue> rows;
  std::exception_ptr failure;
};

MeshFile readMeshFile(const QString& path, const QString& key) {
  MeshFile file;
  try {
    const std::optional<QByteArray> bytes =
        StrokeDocumentCache::readFile(path, StrokeMeshDiskCache::sizeLimit, QStringLiteral("网格缓存过大"));
    if (!bytes) return file;
    file.exists = true;
    file.size = bytes->size();
    file.rows = StrokeMeshDiskCache::_decode(*bytes, key);
  } catch (...) {
    file.failure = std::current_exception();
  }
  return file;
}

template <typename T>
const T& valueAs(const tk::ChannelValue& value, const char* what) {
  const T* held = value.getIf<T>();
  if (!held) throw tk::JsonError(std::string(what) + " is missing or of the wrong kind");
  return *held;
}

template <typename T>
const T& fieldAs(const tk::ChannelMap& row, const char* name) {
  const tk::ChannelValue* value = row.find(tk::ChannelValue(name));
  if (!value) throw tk::JsonError(std::string("a mesh row has no \"") + name + "\"");
  return valueAs<T>(*value, name);
}

// A batch the fountain geometry can draw: vertex pairs of finite numbers,
// whole triangles, and indices that name those vertices within 16 bits.
CapturedBatch drawableBatch(const tk::ChannelValue& value) {
  const auto& pair = valueAs<tk::ChannelList>(value, "a mesh batch");
  const auto& positions = valueAs<std::vector<float>>(pair.at(0), "mesh positions");
  const auto& indices = valueAs<std::vector<qint32>>(pair.at(1), "mesh indices");
  const qint64 vertexCount = qint64(positions.size() / 2);
  const bool valid = positions.size() % 2 == 0 &&
                     std::all_of(positions.begin(), positions.end(), [](float v) { return std::isfinite(v); }) &&
                     indices.size() % 3 == 0 && std::all_of(indices.begin(), indices.end(), [&](qint32 index) {
                       return index >= 0 && index < vertexCount && index <= kIndexLimit;
                     });
  if (!valid) throw FormatError(QStringLiteral("网格缓存顶点或索引无效"));
  return {positions, std::vector<quint16>(indices.begin(), indices.end())};
}

QRectF boundsOf(const std::vector<double>& values) {
  if (values.size() != 4 || !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    throw FormatError(QStringLiteral("网格缓存边界无效"));
  }
  return QRectF(QPointF(values[0], values[1]), QPointF(values[2], values[3]));
}

// Hands a row that still fits its stroke to the fountain geometry and
// answers it; a row of no current fountain stroke, or of an older version of
// it, answers nothing.
std::optional<MeshRow> restoreRow(const tk::ChannelValue& value, const QHash<QString, std::shared_ptr<DrawPath>>& strokes) {
  const auto& row = valueAs<tk::ChannelMap>(value, "a mesh row");
  const QString& id = fieldAs<QString>(row, "id");
  const std::shared_ptr<DrawPath> stroke = strokes.value(id);
  if (!stroke || stroke->strokeAlgorithmVersion < 1) return std::nullopt;
  const QString& signature = fieldAs<QString>(row, "signature");
  if (!signature.startsWith(stroke->strokeKey() + u':') || !signature.endsWith(QStringLiteral(":true"))) {
    return std::nullopt;
  }
  std::vector<CapturedBatch> batches;
  for (const auto& batch : fieldAs<tk::ChannelList>(row, "batches")) batches.push_back(drawableBatch(batch));
  const QRectF bounds = boundsOf(fieldAs<std::vector<double>>(row, "bounds"));
  FountainStrokeGeometry::restoreCompletedMesh(*stroke->pointList(), signature, batches, bounds);

  MeshRow kept{id, signature, {}, bounds};
  kept.batches.reserve(batches.size());
  for (auto& batch : batches) {
    kept.batches.push_back({std::move(batch.positions), std::vector<qint32>(batch.indices.begin(), batch.indices.end())});
  }
  return kept;
}

QString restoreFailureLine(const StrokeCacheFailure& failure) {
  switch (failure.kind) {
    case StrokeCacheFailure::Kind::fileSystem:
      return QStringLiteral("[StrokeMeshCache] 读取失败，将按原公式生成：") + failure.message;
    case StrokeCacheFailure::Kind::fieldType:
      return QStringLiteral("[StrokeMeshCache] 字段类型无效，将按原公式生成：") + failure.message;
    case StrokeCacheFailure::Kind::missingElement:
    case StrokeCacheFailure::Kind::truncated:
      return QStringLiteral("[StrokeMeshCache] 容器截断，将按原公式生成：") + failure.message;
    case StrokeCacheFailure::Kind::memory:
      return QStringLiteral("[StrokeMeshCache] 内存不足，将按原公式生成：") + failure.message;
    case StrokeCacheFailure::Kind::format:
      break;
  }
  return QStringLiteral("[StrokeMeshCache] 格式无效，将按原公式生成：") + failure.message;
}

}  // namespace

struct StrokeMeshDiskCache::_MeshDocument {
  QString key;
  // By stroke id; a stroke captured again keeps its place.
  InsertionOrderedMap<QString, RowPtr> rows;
  qint64 bytes = 0;
  bool active = true;
  bool dirty = false;
  bool saving = false;
  // Owned by the application as well, so that it never outlives it.
  QPointer<QTimer> saveTimer;

  // Later: the entry may end while its own timer signals.
  ~_MeshDocument() {
    if (saveTimer) saveTimer->deleteLater();
  }

  bool savePending() const { return saveTimer && saveTimer->isActive(); }
  void recountBytes() {
    bytes = 0;
    for (const auto& [id, row] : rows) bytes += _rowBytes(*row);
  }
};

struct StrokeMeshDiskCache::_MeshOwner {
  std::weak_ptr<_MeshDocument> document;
  QString strokeId;
};

std::vector<std::shared_ptr<StrokeMeshDiskCache::_MeshDocument>>& StrokeMeshDiskCache::_documents() {
  static std::vector<std::shared_ptr<_MeshDocument>> documents;
  return documents;
}

std::shared_ptr<StrokeMeshDiskCache::_MeshDocument> StrokeMeshDiskCache::_documentOf(const QString& key) {
  for (const auto& document : _documents()) {
    if (document->key == key) return document;
  }
  return nullptr;
}

void StrokeMeshDiskCache::_evictOldestBeyondLimit() {
  auto& documents = _documents();
  while (documents.size() > documentLimit) {
    _MeshDocument& evicted = *documents.front();
    evicted.active = false;
    if (evicted.saveTimer) evicted.saveTimer->stop();
    evicted.rows = {};
    evicted.bytes = 0;
    documents.erase(documents.begin());
  }
}

void StrokeMeshDiskCache::registerDocument(const QString& key, const DrawPathList& strokes) {
  FountainStrokeGeometry::completedMeshCapture = &StrokeMeshDiskCache::_capture;
  std::shared_ptr<_MeshDocument> document = _documentOf(key);
  if (!document) {
    document = std::make_shared<_MeshDocument>();
    document->key = key;
    _documents().push_back(document);
    _evictOldestBeyondLimit();
  }
  for (const auto& stroke : strokes) {
    if (stroke->strokeAlgorithmVersion >= 1) stroke->pointList()->attachment<_MeshOwner>() = {document, stroke->id};
  }
}

void StrokeMeshDiskCache::moveDocument(const QString& fromKey, const QString& toKey, const DrawPathList& strokes) {
  const std::shared_ptr<_MeshDocument> document = _documentOf(fromKey);
  if (document && !_documentOf(toKey)) {
    document->key = toKey;
    QSet<QString> kept;
    for (const auto& stroke : strokes) kept.insert(stroke->id);
    std::vector<QString> gone;
    for (const auto& [id, row] : document->rows) {
      if (!kept.contains(id)) gone.push_back(id);
    }
    for (const auto& id : gone) document->rows.erase(id);
    document->recountBytes();
    document->dirty = true;
    _scheduleSave(document);
  }
  registerDocument(toKey, strokes);
}

QCoro::Task<void> StrokeMeshDiskCache::attachAsync(QString key, DrawPathList strokes) {
  registerDocument(key, strokes);
  const std::shared_ptr<_MeshDocument> document = _documentOf(key);
  QHash<QString, std::shared_ptr<DrawPath>> byId;
  for (const auto& stroke : strokes) byId.insert(stroke->id, stroke);
  qint64 fileSize = 0;
  int restored = 0;
  std::exception_ptr failure;
  try {
    const QString path = meshPath(co_await StrokeDocumentCache::directoryAsync(), key);
    MeshFile file = co_await tk::takeResult(QtConcurrent::run([path, key] { return readMeshFile(path, key); }));
    if (file.failure) std::rethrow_exception(file.failure);
    if (!file.exists) co_return;
    fileSize = file.size;
    for (const tk::ChannelValue& value : file.rows) {
      std::optional<MeshRow> row = restoreRow(value, byId);
      if (!row) continue;
      // An entry evicted meanwhile keeps nothing.
      if (document->active) document->rows.assign(row->id, std::make_shared<const MeshRow>(std::move(*row)));
      if (++restored % kRowsBetweenYields == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  document->recountBytes();
  if (failure) {
    qWarning().noquote() << restoreFailureLine(StrokeCacheFailure::of(failure));
    co_return;
  }
  qInfo().noquote() << QStringLiteral("[StrokeMeshCache] restored=%1 bytes=%2").arg(restored).arg(fileSize);
}

void StrokeMeshDiskCache::_capture(const StrokePointList& points, const QString& signature,
                                   const std::vector<CapturedBatch>& batches, const QRectF& bounds) {
  const _MeshOwner* owner = points.findAttachment<_MeshOwner>();
  const std::shared_ptr<_MeshDocument> document = owner ? owner->document.lock() : nullptr;
  if (!document || !document->active) return;
  const RowPtr* held = document->rows.find(owner->strokeId);
  if (held && (*held)->signature == signature) return;
  const qint64 newBytes = bytesOf(batches);
  const qint64 oldBytes = held ? _rowBytes(**held) : 0;
  if (document->bytes + newBytes - oldBytes > sizeLimit) return;

  MeshRow row{owner->strokeId, signature, {}, bounds};
  row.batches.reserve(batches.size());
  for (const CapturedBatch& batch : batches) {
    row.batches.push_back({batch.positions, std::vector<qint32>(batch.indices.begin(), batch.indices.end())});
  }
  document->rows.assign(owner->strokeId, std::make_shared<const MeshRow>(std::move(row)));
  document->bytes += newBytes - oldBytes;
  document->dirty = true;
  _scheduleSave(document);
}

void StrokeMeshDiskCache::_scheduleSave(const std::shared_ptr<_MeshDocument>& document) {
  if (document->savePending()) return;
  if (!document->saveTimer) {
    document->saveTimer = new QTimer(QCoreApplication::instance());
    document->saveTimer->setSingleShot(true);
    QObject::connect(document->saveTimer, &QTimer::timeout, [weak = std::weak_ptr(document)] {
      if (auto entry = weak.lock()) tk::detach(_saveAsync(entry), QStringLiteral("saving the stroke mesh cache"));
    });
  }
  document->saveTimer->start(saveDelay());
}

QCoro::Task<void> StrokeMeshDiskCache::_saveAsync(std::shared_ptr<_MeshDocument> document) {
  if (!document->active || !document->dirty || document->saving) co_return;
  document->saving = true;
  document->dirty = false;
  std::vector<RowPtr> rows;
  rows.reserve(document->rows.size());
  for (const auto& [id, row] : document->rows) rows.push_back(row);
  std::exception_ptr failure;
  try {
    const QString directory = co_await StrokeDocumentCache::directoryAsync();
    QByteArray bytes =
        co_await tk::takeResult(QtConcurrent::run([key = document->key, rows] { return encodeRows(key, rows); }));
    if (document->active) {
      const QString path = meshPath(directory, document->key);
      const qint64 size = bytes.size();
      const QString written = co_await tk::takeResult(QtConcurrent::run(
          [directory, path, bytes = std::move(bytes)] { return writeMeshFile(directory, path, bytes); }));
      if (!written.isEmpty()) throw CacheFileError(written.toStdString());
      qInfo().noquote() << QStringLiteral("[StrokeMeshCache] saved=%1 bytes=%2").arg(rows.size()).arg(size);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  document->saving = false;
  if (document->dirty && document->active) _scheduleSave(document);
  if (!failure) co_return;
  const StrokeCacheFailure cause = StrokeCacheFailure::of(failure);
  if (cause.kind != StrokeCacheFailure::Kind::fileSystem) std::rethrow_exception(failure);
  qWarning().noquote() << QStringLiteral("[StrokeMeshCache] 写入失败，不影响正常绘制：") + cause.message;
}

std::vector<tk::ChannelValue> StrokeMeshDiskCache::_decode(const QByteArray& bytes, const QString& key) {
  const QByteArray plain = StrokeDocumentCache::decompressBounded(bytes, sizeLimit);
  const tk::ChannelValue payload =
      tk::StandardMessageCodec().decodeMessage(plain, plain.size() / kBytesPerDecodedValue + 8);
  const auto* parts = payload.getIf<tk::ChannelList>();
  if (!parts || parts->size() != 3 || parts->at(0).toInteger() != kFormatVersion || !parts->at(2).is<tk::ChannelList>()) {
    throw FormatError(QStringLiteral("网格缓存版本错误"));
  }
  const QString* owner = parts->at(1).getIf<QString>();
  if (!owner || *owner != key) throw FormatError(QStringLiteral("网格缓存不属于此文档版本"));
  return parts->at(2).get<tk::ChannelList>();
}

qint64 StrokeMeshDiskCache::_rowBytes(const MeshRow& row) { return bytesOf(row.batches); }

void StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds delay) { saveDelay() = delay; }
