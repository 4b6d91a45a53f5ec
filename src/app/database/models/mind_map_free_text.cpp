/*
 * Keeps a positioned rich text in two forms that must agree: styledText, one entry per character
 * for editing, and styledTextJson, the merged runs that toMap writes. Construction and
 * updateStyledText both go through setStyledText, which rebuilds the second form from the first.
 * Changing styledText directly would leave the old text in the row. Moving, resizing and editing
 * also stamp updateTime, whereas loading keeps the stored time.
 */
#include "database/models/mind_map_free_text.h"

#include "database/models/mind_map_box.h"
#include "database/models/record_values.h"

MindMapFreeText::MindMapFreeText(Placement p, const StyledCharacterList& characters)
    : id(std::move(p.id)),
      studySetId(std::move(p.studySetId)),
      mindMapId(std::move(p.mindMapId)),
      left(p.rect.left()),
      top(p.rect.top()),
      width(p.rect.width()),
      height(p.rect.height()),
      sortIndex(p.sortIndex),
      creationTime(std::move(p.creationTime)),
      updateTime(std::move(p.updateTime)),
      coordinateUnitVersion(p.coordinateUnitVersion) {
  // Called instead of updateStyledText, which would replace the update time just taken from the
  // placement.
  setStyledText(characters);
}

tk::Json MindMapFreeText::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["mindMapId"] = mindMapId.toStdString();
  map["left"] = left;
  map["top"] = top;
  map["width"] = width;
  map["height"] = height;
  map["styledTextJson"] = styledTextJson.toStdString();
  map["sortIndex"] = sortIndex;
  map["creationTime"] = RecordValues::millis(creationTime);
  map["updateTime"] = RecordValues::millis(updateTime);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

MindMapFreeText MindMapFreeText::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // A row without text reads as an empty list. The stored text is not taken over as it is: the
  // constructor encodes the decoded characters anew.
  const QString text = optionalTextAt(map, "styledTextJson").value_or(QStringLiteral("[]"));
  return MindMapFreeText(
      Placement{.id = textAt(map, "id"),
                .studySetId = textAt(map, "studySetId"),
                .mindMapId = textAt(map, "mindMapId"),
                .rect = MindMapBox::rectOf(realAt(map, "left"), realAt(map, "top"), realAt(map, "width"),
                                           realAt(map, "height")),
                .sortIndex = RecordValues::truncatedAt(map, "sortIndex"),
                .creationTime = RecordValues::truncatedTimeAt(map, "creationTime"),
                .updateTime = RecordValues::truncatedTimeAt(map, "updateTime"),
                .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0)},
      deserializeStyledCharacterList(text));
}

QRectF MindMapFreeText::rect() const { return MindMapBox::rectOf(left, top, width, height); }

bool MindMapFreeText::contains(const QPointF& point) const { return MindMapBox::contains(rect(), point); }

// Stamps the update time even when the new rectangle equals the old one.
void MindMapFreeText::setRect(const QRectF& newRect) {
  left = newRect.left();
  top = newRect.top();
  width = newRect.width();
  height = newRect.height();
  updateTime = QDateTime::currentDateTime();
}

void MindMapFreeText::updateStyledText(const StyledCharacterList& characters) {
  setStyledText(characters);
  updateTime = QDateTime::currentDateTime();
}

// The argument must not be styledText itself, which is emptied before the characters are copied.
// The JSON is made last, from the finished copies.
void MindMapFreeText::setStyledText(const StyledCharacterList& characters) {
  styledText.clear();
  for (const auto& character : characters) styledText.push_back(character.copyWith());
  styledTextJson = serializeStyledCharacterList(styledText);
}

// Neighbouring entries are merged first: three letters of one style are stored as one run, not
// three.
QString MindMapFreeText::serializeStyledCharacterList(const StyledCharacterList& list) {
  return StyledCharacterRuns::toJsonText(StyledCharacterRuns::eachToCombine(list));
}

// Reverses serializeStyledCharacterList: a stored run "abc" becomes three entries again, each with
// the run's style.
StyledCharacterList MindMapFreeText::deserializeStyledCharacterList(const QString& text) {
  const tk::Json decoded = tk::json::parse(text);
  if (decoded.is_null()) return {};
  return StyledCharacterRuns::combineToEach(StyledCharacterRuns::fromJson(decoded));
}

StyledCharacterList MindMapFreeText::eachToCombine(const StyledCharacterList& list) {
  return StyledCharacterRuns::eachToCombine(list);
}

StyledCharacterList MindMapFreeText::combineToEach(const StyledCharacterList& list) {
  return StyledCharacterRuns::combineToEach(list);
}
