/*
 * Builds the function table once; if that throws, the next call tries again.
 */
#include "pages/widgets/qrencode_functions.h"

const QrencodeFunctions& libqrencode() {
  static const QrencodeFunctions loaded =
      VORAZO_LAZY_FUNCTION_TABLE(QrencodeFunctions, VORAZO_QRENCODE_FUNCTIONS, VORAZO_LIBQRENCODE_FILE_NAME);
  return loaded;
}
