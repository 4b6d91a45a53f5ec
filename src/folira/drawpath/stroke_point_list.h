#pragma once

#include "folira/drawpath/draw_point.h"
#include "folira/drawpath/stroke_point.h"

#include <QRectF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <typeindex>
#include <utility>
#include <vector>

// The point list of one stroke, shared by the records and draw objects that
// show it. Geometry computed for exactly these points is attached to the list
// itself, so it lives as long as the list and no longer. A list is never
// copied: an equal list made elsewhere is another list with its own serial.
// Only the UI thread touches attachments; a live stroke grows its own list in
// place.
class StrokePointList {
 public:
  static std::shared_ptr<StrokePointList> make(std::vector<StrokePoint> points = {});
  static std::shared_ptr<StrokePointList> fromDrawPoints(std::span<const DrawPoint> points);

  StrokePointList(const StrokePointList&) = delete;
  StrokePointList& operator=(const StrokePointList&) = delete;

  const std::vector<StrokePoint>& points() const { return _points; }
  std::size_t size() const { return _points.size(); }
  bool empty() const { return _points.empty(); }
  const StrokePoint& operator[](std::size_t index) const { return _points[index]; }
  const StrokePoint& front() const { return _points.front(); }
  const StrokePoint& back() const { return _points.back(); }

  // The box the points span and their highest pressure (at least 1), from
  // which painters and indexes grow the ink's extent. Kept with the points,
  // since hit tests, indexes and tile invalidation ask it of every stroke
  // they meet, on workers too. Not for an empty list.
  struct Extent {
    QRectF box;
    double peakPressure = 1;
  };
  const Extent& extent() const { return _extent; }

  void append(const StrokePoint& point);
  void removeLast();

  // Unique for the life of the process; stands for the identity of the
  // list's point objects where caches must tell one stroke from another.
  std::uint64_t serial() const { return _serial; }

  bool hasAttachments() const { return !_attachments.empty(); }

  template <typename T>
  T* findAttachment() const {
    for (const auto& [type, value] : _attachments) {
      if (type == std::type_index(typeid(T))) return static_cast<T*>(value.get());
    }
    return nullptr;
  }

  template <typename T>
  T& attachment() const {
    if (T* present = findAttachment<T>()) return *present;
    auto created = std::make_shared<T>();
    T& result = *created;
    _attachments.emplace_back(std::type_index(typeid(T)), std::move(created));
    return result;
  }

 private:
  explicit StrokePointList(std::vector<StrokePoint> points);

  void _measure();
  void _grow(const StrokePoint& point);
  void _frameEdges();

  std::vector<StrokePoint> _points;
  // Left, top, right and bottom of the points.
  std::array<double, 4> _edges{};
  Extent _extent;
  std::uint64_t _serial;
  mutable std::vector<std::pair<std::type_index, std::shared_ptr<void>>> _attachments;
};
