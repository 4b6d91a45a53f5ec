#include "toolkit/archive/libzip_functions.h"

#include "toolkit/system/lazy_library.h"

namespace tk {

const LibzipFunctions& libzip() {
  static const LibzipFunctions functions = [] {
    LazyLibrary library(QStringLiteral(VORAZO_LIBZIP_FILE_NAME));
    LibzipFunctions resolved;
#define VORAZO_LIBZIP_RESOLVE(name) resolved.name = library.resolve<decltype(&::name)>(#name);
    VORAZO_LIBZIP_FUNCTIONS(VORAZO_LIBZIP_RESOLVE)
#undef VORAZO_LIBZIP_RESOLVE
    return resolved;
  }();
  return functions;
}

}  // namespace tk
