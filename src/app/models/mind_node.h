#pragma once

#include "database/models/mind_map_node.h"

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <vector>

// A loaded mind-map node in its tree. The mind-map controller owns these
// objects and refuses any other object with the same id, so commands hold
// them to act on the very node they recorded.
struct MindNode {
  MindMapNode record;
  std::weak_ptr<MindNode> parent;
  std::vector<std::shared_ptr<MindNode>> children;
  // Laid out by the controller, in mind-map millimetres.
  QPointF position;
  QSizeF size;

  const QString& id() const { return record.id; }
  QString cardId() const { return record.cardId.value_or(QString()); }
};
