#pragma once

#include "database/models/review_card_side.h"
#include "database/models/review_object_type.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A text or picture on one face of a review card, in the face's own
// coordinates. Its rows arrive through sync, import and duplication.
struct ReviewObject {
  QString id;
  QString studySetId;
  QString reviewCardId;
  ReviewCardSide side = ReviewCardSide::question;
  ReviewObjectType type = ReviewObjectType::text;
  // A text object's text, or a picture's path within the study set.
  QString data;
  double offsetX = 0;
  double offsetY = 0;
  double width = 0;
  double height = 0;
  double radian = 0;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();
  qint64 coordinateUnitVersion = 1;

  tk::Json toMap() const;
  static ReviewObject fromMap(const tk::Json& map);
  // The picture file inside the study set's folder, or none for a text, or
  // for a stored path that is absolute or leaves the folder.
  std::optional<QString> resolvePicturePath(const QString& studySetFolder) const;
};
