#pragma once

#include "toolkit/json/json.h"

#include <QHashFunctions>

#include <utility>
#include <vector>

// The blank space above and below one page, in the page layout's units.
struct DocumentPageMargin {
  qint64 top = 0;
  qint64 bottom = 0;

  tk::Json toJson() const;
  friend bool operator==(const DocumentPageMargin&, const DocumentPageMargin&) = default;
};

inline size_t qHash(const DocumentPageMargin& margin, size_t seed = 0) {
  return qHashMulti(seed, margin.top, margin.bottom);
}

// Page key ("pdf:3", "ex:<id>") to that page's margin, in stored order.
using DocumentPageMargins = std::vector<std::pair<QString, DocumentPageMargin>>;
