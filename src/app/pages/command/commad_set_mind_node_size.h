/*
 * Holds two complete sets of sizes for one node, so that do and undo each apply all three values
 * and neither has to work out a difference.
 */
#pragma once

#include "controllers/mind_map_controller.h"
#include "models/mind_node.h"
#include "pages/command/command_base.h"
#include "pages/command/i_undoable.h"
#include "base/registered_controller.h"

#include <memory>

// The width and the title and content font sizes of a node.
// Acts on the mind-map controller it was recorded with.
class CommadSetMindNodeSize : public CommandBase, public IUndoable {
 public:
  // The caller supplies the old values; nothing is read from the node here. All six sizes are
  // plain doubles, so the compiler won't catch a swapped pair: the order is width, title, content.
  CommadSetMindNodeSize(std::shared_ptr<MindNode> node, double width, double titleFontSize, double contentFontSize,
                        double oldWidth, double oldTitleFontSize, double oldContentFontSize)
      : node(std::move(node)),
        width(width),
        titleFontSize(titleFontSize),
        contentFontSize(contentFontSize),
        oldWidth(oldWidth),
        oldTitleFontSize(oldTitleFontSize),
        oldContentFontSize(oldContentFontSize),
        controller(registeredController<MindMapController>()) {}

  QCoro::Task<bool> excuteAsync() override;
  QCoro::Task<bool> undoAsync() override;

  std::shared_ptr<MindNode> node;
  double width;
  double titleFontSize;
  double contentFontSize;
  double oldWidth;
  double oldTitleFontSize;
  double oldContentFontSize;
  std::shared_ptr<MindMapController> controller;
};
