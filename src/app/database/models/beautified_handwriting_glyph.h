#pragma once

#include "database/models/e_position_type.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QRgb>

#include <optional>

// One typeset character that replaced handwritten strokes; the glyphs of one
// beautification share a group id.
struct BeautifiedHandwritingGlyph {
  QString id;
  QString groupId;
  QString studySetId;
  QString filePathName;
  QString layerId;
  qint64 pageNumber;
  EPositionType positionType;
  QString text;
  QString fontFamily;
  // In the units of the glyph's space.
  double fontSize;
  // A multiple of the font size.
  double lineHeight;
  QRgb color;
  // Centre of the glyph's box.
  double offsetX;
  double offsetY;
  double width;
  double height;
  double radian;
  QDateTime creationTime;
  QDateTime lastUpdateTime;
  // In memory only: false while something else shows in its place. Owners
  // change it in place.
  bool isVisible = true;
  qint64 coordinateUnitVersion = 1;

  struct Changes {
    std::optional<QString> id;
    std::optional<QString> groupId;
    std::optional<QString> studySetId;
    std::optional<QString> filePathName;
    std::optional<QString> layerId;
    std::optional<qint64> pageNumber;
    std::optional<EPositionType> positionType;
    std::optional<double> fontSize;
    std::optional<QRgb> color;
    std::optional<double> offsetX;
    std::optional<double> offsetY;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> radian;
    std::optional<bool> isVisible;
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastUpdateTime;
  };

  tk::Json toMap() const;
  static BeautifiedHandwritingGlyph fromMap(const tk::Json& map);
  BeautifiedHandwritingGlyph copyWith(const Changes& changes) const;
  BeautifiedHandwritingGlyph copyWith() const { return *this; }
};
