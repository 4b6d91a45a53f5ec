#pragma once

#include <QSet>
#include <QString>

// The protected study sets whose password the user entered in this run. The
// workspace asks here, not a flag in its route argument, because any code can
// build a route argument.
class StudySetAccessGrants {
 public:
  static StudySetAccessGrants& instance();

  void grant(const QString& studySetId);
  bool isGranted(const QString& studySetId) const;
  // Protection changed or the set left the library: the next entry asks again.
  void revoke(const QString& studySetId);

 private:
  QSet<QString> _granted;
};
