/*
 * Maps a mind-map node to a row and back, and copies a node with another collapsed state. Flags
 * and enums are stored as numbers, times as milliseconds. A key added to toMap needs its
 * counterpart in fromMap, or the value is lost on the next load.
 */
#include "database/models/mind_map_node.h"

#include "database/models/record_values.h"

tk::Json MindMapNode::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["mindMapId"] = mindMapId.toStdString();
  // An absent parent, card or sub-map stays absent through a round trip, as fromMap reads these
  // three keys as optional.
  map["parentId"] = RecordValues::optionalText(parentId);
  map["sortIndex"] = sortIndex;
  map["cardId"] = RecordValues::optionalText(cardId);
  map["isCollapsedBranch"] = RecordValues::flag(isCollapsedBranch);
  map["branchStyle"] = RecordValues::index(branchStyle);
  map["positionX"] = positionX;
  map["positionY"] = positionY;
  map["width"] = width;
  map["contentTextFontSize"] = contentTextFontSize;
  map["titleTextFontSize"] = titleTextFontSize;
  map["nodeType"] = RecordValues::index(nodeType);
  map["subMapId"] = RecordValues::optionalText(subMapId);
  map["creationTime"] = RecordValues::millis(creationTime);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

MindMapNode MindMapNode::fromMap(const tk::Json& map) {
  using namespace tk::json;
  // Designated initialisers must follow the declaration order of the members. The unit version
  // falls back to 0 when the row has none, so such rows can be told from versioned ones.
  return MindMapNode{.id = textAt(map, "id"),
                     .studySetId = textAt(map, "studySetId"),
                     .mindMapId = textAt(map, "mindMapId"),
                     .parentId = optionalTextAt(map, "parentId"),
                     .sortIndex = integerAt(map, "sortIndex"),
                     .cardId = optionalTextAt(map, "cardId"),
                     .isCollapsedBranch = flagAt(map, "isCollapsedBranch"),
                     .branchStyle = RecordValues::indexAt<BranchStyle>(map, "branchStyle", kBranchStyleCount),
                     .positionX = realAt(map, "positionX"),
                     .positionY = realAt(map, "positionY"),
                     .width = realAt(map, "width"),
                     .contentTextFontSize = realAt(map, "contentTextFontSize"),
                     .titleTextFontSize = realAt(map, "titleTextFontSize"),
                     .nodeType = RecordValues::indexAt<NodeType>(map, "nodeType", kNodeTypeCount),
                     .subMapId = optionalTextAt(map, "subMapId"),
                     .creationTime = RecordValues::timeAt(map, "creationTime"),
                     .coordinateUnitVersion = RecordValues::truncatedOr(map, "coordinateUnitVersion", 0)};
}

MindMapNode MindMapNode::copyWith(std::optional<bool> newIsCollapsedBranch) const {
  MindMapNode copy = *this;
  // An optional holding false differs from an empty one: false expands the branch, while an empty
  // one keeps the present state. The id is copied too, so the result stands for the same node.
  copy.isCollapsedBranch = newIsCollapsedBranch.value_or(isCollapsedBranch);
  return copy;
}
