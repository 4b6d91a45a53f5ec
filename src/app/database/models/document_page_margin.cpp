/*
 * Writes one page's margins as the JSON object whose keys the margin codec reads back.
 */
#include "database/models/document_page_margin.h"

tk::Json DocumentPageMargin::toJson() const {
  tk::Json json;
  json["top"] = top;
  json["bottom"] = bottom;
  return json;
}
