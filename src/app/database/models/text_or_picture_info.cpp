/*
 * Builds text and picture objects from stored rows, from characters or as a changed copy, and
 * keeps the forms of a text in step: `data`, the runs and the single characters. fromMap and
 * copyWith both end in fromData, which reads the character lists out of `data`; fromChars goes
 * through updateChars, which works the other way and writes `data` from the characters. Assigning
 * `data` directly leaves the lists stale.
 */
#include "database/models/text_or_picture_info.h"

#include "database/models/record_values.h"
#include "folira/canvas_text_editor/text_length_limit.h"
#include "toolkit/storage/stored_path.h"

TextOrPictureInfo TextOrPictureInfo::fromData(Fields fields) {
  TextOrPictureInfo info(std::move(fields));
  // A picture skips this step and its character lists stay empty.
  if (info.type == EDrawType::text) {
    // The stored list is split at the limit: the leading part feeds the two public lists, and the
    // rest is set aside for updateChars to write back. `data` stays as it was read.
    const StyledCharacterList stored = deserializeStyledCharacterList(info.data);
    info.combineChars = TextLengthLimit::leading(stored);
    info._beyondLimit = TextLengthLimit::beyond(stored);
    info.eachChars = StyledCharacterRuns::combineToEach(info.combineChars);
  }
  return info;
}

TextOrPictureInfo TextOrPictureInfo::fromChars(const StyledCharacterList& characters, CharsPlacement p) {
  TextOrPictureInfo info(Fields{.id = std::move(p.id),
                                .studySetId = std::move(p.studySetId),
                                .filePathName = std::move(p.filePathName),
                                .layerId = std::move(p.layerId),
                                .pageNumber = p.pageNumber,
                                .type = EDrawType::text,
                                .positionType = p.positionType,
                                .offsetX = p.offsetX,
                                .offsetY = p.offsetY,
                                .width = p.width,
                                .height = p.height});
  // _beyondLimit is still empty here, so the object holds just the given characters; those past
  // the limit move into it.
  info.updateChars(characters);
  return info;
}

TextOrPictureInfo TextOrPictureInfo::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // The lock is on only for the value 1; the fallback 0 and a stray 2 both read as unlocked. The
  // fallback for coordinateUnitVersion is 0, while new Fields start at 1.
  return fromData(Fields{
      .id = textAt(map, "id"),
      .studySetId = textAt(map, "studySetId"),
      .filePathName = textAt(map, "filePathName"),
      .layerId = textAt(map, "layerId"),
      .pageNumber = integerAt(map, "pageNumber"),
      .type = RecordValues::indexAt<EDrawType>(map, "type", kEDrawTypeCount),
      .data = textAt(map, "data"),
      .positionType = parsePositionType(map.value("positionType", tk::Json())),
      .offsetX = realAt(map, "offsetX"),
      .offsetY = realAt(map, "offsetY"),
      .width = realAt(map, "width"),
      .height = realAt(map, "height"),
      .radian = realAt(map, "radian"),
      .creationTime = RecordValues::timeAt(map, "creationTime"),
      .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
      .isLocked = RecordValues::truncatedOr(map, "isLocked", 0) == 1,
      .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0),
  });
}

tk::Json TextOrPictureInfo::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["layerId"] = layerId.toStdString();
  map["pageNumber"] = pageNumber;
  map["type"] = RecordValues::index(type);
  map["data"] = data.toStdString();
  map["positionType"] = positionTypeToStorage(positionType);
  map["offsetX"] = offsetX;
  map["offsetY"] = offsetY;
  map["width"] = width;
  map["height"] = height;
  map["radian"] = radian;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  map["isLocked"] = RecordValues::flag(isLocked);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

TextOrPictureInfo TextOrPictureInfo::copyWith(const Changes& c) const {
  // Copies the stored fields only, without the character lists. fromData rebuilds those from
  // `data`, so a text is parsed again even when just its offset changes.
  Fields f = *this;
  f.id = c.id.value_or(f.id);
  f.studySetId = c.studySetId.value_or(f.studySetId);
  f.filePathName = c.filePathName.value_or(f.filePathName);
  f.layerId = c.layerId.value_or(f.layerId);
  f.pageNumber = c.pageNumber.value_or(f.pageNumber);
  f.data = c.data.value_or(f.data);
  f.positionType = c.positionType.value_or(f.positionType);
  f.offsetX = c.offsetX.value_or(f.offsetX);
  f.offsetY = c.offsetY.value_or(f.offsetY);
  f.width = c.width.value_or(f.width);
  f.height = c.height.value_or(f.height);
  f.radian = c.radian.value_or(f.radian);
  f.isLocked = c.isLocked.value_or(f.isLocked);
  f.creationTime = c.creationTime.value_or(f.creationTime);
  f.lastUpdateTime = c.lastUpdateTime.value_or(f.lastUpdateTime);
  return fromData(std::move(f));
}

void TextOrPictureInfo::updateChars(const StyledCharacterList& characters) {
  // The hidden tail goes behind the new text before the cut. Say the limit is 5 plain characters
  // and 8 are stored, so 3 are hidden: an edit down to 3 makes 6, of which 5 are shown, two of
  // them from the tail, and 1 stays hidden.
  StyledCharacterList whole = characters;
  whole.insert(whole.end(), _beyondLimit.begin(), _beyondLimit.end());
  eachChars = StyledCharacterRuns::combineToEach(TextLengthLimit::leading(whole));
  // Built from eachChars, which must therefore be set first.
  combineChars = eachToCombine(eachChars);
  _beyondLimit = TextLengthLimit::beyond(whole);
  // Both parts are stored, so that fromData finds the tail again on the next read.
  StyledCharacterList stored = combineChars;
  stored.insert(stored.end(), _beyondLimit.begin(), _beyondLimit.end());
  data = serializeStyledCharacterList(stored);
}

QString TextOrPictureInfo::serializeStyledCharacterList(const StyledCharacterList& list) {
  return StyledCharacterRuns::toJsonText(list);
}

StyledCharacterList TextOrPictureInfo::deserializeStyledCharacterList(const QString& text) {
  return StyledCharacterRuns::fromJsonText(text);
}

StyledCharacterList TextOrPictureInfo::eachToCombine(const StyledCharacterList& list) {
  return StyledCharacterRuns::eachToCombine(list);
}

std::optional<QString> TextOrPictureInfo::resolvePicturePath(const QString& studySetFolder) const {
  // Only a picture keeps a path in `data`; a text keeps JSON there, which must not be resolved as
  // a file.
  if (type != EDrawType::picture) return std::nullopt;
  return tk::StoredPath::resolve(studySetFolder, data);
}
