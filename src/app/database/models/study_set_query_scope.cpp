/*
 * Names each scope as text; "all" leaves the switch for the final return, which also covers a
 * value outside the enum.
 */
#include "database/models/study_set_query_scope.h"

QString toString(StudySetQueryScope scope) {
  switch (scope) {
    case StudySetQueryScope::active:
      return QStringLiteral("StudySetQueryScope.active");
    case StudySetQueryScope::trashed:
      return QStringLiteral("StudySetQueryScope.trashed");
    case StudySetQueryScope::all:
      break;
  }
  return QStringLiteral("StudySetQueryScope.all");
}
