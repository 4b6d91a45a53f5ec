#pragma once

#include <QCoroTask>

#include <memory>

class StudyController;

// The sheet that the create tile and the create row open: add an empty
// study set, import a document as a new set, or import a study-set package.
class StudySetCreateMenu {
 public:
  static QCoro::Task<void> showAsync(std::shared_ptr<StudyController> controller);

 private:
  static QCoro::Task<void> _importStudySetPackageAsync();
};
