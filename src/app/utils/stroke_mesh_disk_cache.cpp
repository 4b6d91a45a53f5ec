#include "utils/stroke_mesh_disk_cache.h"

#include "folira/drawpath/insertion_ordered_map.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/take_result.h"
#include "toolkit/channel/standard_message_codec.h"
#include "base/format_error.h"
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
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

using MeshRow = StrokeMeshDiskCache::MeshRow;
using RowPtr = std::shared_ptr<const MeshRow>;

// Version 2 names the entry's key inside the file; version 3 holds each
// mesh as the contours of its outline instead of triangles; version 4 holds
// the outlines' numbers as the meshes keep them (points on the grid as
// 16-bit steps), which reads back without turning them into floats and
// finding their steps again, and its rows in chunks, each encoded on its
// own, so that workers read them side by side.
constexpr qint64 kMeshFormatVersion = 4;
constexpr std::size_t kRowsPerChunk = 256;
constexpr qint64 kBytesPerRow = 512;
// Outlines are small numbers that deflate shrinks little, while inflating
// them back took most of the time a document's meshes needed to come back:
// the file stores them as they are, still as gzip.
constexpr int kMeshGzipLevel = 0;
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

qint64 bytesOf(const VertexMeshList& meshes) {
  qint64 bytes = kBytesPerRow;
  for (const VertexMeshPtr& mesh : *meshes) bytes += mesh->outline().bytes();
  return bytes;
}

// Steps as little-endian bytes, the codec having no 16-bit arrays.
QByteArray bytesOfSteps(const std::vector<qint16>& steps) {
  QByteArray bytes(qsizetype(steps.size() * sizeof(qint16)), Qt::Uninitialized);
  qToLittleEndian<qint16>(steps.data(), qsizetype(steps.size()), bytes.data());
  return bytes;
}

std::vector<qint16> stepsOfBytes(const QByteArray& bytes) {
  if (bytes.size() % qsizetype(sizeof(qint16)) != 0) throw FormatError(QStringLiteral("网格缓存轮廓无效"));
  std::vector<qint16> steps(std::size_t(bytes.size()) / sizeof(qint16));
  qFromLittleEndian<qint16>(bytes.constData(), qsizetype(steps.size()), steps.data());
  return steps;
}

// [floats, steps, contour ends]
tk::ChannelValue outlineChannelValueOf(const OutlineContours& outline) {
  const std::shared_ptr<const OutlineContours::Kept> kept = outline.kept();
  return tk::ChannelList{kept->floats, bytesOfSteps(kept->steps),
                         std::vector<qint32>(kept->ends.begin(), kept->ends.end())};
}

tk::ChannelValue meshChannelValueOf(const MeshRow& row) {
  tk::ChannelList outlines;
  outlines.reserve(row.meshes->size());
  for (const VertexMeshPtr& mesh : *row.meshes) outlines.push_back(outlineChannelValueOf(mesh->outline()));
  const QRectF& box = row.bounds;
  return tk::ChannelMap{{"id", row.id},
                        {"signature", row.signature},
                        {"outlines", std::move(outlines)},
                        {"bounds", std::vector<double>{box.left(), box.top(), box.right(), box.bottom()}}};
}

// Plain data in and out: for a worker.
QByteArray encodeRows(const QString& key, const std::vector<RowPtr>& rows) {
  const tk::StandardMessageCodec codec;
  tk::ChannelList chunks;
  chunks.reserve(rows.size() / kRowsPerChunk + 1);
  for (std::size_t first = 0; first < rows.size(); first += kRowsPerChunk) {
    tk::ChannelList chunk;
    const std::size_t end = std::min(rows.size(), first + kRowsPerChunk);
    chunk.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) chunk.push_back(meshChannelValueOf(*rows[i]));
    chunks.push_back(codec.encodeMessage(std::move(chunk)));
  }
  return StrokeDocumentCache::compress(
      codec.encodeMessage(tk::ChannelList{tk::ChannelValue(kMeshFormatVersion), key, std::move(chunks)}),
      kMeshGzipLevel);
}

// The error text, or an empty text once the file is in place.
QString writeMeshFile(const QString& directory, const QString& path, const QByteArray& bytes) {
  const QString failure = StrokeDocumentCache::writeFileAtomically(path, bytes);
  if (failure.isEmpty()) StrokeDocumentCache::trim(directory);
  return failure;
}

// A row of the file that still fits its stroke, read and checked; stroke
// is the stroke's place in the list attached.
struct RestorableRow {
  std::size_t stroke = 0;
  QString id;
  QString signature;
  std::vector<OutlineContours> outlines;
  QRectF bounds;
};

// Of the fountain strokes at hand, by id: their stroke keys and places in
// the list attached, which spares the UI thread finding each row's stroke
// by its id again.
struct StrokeOfRow {
  QString key;
  std::size_t place = 0;
};
using StrokeKeys = QHash<QString, StrokeOfRow>;

std::vector<QByteArray> chunksOf(const QByteArray& bytes, const QString& key, qint64 budget);
std::vector<RestorableRow> restorableRowsOf(const std::vector<QByteArray>& chunks, const StrokeKeys& strokeKeys,
                                            std::exception_ptr& failure);

// The rows up to the first failure, which ends the reading.
struct MeshFile {
  bool exists = false;
  qint64 size = 0;
  std::vector<RestorableRow> rows;
  std::exception_ptr failure;
};

// Plain data in and out: for a worker.
MeshFile readMeshFile(const QString& path, const QString& key, qint64 budget, const StrokeKeys& strokeKeys) {
  MeshFile file;
  try {
    const std::optional<QByteArray> bytes = StrokeDocumentCache::readFile(path, budget, QStringLiteral("网格缓存过大"));
    if (!bytes) return file;
    file.exists = true;
    file.size = bytes->size();
    file.rows = restorableRowsOf(chunksOf(*bytes, key, budget), strokeKeys, file.failure);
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

// An outline the fountain geometry can draw: point pairs of finite numbers,
// whole steps, and contour ends that rise to the point count.
OutlineContours drawableOutline(const tk::ChannelValue& value) {
  const auto& parts = valueAs<tk::ChannelList>(value, "a mesh outline");
  const auto& floats = valueAs<std::vector<float>>(parts.at(0), "outline points");
  const auto& steps = valueAs<QByteArray>(parts.at(1), "outline steps");
  const auto& ends = valueAs<std::vector<qint32>>(parts.at(2), "outline contour ends");
  if (std::any_of(ends.begin(), ends.end(), [](qint32 end) { return end < 0; })) {
    throw FormatError(QStringLiteral("网格缓存轮廓无效"));
  }
  std::optional<OutlineContours> outline = OutlineContours::fromKept(
      {stepsOfBytes(steps), floats, std::vector<quint32>(ends.begin(), ends.end())});
  if (!outline) throw FormatError(QStringLiteral("网格缓存轮廓无效"));
  return std::move(*outline);
}

QRectF boundsOf(const std::vector<double>& values) {
  if (values.size() != 4 || !std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
    throw FormatError(QStringLiteral("网格缓存边界无效"));
  }
  return QRectF(QPointF(values[0], values[1]), QPointF(values[2], values[3]));
}

// A row of no current fountain stroke, or of an older version of it, is
// none.
std::optional<RestorableRow> restorableRow(const tk::ChannelValue& value, const StrokeKeys& strokeKeys) {
  const auto& row = valueAs<tk::ChannelMap>(value, "a mesh row");
  const QString& id = fieldAs<QString>(row, "id");
  const auto strokeKey = strokeKeys.constFind(id);
  if (strokeKey == strokeKeys.cend()) return std::nullopt;
  const QString& signature = fieldAs<QString>(row, "signature");
  if (!signature.startsWith(strokeKey->key + u':') || !signature.endsWith(QStringLiteral(":true"))) return std::nullopt;
  std::vector<OutlineContours> outlines;
  for (const auto& outline : fieldAs<tk::ChannelList>(row, "outlines")) outlines.push_back(drawableOutline(outline));
  return RestorableRow{strokeKey->place, id, signature, std::move(outlines),
                       boundsOf(fieldAs<std::vector<double>>(row, "bounds"))};
}

// The chunks of rows the file holds; FormatError unless it holds
// [version, key, chunks] within the budget.
std::vector<QByteArray> chunksOf(const QByteArray& bytes, const QString& key, qint64 budget) {
  const QByteArray plain = StrokeDocumentCache::decompressBounded(bytes, budget);
  const tk::ChannelValue payload =
      tk::StandardMessageCodec().decodeMessage(plain, plain.size() / kBytesPerDecodedValue + 8);
  const auto* parts = payload.getIf<tk::ChannelList>();
  if (!parts || parts->size() != 3 || parts->at(0).toInteger() != kMeshFormatVersion ||
      !parts->at(2).is<tk::ChannelList>()) {
    throw FormatError(QStringLiteral("网格缓存版本错误"));
  }
  const QString* owner = parts->at(1).getIf<QString>();
  if (!owner || *owner != key) throw FormatError(QStringLiteral("网格缓存不属于此文档版本"));
  std::vector<QByteArray> chunks;
  // Shared, not copied.
  for (const tk::ChannelValue& chunk : parts->at(2).get<tk::ChannelList>()) {
    chunks.push_back(valueAs<QByteArray>(chunk, "a chunk of mesh rows"));
  }
  return chunks;
}

// A list of rows.
tk::ChannelValue rowsOfChunk(const QByteArray& chunk) {
  tk::ChannelValue rows = tk::StandardMessageCodec().decodeMessage(chunk, chunk.size() / kBytesPerDecodedValue + 8);
  if (!rows.is<tk::ChannelList>()) throw FormatError(QStringLiteral("网格缓存版本错误"));
  return rows;
}

// The rows of a chunk up to its first failure.
struct ChunkRows {
  std::vector<RestorableRow> rows;
  std::exception_ptr failure;
};

ChunkRows restorableRowsOfChunk(const QByteArray& chunk, const StrokeKeys& strokeKeys) {
  ChunkRows read;
  try {
    const tk::ChannelValue rows = rowsOfChunk(chunk);
    for (const tk::ChannelValue& value : rows.get<tk::ChannelList>()) {
      if (std::optional<RestorableRow> row = restorableRow(value, strokeKeys)) read.rows.push_back(std::move(*row));
    }
  } catch (...) {
    read.failure = std::current_exception();
  }
  return read;
}

// The chunks side by side on the worker pool, their rows in file order up to
// the first failure, as if read one by one. Blocking: for a worker.
std::vector<RestorableRow> restorableRowsOf(const std::vector<QByteArray>& chunks, const StrokeKeys& strokeKeys,
                                            std::exception_ptr& failure) {
  std::vector<QFuture<ChunkRows>> reading;
  reading.reserve(chunks.size());
  for (const QByteArray& chunk : chunks) {
    reading.push_back(QtConcurrent::run(restorableRowsOfChunk, std::cref(chunk), std::cref(strokeKeys)));
  }
  std::vector<RestorableRow> rows;
  for (QFuture<ChunkRows>& chunk : reading) {
    ChunkRows read = chunk.takeResult();
    if (failure) continue;
    std::move(read.rows.begin(), read.rows.end(), std::back_inserter(rows));
    failure = read.failure;
  }
  return rows;
}

MeshRow restore(RestorableRow row, const DrawPath& stroke) {
  VertexMeshList meshes =
      FountainStrokeGeometry::restoreCompletedMesh(*stroke.pointList(), row.signature, std::move(row.outlines), row.bounds);
  return MeshRow{std::move(row.id), std::move(row.signature), std::move(meshes), row.bounds};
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

struct StrokeMeshDiskCache::MeshDocument {
  QString key;
  // By stroke id; a stroke captured again keeps its place.
  InsertionOrderedMap<QString, RowPtr> rows;
  qint64 bytes = 0;
  qint64 budget = minimumBudget;
  bool active = true;
  bool dirty = false;
  bool saving = false;
  // Owned by the application as well, so that it never outlives it.
  QPointer<QTimer> saveTimer;

  // Later: the entry may end while its own timer signals.
  ~MeshDocument() {
    if (saveTimer) saveTimer->deleteLater();
  }

  bool savePending() const { return saveTimer && saveTimer->isActive(); }
  void recountBytes() {
    bytes = 0;
    for (const auto& [id, row] : rows) bytes += _rowBytes(*row);
  }
};

struct StrokeMeshDiskCache::MeshOwner {
  std::weak_ptr<MeshDocument> document;
  QString strokeId;
};

std::vector<std::shared_ptr<StrokeMeshDiskCache::MeshDocument>>& StrokeMeshDiskCache::_documents() {
  static std::vector<std::shared_ptr<MeshDocument>> documents;
  return documents;
}

std::shared_ptr<StrokeMeshDiskCache::MeshDocument> StrokeMeshDiskCache::_documentOf(const QString& key) {
  for (const auto& document : _documents()) {
    if (document->key == key) return document;
  }
  return nullptr;
}

void StrokeMeshDiskCache::_evictOldestBeyondLimit() {
  auto& documents = _documents();
  while (documents.size() > documentLimit) {
    MeshDocument& evicted = *documents.front();
    evicted.active = false;
    if (evicted.saveTimer) evicted.saveTimer->stop();
    evicted.rows = {};
    evicted.bytes = 0;
    documents.erase(documents.begin());
  }
}

void StrokeMeshDiskCache::registerDocument(const QString& key, const DrawPathList& strokes) {
  FountainStrokeGeometry::completedMeshCapture = &StrokeMeshDiskCache::_capture;
  std::shared_ptr<MeshDocument> document = _documentOf(key);
  if (!document) {
    document = std::make_shared<MeshDocument>();
    document->key = key;
    _documents().push_back(document);
    _evictOldestBeyondLimit();
  }
  _tie(document, strokes, strokes.size());
}

void StrokeMeshDiskCache::_tie(const std::shared_ptr<MeshDocument>& document, const DrawPathList& strokes,
                               std::size_t strokeCount) {
  document->budget = std::max(document->budget, budgetFor(strokeCount));
  for (const auto& stroke : strokes) {
    if (stroke->strokeAlgorithmVersion >= 1) stroke->pointList()->attachment<MeshOwner>() = {document, stroke->id};
  }
}

void StrokeMeshDiskCache::moveDocument(const QString& fromKey, const QString& toKey, const DrawPathList& removed,
                                       const DrawPathList& added, std::size_t strokeCount) {
  std::shared_ptr<MeshDocument> document = _documentOf(toKey);
  if (!document) document = _documentOf(fromKey);
  if (!document) return;
  document->key = toKey;
  QSet<QString> storedAgain;
  for (const auto& stroke : added) storedAgain.insert(stroke->id);
  for (const auto& stroke : removed) {
    if (storedAgain.contains(stroke->id)) continue;
    RowPtr gone;
    if (document->rows.take(stroke->id, gone)) document->bytes -= _rowBytes(*gone);
  }
  // Saved under the new key, where the next opening looks.
  document->dirty = true;
  _scheduleSave(document);
  _tie(document, added, strokeCount);
}

QCoro::Task<void> StrokeMeshDiskCache::attachAsync(QString key, DrawPathList strokes) {
  registerDocument(key, strokes);
  const std::shared_ptr<MeshDocument> document = _documentOf(key);
  StrokeKeys strokeKeys;
  strokeKeys.reserve(qsizetype(strokes.size()));
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    if (strokes[i]->strokeAlgorithmVersion >= 1) strokeKeys.insert(strokes[i]->id, {strokes[i]->strokeKey(), i});
  }
  qint64 fileSize = 0;
  int restored = 0;
  std::exception_ptr failure;
  try {
    const QString path = meshPath(co_await StrokeDocumentCache::directoryAsync(), key);
    MeshFile file = co_await tk::takeResult(QtConcurrent::run(
        [path, key, budget = document->budget, strokeKeys = std::move(strokeKeys)] {
          return readMeshFile(path, key, budget, strokeKeys);
        }));
    if (!file.exists && !file.failure) co_return;
    fileSize = file.size;
    // The rows before a failure are restored, as if it had come at its row.
    for (RestorableRow& row : file.rows) {
      const DrawPath& stroke = *strokes[row.stroke];
      MeshRow restoredRow = restore(std::move(row), stroke);
      // An entry evicted meanwhile keeps nothing.
      if (document->active) document->rows.assign(restoredRow.id, std::make_shared<const MeshRow>(std::move(restoredRow)));
      if (++restored % kRowsBetweenYields == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (file.failure) std::rethrow_exception(file.failure);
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
                                   const VertexMeshList& meshes, const QRectF& bounds) {
  const MeshOwner* owner = points.findAttachment<MeshOwner>();
  const std::shared_ptr<MeshDocument> document = owner ? owner->document.lock() : nullptr;
  if (!document || !document->active) return;
  const RowPtr* held = document->rows.find(owner->strokeId);
  if (held && (*held)->signature == signature) return;
  const qint64 newBytes = bytesOf(meshes);
  const qint64 oldBytes = held ? _rowBytes(**held) : 0;
  if (document->bytes + newBytes - oldBytes > document->budget) return;

  document->rows.assign(owner->strokeId, std::make_shared<const MeshRow>(MeshRow{owner->strokeId, signature, meshes, bounds}));
  document->bytes += newBytes - oldBytes;
  document->dirty = true;
  _scheduleSave(document);
}

void StrokeMeshDiskCache::_scheduleSave(const std::shared_ptr<MeshDocument>& document) {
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

QCoro::Task<void> StrokeMeshDiskCache::_saveAsync(std::shared_ptr<MeshDocument> document) {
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

std::vector<tk::ChannelValue> StrokeMeshDiskCache::_decode(const QByteArray& bytes, const QString& key,
                                                           qint64 budget) {
  std::vector<tk::ChannelValue> rows;
  for (const QByteArray& chunk : chunksOf(bytes, key, budget)) {
    const tk::ChannelValue chunkRows = rowsOfChunk(chunk);
    rows.insert(rows.end(), chunkRows.get<tk::ChannelList>().begin(), chunkRows.get<tk::ChannelList>().end());
  }
  return rows;
}

qint64 StrokeMeshDiskCache::_rowBytes(const MeshRow& row) { return bytesOf(row.meshes); }

qint64 StrokeMeshDiskCache::budgetFor(std::size_t strokeCount) {
  return std::clamp(qint64(strokeCount) * budgetPerStroke, minimumBudget, maximumBudget);
}

void StrokeMeshDiskCache::setSaveDelay(std::chrono::milliseconds delay) { saveDelay() = delay; }
