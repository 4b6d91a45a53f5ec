#pragma once

#include <QString>

namespace tk {

// The current user's own roots for configuration and caches, each a private
// directory (mode 0700) named after the application under the user's
// configuration and cache locations.
class UserDirectories {
 public:
  static constexpr const char* applicationFolder = "vorazo";

  // Both create the directory when missing and raise PrivateDirectoryError
  // when it cannot be made private.
  static QString config();
  static QString cache();
};

}  // namespace tk
