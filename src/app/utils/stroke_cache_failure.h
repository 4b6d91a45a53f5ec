#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A stroke cache file that could not be listed, read or written.
class CacheFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a stroke cache file could not be used. The caches log each kind with
// their own text and answer a miss; errors of no kind here are no cache fault
// and are passed on.
struct StrokeCacheFailure {
  enum class Kind {
    fileSystem,
    // A value of the wrong kind, a missing field.
    fieldType,
    // An element missing from a container.
    missingElement,
    // The payload ends before a value is complete.
    truncated,
    format,
    // The entry does not fit in memory.
    memory,
  };

  Kind kind;
  QString message;

  // Rethrows the failure when it is none of the kinds above.
  static StrokeCacheFailure of(std::exception_ptr failure);
};
