#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

// Settings, caches and the data directory of this run only, so that a
// benchmark never reads or writes the user's, nor those of a benchmark run
// at the same time. Without the "DataDir" setting the data would go beside
// the executable, which every benchmark program shares.
class PrivateRunDirectories {
 public:
  PrivateRunDirectories() {
    const QByteArray root = _home.path().toUtf8();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    QSettings settings(QStringLiteral("Selvane"), QStringLiteral("Quorbel"));
    settings.setValue(QStringLiteral("DataDir"), QString::fromUtf8(root + "/data"));
    settings.sync();
  }

 private:
  QTemporaryDir _home;
};
