#include "folira/drawpath/mesh_outline.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Outlines are computed on a grid of 1/65536 of the stroke's unit, far below
// anything a zoom can show.
constexpr double kGrid = 65536.0;

ClipperLib::IntPoint toGrid(std::span<const float> positions, std::size_t vertex) {
  return {static_cast<ClipperLib::cInt>(std::llround(positions[2 * vertex] * kGrid)),
          static_cast<ClipperLib::cInt>(std::llround(positions[2 * vertex + 1] * kGrid))};
}

// Polygons turn counter-clockwise before the union, so that under the
// non-zero rule overlapping pieces add up instead of cancelling.
void addPolygon(ClipperLib::Path& polygon, ClipperLib::Paths& out) {
  const double area = ClipperLib::Area(polygon);
  if (area == 0) {
    polygon.clear();
    return;
  }
  if (area < 0) ClipperLib::ReversePath(polygon);
  out.push_back(std::move(polygon));
  polygon.clear();
}

ClipperLib::Paths polygonsOf(std::span<const float> positions, std::span<const quint16> indices) {
  const std::size_t vertexCount = positions.size() / 2;
  const std::size_t cornerCount = indices.empty() ? vertexCount : indices.size();
  auto vertexAt = [&](std::size_t corner) -> std::size_t { return indices.empty() ? corner : indices[corner]; };
  ClipperLib::Paths polygons;
  ClipperLib::Path fan;
  std::size_t apex = SIZE_MAX;
  std::size_t last = SIZE_MAX;
  for (std::size_t t = 0; t + 2 < cornerCount; t += 3) {
    const std::size_t a = vertexAt(t), b = vertexAt(t + 1), c = vertexAt(t + 2);
    if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
    if (a == apex && b == last) {
      fan.push_back(toGrid(positions, c));
    } else {
      addPolygon(fan, polygons);
      fan = {toGrid(positions, a), toGrid(positions, b), toGrid(positions, c)};
      apex = a;
    }
    last = c;
  }
  addPolygon(fan, polygons);
  return polygons;
}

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
  while (polygons.size() > kGroup) {
    ClipperLib::Paths next;
    for (std::size_t i = 0; i < polygons.size(); i += kGroup) {
      const auto end = polygons.begin() + static_cast<std::ptrdiff_t>(std::min(polygons.size(), i + kGroup));
      ClipperLib::Paths group = unite(polygons.begin() + static_cast<std::ptrdiff_t>(i), end);
      next.insert(next.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
    }
    if (next.size() >= polygons.size()) break;
    polygons = std::move(next);
  }
  return unite(polygons.begin(), polygons.end());
}

}  // namespace

QPainterPath MeshOutline::fromTriangles(std::span<const float> positions, std::span<const quint16> indices,
                                        MeshFillMode mode) {
  ClipperLib::Paths contours = polygonsOf(positions, indices);
  if (mode == MeshFillMode::united) contours = uniteInGroups(std::move(contours));
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const ClipperLib::Path& contour : contours) {
    if (contour.size() < 3) continue;
    path.moveTo(contour.front().X / kGrid, contour.front().Y / kGrid);
    for (std::size_t i = 1; i < contour.size(); ++i) path.lineTo(contour[i].X / kGrid, contour[i].Y / kGrid);
    path.closeSubpath();
  }
  return path;
}
