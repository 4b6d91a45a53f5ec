/*
 * Supplies the sort menu's fixed table, pairing each order with its label, icon and direction
 * arrow.
 */
#include "pages/home/study_set_sort_options.h"

#include "pages/home/home_icon.h"

namespace {

// Down marks the descending orders and up the ascending ones, so A-Z has the up arrow.
constexpr char32_t kDown = HomeIcon::arrowDownward, kUp = HomeIcon::arrowUpward;

}  // namespace

const std::vector<HomeSortMenuOption<StudySetSortOption>>& studySetSortOptions() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<HomeSortMenuOption<StudySetSortOption>> options = {
      {StudySetSortOption::recentOpenDesc, QStringLiteral("最近打开（从近到远）"), HomeIcon::schedule, kDown},
      {StudySetSortOption::recentOpenAsc, QStringLiteral("最近打开（从远到近）"), HomeIcon::schedule, kUp},
      {StudySetSortOption::createdDesc, QStringLiteral("创建时间（从近到远）"), HomeIcon::calendarToday, kDown},
      {StudySetSortOption::createdAsc, QStringLiteral("创建时间（从远到近）"), HomeIcon::calendarToday, kUp},
      {StudySetSortOption::nameAsc, QStringLiteral("名称（A-Z）"), HomeIcon::textFormat, kUp},
      {StudySetSortOption::nameDesc, QStringLiteral("名称（Z-A）"), HomeIcon::textFormat, kDown},
  };
  return options;
}
