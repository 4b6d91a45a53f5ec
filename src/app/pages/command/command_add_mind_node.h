#pragma once

#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QPointF>

#include <memory>

// A new card node, under a parent or as a new root tree at a position.
class CommandAddMindNode : public CommandBase, public IUndoable {
 public:
  CommandAddMindNode(std::shared_ptr<MindNode> newNode, QPointF mindNodePostion, std::shared_ptr<MindNode> parent)
      : newNode(std::move(newNode)), mindNodePostion(mindNodePostion), parent(std::move(parent)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> newNode;
  QPointF mindNodePostion;
  std::shared_ptr<MindNode> parent;
};
