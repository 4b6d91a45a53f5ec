#pragma once

#include <QString>

#include <optional>

// The absolute, normalised local path of a resource that a row names,
// relative to the study-set folder or absolute; none when it is empty or
// leads outside the folder, so that nothing outside is ever deleted.
std::optional<QString> studySetResourcePath(const QString& folder, const QString& stored);
