#pragma once

#include "models/mind_algorithm.h"
#include "models/mind_node.h"

#include <memory>
#include <optional>
#include <vector>

// One tree of a mind map, laid out from its root. A tree with a visible
// frame anywhere is laid out as nested frames, any other with the tree
// layout.
class NodeTree {
 public:
  NodeTree(std::shared_ptr<MindNode> root, double x, double y);

  std::shared_ptr<MindNode> root;
  double x = 0;
  double y = 0;
  // Every node, hidden ones included, in pre-order.
  std::vector<std::shared_ptr<MindNode>> notes;
  MindAlgorithm algorithm;

  void reposite();
  bool contains(const MindNode& node) const;
  bool addNote(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& node,
               std::optional<qint64> sortIndex = std::nullopt);
  bool addNoteAtIndex(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& node, int index);
  bool removeNote(const std::shared_ptr<MindNode>& node);

 private:
  void _layout(double rootX, double rootY);
  void _rebuildNotes();
};
