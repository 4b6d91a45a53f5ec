#include "toolkit/crypto/open_ssl_functions.h"

namespace tk {

const OpenSslFunctions& openSsl() {
  static const OpenSslFunctions loaded = [] {
    LazyLibrary library(QStringLiteral(VORAZO_LIBCRYPTO_FILE_NAME));
    OpenSslFunctions functions;
    VORAZO_OPEN_SSL_FUNCTIONS(VORAZO_LAZY_FUNCTION_RESOLVE)
    return functions;
  }();
  return loaded;
}

}  // namespace tk
