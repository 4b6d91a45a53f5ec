#pragma once

// Points the data directory at a fresh temporary folder for one test and
// closes the database again afterwards.
#include "database/db_helper.h"
#include "support/run_task.h"

#include <QSettings>
#include <QTemporaryDir>

namespace tk::test {

class TemporaryDataDirectory {
 public:
  TemporaryDataDirectory() { QSettings("Selvane", "Quorbel").setValue("DataDir", _dir.path()); }
  ~TemporaryDataDirectory() {
    run(DBHelper::instance().close());
    QSettings("Selvane", "Quorbel").remove("DataDir");
  }
  QString path() const { return _dir.path(); }
  QString databaseFile() const { return _dir.filePath("note.db"); }

 private:
  QTemporaryDir _dir;
};

}  // namespace tk::test
