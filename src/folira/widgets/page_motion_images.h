#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QTransform>

#include <functional>
#include <map>
#include <optional>

class QPainter;

// While a gesture moves the view, each page the last frame at rest showed
// is drawn from one image of everything painted on it (its page image, its
// underlays and overlays: ink, objects, marks), composed at that frame's
// placement the first time the gesture paints the page, and drawn from the
// nearest pixel to where the page lies now: one image per page and frame
// instead of resampling the page image, the ink and the objects each. A
// frame at rest paints every layer again and lets the images go; once the
// motion ends after a frame drew them, the host is asked for that frame.
// A view that moved a moment ago is likely to move again: after a frame at
// rest that renewed the whole view, its pages are composed as soon as the
// loop is idle, so that the next gesture's first frame only draws them.
// Pages the frame at rest did not show and pages too large for one image
// are painted layer by layer. UI thread only.
class PageMotionImages {
 public:
  static constexpr qint64 maxPixels = 16 * 1024 * 1024;
  // How often a view drawn from the images looks whether its motion ended.
  static constexpr int restCheckMs = 20;
  // How long after its last frame in motion a view composes its pages when
  // idle.
  static constexpr int composeWhenIdleMs = 2000;

  using PaintPage = std::function<void(QPainter&)>;

  // isMoving: whether a gesture or its inertia moves the view. repaint asks
  // the host for a frame at rest.
  PageMotionImages(std::function<bool()> isMoving, std::function<void()> repaint);

  bool isMoving() const { return _isMoving(); }
  // A frame at rest: painter maps document units to the device, visible is
  // the part of the document it shows.
  void rest(const QPainter& painter, const QRectF& visible);
  // Draws the page (rect in document units) from its image, composing it
  // first with paintPage, under the placement of the last frame at rest;
  // false, drawing nothing, for a page painted layer by layer.
  bool draw(QPainter& painter, int pageNumber, const QRectF& rect, const PaintPage& paintPage);
  // Composes the page as draw would, once the loop is idle, when the frame
  // at rest renewed the whole view soon after a motion; a frame at rest
  // drops what still waits.
  void composeWhenIdle(int pageNumber, const QRectF& rect, PaintPage paintPage);

 private:
  struct Rest {
    QTransform device;
    // The device pixels the frame showed.
    QRect shown;
    qreal pixelRatio = 1;
    // Whether the frame renewed every pixel it showed.
    bool whole = false;
  };
  struct Waiting {
    QRectF rect;
    PaintPage paintPage;
  };
  struct Composed {
    // Null for a page painted layer by layer.
    QImage image;
    // In the device pixels of the frame at rest.
    QRect pixels;
  };

  Composed _compose(const QRectF& rect, const PaintPage& paintPage) const;
  void _onRestCheck();
  void _composeWaiting();

  std::function<bool()> _isMoving;
  std::function<void()> _repaint;
  std::optional<Rest> _rest;
  std::map<int, Composed> _pages;
  std::map<int, Waiting> _waiting;
  QTimer _restCheck;
  QTimer _idleCompose;
  QElapsedTimer _sinceMotion;
};
