#pragma once

#include <QString>
#include <optional>

// Orders of the home list; stored by name.
enum class StudySetSortOption { recentOpenDesc, recentOpenAsc, createdDesc, createdAsc, nameAsc, nameDesc };

QString toString(StudySetSortOption option);
std::optional<StudySetSortOption> studySetSortOptionFromName(const QString& name);
