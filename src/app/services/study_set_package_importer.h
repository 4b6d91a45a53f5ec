#pragma once

#include <QCoroTask>
#include <QString>

// The package import as the sample study set uses it. The import-and-export
// subsystem registers its importer in the dependency container; while none
// is registered nothing can be imported.
class StudySetPackageImporter {
 public:
  struct Options {
    bool refreshStudySets = true;
    bool showFailureMessage = true;
    bool generateNewStudySetId = false;
  };

  virtual ~StudySetPackageImporter() = default;
  // True after a completed import; false after a cancel or a failure.
  virtual QCoro::Task<bool> importProject(QString packageFile, Options options) = 0;
};
