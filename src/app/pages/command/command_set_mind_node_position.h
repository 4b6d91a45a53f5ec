/*
 * Keeps a node with its positions before and after a move.
 */
#pragma once

#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QPointF>
#include <memory>

// Moves a root node, with its tree, to a new offset.
class CommandSetMindNodePosition : public CommandBase, public IUndoable {
 public:
  // The node stands between the two points, which keeps apart the arguments that share a type: old
  // first, new last.
  CommandSetMindNodePosition(QPointF oldPosition, std::shared_ptr<MindNode> node, QPointF newPosition)
      : oldPosition(oldPosition), node(std::move(node)), newPosition(newPosition) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QPointF oldPosition;
  std::shared_ptr<MindNode> node;
  QPointF newPosition;
};
