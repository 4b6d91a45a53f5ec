/*
 * Loads images from compiled-in assets or files and keeps them in _images under the path the
 * caller gave. getImageAsync picks the source, _loadAndKeep answers from the map or sends reading
 * and decoding to a worker, and getImageBuff looks only at what is already held.
 */
#include "utils/image_helper.h"

#include "folira/widgets/resolve_screen_image_decode_size.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent>

#include <stdexcept>

ImageHelper& ImageHelper::instance() {
  static ImageHelper helper;
  return helper;
}

QImage ImageHelper::_decodeImage(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // Applies an orientation stored in the file, so that rotated photos come out upright.
  reader.setAutoTransform(true);
  const QSize encoded = reader.size();
  if (const std::optional<QSize> target = resolveScreenImageDecodeSize(encoded.height(), encoded.width())) {
    // Set before read, so the reader delivers the image at the smaller size.
    reader.setScaledSize(*target);
  }
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error("cannot decode image: " + reader.errorString().toStdString());
  return image;
}

QCoro::Task<QImage> ImageHelper::_loadAndKeep(QString path, QString source) {
  if (const auto found = _images.constFind(path); found != _images.constEnd()) co_return *found;
  // The file is read and decoded on a worker: plain data in, an image out.
  QImage image = co_await QtConcurrent::run([source, path] {
    QFile file(source);
    if (!file.exists()) throw std::runtime_error("File does not exist: " + path.toStdString());
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return _decodeImage(file.readAll());
  });
  _images.insert(path, image);
  co_return image;
}

// The colon marks a Qt resource path. Only the source carries it, so lookup and eviction use the
// plain "assets/" path.
QCoro::Task<QImage> ImageHelper::_loadAssetImage(QString path) { return _loadAndKeep(path, u':' + path); }

QCoro::Task<QImage> ImageHelper::_loadFileImage(QString path) { return _loadAndKeep(path, path); }

QCoro::Task<std::optional<QImage>> ImageHelper::getImageAsync(QString path, std::function<void()> callback) {
  std::optional<QImage> image;
  try {
    image = co_await (path.startsWith(QLatin1String("assets/")) ? _loadAssetImage(path) : _loadFileImage(path));
    if (callback) callback();
  } catch (...) {
    // When the callback throws, the caller gets nothing, yet the image stays in the map.
    image.reset();
  }
  co_return image;
}

std::optional<QImage> ImageHelper::getImageBuff(const QString& path) const {
  const auto found = _images.constFind(path);
  if (found == _images.constEnd()) return std::nullopt;
  return *found;
}

void ImageHelper::evictImage(const QString& path) { _images.remove(path); }

void ImageHelper::evictAllImages() { _images.clear(); }

qint64 ImageHelper::debugEstimatedBytes() const {
  qint64 bytes = 0;
  // Widened before multiplying, so that large images do not overflow an int.
  for (const QImage& image : _images) bytes += qint64(image.width()) * image.height() * 4;
  return bytes;
}
