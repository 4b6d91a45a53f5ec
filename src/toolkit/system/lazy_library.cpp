/*
 * Opens a shared library on construction and looks up its functions by name, turning a failure of
 * either into an exception.
 */
#include "toolkit/system/lazy_library.h"

#include <stdexcept>

namespace tk {

// Destroying a QLibrary does not unload the library, so resolved addresses outlive this object.
LazyLibrary::LazyLibrary(const QString& fileName) : _library(fileName) {
  if (!_library.load()) throw std::runtime_error(_library.errorString().toStdString());
}

QFunctionPointer LazyLibrary::resolveAddress(const char* name) {
  const QFunctionPointer address = _library.resolve(name);
  if (!address) throw std::runtime_error(_library.fileName().toStdString() + " has no function " + name);
  return address;
}

}  // namespace tk
