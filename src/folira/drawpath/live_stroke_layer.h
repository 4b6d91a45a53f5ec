#pragma once

#include "folira/drawpath/draw_path_info.h"
#include "folira/drawpath/fountain_polygon.h"
#include "folira/drawpath/stroke_renderer.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <vector>

class QPainter;

// Live fountain strokes kept in an image of the device from frame to frame.
// A growing stroke changes only at its end: a frame clears the pixels of the
// polygons that changed since the last one (the old end and the new
// polygons) and fills there every polygon that reaches them, so the image
// stays what filling the whole outline at once gives, while a frame costs
// the same however long the stroke has grown. A stroke that leaves the
// overlay (committed or cancelled) is cleared from the image; a new device
// transform lays everything again. UI thread only.
class LiveStrokeLayer {
 public:
  // Whether the layer draws the stroke: a live fountain stroke.
  static bool draws(const DrawPathInfo& stroke);
  // Brings the image up to this frame's live strokes on a device of that
  // transform and pixel size; strokes of earlier frames missing here leave
  // the image. Answers the device pixels that changed, so that a host can
  // repaint only them; a second call with the same strokes changes nothing.
  QRegion advance(const QTransform& device, QSize size, const std::vector<DrawPathInfo>& strokes);
  // Draws the layer's strokes, in their order, on a painter that
  // paintsScaledRasterImage(), advancing first.
  void paint(QPainter& canvas, const std::vector<DrawPathInfo>& strokes);
  // Draws live strokes of every pen as the renderer orders them: on a
  // painter that paintsScaledRasterImage(), markers, then the layer's
  // strokes, then segment ink, which the renderer draws whole; on any
  // other, the renderer draws them all.
  void paintAmong(QPainter& canvas, const std::vector<DrawPathInfo>& strokes, const StrokeRenderOptions& options);
  // The device of the last frame, for a host that advances the layer
  // between paints to repaint only the pixels that changed; an empty size
  // before the first frame.
  const QTransform& device() const { return _device; }
  QSize size() const { return _image.size(); }

 private:
  // One stroke as the image holds it: its outline polygons and the device
  // pixels each may ink.
  struct Track {
    QString id;
    QRgb colour = 0;
    QPointF offset;
    double factor = 0;
    std::vector<FountainPolygonPtr> polygons;
    std::vector<QRect> boxes;
    QRect inked;
    bool seen = false;
  };

  bool _begin(const QTransform& device, QSize size);
  Track& _trackFor(const DrawPathInfo& stroke);
  void _advance(Track& track, const DrawPathInfo& stroke, QRegion& dirty) const;
  void _refill(const QRegion& dirty);
  void _markCells(const QRect& rect);
  void _blit(QPainter& canvas) const;

  QTransform _device;
  QImage _image;
  std::vector<Track> _tracks;
  // Cells of the image that may hold ink, row by row.
  std::vector<bool> _inkedCells;
  int _columns = 0;
};
