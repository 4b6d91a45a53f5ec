#pragma once

#include "database/repos/stroke_repository.h"
#include "database/models/draw_path.h"
#include "toolkit/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// One stroke as the cache keeps it: its map form without points, and its
// points as flat x, y, pressure values.
struct StrokeSnapshot {
  tk::Json map;
  std::vector<double> samples;
};

// A disk copy of a document's strokes that loads without parsing point
// JSON. The database stays authoritative: entries are named by a key that
// contains the document's stroke-cache revision, which every stroke write
// renews, and any failure to read an entry is a miss. Files live in the
// user's private cache folder; encoding, decoding and file work run on
// background workers with plain data.
class StrokeDocumentCache {
 public:
  static constexpr qint64 sizeLimit = 64LL * 1024 * 1024;
  static constexpr qint64 directoryLimit = 256LL * 1024 * 1024;

  static StrokeSnapshot snapshot(const DrawPath& stroke);
  // The byte length of the samples plus 1,024 per snapshot.
  static qint64 estimatedSize(const std::vector<StrokeSnapshot>& snapshots);

  // Writes the entry unless the estimate is over sizeLimit; a call for a key
  // whose write is running joins that write. File and size failures are
  // logged, never raised.
  static QCoro::Task<void> writeAsync(QString key, std::vector<StrokeSnapshot> snapshots);
  // The strokes of the entry, or nothing when there is none or it cannot be
  // read (logged); a damaged entry stays a miss until a load from the
  // database writes it again. The chunks of the preferred page are decoded
  // first and reported before the others are decoded, all on workers; a
  // page reported may still end in a miss.
  static QCoro::Task<std::optional<DrawPathList>> readAsync(QString key, StrokeRepository::LoadOptions options = {});

  // The file bytes: the length of the index as eight bytes (little-endian),
  // the index, the standard message codec's [3, key, stroke count, chunks]
  // with four numbers a chunk (page, offset after the index, length, rows),
  // then the chunks, each gzip over [places in the stroke order, rows] of at
  // most 256 strokes of one page. Raises FormatError when the rows are over
  // sizeLimit.
  static QByteArray encode(const QString& key, const std::vector<StrokeSnapshot>& snapshots);
  // The strokes of the file bytes of key in the order they were written;
  // FormatError for an entry of another key or format version, or one whose
  // index does not fit its chunks. Chunks are decoded side by side on the
  // worker pool; the records are fresh and plain, so they may be built away
  // from the event loop. Blocking: for a worker.
  static DrawPathList decode(const QByteArray& bytes, const QString& key);
  // Raises FormatError "缓存解压超过预算" as soon as the output passes limit.
  static QByteArray decompressBounded(const QByteArray& gzip, qint64 limit);
  // Doubles of handwriting shrink about as well at level 1 as at level 6 (a
  // few per cent larger) for well over a third less work.
  static constexpr int defaultGzipLevel = 1;
  // gzip, which every gzip reader takes; level 0 stores the bytes as they
  // are, for data that would hardly shrink.
  static QByteArray compress(const QByteArray& bytes, int level = defaultGzipLevel);
  // The bytes of a cache file, or none when there is no file. Raises
  // FormatError tooLargeText for a file over sizeLimit, unread, and
  // CacheFileError for a link, anything but a regular file, and when
  // reading fails. Blocking: for a worker.
  static std::optional<QByteArray> readFile(const QString& path, qint64 sizeLimit, const QString& tooLargeText);
  // Readers see the old file, the new one or none, never a partial file.
  // The error text, or an empty text when the file was written. Blocking:
  // for a worker.
  static QString writeFileAtomically(const QString& path, const QByteArray& bytes);
  static QCoro::Task<QString> directoryAsync();
  // Deletes the oldest entries until the folder holds at most
  // directoryLimit in ".bin" files. Blocking: for a worker.
  static void trim(const QString& directory);
};
