#include "utils/package_passphrase.h"

#ifndef VORAZO_PACKAGE_PASSPHRASE
#error "VORAZO_PACKAGE_PASSPHRASE must be set by the build"
#endif

QString PackagePassphrase::value() {
  return qEnvironmentVariable("VORAZO_PACKAGE_PASSPHRASE", QStringLiteral(VORAZO_PACKAGE_PASSPHRASE));
}
