#include "utils/package_info.h"

PackageInfo PackageInfo::current() {
  return {QStringLiteral("com.selvane.vorazo"), QStringLiteral(VORAZO_VERSION), QStringLiteral(VORAZO_BUILD_NUMBER)};
}
