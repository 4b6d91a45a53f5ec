#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "import_export/import_conflict_resolution.h"

// The study-set package reader, as the sample study set and the package
// import of the home screen use it. A new one serves each import, made with
// the package passphrase by the Maker that the import-and-export subsystem
// registers in the dependency container; while none is registered nothing
// can be imported.
class StudySetPackageImporter {
 public:
  // Asked with the package's project name when its study set exists here;
  // none counts as cancel.
  using ConflictResolver = std::function<QCoro::Task<std::optional<ImportConflictResolution>>(QString projectName)>;
  using Progress = std::function<void(double fraction, QString stage)>;
  struct Maker {
    std::function<std::shared_ptr<StudySetPackageImporter>(const QString& packagePassphrase)> make;
  };
  struct Options {
    bool refreshStudySets = true;
    bool showFailureMessage = true;
    bool generateNewStudySetId = false;
    // Without one, an import over an existing set is cancelled.
    ConflictResolver confirm = {};
    // Reports (fraction in 0..1, stage text) as the import goes on.
    Progress onProgress = {};
  };

  virtual ~StudySetPackageImporter() = default;
  // True after a completed import; false after a cancel or a failure, which
  // the importer reports itself when showFailureMessage is set.
  virtual QCoro::Task<bool> importProject(QString packageFile, Options options) = 0;
};
