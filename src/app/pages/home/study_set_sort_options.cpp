#include "pages/home/study_set_sort_options.h"

#include "pages/home/home_icon.h"

const std::vector<HomeSortMenuOption<StudySetSortOption>>& studySetSortOptions() {
  static const std::vector<HomeSortMenuOption<StudySetSortOption>> options = {
      {StudySetSortOption::recentOpenDesc, QStringLiteral("最近打开（从近到远）"), HomeIcon::schedule},
      {StudySetSortOption::recentOpenAsc, QStringLiteral("最近打开（从远到近）"), HomeIcon::schedule},
      {StudySetSortOption::createdDesc, QStringLiteral("创建时间（从近到远）"), HomeIcon::calendarToday},
      {StudySetSortOption::createdAsc, QStringLiteral("创建时间（从远到近）"), HomeIcon::calendarToday},
      {StudySetSortOption::nameAsc, QStringLiteral("名称（A-Z）"), HomeIcon::sortByAlpha},
      {StudySetSortOption::nameDesc, QStringLiteral("名称（Z-A）"), HomeIcon::sortByAlpha},
  };
  return options;
}
