#pragma once

#include "database/models/rect_extract_pos.h"

#include <vector>

// The part of a cut rectangle that lies on one page.
struct RectExtractData {
  std::vector<RectExtractPos> rect;
  qint64 pageNumber = 1;

  tk::Json toMap() const;
  static RectExtractData fromMap(const tk::Json& map);
};
