/*
 * Turns the triangles of a mesh into a fillable outline. fansOf() joins triangles back into
 * polygons, orientedPolygons() turns them all one way, and the result either becomes a path
 * directly, overlaps included, or is rounded to an integer grid and united by Clipper. Both united
 * routes meet in contoursOf(), which brings the grid points back to floats. Nothing is kept
 * between calls.
 */
#include "folira/drawpath/mesh_outline.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

using Fan = std::vector<std::size_t>;

// The polygons the triangles came from, as vertex lists: consecutive
// triangles (a, x, y), (a, y, z), ... that share their first vertex form one
// polygon a, x, y, z, ...
std::vector<Fan> fansOf(std::span<const float> positions, std::span<const quint16> indices) {
  const std::size_t vertexCount = positions.size() / 2;
  const std::size_t cornerCount = indices.empty() ? vertexCount : indices.size();
  auto vertexAt = [&](std::size_t corner) -> std::size_t { return indices.empty() ? corner : indices[corner]; };
  std::vector<Fan> fans;
  // Corners left over after the last full triangle are ignored, and so is a triangle with an index
  // past the positions.
  for (std::size_t t = 0; t + 2 < cornerCount; t += 3) {
    const std::size_t a = vertexAt(t), b = vertexAt(t + 1), c = vertexAt(t + 2);
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    // Triangles (0,1,2), (0,2,3), (0,3,4) grow one polygon 0,1,2,3,4; a triangle that does not
    // continue from the last vertex starts a new one.
    if (!fans.empty() && fans.back().front() == a && fans.back().back() == b) {
      fans.back().push_back(c);
    } else {
      fans.push_back({a, b, c});
    }
  }
  return fans;
}

// Shoelace sum, positive for (0,0), (1,0), (0,1), which gives 0.5. The fan must not be empty, or
// size() - 1 would wrap round; fansOf() gives at least three vertices.
double signedArea(std::span<const float> positions, const Fan& fan) {
  double area = 0;
  for (std::size_t i = 0, j = fan.size() - 1; i < fan.size(); j = i++) {
    area += double(positions[2 * fan[j]]) * positions[2 * fan[i] + 1] -
            double(positions[2 * fan[i]]) * positions[2 * fan[j] + 1];
  }
  return area / 2;
}

// Every polygon turns counter-clockwise, so that under the non-zero rule
// overlapping polygons add up instead of cancelling; flat ones are dropped.
std::vector<Fan> orientedPolygons(std::span<const float> positions, std::span<const quint16> indices) {
  std::vector<Fan> polygons = fansOf(positions, indices);
  std::erase_if(polygons, [&](Fan& fan) {
    const double area = signedArea(positions, fan);
    if (area < 0) std::reverse(fan.begin(), fan.end());
    return area == 0;
  });
  return polygons;
}

// Holes come back turning against their outer contour, so a result can be united again under the
// non-zero rule without filling them.
ClipperLib::Paths unite(ClipperLib::Paths::const_iterator begin, ClipperLib::Paths::const_iterator end) {
  ClipperLib::Clipper clipper;
  for (auto it = begin; it != end; ++it) clipper.AddPath(*it, ClipperLib::ptSubject, true);
  ClipperLib::Paths united;
  clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return united;
}

// The polygons of a stroke overlap their neighbours heavily, which makes one
// union of them all slow; uniting small groups of neighbours first, then the
// groups, gives the same area in well under half the time.
ClipperLib::Paths uniteInGroups(ClipperLib::Paths polygons) {
  constexpr std::size_t kGroup = 16;
  // 100 polygons make 7 groups; if each unites to one contour, the loop ends and the last call
  // unites those 7.
  while (polygons.size() > kGroup) {
    ClipperLib::Paths next;
    for (std::size_t i = 0; i < polygons.size(); i += kGroup) {
      const auto end = polygons.begin() + static_cast<std::ptrdiff_t>(std::min(polygons.size(), i + kGroup));
      ClipperLib::Paths group = unite(polygons.begin() + static_cast<std::ptrdiff_t>(i), end);
      next.insert(next.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    // Polygons that lie apart do not shrink in number, and repeating the pass might never end; the
    // final union then takes them as they are.
    if (next.size() >= polygons.size()) break;
    polygons = std::move(next);
  }
  return unite(polygons.begin(), polygons.end());
}

OutlineContours contoursOf(ClipperLib::Paths grid) {
  ClipperLib::Paths united = uniteInGroups(std::move(grid));
  // Fewer than three points enclose no area.
  std::erase_if(united, [](const ClipperLib::Path& contour) { return contour.size() < 3; });
  std::size_t pointCount = 0;
  for (const ClipperLib::Path& contour : united) pointCount += contour.size();
  std::vector<float> points;
  points.reserve(2 * pointCount);
  std::vector<quint32> ends;
  ends.reserve(united.size());
  for (const ClipperLib::Path& contour : united) {
    for (const ClipperLib::IntPoint& p : contour) {
      points.push_back(static_cast<float>(p.X / kOutlineGrid));
      points.push_back(static_cast<float>(p.Y / kOutlineGrid));
    }
    // Counts points, not floats, up to the end of this contour: contours of 4 and 3 points give
    // ends 4 and 7.
    ends.push_back(static_cast<quint32>(points.size() / 2));
  }
  return {std::move(points), std::move(ends)};
}

OutlineContours unitedContours(std::span<const float> positions, const std::vector<Fan>& polygons) {
  ClipperLib::Paths grid;
  grid.reserve(polygons.size());
  for (const Fan& polygon : polygons) {
    ClipperLib::Path& path = grid.emplace_back();
    path.reserve(polygon.size());
    for (std::size_t v : polygon) {
      // Rounding sends equal coordinates to the same grid point, so polygons that share a vertex
      // still meet there.
      path.emplace_back(std::llround(positions[2 * v] * kOutlineGrid), std::llround(positions[2 * v + 1] * kOutlineGrid));
    }
  }
  return contoursOf(std::move(grid));
}

QPainterPath directPath(std::span<const float> positions, const std::vector<Fan>& polygons) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  std::size_t elements = 0;
  // Per polygon one move, size - 1 lines and at most one closing line.
  for (const Fan& polygon : polygons) elements += polygon.size() + 1;
  out.reserve(static_cast<int>(elements));
  for (const Fan& polygon : polygons) {
    out.moveTo(positions[2 * polygon[0]], positions[2 * polygon[0] + 1]);
    for (std::size_t i = 1; i < polygon.size(); ++i)
      out.lineTo(positions[2 * polygon[i]], positions[2 * polygon[i] + 1]);
    out.closeSubpath();
  }
  return out;
}

}  // namespace

QPainterPath MeshOutline::fromTriangles(std::span<const float> positions, std::span<const quint16> indices,
                                        MeshFillMode mode) {
  if (mode == MeshFillMode::united) return unitedOf(positions, indices).path();
  return directPath(positions, orientedPolygons(positions, indices));
}

OutlineContours MeshOutline::unitedOf(std::span<const float> positions, std::span<const quint16> indices) {
  return unitedContours(positions, orientedPolygons(positions, indices));
}

OutlineContours MeshOutline::unitedOf(std::span<const OutlineGridPolygon> polygons) {
  // These points are on the grid already and their turning is taken as given: a clockwise polygon
  // would cancel a counter-clockwise one where they overlap.
  ClipperLib::Paths grid;
  grid.reserve(polygons.size());
  for (const OutlineGridPolygon& polygon : polygons) {
    ClipperLib::Path& path = grid.emplace_back();
    path.reserve(polygon.size());
    for (const OutlineGridPoint& p : polygon) path.emplace_back(p.x, p.y);
  }
  return contoursOf(std::move(grid));
}
