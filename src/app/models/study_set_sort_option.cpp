/*
 * Converts the sort options to stored names and back through one shared table, built on first use.
 */
#include "models/study_set_sort_option.h"

#include "models/enum_names.h"

namespace {

const EnumNames<StudySetSortOption, 6>& names() {
  // The names stand in the order of the enumerators, and 6 is their number.
  static const EnumNames<StudySetSortOption, 6> table(
      {QStringLiteral("recentOpenDesc"), QStringLiteral("recentOpenAsc"), QStringLiteral("createdDesc"),
       QStringLiteral("createdAsc"), QStringLiteral("nameAsc"), QStringLiteral("nameDesc")});
  return table;
}

}  // namespace

QString toString(StudySetSortOption option) { return names().nameOf(option); }

std::optional<StudySetSortOption> studySetSortOptionFromName(const QString& name) { return names().valueOf(name); }
