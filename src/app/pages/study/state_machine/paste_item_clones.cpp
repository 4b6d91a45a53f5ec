/*
 * Makes the copies that a paste adds, one function per kind of item. Each takes the source
 * unchanged, gives the copy a new id and fills the target fields from the same Placement, so that
 * clones of one paste agree in place and time. Strokes and tapes are moved by the distance between
 * their old and new centres, while text boxes, pictures and glyphs take the new centre as their
 * offset.
 */
#include "pages/study/state_machine/paste_item_clones.h"

#include "utils/clipboard/clipboard_payload_factory.h"
#include "utils/picture_suffix.h"

#include <QUuid>

namespace paste_item_clones {

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// Only the suffix of the source name survives; the rest is a new id, so two pastes of one picture
// get different names.
QString pastedPictureName(const QString& sourceName) { return newId() + writablePictureSuffix(sourceName); }

TextOrPictureInfo cloneDrawObject(const TextOrPictureInfo& record, const Placement& at, QPointF centre) {
  TextOrPictureInfo::Changes changes{.id = newId(), .studySetId = at.studySetId, .filePathName = at.filePathName,
                                     .layerId = at.layerId, .pageNumber = at.pageNumber,
                                     .positionType = at.positionType, .offsetX = centre.x(),
                                     .offsetY = centre.y(), .creationTime = at.now, .lastUpdateTime = at.now};
  // For a picture, data holds the file name; for other types it is left out of the changes.
  if (record.type == EDrawType::picture) changes.data = pastedPictureName(record.data);
  return record.copyWith(changes);
}

std::shared_ptr<DrawPath> cloneDrawPath(const DrawPath& stroke, const Placement& at, QPointF centre) {
  // The whole stroke moves by one shift: centred at (30, 40) and pasted at (100, 100) it shifts by
  // (70, 60), so an offsetXOfPage of 5 becomes 75.
  const QPointF shift = centre - ClipboardPayloadFactory::centreOf(stroke);
  return std::make_shared<DrawPath>(stroke.copyWith({.id = newId(), .studySetId = at.studySetId,
                                                     .filePathName = at.filePathName, .layerId = at.layerId,
                                                     .pageNumber = at.pageNumber, .positionType = at.positionType,
                                                     .offsetXOfPage = stroke.offsetXOfPage + shift.x(),
                                                     .offsetYOfPage = stroke.offsetYOfPage + shift.y(),
                                                     .creationTime = at.now, .lastUpdateTime = at.now,
                                                     .visable = true}));
}

Tape cloneTape(const Tape& tape, const Placement& at, QPointF centre) {
  // A tape's centre is the midpoint of its ends: from (10, 20) to (50, 20) it is (30, 20), and
  // pasted at (100, 100) the ends become (80, 100) and (120, 100), with length and direction kept.
  const QPointF shift = centre - (tape.start + tape.end) / 2;
  Tape clone = tape;
  clone.id = newId();
  clone.studySetId = at.studySetId;
  clone.filePathName = at.filePathName;
  clone.layerId = at.layerId;
  clone.pageNumber = at.pageNumber;
  clone.coordinateSpace = at.positionType;
  clone.start += shift;
  clone.end += shift;
  clone.creationTime = at.now;
  clone.lastUpdateTime = at.now;
  return clone;
}

BeautifiedHandwritingGlyph cloneGlyph(const BeautifiedHandwritingGlyph& glyph, const Placement& at, QPointF centre) {
  // A glyph without a source group gets a new one even when groups are kept, so no clone is left
  // with an empty groupId.
  const bool keepsGroup = at.keepsGlyphGroups && !glyph.groupId.isEmpty();
  return glyph.copyWith({.id = newId(), .groupId = keepsGroup ? glyph.groupId : newId(), .studySetId = at.studySetId,
                         .filePathName = at.filePathName, .layerId = at.layerId, .pageNumber = at.pageNumber,
                         .positionType = at.positionType, .offsetX = centre.x(), .offsetY = centre.y(),
                         .isVisible = true, .creationTime = at.now, .lastUpdateTime = at.now});
}

}  // namespace paste_item_clones
