#pragma once

#include <vector>

#include "models/study_set_sort_option.h"
#include "pages/home/home_sort_menu_button.h"

// The six orders of the study-set list, in menu order, with their labels.
const std::vector<HomeSortMenuOption<StudySetSortOption>>& studySetSortOptions();
