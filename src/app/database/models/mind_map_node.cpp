#include "database/models/mind_map_node.h"

#include "database/models/row_values.h"

tk::Json MindMapNode::toMap() const {
  tk::Json map;
  map["id"] = id.toStdString();
  map["studySetId"] = studySetId.toStdString();
  map["mindMapId"] = mindMapId.toStdString();
  map["parentId"] = RowValues::optionalText(parentId);
  map["sortIndex"] = sortIndex;
  map["cardId"] = RowValues::optionalText(cardId);
  map["isCollapsedBranch"] = RowValues::flag(isCollapsedBranch);
  map["branchStyle"] = RowValues::indexOf(branchStyle);
  map["positionX"] = positionX;
  map["positionY"] = positionY;
  map["width"] = width;
  map["contentTextFontSize"] = contentTextFontSize;
  map["titleTextFontSize"] = titleTextFontSize;
  map["nodeType"] = RowValues::indexOf(nodeType);
  map["subMapId"] = RowValues::optionalText(subMapId);
  map["creationTime"] = RowValues::msOf(creationTime);
  map["coordinateUnitVersion"] = coordinateUnitVersion;
  return map;
}

MindMapNode MindMapNode::fromMap(const tk::Json& map) {
  using namespace tk::json;
  return MindMapNode{.id = textAt(map, "id"),
                     .studySetId = textAt(map, "studySetId"),
                     .mindMapId = textAt(map, "mindMapId"),
                     .parentId = optionalTextAt(map, "parentId"),
                     .sortIndex = integerAt(map, "sortIndex"),
                     .cardId = optionalTextAt(map, "cardId"),
                     .isCollapsedBranch = flagAt(map, "isCollapsedBranch"),
                     .branchStyle = RowValues::enumAt<BranchStyle>(map, "branchStyle", kBranchStyleCount),
                     .positionX = realAt(map, "positionX"),
                     .positionY = realAt(map, "positionY"),
                     .width = realAt(map, "width"),
                     .contentTextFontSize = realAt(map, "contentTextFontSize"),
                     .titleTextFontSize = realAt(map, "titleTextFontSize"),
                     .nodeType = RowValues::enumAt<NodeType>(map, "nodeType", kNodeTypeCount),
                     .subMapId = optionalTextAt(map, "subMapId"),
                     .creationTime = RowValues::timeAt(map, "creationTime"),
                     .coordinateUnitVersion = RowValues::truncatedIntegerAt(map, "coordinateUnitVersion", 0)};
}

MindMapNode MindMapNode::copyWith(std::optional<bool> newIsCollapsedBranch) const {
  MindMapNode copy = *this;
  copy.isCollapsedBranch = newIsCollapsedBranch.value_or(isCollapsedBranch);
  return copy;
}
