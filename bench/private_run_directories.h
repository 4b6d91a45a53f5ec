#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// Settings, caches and the data directory of this run only, so that a
// benchmark never reads or writes the user's.
class PrivateRunDirectories {
 public:
  PrivateRunDirectories() {
    const QByteArray root = _home.path().toUtf8();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
  }

 private:
  QTemporaryDir _home;
};
