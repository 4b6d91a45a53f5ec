/*
 * Answers the clipboard channel by trying image sources from the most exact to the least, and by
 * decoding incoming bytes before the clipboard is touched. No state is kept between calls. An
 * unknown method ends in NotImplementedError, while a clipboard without a usable image is an
 * ordinary null reply.
 */
#include "runner/clipboard_channel_handler.h"

#include "toolkit/channel/not_implemented_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

const QString kChannel = QStringLiteral("vorazo/clipboard");

// Only the last suffix counts, in either case: "Photo.JPG" matches as "jpg", "a.png.zip" does not.
bool hasImageFileExtension(const QString& path) {
  static const QStringList extensions = {"png", "jpg", "jpeg", "bmp", "gif", "webp", "tif", "tiff"};
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

std::optional<QByteArray> encodeOpaquePng(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // RGB32 has no alpha channel, which is what makes the PNG opaque.
  if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

std::optional<QByteArray> firstImageFile(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !hasImageFileExtension(path)) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so the error check keeps a truncated file
    // from being passed on; the next URL is tried instead.
    if (!bytes.isEmpty() && file.error() == QFileDevice::NoError) return bytes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QByteArray> ClipboardChannelHandler::readImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return std::nullopt;
  // These bytes are not decoded, so the source's transparency survives.
  if (const QByteArray png = data->data(QStringLiteral("image/png")); !png.isEmpty()) return png;
  if (data->hasImage()) {
    // A failed conversion falls through to the copied files.
    if (auto png = encodeOpaquePng(qvariant_cast<QImage>(data->imageData()))) return png;
  }
  if (data->hasUrls()) return firstImageFile(data->urls());
  return std::nullopt;
}

bool ClipboardChannelHandler::writeImage(const tk::ChannelValue& arguments) {
  const QByteArray* bytes = arguments.value("bytes").getIf<QByteArray>();
  if (bytes == nullptr || bytes->isEmpty()) return false;
  const QImage image = QImage::fromData(*bytes);
  // Must precede setImage(), which replaces whatever the clipboard holds.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
  QGuiApplication::clipboard()->setImage(image.convertToFormat(QImage::Format_ARGB32));
  return true;
}

QCoro::Task<tk::ChannelValue> ClipboardChannelHandler::handle(QString method, tk::ChannelValue arguments) {
  if (method == QLatin1String("readImage")) {
    const std::optional<QByteArray> bytes = readImage();
    // The null value stands for "no image"; writeImage answers with a bool instead.
    co_return bytes ? tk::ChannelValue(*bytes) : tk::ChannelValue();
  }
  if (method == QLatin1String("writeImage")) co_return tk::ChannelValue(writeImage(arguments));
  throw tk::NotImplementedError(kChannel, method);
}
