/*
 * Keeps a tree of nodes and its layout in step. An edit first checks membership in notes, then
 * changes the parent and child links, lays the whole tree out again and refills notes. That last
 * step matters because the next membership check reads notes, not the links.
 */
#include "models/node_tree.h"

#include "models/frame_layout.h"

#include <algorithm>

namespace {

// A frame hidden under a collapsed ancestor, or one without children, does not count.
bool showsVisibleFrame(const std::vector<std::shared_ptr<MindNode>>& nodes) {
  return std::any_of(nodes.begin(), nodes.end(), [](const auto& node) {
    return !node->isHidden() && node->record.branchStyle == BranchStyle::frame && !node->children.empty();
  });
}

}  // namespace

NodeTree::NodeTree(std::shared_ptr<MindNode> treeRoot, double rootX, double rootY)
    : root(std::move(treeRoot)), x(rootX), y(rootY) {
  _layout(rootX, rootY);
  _rebuildNotes();
}

// Starts from the root's present position rather than from x and y, so a moved root is not sent
// back.
void NodeTree::reposite() { _layout(root->position.x(), root->position.y()); }

bool NodeTree::contains(const MindNode& node) const {
  return std::any_of(notes.begin(), notes.end(), [&](const auto& note) { return note.get() == &node; });
}

bool NodeTree::addNote(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& node,
                       std::optional<qint64> sortIndex) {
  if (!contains(*parent)) return false;
  parent->addChild(parent, node, sortIndex);
  reposite();
  _rebuildNotes();
  return true;
}

bool NodeTree::addNoteAtIndex(const std::shared_ptr<MindNode>& parent, const std::shared_ptr<MindNode>& node,
                              int index) {
  if (!contains(*parent)) return false;
  if (const auto old = node->parent.lock()) old->removeChild(node);
  node->parent = parent;
  // The index counts places after the node has left its old parent: moving A to 2 in A, B, C gives
  // B, C, A.
  const int place = std::clamp(index, 0, int(parent->children.size()));
  parent->children.insert(parent->children.begin() + place, node);
  reposite();
  _rebuildNotes();
  return true;
}

bool NodeTree::removeNote(const std::shared_ptr<MindNode>& node) {
  // The root has no parent, so it cannot be removed.
  const auto parent = node->parent.lock();
  if (!parent || !contains(*parent)) return false;
  if (!parent->removeChild(node)) return false;
  reposite();
  _rebuildNotes();
  return true;
}

void NodeTree::_layout(double rootX, double rootY) {
  if (showsVisibleFrame(root->toList(root))) {
    NotePosition::create(*root, rootX, 1, rootY);
    FrameLayout::layout(*root);
    return;
  }
  algorithm.postioned(*NotePosition::create(*root, rootX, 1, rootY));
}

void NodeTree::_rebuildNotes() { notes = root->toList(root); }
