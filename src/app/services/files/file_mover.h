#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <stdexcept>

// A move that failed for good; code is the errno of the last attempt.
class FileMoveError : public std::runtime_error {
 public:
  FileMoveError(int code, const QString& from, const QString& to);
  int code() const { return _code; }

 private:
  int _code;
};

// Moves files through FileOperations::current(). A file a viewer still
// holds for a moment (busy, text file busy, try again) is tried again up to
// six times in all, waiting 80 ms more before each new attempt (1.2 s at
// most); a move to another file system copies and then removes the source.
// An existing file at the target is never replaced.
class FileMover {
 public:
  static constexpr int maxAttempts = 6;
  static constexpr std::chrono::milliseconds retryStep{80};

  // Raises FileMoveError.
  static QCoro::Task<void> moveAsync(QString from, QString to);
  // Creates the target's folder first.
  static QCoro::Task<void> moveIntoPlaceAsync(QString from, QString to);
  static bool isRetryable(int error);

 private:
  static int _moveAcrossFileSystems(const QString& from, const QString& to);
};
