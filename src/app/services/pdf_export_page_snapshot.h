#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/doc_card_content.h"
#include "database/models/draw_path.h"
#include "database/models/ex_page.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <optional>
#include <vector>

// One page of an export, frozen: its size and margins in points, where its
// background comes from and what lies on it, in drawing order. Annotation
// coordinates are points from the top-left corner of the page without
// margins, y down.
struct PdfExportPageSnapshot {
  // Its place in the document view, from 1.
  int pageNumber = 1;
  double width = 0;
  double height = 0;
  double kuotuLeft = 0;
  double kuotuRight = 0;
  double marginTop = 0;
  double marginBottom = 0;
  // An inserted blank or picture page.
  bool isExtension = false;
  // Lower-left corner of the source page's visible box.
  double visibleLeft = 0;
  double visibleBottom = 0;
  // 0-based, in its PDF file; none for blank and picture pages.
  std::optional<int> sourcePageIndex;
  // The inserted page, its picture path already resolved inside the study
  // set's folder; none for the document's own pages.
  std::optional<ExPage> exPage;
  std::vector<TextOrPictureInfo> drawObjects;
  std::vector<BeautifiedHandwritingGlyph> glyphs;
  DrawPathList drawPaths;
  std::vector<DocCardContent> extracts;
  std::vector<Tape> tapes;

  double totalWidth() const { return kuotuLeft + width + kuotuRight; }
  double totalHeight() const { return marginTop + height + marginBottom; }
  // An inserted page that names a PDF file of its own.
  bool hasOwnPdfFile() const { return exPage && exPage->picturePath && !exPage->picturePath->isEmpty(); }
  bool hasAnnotations() const {
    return !drawObjects.empty() || !glyphs.empty() || !drawPaths.empty() || !extracts.empty() || !tapes.empty();
  }
};
