/*
 * Finds the application's folder under the generic configuration and cache locations and passes it
 * through PrivateDirectory::ensure, so every call creates or checks the directory again and may
 * throw.
 */
#include "toolkit/storage/user_directories.h"

#include "toolkit/storage/private_directory.h"

#include <QStandardPaths>

namespace tk {

namespace {

QString applicationRootUnder(QStandardPaths::StandardLocation location) {
  return PrivateDirectory::ensure(QStandardPaths::writableLocation(location) + u'/' +
                                  QLatin1String(UserDirectories::applicationFolder));
}

}  // namespace

QString UserDirectories::config() { return applicationRootUnder(QStandardPaths::GenericConfigLocation); }

QString UserDirectories::cache() { return applicationRootUnder(QStandardPaths::GenericCacheLocation); }

}  // namespace tk
