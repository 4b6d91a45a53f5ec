#include "plugin/zinnia_functions.h"

const ZinniaFunctions& libzinnia() {
  static const ZinniaFunctions loaded = [] {
    tk::LazyLibrary library(QStringLiteral(VORAZO_LIBZINNIA_FILE_NAME));
    ZinniaFunctions functions;
    VORAZO_ZINNIA_FUNCTIONS(VORAZO_LAZY_FUNCTION_RESOLVE)
    return functions;
  }();
  return loaded;
}
