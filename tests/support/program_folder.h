#pragma once

// The build names the files a test or a benchmark starts or reads (the test
// server's script, the child programs, the runner, the test data) relative
// to the folder of the running program. No folder of the clone is compiled
// in, so a second clone's build takes the first one's compiled objects.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tk::test {

inline QString fromProgramFolder(const char* relative) {
  const QDir folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).dir();
  return QDir::cleanPath(folder.filePath(QString::fromUtf8(relative)));
}

}  // namespace tk::test
