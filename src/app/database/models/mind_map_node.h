#pragma once

#include "database/models/branch_style.h"
#include "database/models/node_type.h"
#include "toolkit/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A node of a mind map: a card, or a stand-in for another map. Only the
// position of a root takes effect; the layout places the rest.
struct MindMapNode {
  QString id;
  QString studySetId;
  QString mindMapId;
  std::optional<QString> parentId;
  qint64 sortIndex = 0;
  std::optional<QString> cardId;
  bool isCollapsedBranch = false;
  BranchStyle branchStyle = BranchStyle::tree1;
  double positionX = 0;
  double positionY = 0;
  double width = 0;
  double contentTextFontSize = 0;
  double titleTextFontSize = 0;
  NodeType nodeType = NodeType::card;
  std::optional<QString> subMapId;
  QDateTime creationTime = QDateTime::currentDateTime();
  // 1: millimetres; 0: points, from before the conversion.
  qint64 coordinateUnitVersion = 1;

  tk::Json toMap() const;
  static MindMapNode fromMap(const tk::Json& map);
  MindMapNode copyWith(std::optional<bool> newIsCollapsedBranch = std::nullopt) const;
};
