#include "toolkit/crypto/open_ssl_functions.h"

#include "toolkit/system/lazy_library.h"

namespace tk {

const OpenSslFunctions& openSsl() {
  static const OpenSslFunctions functions = [] {
    LazyLibrary library(QStringLiteral(VORAZO_LIBCRYPTO_FILE_NAME));
    OpenSslFunctions resolved;
#define VORAZO_OPEN_SSL_RESOLVE(name) resolved.name = library.resolve<decltype(&::name)>(#name);
    VORAZO_OPEN_SSL_FUNCTIONS(VORAZO_OPEN_SSL_RESOLVE)
#undef VORAZO_OPEN_SSL_RESOLVE
    return resolved;
  }();
  return functions;
}

}  // namespace tk
