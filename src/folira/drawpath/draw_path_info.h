#pragma once

#include "folira/canvas_text_editor/canvas_draw_object_info.h"
#include "folira/drawpath/stroke_point_list.h"

#include <QColor>
#include <QPointF>

#include <memory>
#include <optional>

// One stroke as the stroke renderer draws it. Immutable once built; the
// point list is shared with the stroke it shows, which is what lets the
// geometry caches recognise it from frame to frame.
class DrawPathInfo final : public CanvasDrawObjectInfo {
 public:
  struct Fields {
    QString id = {};
    // 0: segment geometry; 1 or more: fountain geometry.
    qint64 strokeAlgorithmVersion = 0;
    double traceCalmness = 0.3;
    // Units of the stroke's space per millimetre: 2.834645669291339 on PDF
    // pages, 1 on free canvases.
    double scale = 1.0;
    // Final: opacity and night mode are already applied.
    QColor color = {};
    // Relative to offset.
    std::shared_ptr<const StrokePointList> points = {};
    QPointF offset = {};
    // Full width at pressure 1, in the stroke's units.
    double width = 1.0;
    qint64 version = 0;
    bool isMarker = false;
    // Being drawn right now; points beyond realPointCount are predicted.
    bool isLive = false;
    std::optional<int> realPointCount = std::nullopt;
  };

  explicit DrawPathInfo(Fields fields) : _fields(std::make_shared<const Fields>(withPoints(std::move(fields)))) {}

  const QString& id() const override { return _fields->id; }
  qint64 version() const override { return _fields->version; }
  qint64 strokeAlgorithmVersion() const { return _fields->strokeAlgorithmVersion; }
  double traceCalmness() const { return _fields->traceCalmness; }
  double scale() const { return _fields->scale; }
  const QColor& color() const { return _fields->color; }
  const std::shared_ptr<const StrokePointList>& points() const { return _fields->points; }
  const QPointF& offset() const { return _fields->offset; }
  double width() const { return _fields->width; }
  bool isMarker() const { return _fields->isMarker; }
  bool isLive() const { return _fields->isLive; }
  const std::optional<int>& realPointCount() const { return _fields->realPointCount; }

  const Fields& fields() const { return *_fields; }
  // Whether both are copies of one stroke object, which makes them equal
  // without reading a field.
  bool isCopyOf(const DrawPathInfo& other) const { return _fields == other._fields; }

 private:
  static Fields withPoints(Fields fields) {
    if (!fields.points) fields.points = StrokePointList::make();
    return fields;
  }

  // Shared by the copies: a page's list of thousands of strokes is copied
  // as often as it changes.
  std::shared_ptr<const Fields> _fields;
};
