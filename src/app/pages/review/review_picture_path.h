#pragma once

#include <QString>

#include <optional>

// Where a review preview reads a stored picture: inside the study set's
// folder, or among the built-in pictures under "assets/". A stored path that
// is absolute or climbs out of the folder names no picture, so a row can
// never make a preview show a file from elsewhere.
class ReviewPicturePath {
 public:
  static std::optional<QString> resolve(const std::optional<QString>& studySetDirectory, const QString& stored);
};
