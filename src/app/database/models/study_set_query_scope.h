#pragma once

#include <QString>

// Which study sets a list read gives: active (not in the trash), trashed,
// or all. An argument only, never stored.
enum class StudySetQueryScope { active, trashed, all };

QString toString(StudySetQueryScope scope);
