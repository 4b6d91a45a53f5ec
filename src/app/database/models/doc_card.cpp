#include "database/models/doc_card.h"

#include "database/models/row_values.h"

tk::Json DocCard::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studysetId"] = studysetId.toStdString();
  map["title"] = RowValues::textListJson(title);
  map["contentIds"] = RowValues::textListJson(contentIds);
  map["color"] = color;
  map["linkBy"] = RowValues::textListJson(linkBy);
  map["creationTime"] = RowValues::msOf(creationTime);
  map["lastUpdateTime"] = RowValues::msOf(lastUpdateTime);
  return map;
}

DocCard DocCard::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return DocCard{.id = textAt(map, "id"),
                 .studysetId = textAt(map, "studysetId"),
                 .title = RowValues::textListAt(map, "title"),
                 .creationTime = RowValues::timeAt(map, "creationTime"),
                 .lastUpdateTime = RowValues::timeAt(map, "lastUpdateTime"),
                 .color = static_cast<quint32>(integerAt(map, "color")),
                 .linkBy = RowValues::textListAt(map, "linkBy"),
                 .contentIds = RowValues::textListAt(map, "contentIds")};
}

QString DocCard::titleText() const {
  QStringList lines;
  for (const auto& line : title) {
    if (!line.trimmed().isEmpty()) lines << line;
  }
  return lines.join(u';');
}
