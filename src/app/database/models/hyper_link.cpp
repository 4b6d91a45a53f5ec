/*
 * Maps a link to a flat database row and back. The lists do not become nested JSON: the rectangles
 * and the card content ids are each stored as JSON text in a single column and decoded again on
 * reading.
 */
#include "database/models/hyper_link.h"

#include "database/models/record_values.h"

tk::Json HyperLink::toMap() const {
  tk::Json rects = tk::Json::array();
  for (const auto& rect : pos) rects.push_back(rect.toMap());
  tk::Json map;
  map["id"] = id.toStdString();
  // Spelled with a small s, unlike the studySetId key of the other records; fromMap reads the same
  // spelling.
  map["studysetId"] = studysetId.toStdString();
  map["filePathName"] = filePathName.toStdString();
  map["hyperLinkType"] = RecordValues::index(hyperLinkType);
  map["pos"] = rects.dump();
  map["containerCardContents"] = RecordValues::textListJsonText(containerCardContents);
  map["text"] = text.toStdString();
  map["linkCardId"] = linkCardId.toStdString();
  map["creationTime"] = RecordValues::millis(creationTime);
  return map;
}

HyperLink HyperLink::fromMap(const tk::Json& map) {
  using namespace tk::json;
  const tk::Json rects = RecordValues::jsonListAt(map, "pos");
  std::vector<HyperLinkRectInfo> pos;
  // Order is kept. A rectangle with a missing number raises, so the whole link fails to load
  // rather than losing a part.
  for (const auto& rect : rects) pos.push_back(HyperLinkRectInfo::fromMap(rect));
  return HyperLink{.id = textAt(map, "id"),
                   .studysetId = textAt(map, "studysetId"),
                   .filePathName = textAt(map, "filePathName"),
                   .hyperLinkType = RecordValues::indexAt<HyperLinkType>(map, "hyperLinkType", kHyperLinkTypeCount),
                   .pos = std::move(pos),
                   .text = textAt(map, "text"),
                   .linkCardId = textAt(map, "linkCardId"),
                   .creationTime = RecordValues::timeAt(map, "creationTime"),
                   .containerCardContents = RecordValues::textListAt(map, "containerCardContents")};
}
