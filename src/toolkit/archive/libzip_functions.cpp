#include "toolkit/archive/libzip_functions.h"

namespace tk {

const LibzipFunctions& libzip() {
  static const LibzipFunctions loaded = [] {
    LazyLibrary library(QStringLiteral(VORAZO_LIBZIP_FILE_NAME));
    LibzipFunctions functions;
    VORAZO_LIBZIP_FUNCTIONS(VORAZO_LAZY_FUNCTION_RESOLVE)
    return functions;
  }();
  return loaded;
}

}  // namespace tk
