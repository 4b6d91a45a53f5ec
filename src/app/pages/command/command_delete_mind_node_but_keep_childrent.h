#pragma once

#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QString>

#include <memory>
#include <vector>

// Deletes a node while its children stay on the canvas, each a root tree
// where it was drawn; undo puts the node back over the same children.
class CommandDeleteMindNodeButKeepChildrent : public CommandBase, public IUndoable {
 public:
  explicit CommandDeleteMindNodeButKeepChildrent(QString nodeId) : nodeId(std::move(nodeId)) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> deleteNode;
  std::shared_ptr<MindNode> parentNode;
  QString nodeId;

 private:
  // Each moved child back under the deleted node, until one fails.
  QCoro::Task<std::size_t> _moveChildrenBackAsync(std::size_t count);

  std::vector<std::shared_ptr<MindNode>> _movedChildren;
};
