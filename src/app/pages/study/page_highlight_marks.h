#pragma once

#include "controllers/text_match_info.h"
#include "folira/widgets/e_extract_display_style.h"
#include "pages/study/search_hit_painter.h"

#include <QPointF>
#include <QRectF>
#include <QRgb>

#include <optional>
#include <utility>
#include <vector>

struct DocCardContentEx;
class QPainter;

// Everything the highlights of one page paint, in painting order: the
// search hits, then the extractions' line rectangles and rectangle pieces,
// all on the canvas. Two equal sets of marks paint the same pixels, which
// is what lets a page's painted highlights be kept.
struct PageHighlightMarks {
  struct Extract {
    enum class Kind { textLine, rectPiece };
    Kind kind = Kind::textLine;
    QRectF rect;
    QRgb color = 0;
    EExtractDisplayStyle style = EExtractDisplayStyle::borderFill;
    bool selected = false;
    bool operator==(const Extract&) const = default;
  };

  // What a page's marks are made from, as far as a store can tell: equal
  // sources make equal marks. A content changed in memory raises its
  // version; a new set of search hits, the revision.
  struct Sources {
    std::vector<std::pair<const DocCardContentEx*, qint64>> contentVersions;
    std::pair<const DocCardContentEx*, qint64> selected{nullptr, 0};
    qint64 searchRevision = 0;
    std::optional<TextMatchInfo> currentHit;
    bool darkMode = false;
    bool paintsSelectedExtract = true;
    QPointF contentOrigin;
    qint64 pageNumber = 0;
    bool operator==(const Sources&) const = default;
  };

  bool darkMode = false;
  QPointF hitOrigin;
  std::vector<SearchHitPainter::PageHit> hits;
  std::vector<Extract> extracts;

  bool isEmpty() const { return hits.empty() && extracts.empty(); }
  // Multiplied with the page in the light theme, screened in the dark one.
  void paint(QPainter& canvas) const;

  bool operator==(const PageHighlightMarks&) const = default;
};
