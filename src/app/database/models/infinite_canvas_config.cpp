/*
 * Maps a canvas's background choice to a row and back, the style as a number.
 */
#include "database/models/infinite_canvas_config.h"

#include "database/models/row_values.h"

tk::Json InfiniteCanvasConfig::toMap() const {
  tk::Json map;
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["backgroundStyle"] = RowValues::index(backgroundStyle);
  return map;
}

InfiniteCanvasConfig InfiniteCanvasConfig::fromMap(const tk::Json& map) {
  // The values are matched by position, so their order must follow the member order of the struct;
  // swapping the two texts would still compile.
  return {tk::json::textAt(map, "studySetId"), tk::json::textAt(map, "filePathName"),
          RowValues::indexAt<InfiniteCanvasBackgroundStyle>(map, "backgroundStyle",
                                                            infiniteCanvasBackgroundStyleCount)};
}
