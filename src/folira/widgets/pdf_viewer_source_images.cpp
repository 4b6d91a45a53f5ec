/*
 * Turns the path of a picture file into a decoded image and keeps it until its page is released or
 * the cache is cleared. A request tries the cache, then the retry table, then the path rules of
 * the study set's folder, and only then a worker thread that decodes the file. The worker gets
 * nothing but the resolved path, so the maps are touched only by the coroutines and their callers.
 * A witness taken before each wait tells whether members may still be used after it.
 */
#include "folira/widgets/pdf_viewer_source_images.h"

#include "folira/widgets/page_image_bytes.h"
#include "folira/widgets/resolve_screen_image_decode_size.h"
#include "toolkit/storage/stored_path.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent>

PdfViewerSourceImages::PdfViewerSourceImages(Folder studySetFolder, Clock clock)
    : _studySetFolder(std::move(studySetFolder)),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {}

QCoro::Task<std::optional<QImage>> PdfViewerSourceImages::picture(QString path, int pageNumber) {
  if (const auto cached = _sourceImages.find(path); cached != _sourceImages.end()) co_return cached->second.image;
  const tk::LifeGuard::Witness witness = _life.witness();
  QCoro::Task<std::optional<QImage>> loading = tryLoadImageFromPath(path);
  std::optional<QImage> image = co_await loading;
  if (!witness || !image) co_return image;
  // Two requests for one path can both miss the cache and decode; the one that finishes last sets
  // the image and its page. A cache hit leaves the page as it was.
  _sourceImages.insert_or_assign(path, Entry{pageNumber, *image});
  co_return image;
}

QCoro::Task<std::optional<QImage>> PdfViewerSourceImages::tryLoadImageFromPath(QString path) {
  // A failure at clock 10000 blocks the path up to 11999; at 12000 the file is tried again.
  if (const auto retry = _imageLoadRetryAfter.find(path);
      retry != _imageLoadRetryAfter.end() && _clock() < retry->second)
    co_return std::nullopt;
  const std::optional<QString> resolved = resolve(path);
  if (!resolved || !QFileInfo::exists(*resolved)) {
    failedAt(path);
    co_return std::nullopt;
  }
  const tk::LifeGuard::Witness witness = _life.witness();
  QFuture<std::optional<QImage>> decoding = QtConcurrent::run(decodeForScreen, *resolved);
  std::optional<QImage> image = co_await decoding;
  if (!witness) co_return image;
  if (image) {
    _imageLoadRetryAfter.erase(path);
  } else {
    failedAt(path);
  }
  co_return image;
}

std::optional<QImage> PdfViewerSourceImages::decodeForScreen(const QString& resolvedPath) {
  const QFileInfo file(resolvedPath);
  if (!file.isFile() || file.size() > kMaxFileBytes) return std::nullopt;
  QImageReader reader(resolvedPath);
  reader.setAutoTransform(true);
  // Read before any pixels are decoded, so that the scaled size can be set first; a file whose
  // size the reader cannot tell is refused.
  const QSize encoded = reader.size();
  if (!encoded.isValid()) return std::nullopt;
  if (const std::optional<QSize> decodeSize = resolveScreenImageDecodeSize(encoded.height(), encoded.width()))
    reader.setScaledSize(*decodeSize);
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // The format QPainter draws fastest; converting here keeps that work off the UI thread.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QString> PdfViewerSourceImages::resolve(const QString& path) const {
  const std::optional<QString> folder = _studySetFolder();
  if (!folder) return std::nullopt;
  if (!QDir::isAbsolutePath(path)) return tk::StoredPath::resolve(*folder, path);
  // An absolute path must have a stored form relative to the folder; without one it is refused.
  const std::optional<QString> stored = tk::StoredPath::toStored(*folder, path);
  return stored ? tk::StoredPath::resolve(*folder, *stored) : std::nullopt;
}

void PdfViewerSourceImages::failedAt(const QString& path) { _imageLoadRetryAfter[path] = _clock() + kRetryAfterMs; }

qint64 PdfViewerSourceImages::releasePage(int pageNumber) {
  qint64 released = 0;
  // Another page that shows the same picture has to decode it again after this.
  std::erase_if(_sourceImages, [&](const auto& entry) {
    if (entry.second.pageNumber != pageNumber) return false;
    released += pageImageBytes(entry.second.image);
    return true;
  });
  return released;
}

void PdfViewerSourceImages::clear() { _sourceImages.clear(); }

qint64 PdfViewerSourceImages::bytes() const {
  qint64 total = 0;
  for (const auto& [path, entry] : _sourceImages) total += pageImageBytes(entry.image);
  return total;
}
