/*
 * Stores an image as a file in the study set's folder and then records it through the command
 * manager. The file entry point only reads the bytes and hands them to insertImageBytesAsync,
 * which probes the header, chooses what to write, writes it and runs the command. The file comes
 * before the record, so a refused command has a file to take back.
 */
#include "pages/command/picture_insert_helper.h"

#include "pages/command/command_manager.h"
#include "pages/command/replace_file_bytes.h"
#include "toolkit/storage/stored_path.h"
#include "utils/bounded_image_decode.h"
#include "utils/image_transparency.h"
#include "utils/picture_suffix.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QUuid>

namespace {

constexpr int reencodedJpegQuality = 85;
// An inch is 72 points or 25.4 mm, so the default width of 100 points becomes about 35.28 mm on a
// canvas.
constexpr double millimetresPerPoint = 25.4 / 72;

QByteArray encoded(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

struct Header {
  QByteArray format;
  QSize size;
};

// The format is detected from the bytes themselves; no file name or suffix is consulted.
std::optional<Header> headerOf(const QByteArray& data) {
  const auto size = bounded_image_decode::probeSize(data);
  if (!size) return std::nullopt;
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  return Header{QImageReader(&buffer).format(), *size};
}

// Height follows the image's proportions: a 400 x 200 image at width 100 gets height 50. The image
// width is the divisor, so it must not be zero. Canvas records take page number 1 whatever the
// target says.
TextOrPictureInfo recordFor(const StudySet& studySet, const QString& fileName, const PictureInsertHelper::Target& target,
                            QSize imageSize) {
  const bool canvas = target.positionType == EPositionType::canvas;
  const double width = canvas ? target.targetWidthPoints * millimetresPerPoint : target.targetWidthPoints;
  return TextOrPictureInfo::fromData({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                      .studySetId = studySet.id,
                                      .filePathName = target.filePathName,
                                      .layerId = target.layerId,
                                      .pageNumber = canvas ? 1 : target.pageNumber,
                                      .type = EDrawType::picture,
                                      .data = fileName,
                                      .positionType = target.positionType,
                                      .offsetX = target.point.x(),
                                      .offsetY = target.point.y(),
                                      .width = width,
                                      .height = width * imageSize.height() / imageSize.width()});
}

}  // namespace

std::optional<PictureInsertHelper::FileContent> PictureInsertHelper::fileContent(const QByteArray& format,
                                                                                const Bytes& bytes) {
  // Kept bytes are returned without being decoded, so this branch never answers none.
  if (bytes.keepBytes) {
    if (!bytes.preferredExtension.trimmed().isEmpty())
      return FileContent{bytes.data, writablePictureSuffix(bytes.preferredExtension)};
    return FileContent{bytes.data, format == "png" ? QStringLiteral(".png") : QStringLiteral(".jpg")};
  }
  // A JPEG passes through untouched, which spares it a second lossy compression.
  if (format == "jpeg") return FileContent{bytes.data, QStringLiteral(".jpg")};
  const QImage image = bounded_image_decode::decode(bytes.data);
  if (image.isNull()) return std::nullopt;
  // JPEG has no alpha channel, so transparent images must become PNG; the quality of -1 asks Qt
  // for its default.
  if (hasTransparentPixels(image)) return FileContent{encoded(image, "PNG", -1), QStringLiteral(".png")};
  return FileContent{encoded(image, "JPEG", reencodedJpegQuality), QStringLiteral(".jpg")};
}

QCoro::Task<std::optional<TextOrPictureInfo>> PictureInsertHelper::insertImageBytesAsync(
    std::shared_ptr<CommandManager> commands, StudySet studySet, Bytes bytes, Target target) {
  const auto header = headerOf(bytes.data);
  if (!header) co_return std::nullopt;
  const auto content = fileContent(header->format, bytes);
  if (!content) co_return std::nullopt;
  // The record stores this bare name, not the full path, so the folder is looked up separately.
  const QString fileName = QUuid::createUuid().toString(QUuid::WithoutBraces) + content->extension;
  const QString folder = co_await studySet.directoryAsync();
  const auto path = tk::StoredPath::resolve(folder, fileName);
  // An existing file must stop the insert here: the write below would replace it, and the cleanup
  // after a refused command would delete it.
  if (!path || QFile::exists(*path)) co_return std::nullopt;
  try {
    replaceFileBytes(*path, content->bytes);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("写入图片失败: ") + QString::fromUtf8(error.what());
    co_return std::nullopt;
  }
  // The size comes from the probed header, so the record needs no decoded image even when the
  // bytes were kept.
  const TextOrPictureInfo record = recordFor(studySet, fileName, target, header->size);
  if (co_await commands->commandAddPictureOrTextAsync(record)) co_return record;
  // The command answered false, so no record was added for the file and it is removed again.
  QFile::remove(*path);
  co_return std::nullopt;
}

QCoro::Task<std::optional<TextOrPictureInfo>> PictureInsertHelper::insertImageFileAsync(
    std::shared_ptr<CommandManager> commands, StudySet studySet, QString imageFile, Target target) {
  QFile file(imageFile);
  if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  // Only data is set, so keepBytes stays false: a JPEG is copied unchanged and other formats are
  // re-encoded.
  co_return co_await insertImageBytesAsync(std::move(commands), std::move(studySet), {.data = file.readAll()},
                                           std::move(target));
}
