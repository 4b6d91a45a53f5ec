#pragma once

#include "database/models/draw_path.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

// The geometry of the lasso's selection test, in document coordinates. The
// lasso is a closed polygon whose inside follows the non-zero winding rule,
// so a region the lasso encircles twice, and both loops of a figure eight,
// count as inside. A point on the lasso's left or top edge is inside, on
// its right or bottom edge outside, as QPolygonF::containsPoint decides.
class LassoHitTest {
 public:
  using Corners = std::array<QPointF, 4>;

  explicit LassoHitTest(const std::vector<QPointF>& vertices);

  // Fewer than three vertices enclose nothing.
  bool isEmpty() const { return _empty; }
  const QPainterPath& path() const { return _path; }
  bool contains(QPointF point) const;

  // A stroke meets the lasso through its points only; origin is the
  // stroke's reference point in document coordinates.
  bool meetsStroke(const DrawPath& stroke, QPointF origin) const;
  // A box turned by angle about its centre: one of its turned corners
  // inside the lasso, or one of 11 samples along the lasso inside the
  // unturned box.
  bool meetsRect(const QRectF& rect, double angle) const;
  // A tape's outline: its bounding box first, then its corners inside the
  // lasso, 20 samples of the lasso inside it, 11 samples of it inside the lasso.
  bool meetsTape(const Corners& outline) const;

  // p becomes c + R(angle)(p - c) for every corner: top-left, top-right,
  // bottom-right, bottom-left.
  static Corners rotatedRectCorners(const QRectF& rect, double angle);
  // The tape strip from start to end, width in document units; a tape whose
  // ends meet is the square around them.
  static Corners tapeCorners(QPointF start, QPointF end, double width);
  static QPainterPath closedPath(const Corners& corners);

 private:
  // The points at fractions 0, step, 2 step, … up to 1 of the path's length.
  static std::vector<QPointF> samples(const QPainterPath& path, double step);

  // A non-horizontal edge of the lasso, lower end first; dir is +1 when
  // the lasso runs down along it, -1 when it runs up.
  struct Edge {
    double x1;
    double y1;
    double y2;
    double slope;
    int dir;
  };

  void _indexEdgesByBand();
  int _bandOf(double y) const;
  int _windingAt(QPointF point) const;

  QPainterPath _path;
  QRectF _bounds;
  bool _empty;
  std::vector<Edge> _edges;
  // The lasso's height cut into equal horizontal bands, each listing the
  // edges that reach into it, so that a point meets only the few edges at
  // its height instead of all of them: band b's edges are
  // _bandEdges[_bandStarts[b] .. _bandStarts[b + 1]).
  std::vector<int> _bandStarts;
  std::vector<int> _bandEdges;
  double _bandsPerUnit = 0;
};
