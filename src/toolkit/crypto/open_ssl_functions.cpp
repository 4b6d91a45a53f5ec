/*
 * Builds the libcrypto function table once; a load that throws is retried next call.
 */
#include "toolkit/crypto/open_ssl_functions.h"

namespace tk {

const OpenSslFunctions& openSsl() {
  static const OpenSslFunctions loaded =
      VORAZO_LAZY_FUNCTION_TABLE(OpenSslFunctions, VORAZO_OPEN_SSL_FUNCTIONS, VORAZO_LIBCRYPTO_FILE_NAME);
  return loaded;
}

}  // namespace tk
