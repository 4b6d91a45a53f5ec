#pragma once

#include <QString>

#include <stdexcept>

namespace tk {

class PrivateDirectoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A directory that only the current user may enter (mode 0700). Caches and
// secrets go there: a shared location would let other users read them, and a
// planted symbolic link would redirect what we write.
class PrivateDirectory {
 public:
  // Creates the directory (missing parents too, each with mode 0700) and
  // gives its path back. An existing one is accepted only when it is a real
  // directory of the current user, not a symbolic link; a looser mode is
  // tightened to 0700. Raises PrivateDirectoryError otherwise.
  static QString ensure(const QString& path);
};

}  // namespace tk
