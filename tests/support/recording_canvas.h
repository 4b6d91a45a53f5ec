/*
 * Replaces the canvas in tests of code that steers it. Centring and highlighting leave text
 * entries in calls, in the order made, and viewport centres are looked up in a map the test fills.
 * The other overrides do nothing or give a fixed answer, except that setCurrentTool really changes
 * currentTool.
 */
#pragma once

#include "controllers/infinite_canvas_controller.h"

#include <QStringList>

#include <map>
#include <utility>

// A canvas controller that records what it was asked to do and answers the
// viewport centres it was given.
class RecordingCanvas : public InfiniteCanvasController {
 public:
  void refreshDocument(const QString&) override {}
  // Builds a new config on each call and keeps none, so getConfig still answers nullopt
  // afterwards.
  QCoro::Task<InfiniteCanvasConfig> ensureConfigAsync(QString filePathName) override {
    co_return InfiniteCanvasConfig{QString(), filePathName, InfiniteCanvasBackgroundStyle::lightDot};
  }
  QCoro::Task<void> reloadAsync() override { co_return; }
  QCoro::Task<void> centerOnCanvasRectAsync(QString filePathName, QRectF rect, int viewportIndex,
                                            bool preserveZoom) override {
    // Centring "a.pdf" on a rectangle at 10,20 in viewport 0 gives "center a.pdf 10,20 0", with "
    // keeping the zoom" added when asked. The rectangle's width and height are not recorded, so a
    // test cannot check them here.
    calls << QStringLiteral("center %1 %2,%3 %4").arg(filePathName).arg(rect.x()).arg(rect.y()).arg(viewportIndex) +
                 (preserveZoom ? QStringLiteral(" keeping the zoom") : QString());
    co_return;
  }
  void showSearchHighlight(QRectF, QString filePathName) override { calls << "highlight " + filePathName; }
  std::optional<QPointF> getViewportCenterInCanvas(const QString& filePathName, int viewportIndex) const override {
    // The key is file and viewport together: a centre set for viewport 0 is not found for viewport
    // 1, which gets nullopt.
    const auto found = viewportCenters.find({filePathName, viewportIndex});
    return found == viewportCenters.end() ? std::nullopt : std::optional<QPointF>(found->second);
  }
  std::optional<InfiniteCanvasConfig> getConfig(const QString&) const override { return std::nullopt; }
  QCoro::Task<bool> updateBackgroundStyleAsync(QString, InfiniteCanvasBackgroundStyle) override { co_return false; }

  void setCurrentTool(InfiniteCanvasToolType tool) override { currentTool.set(tool); }
  void registerViewport(_InfiniteCanvasViewportState, const QString&, int) override {}
  void unregisterViewport(const QString&, int, const void*) override {}
  std::optional<QTransform> getViewportMatrix(const QString&, int) const override { return std::nullopt; }
  QCoro::Task<void> restoreViewportMatrixAsync(QString, QTransform, int) override { co_return; }
  QCoro::Task<void> saveViewportMatrixAsync(QString, int) override { co_return; }
  QCoro::Task<void> zoomDocumentAsync(QString, int, bool) override { co_return; }
  QCoro::Task<void> setZoomDocumentAsync(QString, int, double) override { co_return; }
  QCoro::Task<void> pullDocumentAsync(QString, bool, int) override { co_return; }

  QStringList calls;
  std::map<std::pair<QString, int>, QPointF> viewportCenters;
};
