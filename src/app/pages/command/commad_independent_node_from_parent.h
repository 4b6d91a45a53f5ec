#pragma once

#include "controllers/mind_map_controller.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <QString>

#include <memory>

// Detaches a node from its parent: it becomes a root tree where it stands.
// Acts on the mind-map controller it was recorded with.
class CommadIndependentNodeFromParent : public CommandBase, public IUndoable {
 public:
  explicit CommadIndependentNodeFromParent(QString nodeId)
      : nodeId(std::move(nodeId)), controller(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> parentNode;
  std::shared_ptr<MindNode> lastParent;
  QString nodeId;
  std::shared_ptr<MindMapController> controller;
};
