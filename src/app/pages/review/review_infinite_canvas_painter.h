#pragma once

#include "services/review_resolved_content.h"

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class StrokePointList;

class QPainter;

// Paints the answer's infinite canvas read-only under the canvas view
// matrix: its background grid or dots, then the other cards' rectangle
// highlights, the strokes, the objects, the tape outlines and the answer's
// own highlight on top. Canvas millimetres are moved by the scene offset.
class ReviewInfiniteCanvasPainter {
 public:
  static constexpr double sceneOffset = 3527.7777777777774;
  static constexpr double backgroundSpacing = 48;
  static constexpr QRgb gridColor = 0xFFE5EAF3;
  static constexpr QRgb dotColor = 0xFFDBE2F1;

  struct Fields {
    int revision = 0;
    QColor backgroundColor = Qt::white;
    bool darkMode = false;
    bool invertCanvasColors = false;
    std::function<void()> onImageLoaded;
    std::shared_ptr<const ReviewDocumentPreview> preview;
    std::optional<QString> studySetDirectory;
    // Told the visible canvas rectangle (millimetres) on every paint.
    std::function<void(const QRectF&)> onViewportChanged;
    // The boxes of the strokes' points by point list, kept by the host
    // between paints so that culling makes no pass over unchanged strokes.
    std::unordered_map<const StrokePointList*, QRectF>* strokeBounds = nullptr;
    // For a host that pans: the strokes in view change from frame to frame,
    // and one new to the view whose outline is not built yet is drawn as a
    // quick stand-in while a worker builds it. The host repaints when the
    // outlines arrive (ReviewStrokeGeometryArrivals).
    bool deferGeometry = false;
  };

  explicit ReviewInfiniteCanvasPainter(Fields fields) : _fields(std::move(fields)) {}

  // canvas is in view coordinates; matrix maps the scene to the view.
  void paint(QPainter& canvas, QSize size, const QTransform& matrix) const;
  bool shouldRepaint(const ReviewInfiniteCanvasPainter& old) const;

  // The canvas rectangle (millimetres) that a view of this size shows.
  static QRectF visibleCanvasRect(QSize size, const QTransform& matrix);

 private:
  void _paintBackground(QPainter& canvas, QSize size, const QTransform& matrix) const;
  void _paintExtractHighlights(QPainter& canvas, bool selected) const;
  // Only the strokes that reach into the visible rectangle.
  void _paintDrawPaths(QPainter& canvas, const QRectF& visible) const;
  void _paintObjects(QPainter& canvas) const;
  void _paintTapes(QPainter& canvas) const;

  Fields _fields;
};
