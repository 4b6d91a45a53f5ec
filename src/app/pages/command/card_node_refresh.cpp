/*
 * Brings the mind-map nodes of one card up to date and signals the change by raising revision
 * counters.
 */
#include "pages/command/card_node_refresh.h"

#include "base/registered_controller.h"

#include <memory>
#include <vector>

void raiseByOne(tk::Rx<qint64>& revision) { revision.set(revision.value() + 1); }

void remeasureCardNodes(MindMapController& controller, const QString& cardId, CardNodeRepaint repaint) {
  // Matches are collected first, so that the measuring and layout calls below never run while the
  // node map is being iterated.
  std::vector<std::shared_ptr<MindNode>> showing;
  for (const auto& [id, node] : controller.nodes()) {
    if (node->cardId() == cardId) showing.push_back(node);
  }
  for (const auto& node : showing) {
    controller.caculateUISize(*node, true);
    controller.repositeRelatedTree(*node);
    raiseByOne(controller.lineRevision());
    if (repaint == CardNodeRepaint::linesAndNodes) raiseByOne(controller.nodeRevision());
  }
}

void remeasureRegisteredCardNodes(const QString& cardId) {
  if (const auto controller = registeredController<MindMapController>()) {
    remeasureCardNodes(*controller, cardId, CardNodeRepaint::linesAndNodes);
  }
}
