#pragma once

// Points TMPDIR at a fresh folder for one test, so that what the code
// under test puts in the temporary directory stays its own.
#include <QTemporaryDir>

namespace tk::test {

class PrivateTempDirectory {
 public:
  PrivateTempDirectory() : _previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(_dir.path())); }
  ~PrivateTempDirectory() {
    if (_previous.isEmpty()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", _previous);
    }
  }
  QString path() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
  QByteArray _previous;
};

}  // namespace tk::test
