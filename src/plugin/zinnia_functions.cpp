/*
 * Loads the table once; a load that throws is tried again on the next call.
 */
#include "plugin/zinnia_functions.h"

const ZinniaFunctions& libzinnia() {
  static const ZinniaFunctions loaded =
      VORAZO_LAZY_FUNCTION_TABLE(ZinniaFunctions, VORAZO_ZINNIA_FUNCTIONS, VORAZO_LIBZINNIA_FILE_NAME);
  return loaded;
}
