/*
 * Maps a bookmark to and from its row form and makes edited copies. The two directions share their
 * key names, so a renamed key has to change in both, and the times pass through RecordValues
 * either way.
 */
#include "database/models/study_document_bookmark.h"

#include "database/models/record_values.h"

tk::Json StudyDocumentBookmark::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["pageNumber"] = pageNumber;
  map["description"] = description.toStdString();
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

StudyDocumentBookmark StudyDocumentBookmark::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return StudyDocumentBookmark{.id = textAt(map, "id"),
                               .studySetId = textAt(map, "studySetId"),
                               .filePathName = textAt(map, "filePathName"),
                               .pageNumber = integerAt(map, "pageNumber"),
                               .description = textAt(map, "description"),
                               .creationTime = RecordValues::timeAt(map, "creationTime"),
                               .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime")};
}

// Id, document, page and creation time carry over. The caller supplies the update time, as the
// clock is not read here; both arguments are taken by value so that they can be moved into the
// copy.
StudyDocumentBookmark StudyDocumentBookmark::copyWith(QString newDescription, QDateTime newLastUpdateTime) const {
  StudyDocumentBookmark copy = *this;
  copy.description = std::move(newDescription);
  copy.lastUpdateTime = std::move(newLastUpdateTime);
  return copy;
}
