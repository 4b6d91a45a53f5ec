/*
 * Converts a card to and from a flat row map and builds its display title. Each string list
 * travels as one JSON text, and the two times go out as milliseconds. A key renamed in one
 * direction must be renamed in the other.
 */
#include "database/models/doc_card.h"

#include "database/models/record_values.h"

tk::Json DocCard::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studysetId"] = studysetId.toStdString();
  map["title"] = RecordValues::textListJsonText(title);
  map["contentIds"] = RecordValues::textListJsonText(contentIds);
  map["color"] = color;
  map["linkBy"] = RecordValues::textListJsonText(linkBy);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["lastUpdateTime"] = RecordValues::millis(lastUpdateTime);
  return map;
}

DocCard DocCard::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // Designated initializers must follow the struct's declaration order, so a field moved there has
  // to move here too.
  return DocCard{.id = textAt(map, "id"),
                 .studysetId = textAt(map, "studysetId"),
                 .title = RecordValues::textListAt(map, "title"),
                 .creationTime = RecordValues::timeAt(map, "creationTime"),
                 .lastUpdateTime = RecordValues::timeAt(map, "lastUpdateTime"),
                 .color = static_cast<quint32>(integerAt(map, "color")),
                 .linkBy = RecordValues::textListAt(map, "linkBy"),
                 .contentIds = RecordValues::textListAt(map, "contentIds")};
}

QString DocCard::titleText() const {
  QStringList lines;
  for (const auto& line : title) {
    // Trimming only decides whether a line counts; the line itself is added as it stands, so "a",
    // " " and "b " give "a;b ".
    if (!line.trimmed().isEmpty()) lines << line;
  }
  return lines.join(u';');
}
