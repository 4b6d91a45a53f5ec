#pragma once

#include <QPointF>
#include <QtGlobal>

#include <memory>
#include <vector>

struct MindNode;

// The layout record of one visible or hidden node, rebuilt by every layout.
// x is the node's left edge and y its vertical centre; the other numbers are
// the working fields of the tree layout. Records of one layout point at each
// other without owning: each node owns its own.
struct NotePosition {
  // Makes the node's record and, below it, those of the whole subtree; a
  // collapsed node's children get records that stay out of the layout.
  static std::shared_ptr<NotePosition> create(MindNode& node, double x, qint64 index = 1, double offsetY = 0,
                                              NotePosition* parentNote = nullptr);

  double width = 0;
  double height = 0;
  double x = 0;
  double y = 0;
  qint64 index = 1;
  NotePosition* parentNote = nullptr;
  NotePosition* thread = nullptr;
  NotePosition* ancestor = this;
  double mod = 0;
  double change = 0;
  double shift = 0;
  double subtreeTop = 0;
  double subtreeBottom = 0;
  double push = 0;
  std::vector<std::shared_ptr<NotePosition>> children;
  NotePosition* lmostSibling = nullptr;

  NotePosition* _leftBrother() const;
  NotePosition* _left() const;
  NotePosition* _right() const;
  NotePosition* getLmostSibling();
};

// A node's last layout record, or none before the first layout. A point
// assigned by hand makes a lone record there.
class NotePositionRef {
 public:
  NotePositionRef() = default;
  NotePositionRef(std::shared_ptr<NotePosition> record) : _record(std::move(record)) {}
  NotePositionRef& operator=(QPointF point);

  explicit operator bool() const { return bool(_record); }
  NotePosition* operator->() const { return _record.get(); }
  NotePosition* get() const { return _record.get(); }
  const std::shared_ptr<NotePosition>& shared() const { return _record; }
  double x() const { return _record ? _record->x : 0; }
  double y() const { return _record ? _record->y : 0; }
  operator QPointF() const { return {x(), y()}; }
  bool operator==(QPointF point) const { return QPointF(*this) == point; }

 private:
  std::shared_ptr<NotePosition> _record;
};
