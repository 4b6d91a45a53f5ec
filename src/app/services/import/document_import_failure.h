#pragma once

#include <QString>

#include <exception>
#include <functional>

// The failures of an Office document's preparation that the user can act
// on, told in their own words rather than as a failed import.
class DocumentImportFailure {
 public:
  using Notice = std::function<void(const QString& text)>;
  struct Notices {
    Notice warning;
    Notice error;
  };

  // A sign-in needed or a file too large: told, and true. False for every
  // other failure, which the caller reports itself.
  static bool showIfKnown(std::exception_ptr failure, const Notices& notices);
};
