#pragma once

#include "database/models/beautified_handwriting_glyph.h"
#include "database/models/draw_path.h"
#include "database/models/e_position_type.h"
#include "database/models/tape.h"
#include "database/models/text_or_picture_info.h"

#include <QDateTime>
#include <QPointF>
#include <QString>

#include <memory>

// Copies of clipboard items for a paste, on PDF pages and on canvases
// alike: each gets a new id, the target's set, document, layer, page and
// space, the current time, and is centred on its place. A picture gets a
// file name of its own, so that deleting the source keeps the pasted ones.
namespace paste_item_clones {

struct Placement {
  QString studySetId;
  QString filePathName;
  QString layerId;
  int pageNumber = 0;
  EPositionType positionType = EPositionType::pdfPage;
  // Pasted glyphs stay in their source line's group (on canvases) instead
  // of a group of their own.
  bool keepsGlyphGroups = false;
  // UTC: every clone takes its times from it, and a local time would read
  // the time-zone files for each conversion.
  QDateTime now = QDateTime::currentDateTimeUtc();
};

// A new name with the source's suffix when it is one of the picture
// suffixes we write, else ".jpg".
QString pastedPictureName(const QString& sourceName);

TextOrPictureInfo cloneDrawObject(const TextOrPictureInfo& record, const Placement& at, QPointF centre);
std::shared_ptr<DrawPath> cloneDrawPath(const DrawPath& stroke, const Placement& at, QPointF centre);
Tape cloneTape(const Tape& tape, const Placement& at, QPointF centre);
BeautifiedHandwritingGlyph cloneGlyph(const BeautifiedHandwritingGlyph& glyph, const Placement& at, QPointF centre);

}  // namespace paste_item_clones
