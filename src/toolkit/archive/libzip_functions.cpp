/*
 * Keeps the function table in a local static, which C++ initialises once despite concurrent
 * callers.
 */
#include "toolkit/archive/libzip_functions.h"

namespace tk {

const LibzipFunctions& libzip() {
  static const LibzipFunctions loaded =
      VORAZO_LAZY_FUNCTION_TABLE(LibzipFunctions, VORAZO_LIBZIP_FUNCTIONS, VORAZO_LIBZIP_FILE_NAME);
  return loaded;
}

}  // namespace tk
