#pragma once

#include "controllers/mind_map_controller.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"

#include <QPointF>

#include <memory>
#include <optional>

// Moves a node under another parent, to another place among its siblings
// or out to the root level. New card nodes then go under the new parent.
class CommandMoveMindNodeTo : public CommandBase, public IUndoable {
 public:
  struct Placement {
    std::optional<qint64> sortIndex;
    std::optional<int> childInsertIndex;
    std::optional<double> x;
    std::optional<double> y;
  };

  CommandMoveMindNodeTo(QPointF dragStartPosition, std::shared_ptr<MindNode> node, std::shared_ptr<MindNode> newParent,
                        Placement placement)
      : dragStartPosition(dragStartPosition),
        node(std::move(node)),
        newParent(std::move(newParent)),
        sortIndex(placement.sortIndex),
        childInsertIndex(placement.childInsertIndex),
        x(placement.x),
        y(placement.y) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  QPointF dragStartPosition;
  std::shared_ptr<MindNode> node;
  std::shared_ptr<MindNode> newParent;
  std::optional<qint64> sortIndex;
  std::optional<int> childInsertIndex;
  std::optional<double> x;
  std::optional<double> y;
  std::shared_ptr<MindNode> lastParent;

 private:
  std::shared_ptr<MindNode> _oldParent;
  qint64 _oldSortIndex = 0;
  // The siblings whose sort index the move changed, with their old ones.
  MindMapController::SortIndexSnapshot _sortIndexSnapshot;
};
