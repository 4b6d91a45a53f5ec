/*
 * Cuts a polygon with holes into triangles by repeatedly removing ears, corners whose triangle
 * holds no blocking point. triangulate() passes the output vector to a Triangulation, whose run()
 * builds linked rings from the flat coordinates, bridges the holes into the outer ring and hands
 * the result to clipEars(). That method appends three vertex indices per cut and unlinks the
 * corner; when a full lap finds no ear, it filters, cures crossings and finally splits the ring.
 * The z-order scale must be set before clipping starts, since hashed() decides from it how ears
 * are tested.
 */
#include "toolkit/geometry/ear_clipper.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace tk::geometry {

namespace {

// Rings are kept as circular doubly linked lists: the outer ring turning
// counter-clockwise (y up), holes clockwise, so that bridging a hole into the
// outer ring leaves one consistently oriented ring. Long rings also keep a
// list sorted by z-order, which limits each ear test to the points near it.
struct Node {
  std::uint32_t index;
  double x;
  double y;
  Node* prev = nullptr;
  Node* next = nullptr;
  std::int32_t z = 0;
  Node* prevZ = nullptr;
  Node* nextZ = nullptr;
};

// Positive when a, b, c turn counter-clockwise.
double cross(const Node* a, const Node* b, const Node* c) {
  return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

// Twice the signed area of the triangle: (0,0), (1,0), (0,1) gives 1, the reverse order -1,
// collinear points 0.
double cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool samePosition(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// Inside means on the same side of all three edges, whichever way the triangle turns; a point on
// an edge counts as inside.
bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  const double d1 = cross(ax, ay, bx, by, px, py);
  const double d2 = cross(bx, by, cx, cy, px, py);
  const double d3 = cross(cx, cy, ax, ay, px, py);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

bool pointInTriangle(const Node* a, const Node* b, const Node* c, const Node* p) {
  return pointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y);
}

int sign(double value) { return (value > 0) - (value < 0); }

// Only a bounding box test, so it holds just for a q already known to be collinear with p and r.
bool onSegment(const Node* p, const Node* q, const Node* r) {
  return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
         q->y >= std::min(p->y, r->y);
}

// Segments cross when each one's ends lie on different sides of the other: (0,0)-(2,2) and
// (0,2)-(2,0) give 1, -1 and -1, 1. Touching and collinear overlap count too.
bool segmentsIntersect(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
  const int o1 = sign(cross(p1, q1, p2));
  const int o2 = sign(cross(p1, q1, q2));
  const int o3 = sign(cross(p2, q2, p1));
  const int o4 = sign(cross(p2, q2, q1));
  if (o1 != o2 && o3 != o4) return true;
  return (o1 == 0 && onSegment(p1, p2, q1)) || (o2 == 0 && onSegment(p1, q2, q1)) ||
         (o3 == 0 && onSegment(p2, p1, q2)) || (o4 == 0 && onSegment(p2, q1, q2));
}

// Whether the diagonal a-b leaves a into the polygon's interior.
bool locallyInside(const Node* a, const Node* b) {
  // At a reflex corner the interior spans more than half a turn, so meeting one condition is
  // enough; at a convex corner b must lie between both edges. With prev (0,1), a (0,0), next (1,0)
  // and b (1,1), the products are 1 and -1: inside.
  if (cross(a->prev, a, a->next) < 0) return cross(a, a->prev, b) < 0 || cross(a, a->next, b) > 0;
  return cross(a, a->next, b) >= 0 && cross(a, a->prev, b) <= 0;
}

// Even-odd test on the midpoint of a-b: each edge that a ray to the right crosses flips the
// result.
bool middleInside(const Node* a, const Node* b) {
  const double px = (a->x + b->x) / 2;
  const double py = (a->y + b->y) / 2;
  bool inside = false;
  const Node* p = a;
  do {
    const Node* n = p->next;
    if ((p->y > py) != (n->y > py) && n->y != p->y && px < (n->x - p->x) * (py - p->y) / (n->y - p->y) + p->x) {
      inside = !inside;
    }
    p = n;
  } while (p != a);
  return inside;
}

bool diagonalCrossesRing(const Node* a, const Node* b) {
  const Node* p = a;
  do {
    const Node* n = p->next;
    // Edges ending at a or b would count as touching the diagonal, so they are passed over.
    // Comparing indices also covers the copies made by split().
    if (p->index != a->index && n->index != a->index && p->index != b->index && n->index != b->index &&
        segmentsIntersect(p, n, a, b)) {
      return true;
    }
    p = n;
  } while (p != a);
  return false;
}

bool isValidDiagonal(const Node* a, const Node* b) {
  return a->next->index != b->index && a->prev->index != b->index && !diagonalCrossesRing(a, b) &&
         locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b);
}

class Triangulation {
 public:
  explicit Triangulation(std::vector<std::uint32_t>& triangles) : _triangles(triangles) {}

  void run(std::span<const double> coordinates, std::span<const std::uint32_t> holeStarts) {
    const auto vertexCount = static_cast<std::uint32_t>(coordinates.size() / 2);
    const std::uint32_t outerEnd = holeStarts.empty() ? vertexCount : std::min(holeStarts.front(), vertexCount);
    Node* outer = ring(coordinates, 0, outerEnd, true);
    if (!outer || outer->next == outer->prev) return;
    if (!holeStarts.empty()) outer = eliminateHoles(coordinates, holeStarts, vertexCount, outer);
    // At 80 vertices or fewer, holes included, _zScale stays 0 and isEar() walks the whole ring.
    if (vertexCount > 80) prepareZOrder(coordinates);
    clipEars(outer, 0);
  }

 private:
  Node* insert(std::uint32_t index, double x, double y, Node* last) {
    Node& node = _nodes.emplace_back(Node{index, x, y});
    if (!last) {
      node.prev = &node;
      node.next = &node;
    } else {
      node.next = last->next;
      node.prev = last;
      last->next->prev = &node;
      last->next = &node;
    }
    return &node;
  }

  // The node keeps its own links: filter() and cureLocalIntersections() still read them after the
  // removal.
  static void remove(Node* node) {
    node->next->prev = node->prev;
    node->prev->next = node->next;
    if (node->prevZ) node->prevZ->nextZ = node->nextZ;
    if (node->nextZ) node->nextZ->prevZ = node->prevZ;
  }

  // The sum is twice the signed area, positive for counter-clockwise: the square (0,0), (1,0),
  // (1,1), (0,1) gives 2. If the direction is not the wanted one, the points are added from the
  // end. An empty range gives null.
  Node* ring(std::span<const double> c, std::uint32_t start, std::uint32_t end, bool counterClockwise) {
    double area = 0;
    for (std::uint32_t i = start, j = end - 1; i < end; j = i++) {
      area += c[2 * j] * c[2 * i + 1] - c[2 * i] * c[2 * j + 1];
    }
    Node* last = nullptr;
    auto add = [&](std::uint32_t i) {
      if (last && last->x == c[2 * i] && last->y == c[2 * i + 1]) return;
      last = insert(i, c[2 * i], c[2 * i + 1], last);
    };
    if ((area > 0) == counterClockwise) {
      for (std::uint32_t i = start; i < end; ++i) add(i);
    } else {
      for (std::uint32_t i = end; i-- > start;) add(i);
    }
    // add() compares only with the point before, so a ring closed by repeating its first point is
    // caught here.
    if (last && last != last->next && samePosition(last, last->next)) {
      Node* next = last->next;
      remove(last);
      last = next;
    }
    return last;
  }

  // Drops repeated and collinear points between start and end.
  static Node* filter(Node* start, Node* end = nullptr) {
    if (!start) return start;
    if (!end) end = start;
    Node* p = start;
    bool again = false;
    do {
      again = false;
      // Removing a point can make the one before it collinear, so the walk steps back and moves
      // end there, which forces another full lap. For (0,0), (1,0), (2,0) the product at the
      // middle point is 0 and it goes.
      if (samePosition(p, p->next) || cross(p->prev, p, p->next) == 0) {
        remove(p);
        p = end = p->prev;
        if (p == p->next) break;
        again = true;
      } else {
        p = p->next;
      }
    } while (again || p != end);
    return end;
  }

  // Joins a and b by a pair of coincident edges, making two rings of one.
  Node* split(Node* a, Node* b) {
    // The copies keep the index, so triangles on either side name the original vertex. When a and
    // b lie in separate rings, as a bridge and its hole do, the same relinking joins them into
    // one: a to b, round the hole, then b2 to a2.
    Node& a2 = _nodes.emplace_back(Node{a->index, a->x, a->y});
    Node& b2 = _nodes.emplace_back(Node{b->index, b->x, b->y});
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2.next = an;
    an->prev = &a2;
    b2.next = &a2;
    a2.prev = &b2;
    bp->next = &b2;
    b2.prev = bp;
    return &b2;
  }

  Node* eliminateHoles(std::span<const double> c, std::span<const std::uint32_t> holeStarts, std::uint32_t vertexCount,
                       Node* outer) {
    std::vector<Node*> leftmost;
    for (std::size_t h = 0; h < holeStarts.size(); ++h) {
      const std::uint32_t start = holeStarts[h];
      const std::uint32_t end = h + 1 < holeStarts.size() ? holeStarts[h + 1] : vertexCount;
      if (start >= end || end > vertexCount) continue;
      Node* hole = ring(c, start, end, false);
      if (!hole || hole->next == hole->prev) continue;
      Node* left = hole;
      for (Node* p = hole->next; p != hole; p = p->next) {
        if (p->x < left->x || (p->x == left->x && p->y < left->y)) left = p;
      }
      leftmost.push_back(left);
    }
    // Going from left to right lets a hole bridge to holes already merged on its left.
    std::sort(leftmost.begin(), leftmost.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
    for (Node* hole : leftmost) {
      if (Node* bridge = findBridge(hole, outer)) {
        Node* reverse = split(bridge, hole);
        filter(reverse, reverse->next);
        outer = filter(bridge, bridge->next);
      }
    }
    return outer;
  }

  // The outer point that a hole's leftmost point can see: where a ray to the
  // left first meets the outer ring, refined to the reflex point inside the
  // triangle of that hit that makes the smallest angle with the ray.
  static Node* findBridge(Node* hole, Node* outer) {
    const double hx = hole->x;
    const double hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node* m = nullptr;
    Node* p = outer;
    do {
      Node* n = p->next;
      // Only descending edges count: a counter-clockwise ring has its interior to the right of
      // them, where the hole lies. For the edge (0,4)-(2,0) and the hole point (5,1), x is 1.5 and
      // m becomes (0,4), the end with the smaller x.
      if (hy <= p->y && hy >= n->y && n->y != p->y) {
        const double x = p->x + (hy - p->y) * (n->x - p->x) / (n->y - p->y);
        if (x <= hx && x > qx) {
          qx = x;
          m = p->x < n->x ? p : n;
          if (x == hx) return m;
        }
      }
      p = n;
    } while (p != outer);
    if (!m) return nullptr;

    // m changes during the walk, while the triangle and the loop's end must stay tied to the first
    // candidate.
    const Node* stop = m;
    const double mx = m->x;
    const double my = m->y;
    double bestTan = std::numeric_limits<double>::infinity();
    p = m;
    do {
      if (hx >= p->x && p->x >= mx && hx != p->x &&
          pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
        const double tan = std::abs(hy - p->y) / (hx - p->x);
        // A point inside the triangle may hide the first candidate from the hole. The smallest
        // slope wins; at equal slopes, the point nearer the hole.
        if (locallyInside(p, hole) && (tan < bestTan || (tan == bestTan && p->x > m->x))) {
          m = p;
          bestTan = tan;
        }
      }
      p = p->next;
    } while (p != stop);
    return m;
  }

  // Maps the longer side of the bounding box to 0..32767, so z fits in 30 bits. With an extent of
  // 100, a point 50 from the minimum becomes 16383. Without extent the scale stays 0.
  void prepareZOrder(std::span<const double> c) {
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      minX = std::min(minX, c[i]);
      minY = std::min(minY, c[i + 1]);
      maxX = std::max(maxX, c[i]);
      maxY = std::max(maxY, c[i + 1]);
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    if (!(extent > 0)) return;
    _minX = minX;
    _minY = minY;
    _zScale = 32767.0 / extent;
  }

  // Interleaves the bits, x in the even places and y in the odd: cell (3,1) gives 5 | 2 = 7.
  // Raising x or y never lowers the result, which isEar() relies on.
  std::int32_t zOrder(double x, double y) const {
    auto spread = [](std::uint32_t v) {
      v = (v | (v << 8)) & 0x00FF00FF;
      v = (v | (v << 4)) & 0x0F0F0F0F;
      v = (v | (v << 2)) & 0x33333333;
      v = (v | (v << 1)) & 0x55555555;
      return v;
    };
    const auto ix = static_cast<std::uint32_t>((x - _minX) * _zScale);
    const auto iy = static_cast<std::uint32_t>((y - _minY) * _zScale);
    return static_cast<std::int32_t>(spread(ix) | (spread(iy) << 1));
  }

  // Needed anew after a split: the copies have no z yet, and the old order mixes both halves.
  void indexCurve(Node* start) {
    std::vector<Node*> order;
    Node* p = start;
    do {
      p->z = zOrder(p->x, p->y);
      order.push_back(p);
      p = p->next;
    } while (p != start);
    std::sort(order.begin(), order.end(), [](const Node* a, const Node* b) { return a->z < b->z; });
    for (std::size_t i = 0; i < order.size(); ++i) {
      order[i]->prevZ = i > 0 ? order[i - 1] : nullptr;
      order[i]->nextZ = i + 1 < order.size() ? order[i + 1] : nullptr;
    }
  }

  bool hashed() const { return _zScale > 0; }

  // Only reflex or straight corners are tested, since a simple ring with a point inside the
  // triangle also has a reflex one there. Copies at a's position do not block.
  static bool blocks(const Node* a, const Node* b, const Node* c, const Node* p) {
    return p != a && p != c && !samePosition(p, a) && pointInTriangle(a, b, c, p) && cross(p->prev, p, p->next) <= 0;
  }

  bool isEar(const Node* ear) const {
    const Node* a = ear->prev;
    const Node* c = ear->next;
    if (cross(a, ear, c) <= 0) return false;
    if (!hashed()) {
      for (const Node* p = c->next; p != a; p = p->next) {
        if (blocks(a, ear, c, p)) return false;
      }
      return true;
    }
    // Points within the triangle's bounding box have a z between those of its two extreme corners,
    // so both walks from the ear can stop once past them.
    const std::int32_t minZ = zOrder(std::min({a->x, ear->x, c->x}), std::min({a->y, ear->y, c->y}));
    const std::int32_t maxZ = zOrder(std::max({a->x, ear->x, c->x}), std::max({a->y, ear->y, c->y}));
    for (const Node* p = ear->nextZ; p && p->z <= maxZ; p = p->nextZ) {
      if (p != ear && blocks(a, ear, c, p)) return false;
    }
    for (const Node* p = ear->prevZ; p && p->z >= minZ; p = p->prevZ) {
      if (p != ear && blocks(a, ear, c, p)) return false;
    }
    return true;
  }

  void emit(const Node* a, const Node* b, const Node* c) {
    _triangles.push_back(a->index);
    _triangles.push_back(b->index);
    _triangles.push_back(c->index);
  }

  // Passes: 0 clips ears; 1 first drops repeated and collinear points;
  // 2 first cures small self-intersections; beyond that the ring is split
  // along a valid diagonal and each half clipped on its own.
  void clipEars(Node* ear, int pass) {
    if (!ear) return;
    if (pass == 0 && hashed()) indexCurve(ear);
    Node* stop = ear;
    while (ear->prev != ear->next) {
      Node* prev = ear->prev;
      Node* next = ear->next;
      if (isEar(ear)) {
        emit(prev, ear, next);
        remove(ear);
        // Skipping next spreads the cuts round the ring and gives fewer thin triangles; moving
        // stop grants a full new lap after each cut.
        ear = next->next;
        stop = next->next;
        continue;
      }
      ear = next;
      if (ear == stop) {
        if (pass == 0) {
          clipEars(filter(ear), 1);
        } else if (pass == 1) {
          clipEars(cureLocalIntersections(filter(ear)), 2);
        } else {
          splitAndClip(ear);
        }
        return;
      }
    }
  }

  Node* cureLocalIntersections(Node* start) {
    Node* p = start;
    do {
      Node* a = p->prev;
      Node* b = p->next->next;
      // The edge into p crosses the edge out of p->next, as with a (0,0), p (2,2), next (2,0), b
      // (0,2). Dropping both middle points joins a to b.
      if (!samePosition(a, b) && segmentsIntersect(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
        emit(a, p, b);
        remove(p);
        remove(p->next);
        p = start = b;
      }
      p = p->next;
    } while (p != start);
    return filter(p);
  }

  void splitAndClip(Node* start) {
    Node* a = start;
    do {
      // Takes the first valid diagonal among all non-neighbours. If none fits, the ring gives no
      // further triangles.
      for (Node* b = a->next->next; b != a->prev; b = b->next) {
        if (a->index != b->index && isValidDiagonal(a, b)) {
          Node* c = split(a, b);
          a = filter(a, a->next);
          c = filter(c, c->next);
          clipEars(a, 0);
          clipEars(c, 0);
          return;
        }
      }
      a = a->next;
    } while (a != start);
  }

  std::vector<std::uint32_t>& _triangles;
  // Nodes point at each other, so their addresses must survive growth, as they do with a deque's
  // emplace_back.
  std::deque<Node> _nodes;
  double _minX = 0;
  double _minY = 0;
  double _zScale = 0;
};

}  // namespace

std::vector<std::uint32_t> EarClipper::triangulate(std::span<const double> coordinates,
                                                   std::span<const std::uint32_t> holeStarts) {
  std::vector<std::uint32_t> triangles;
  if (coordinates.size() < 6) return triangles;
  // Three indices per vertex: a square reserves 12 and uses 6, as n points without holes give at
  // most n - 2 triangles.
  triangles.reserve(coordinates.size() * 3 / 2);
  Triangulation(triangles).run(coordinates, holeStarts);
  return triangles;
}

}  // namespace tk::geometry
