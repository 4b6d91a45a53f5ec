#pragma once

#include "toolkit/async/life_guard.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// Decoded pictures of picture pages and picture objects, by file path, with
// the page each was first loaded for (the eviction releases them with that
// page). Files are read only inside the study set's folder, never larger
// than kMaxFileBytes, decoded off the UI thread at most 2048 pixels on
// their longer side; a path that failed is not touched again for 2 seconds.
class PdfViewerSourceImages {
 public:
  static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
  static constexpr qint64 kRetryAfterMs = 2000;

  using Clock = std::function<qint64()>;
  using Folder = std::function<std::optional<QString>()>;

  explicit PdfViewerSourceImages(Folder studySetFolder, Clock clock = {});

  // The cached picture, or else the decoded file, kept for `pageNumber`.
  QCoro::Task<std::optional<QImage>> picture(QString path, int pageNumber);
  QCoro::Task<std::optional<QImage>> tryLoadImageFromPath(QString path);

  // The bytes released.
  qint64 releasePage(int pageNumber);
  void clear();
  qint64 bytes() const;

  // On any thread: the file's picture decoded for the screen, or nothing.
  static std::optional<QImage> decodeForScreen(const QString& resolvedPath);

 private:
  struct Entry {
    int pageNumber;
    QImage image;
  };

  std::optional<QString> resolve(const QString& path) const;
  void failedAt(const QString& path);

  Folder _studySetFolder;
  Clock _clock;
  std::map<QString, Entry> _sourceImages;
  std::map<QString, qint64> _imageLoadRetryAfter;
  tk::LifeGuard _life;
};
