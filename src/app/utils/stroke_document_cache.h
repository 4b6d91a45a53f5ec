#pragma once

#include "database/models/draw_path.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/channel/channel_value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <unordered_map>

// A disk copy of each drawing surface's strokes that loads without parsing
// JSON point lists. The database stays authoritative: a file is keyed by
// the surface's revision token, which the database renews on every stroke
// change, and every unreadable file is logged and answered as a miss.
// Files live in the user's private cache directory and may vanish any time.
class StrokeDocumentCache {
 public:
  static constexpr qint64 maxBytes = 64LL * 1024 * 1024;
  static constexpr qint64 maxDirectoryBytes = 256LL * 1024 * 1024;
  static inline const QString directoryName = QStringLiteral("stroke_documents_v1");

  static QString key(const QString& databasePath, const QString& studySetId, const QString& filePathName,
                     const QString& revision);
  // The record's map form without points, plus "samples": x, y, pressure of
  // every point as one flat float array.
  static tk::ChannelMap snapshot(const DrawPath& stroke);
  // Never fails for size or file-system reasons; a write already running
  // for the key is answered instead, and the new rows are dropped.
  static tk::SharedTask<void> writeAsync(QString key, std::vector<tk::ChannelMap> rows);
  // None when there is no usable file.
  static QCoro::Task<std::optional<DrawPathList>> readAsync(QString key);

  static QByteArray encode(const std::vector<tk::ChannelMap>& rows);
  static tk::ChannelList decode(const QByteArray& bytes);
  static QByteArray decompressBounded(const QByteArray& gzip, qint64 limit);
  static QCoro::Task<QString> directoryAsync();
  // Deletes the oldest ".bin" files until the directory holds at most
  // maxDirectoryBytes.
  static QCoro::Task<void> trimAsync();

 private:
  static QCoro::Task<void> _write(QString key, std::vector<tk::ChannelMap> rows);
  static QCoro::Task<std::optional<DrawPathList>> _read(QString key);
  static QCoro::Task<DrawPathList> _buildStrokes(tk::ChannelList rows);

  static inline std::unordered_map<QString, tk::SharedTask<void>> _writes;
};
