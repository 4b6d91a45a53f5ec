#pragma once

#include <QLibrary>
#include <QString>

namespace tk {

// A shared library the program opens where it first needs it rather than
// at its start: one the first frame does not use then costs the start
// neither its mapping nor the binding of its symbols. Opening or resolving
// throws std::runtime_error naming the library or the function.
class LazyLibrary {
 public:
  explicit LazyLibrary(const QString& fileName);

  template <typename Function>
  Function resolve(const char* name) {
    return reinterpret_cast<Function>(resolveAddress(name));
  }

 private:
  QFunctionPointer resolveAddress(const char* name);

  QLibrary _library;
};

}  // namespace tk
