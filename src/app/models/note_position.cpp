/*
 * Builds the linked records that a layout works on and answers neighbour queries over them. Links
 * between records are raw pointers, so a record is usable only while its node holds it.
 */
#include "models/note_position.h"

#include "models/mind_node.h"

std::shared_ptr<NotePosition> NotePosition::create(MindNode& node, double x, qint64 index, double offsetY,
                                                   NotePosition* parentNote) {
  auto record = std::make_shared<NotePosition>();
  record->width = node.width();
  record->height = node.height;
  record->x = x;
  record->y = offsetY;
  record->index = index;
  record->parentNote = parentNote;
  // The node takes its record before the children are made, since they keep a bare pointer to it.
  node.setPosition(record);
  qint64 place = 1;
  for (const auto& child : node.children) {
    auto childRecord = create(*child, x + 1, place++, 0, record.get());
    if (!node.record.isCollapsedBranch) record->children.push_back(std::move(childRecord));
  }
  return record;
}

NotePosition* NotePosition::_leftBrother() const {
  // index counts from 1, so index 3 finds its brother at children[1]. The size check covers
  // children of a collapsed node, whose parent record lists none.
  if (!parentNote || index <= 1 || index - 2 >= qint64(parentNote->children.size())) return nullptr;
  return parentNote->children[std::size_t(index - 2)].get();
}

NotePosition* NotePosition::_left() const {
  if (thread) return thread;
  return children.empty() ? nullptr : children.front().get();
}

NotePosition* NotePosition::_right() const {
  if (thread) return thread;
  return children.empty() ? nullptr : children.back().get();
}

NotePosition* NotePosition::getLmostSibling() {
  if (lmostSibling) return lmostSibling;
  if (!parentNote || parentNote->children.empty()) return nullptr;
  NotePosition* first = parentNote->children.front().get();
  if (first == this) return nullptr;
  lmostSibling = first;
  return lmostSibling;
}

NotePositionRef& NotePositionRef::operator=(QPointF point) {
  // A fresh record leaves other holders of the old one unaffected.
  auto record = std::make_shared<NotePosition>();
  record->x = point.x();
  record->y = point.y();
  _record = std::move(record);
  return *this;
}
