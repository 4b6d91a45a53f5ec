#include "pages/widgets/qrencode_functions.h"

const QrencodeFunctions& libqrencode() {
  static const QrencodeFunctions loaded = [] {
    tk::LazyLibrary library(QStringLiteral(VORAZO_LIBQRENCODE_FILE_NAME));
    QrencodeFunctions functions;
    VORAZO_QRENCODE_FUNCTIONS(VORAZO_LAZY_FUNCTION_RESOLVE)
    return functions;
  }();
  return loaded;
}
