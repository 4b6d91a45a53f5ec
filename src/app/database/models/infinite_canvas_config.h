#pragma once

#include "database/models/infinite_canvas_background_style.h"
#include "toolkit/json/json.h"

// The background of one free canvas (an infinite-canvas document, a mind-map
// or a card canvas), keyed by its study set and canvas scope.
struct InfiniteCanvasConfig {
  QString studySetId;
  QString filePathName;
  InfiniteCanvasBackgroundStyle backgroundStyle;

  tk::Json toMap() const;
  static InfiniteCanvasConfig fromMap(const tk::Json& map);
  InfiniteCanvasConfig copyWith(InfiniteCanvasBackgroundStyle newStyle) const {
    return {studySetId, filePathName, newStyle};
  }
  // The id under which the configuration is synced: "<studySetId>::<filePathName>".
  QString syncObjectId() const { return studySetId + QStringLiteral("::") + filePathName; }
};
