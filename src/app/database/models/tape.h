#pragma once

#include "database/models/e_position_type.h"
#include "database/models/e_texture_style.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QPointF>
#include <QRgb>

#include <optional>

// A memory tape: a straight strip laid over a page or canvas to hide what
// lies under it, with square ends.
struct Tape {
  // Widths are millimetres.
  static constexpr qint64 unitVersion = 1;

  QString id;
  QString studySetId;
  QString filePathName;
  QString layerId;
  qint64 pageNumber;
  ETextureStyle style;
  QRgb color;
  // Millimetres in both spaces.
  double width;
  // The space of start and end: page points or canvas millimetres.
  EPositionType coordinateSpace = EPositionType::pdfPage;
  qint64 coordinateUnitVersion = 1;
  QPointF start;
  QPointF end;
  QDateTime creationTime = QDateTime::currentDateTime();
  QDateTime lastUpdateTime = QDateTime::currentDateTime();
  // Covers what lies under it; false once revealed. Owners change it in place.
  bool isVisual;

  struct Changes {
    std::optional<QString> id;
    std::optional<QString> studySetId;
    std::optional<QString> filePathName;
    std::optional<QString> layerId;
    std::optional<qint64> pageNumber;
    std::optional<QPointF> start;
    std::optional<QPointF> end;
    std::optional<double> width;
    std::optional<EPositionType> coordinateSpace;
    std::optional<bool> isVisual;
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastUpdateTime;
  };

  tk::Json toMap() const;
  // Refuses rows whose widths or coordinate space were never migrated.
  static Tape fromMap(const tk::Json& map);
  Tape copyWith(const Changes& changes) const;
  Tape copyWith() const { return *this; }

  // The width in the units of the tape's space.
  double coordinateWidth() const;
  // Whether the point, in the tape's space, lies on the strip.
  bool isPerpendicularAndWithinDistance(QPointF point) const;
};
