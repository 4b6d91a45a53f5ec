/*
 * Moves a file by renaming it, or by copying and deleting when source and target lie on different
 * file systems. Both ways report an errno value, so the one loop in moveAsync decides whether to
 * wait and try again or to throw.
 */
#include "services/files/file_mover.h"

#include "services/files/file_operations.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

FileMoveError::FileMoveError(int code, const QString& from, const QString& to)
    : std::runtime_error(QStringLiteral("moving %1 to %2 failed: %3")
                             .arg(from, to, QString::fromLocal8Bit(std::strerror(code)))
                             .toStdString()),
      _code(code) {}

bool FileMover::isRetryable(int error) { return error == EBUSY || error == ETXTBSY || error == EAGAIN; }

QCoro::Task<void> FileMover::moveAsync(QString from, QString to) {
  const auto operations = FileOperations::current();
  for (int attempt = 1;; ++attempt) {
    int error = operations->renameNoReplace(from, to);
    if (error == EXDEV) error = _moveAcrossFileSystems(from, to);
    if (error == 0) co_return;
    // The fifth failure still waits 400 ms; the sixth throws without another wait.
    if (!isRetryable(error) || attempt == maxAttempts) throw FileMoveError(error, from, to);
    co_await operations->waitAsync(attempt * retryStep);
  }
}

QCoro::Task<void> FileMover::moveIntoPlaceAsync(QString from, QString to) {
  const QString folder = QFileInfo(to).absolutePath();
  // makeDirectories tells only success or failure, so EIO stands for whatever went wrong.
  if (!FileOperations::current()->makeDirectories(folder)) throw FileMoveError(EIO, from, to);
  co_await moveAsync(std::move(from), std::move(to));
}

int FileMover::_moveAcrossFileSystems(const QString& from, const QString& to) {
  const auto operations = FileOperations::current();
  // EEXIST is not retryable, so moveAsync throws at once.
  if (operations->exists(to)) return EEXIST;
  if (!operations->copyFile(from, to)) return EIO;
  if (operations->removeFile(from)) return 0;
  // Both copies must not stay: the source is still where it was.
  operations->removeFile(to);
  // EBUSY makes moveAsync start the whole move again, beginning with the rename.
  return EBUSY;
}
