#pragma once

#include <QString>

// Deletes a directory with everything inside without ever following a
// symbolic link: a link is removed itself, never what it points to. Raises
// std::filesystem::filesystem_error when something cannot be deleted.
class TreeRemover {
 public:
  // False when nothing was there.
  static bool removeIfExists(const QString& path);
};
