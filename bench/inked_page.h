#pragma once

// A heavily inked page shown through its backing images, as a page view
// shows it, for the ink benchmarks: finished 50-point fountain strokes over
// an A4 page at 6 device pixels per millimetre, and the turns of a view's
// event loop that bring it to rest.
#include "folira/drawpath/fountain_geometry_loader.h"
#include "folira/drawpath/page_ink_image.h"
#include "frame_times.h"
#include "handwriting_strokes.h"
#include "thread_cpu_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace inked_page {

constexpr int kStrokes = 20000;
constexpr int kPointsPerStroke = 50;
// An A4 page in millimetres, shown at 6 device pixels per millimetre.
inline const QRectF kPage(0, 0, 210, 297);
constexpr double kPixelsPerMillimetre = 6.0;

// count strokes spread over the area; each call makes new point lists.
// algorithm: 2 for fountain ink, 0 for the plain pen's segment ink.
inline std::vector<DrawPathInfo> strokesOver(int count, const QRectF& area, const QString& prefix,
                                             qint64 algorithm = 2) {
  std::vector<DrawPathInfo> strokes;
  strokes.reserve(count);
  const int columns = std::max(1, int(area.width() / 12));
  const int rows = std::max(1, (count + columns - 1) / columns);
  for (int i = 0; i < count; ++i) {
    const QPointF origin(area.left() + (i % columns) * area.width() / columns,
                         area.top() + (i / columns) * (area.height() - 6) / rows);
    DrawPathInfo::Fields fields =
        fountainStroke(prefix + QString::number(i), StrokePointList::make(handwriting(kPointsPerStroke, origin, i)))
            .fields();
    fields.strokeAlgorithmVersion = algorithm;
    strokes.emplace_back(std::move(fields));
  }
  return strokes;
}

// Wall time of the work; its UI-thread CPU time goes to cpuFrames when given.
template <typename Work>
double timedMs(Work&& work, FrameTimes* cpuFrames = nullptr) {
  const double cpuBefore = threadCpuMs();
  QElapsedTimer timer;
  timer.start();
  work();
  if (cpuFrames) cpuFrames->add(threadCpuMs() - cpuBefore);
  return double(timer.nsecsElapsed()) / 1e6;
}

// dpr: device pixels per pixel of the view, as a high-density screen has.
inline QImage frameImage(double dpr = 1) {
  QImage image((kPage.size() * kPixelsPerMillimetre * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  return image;
}

// A clip (in device pixels) paints only there, as a view repaints a region.
inline double paintPage(QImage& frame, PageInkImage& ink, double scale = kPixelsPerMillimetre, QPointF shift = {},
                        const PageInkImage::Overlays& overlays = {}, const QRegion& clip = {}) {
  return timedMs([&] {
    QPainter painter(&frame);
    if (!clip.isEmpty()) painter.setClipRegion(clip);
    painter.translate(shift);
    painter.scale(scale, scale);
    ink.paint(painter, overlays);
  });
}

// Whether the ink asked for a repaint since the last paint, as a view
// learns it through update(): it starts asking.
struct RepaintAsked {
  bool asked = true;
  std::function<void()> callback() {
    return [this] { asked = true; };
  }
};

// A turn of a view's event loop: it waits for events (a frame's time at
// most), handles them and repaints if the ink asked for it.
inline void viewTurn(QImage& frame, PageInkImage& ink, RepaintAsked& repaint) {
  QTimer frameTime;
  frameTime.start(16);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!std::exchange(repaint.asked, false)) return;
  paintPage(frame, ink);
}

// Turns of the loop until every stroke has its geometry and the backing is
// laid; the UI-thread CPU time of each turn (its events and its paint) goes
// to turns when given.
inline void settle(QImage& frame, PageInkImage& ink, RepaintAsked& repaint, FrameTimes* turns) {
  QElapsedTimer waited;
  waited.start();
  do {
    timedMs([&] { viewTurn(frame, ink, repaint); }, turns);
  } while ((FountainGeometryLoader::instance().pendingCount() > 0 || ink.isRasterising() || !ink.paintedExactly()) &&
           waited.elapsed() < 120000);
}

// The page with finished strokes settled: their geometry built and the
// backing laid at the page's scale.
struct SettledPage {
  explicit SettledPage(int count, const QString& prefix, double dpr = 1)
      : SettledPage(strokesOver(count, kPage, prefix), dpr) {}
  // Strokes given again keep the geometry built for them before.
  SettledPage(std::vector<DrawPathInfo> given, double dpr) : strokes(std::move(given)), frame(frameImage(dpr)) {
    ink.setStrokes(strokes);
    settle(frame, ink, repaint, nullptr);
  }
  std::vector<DrawPathInfo> strokes;
  RepaintAsked repaint;
  PageInkImage ink{kPage, repaint.callback()};
  QImage frame;
};

}  // namespace inked_page
