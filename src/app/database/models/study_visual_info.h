#pragma once

#include "toolkit/json/json.h"

#include <QString>

// How the workspace of a study set looked when it was left: which of its
// three views are shown, their shares of the width, and the saved view of
// every mind map. State of this device only; its fields change in place.
struct StudyVisualInfo {
  QString id;
  QString studySetId;
  bool documentVisible;
  bool mindMapVisible;
  bool cardVisible;
  double documentRate;
  double mindMapRate;
  double cardRate;
  // Empty, or JSON mapping each mind-map id to its 16 view-matrix numbers.
  QString mindMapPosition;
  // 1: the matrices are for millimetre coordinates.
  qint64 mindMapCoordinateUnitVersion;

  tk::Json toMap() const;
  static StudyVisualInfo fromMap(const tk::Json& map);
  StudyVisualInfo copyWith() const { return *this; }
  bool operator==(const StudyVisualInfo&) const = default;
};
