/*
 * Maps an outline entry to and from its row form and makes edited copies. An entry without a
 * parent keeps that state through the optional text helpers, and the source type travels as an
 * index, so reordering its enum would change the meaning of stored rows.
 */
#include "database/models/study_document_outline.h"

#include "database/models/record_values.h"

tk::Json StudyDocumentOutline::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["parentId"] = RecordValues::optionalText(parentId);
  map["sortIndex"] = sortIndex;
  map["title"] = title.toStdString();
  map["pageNumber"] = pageNumber;
  map["sourceType"] = RecordValues::index(sourceType);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

StudyDocumentOutline StudyDocumentOutline::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return StudyDocumentOutline{.id = textAt(map, "id"),
                              .studySetId = textAt(map, "studySetId"),
                              .filePathName = textAt(map, "filePathName"),
                              .parentId = optionalTextAt(map, "parentId"),
                              .sortIndex = integerAt(map, "sortIndex"),
                              .title = textAt(map, "title"),
                              .pageNumber = integerAt(map, "pageNumber"),
                              .sourceType = RecordValues::indexAt<StudyDocumentOutlineSourceType>(
                                  map, "sourceType", kStudyDocumentOutlineSourceTypeCount),
                              .creationTime = RecordValues::timeAt(map, "creationTime"),
                              .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime")};
}

StudyDocumentOutline StudyDocumentOutline::copyWith(const Changes& changes) const {
  StudyDocumentOutline copy = *this;
  copy.title = changes.title.value_or(title);
  // An unset parentId in Changes means "keep the parent", so moving an entry to the top level
  // needs the separate flag. With parent "a", a change to "b" gives "b", no change gives "a", and
  // clearParentId gives none even if "b" is set too.
  copy.parentId = changes.clearParentId ? std::nullopt : (changes.parentId ? changes.parentId : parentId);
  copy.sortIndex = changes.sortIndex.value_or(sortIndex);
  copy.sourceType = changes.sourceType.value_or(sourceType);
  copy.lastUpdateTime = changes.lastUpdateTime.value_or(lastUpdateTime);
  return copy;
}
