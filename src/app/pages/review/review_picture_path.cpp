/*
 * Turns a stored path into one a picture can be read from: blank gives none, "assets/a.png"
 * becomes the resource ":/assets/a.png", and other paths need a study set folder and go to
 * StoredPath.
 */
#include "pages/review/review_picture_path.h"

#include "toolkit/storage/stored_path.h"

std::optional<QString> ReviewPicturePath::resolve(const std::optional<QString>& studySetDirectory,
                                                  const QString& stored) {
  const QString trimmed = stored.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.startsWith(QLatin1String("assets/")) && !trimmed.contains(QLatin1String("..")))
    return QStringLiteral(":/") + trimmed;
  if (!studySetDirectory || studySetDirectory->trimmed().isEmpty()) return std::nullopt;
  return tk::StoredPath::resolve(*studySetDirectory, stored);
}
