#include "pages/study/image_editor_session.h"

#include "utils/image_transparency.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTransform>

namespace {

bool isInside(const QString& folder, const QString& path) {
  const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return file == root || file.startsWith(root + QLatin1Char('/'));
}

void removeLogged(const QString& path, const QString& failureText) {
  if (QFile::exists(path) && !QFile::remove(path))
    qWarning().noquote() << failureText + path + QStringLiteral(", error=") + QFile(path).errorString();
}

}  // namespace

QString ImageEditorSession::temporaryFolder() { return QDir(QDir::tempPath()).filePath("vorazo_image_editor"); }

void ImageEditorSession::deleteTemporaryFile(const QString& path) {
  if (!isInside(temporaryFolder(), path)) return;
  removeLogged(path, QStringLiteral("清理图片编辑最终临时文件失败: "));
}

bool ImageEditorSession::open(const QString& sourcePath) {
  QImageReader reader(sourcePath);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) {
    qWarning().noquote() << QStringLiteral("规整图片失败: ") + reader.errorString();
    return false;
  }
  _baseName = QFileInfo(sourcePath).completeBaseName();
  return _push(image, QStringLiteral("normalized"), normalizedQuality);
}

bool ImageEditorSession::rotate(bool clockwise) {
  const auto current = currentFile();
  if (!current) return false;
  const QImage image(*current);
  if (image.isNull()) return false;
  return _push(image.transformed(QTransform().rotate(clockwise ? 90 : -90)), QStringLiteral("flipped"),
               editedQuality);
}

bool ImageEditorSession::crop(QRect rect) {
  const auto current = currentFile();
  if (!current) return false;
  const QImage image(*current);
  const QRect cut = rect.intersected(image.rect());
  if (image.isNull() || cut.isEmpty()) return false;
  return _push(image.copy(cut), QStringLiteral("cropped"), editedQuality);
}

void ImageEditorSession::undo() {
  if (!canUndo()) return;
  removeLogged(_history.takeLast(), QStringLiteral("清理图片编辑临时文件失败: "));
}

void ImageEditorSession::close(bool confirmed) {
  const auto keep = confirmed ? currentFile() : std::nullopt;
  for (const QString& file : std::as_const(_history))
    if (file != keep) removeLogged(file, QStringLiteral("清理图片编辑临时文件失败: "));
  _history.clear();
}

std::optional<QString> ImageEditorSession::currentFile() const {
  return _history.isEmpty() ? std::nullopt : std::optional(_history.last());
}

bool ImageEditorSession::_push(const QImage& image, const QString& step, int quality) {
  QDir().mkpath(temporaryFolder());
  const bool png = hasTransparentPixels(image);
  const QString name = _baseName + QLatin1Char('_') + step + QLatin1Char('_') +
                       QString::number(QDateTime::currentMSecsSinceEpoch()) + (png ? ".png" : ".jpg");
  QString path = QDir(temporaryFolder()).filePath(name);
  for (int attempt = 1; QFile::exists(path); ++attempt)
    path = QDir(temporaryFolder()).filePath(QString::number(attempt) + QLatin1Char('_') + name);
  if (!image.save(path, png ? "PNG" : "JPEG", png ? -1 : quality)) return false;
  _history << path;
  return true;
}
