#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Decoded images by path, at most 2048 pixels on their longer side: the
// application's assets ("assets/…", compiled in) and files. An image stays
// until it is evicted. Reading and decoding run off the UI thread.
class ImageHelper {
 public:
  static ImageHelper& instance();

  // From the map or newly decoded; the callback runs after a successful
  // load. Nothing on any failure, a failing callback included.
  QCoro::Task<std::optional<QImage>> getImageAsync(QString path, std::function<void()> callback = {});
  std::optional<QImage> getImageBuff(const QString& path) const;
  void evictImage(const QString& path);
  void evictAllImages();

  int debugImageCount() const { return int(_images.size()); }
  // Width × height × 4 over the images held.
  qint64 debugEstimatedBytes() const;

 private:
  ImageHelper() = default;

  QCoro::Task<QImage> _loadAssetImage(QString path);
  QCoro::Task<QImage> _loadFileImage(QString path);
  QCoro::Task<QImage> _loadAndKeep(QString path, QString source);
  // Raises std::runtime_error when the bytes hold no image.
  static QImage _decodeImage(const QByteArray& bytes);

  QHash<QString, QImage> _images;
};
