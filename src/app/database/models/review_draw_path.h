#pragma once

#include "database/models/review_card_side.h"
#include "toolkit/json/json.h"

#include <QDateTime>

// A stroke on one face of a review card. Unlike a document stroke it keeps
// its pen fields as stored integers and its points as the stored text.
struct ReviewDrawPath {
  QString id;
  QString studySetId;
  QString reviewCardId;
  ReviewCardSide side;
  qint64 brushType;
  qint64 pathType;
  qint64 positionType;
  qint64 colorValue;
  double baseStrokeWidth;
  // Widths are millimetres; rows of other versions are refused.
  qint64 unitVersion = 1;
  qint64 coordinateUnitVersion;
  qint64 strokeAlgorithmVersion;
  double traceCalmness;
  qint64 opacity;
  QString pointsJson;
  double offsetX;
  double offsetY;
  double width;
  double height;
  QDateTime creationTime;
  QDateTime lastUpdateTime;

  tk::Json toMap() const;
  static ReviewDrawPath fromMap(const tk::Json& map);
};
