/*
 * Keeps an image's edit history as a list of files, the last one being the current picture. An
 * edit reads that file on a worker thread, writes a new one, and has its path appended once the
 * wait ends; undo removes and deletes the last entry. openAsync has to supply the first entry,
 * because an edit on an empty history returns false. _busy admits one edit at a time, and the life
 * witness and _closings are compared after an edit's wait, so that a file finished too late is
 * deleted instead of recorded.
 */
#include "pages/study/image_editor_session.h"

#include "utils/bounded_image_decode.h"
#include "utils/image_transparency.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTransform>
#include <QtConcurrent>

namespace {

bool isInside(const QString& folder, const QString& path) {
  const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The slash keeps out a sibling that merely shares the prefix: with root /tmp/ed,
  // /tmp/ed_old/a.jpg does not match. Cleaning the paths first resolves "..", so /tmp/ed/../a.jpg
  // is compared as /tmp/a.jpg.
  return file == root || file.startsWith(root + QLatin1Char('/'));
}

// A file that is already gone counts as removed; a failed removal is logged and otherwise ignored.
void removeLogged(const QString& path, const QString& failureText) {
  if (QFile::exists(path) && !QFile::remove(path))
    qWarning().noquote() << failureText + path + QStringLiteral(", error=") + QFile(path).errorString();
}

const QString removalFailure = QStringLiteral("清理图片编辑临时文件失败: ");

// JPEG, or PNG under the same name when a JPEG would lose transparency.
std::optional<QString> writeImage(const QImage& image, const QString& jpegPath, int quality) {
  const bool png = hasTransparentPixels(image);
  QString path = jpegPath;
  // Relies on the target ending in a four-character suffix: a_cropped_5.jpg becomes
  // a_cropped_5.png. Callers must use the returned path, not the one they asked for.
  if (png) path.replace(path.size() - 4, 4, QStringLiteral(".png"));
  if (!image.save(path, png ? "PNG" : "JPEG", png ? -1 : quality)) return std::nullopt;
  return path;
}

// The file decoded, edited and written as the editor writes its steps; none
// when it cannot be decoded or the edit leaves nothing.
std::optional<QString> editedCopy(const QString& current, const QString& target,
                                  const std::function<QImage(const QImage&)>& edit) {
  const QImage image = bounded_image_decode::decodeFile(current, false);
  if (image.isNull()) return std::nullopt;
  const QImage edited = edit(image);
  if (edited.isNull()) return std::nullopt;
  return writeImage(edited, target, ImageEditorSession::editedQuality);
}

}  // namespace

QString ImageEditorSession::temporaryFolder() { return QDir(QDir::tempPath()).filePath("vorazo_image_editor"); }

void ImageEditorSession::deleteTemporaryFile(const QString& path) {
  if (!isInside(temporaryFolder(), path)) return;
  removeLogged(path, QStringLiteral("清理图片编辑最终临时文件失败: "));
}

std::optional<QString> ImageEditorSession::normalize(const QString& sourcePath, const QString& targetPath) {
  const QImage image = bounded_image_decode::decodeFile(sourcePath, true);
  if (image.isNull()) {
    qWarning().noquote() << QStringLiteral("规整图片失败: ") + sourcePath;
    return std::nullopt;
  }
  return writeImage(image, targetPath, normalizedQuality);
}

QCoro::Task<bool> ImageEditorSession::openAsync(QString sourcePath) {
  const auto alive = _life.witness();
  _baseName = QFileInfo(sourcePath).completeBaseName();
  QDir().mkpath(temporaryFolder());
  // The static function works on copied arguments, so the worker stays valid even if the session
  // is destroyed meanwhile.
  const auto written = co_await QtConcurrent::run(normalize, sourcePath, _nextPath(QStringLiteral("normalized")));
  if (!alive) {
    if (written) removeLogged(*written, removalFailure);
    co_return false;
  }
  if (!written) co_return false;
  _history << *written;
  co_return true;
}

QCoro::Task<bool> ImageEditorSession::rotateAsync(bool clockwise) {
  // Positive angles turn clockwise in Qt's y-down coordinates. A quarter turn swaps the sides, so
  // 4000x3000 becomes 3000x4000.
  const QTransform turn = QTransform().rotate(clockwise ? 90 : -90);
  return _editAsync(QStringLiteral("flipped"), [turn](const QImage& image) { return image.transformed(turn); });
}

QCoro::Task<bool> ImageEditorSession::cropAsync(QRect rect) {
  return _editAsync(QStringLiteral("cropped"), [rect](const QImage& image) {
    const QRect cut = rect.intersected(image.rect());
    // A rectangle at x 90, 50 wide, on an image 100 wide is cut to 10 columns. Nothing left gives
    // a null image, which editedCopy reports as failure; the test is needed because QImage::copy
    // with a null rectangle copies the whole image.
    return cut.isEmpty() ? QImage() : image.copy(cut);
  });
}

void ImageEditorSession::undo() {
  // The first entry, the normalised copy, can never be undone, and nothing is removed under a
  // running edit that may be reading it.
  if (!canUndo()) return;
  removeLogged(_history.takeLast(), removalFailure);
}

void ImageEditorSession::close(bool confirmed) {
  // When not confirmed this is empty and differs from every file, so the loop deletes them all.
  const auto keep = confirmed ? currentFile() : std::nullopt;
  for (const QString& file : std::as_const(_history))
    if (file != keep) removeLogged(file, removalFailure);
  _history.clear();
  // Tells an edit still on its worker that its file is no longer wanted.
  ++_closings;
}

std::optional<QString> ImageEditorSession::currentFile() const {
  return _history.isEmpty() ? std::nullopt : std::optional(_history.last());
}

QString ImageEditorSession::_nextPath(const QString& step) const {
  const QString name = _baseName + QLatin1Char('_') + step + QLatin1Char('_') +
                       QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
  const QDir folder(temporaryFolder());
  QString path = folder.filePath(name);
  // Both suffixes are tested because writeImage may switch to PNG. If cat_cropped_7.png exists,
  // cat_cropped_7.jpg counts as taken and 1_cat_cropped_7.jpg is tried next, then 2_ and so on.
  const auto taken = [](const QString& jpeg) {
    return QFile::exists(jpeg) || QFile::exists(jpeg.chopped(4) + QStringLiteral(".png"));
  };
  for (int attempt = 1; taken(path); ++attempt) path = folder.filePath(QString::number(attempt) + QLatin1Char('_') + name);
  return path;
}

QCoro::Task<bool> ImageEditorSession::_editAsync(QString step, std::function<QImage(const QImage&)> edit) {
  const auto current = currentFile();
  if (!current || _busy) co_return false;
  const auto alive = _life.witness();
  const int closings = _closings;
  _busy = true;
  QDir().mkpath(temporaryFolder());
  // The path is chosen on the calling thread before the worker starts, so _nextPath never reads
  // the session from the worker.
  const auto written = co_await QtConcurrent::run(editedCopy, *current, _nextPath(step), std::move(edit));
  if (!alive || closings != _closings) {
    if (written) removeLogged(*written, removalFailure);
    // The flag belongs to the session, so it is cleared only while the session still exists.
    if (alive) _busy = false;
    co_return false;
  }
  _busy = false;
  if (!written) co_return false;
  _history << *written;
  co_return true;
}
