#pragma once

#include "controllers/infinite_canvas_tool_type.h"
#include "database/models/infinite_canvas_config.h"
#include "toolkit/rx/rx.h"

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

// The search hit shown on one canvas, in canvas millimetres.
struct InfiniteCanvasSearchHighlight {
  QString filePathName;
  QRectF rect;
  bool operator==(const InfiniteCanvasSearchHighlight&) const = default;
};

// One canvas viewport on screen, as its view registered it. The view owns
// the matrix and the callbacks and keeps them valid until it unregisters.
struct _InfiniteCanvasViewportState {
  tk::Rx<QTransform>* transformationController = nullptr;
  std::function<QSizeF()> viewportSize;
  std::function<void()> onRepaint;
  // The view that registered the entry: only it may remove it.
  const void* owner = nullptr;
};

// The canvas configurations and viewports of the open study set. A view
// matrix maps scene coordinates (canvas millimetres plus sceneOffset on
// both axes) to viewport pixels; its zoom is pixels per millimetre.
class InfiniteCanvasController {
 public:
  static constexpr double sceneOffset = 3527.7777777777774;
  static constexpr double minZoom = 0.14173228346456695;
  static constexpr double maxZoom = 22.67716535433071;
  static constexpr double zoomStep = 1.2;
  static constexpr double realSizeZoom = 2.834645669291339;

  virtual ~InfiniteCanvasController() = default;

  // Repaints every canvas viewport that shows the scope.
  virtual void refreshDocument(const QString& filePathName) = 0;

  // The scope's configuration, read or created once however many ask at
  // the same time; raises a StateError when it cannot be created.
  virtual QCoro::Task<InfiniteCanvasConfig> ensureConfigAsync(QString filePathName) = 0;
  // Drops what is loaded and reads the open scopes again.
  virtual QCoro::Task<void> reloadAsync() = 0;

  // Moves the canvas of the viewport so that the rectangle (millimetres)
  // is in its centre, zoomed to fit unless preserveZoom.
  virtual QCoro::Task<void> centerOnCanvasRectAsync(QString filePathName, QRectF rect, int viewportIndex,
                                                    bool preserveZoom = false) = 0;
  // Marks the rectangle on the canvas as the picked search hit.
  virtual void showSearchHighlight(QRectF rect, QString filePathName) = 0;
  // The canvas point (millimetres) in the middle of the viewport that shows
  // the scope; none while the viewport's size is not known.
  virtual std::optional<QPointF> getViewportCenterInCanvas(const QString& filePathName, int viewportIndex) const = 0;
  // The scope's cached configuration, if loaded.
  virtual std::optional<InfiniteCanvasConfig> getConfig(const QString& filePathName) const = 0;
  // Stores the background; true at once when it is already the scope's.
  // A stored change raises configRevision and repaints the scope.
  virtual QCoro::Task<bool> updateBackgroundStyleAsync(QString filePathName, InfiniteCanvasBackgroundStyle style) = 0;

  // Observers hear only real changes.
  virtual void setCurrentTool(InfiniteCanvasToolType tool) = 0;

  // The viewport registry, by viewport index and then scope. A later
  // registration replaces an earlier one; unregistering removes the entry
  // only for the view that made it.
  virtual void registerViewport(_InfiniteCanvasViewportState state, const QString& filePathName, int viewportIndex) = 0;
  virtual void unregisterViewport(const QString& filePathName, int viewportIndex, const void* owner) = 0;
  virtual std::optional<QTransform> getViewportMatrix(const QString& filePathName, int viewportIndex) const = 0;
  // Shows the matrix without saving it.
  virtual QCoro::Task<void> restoreViewportMatrixAsync(QString filePathName, QTransform matrix, int viewportIndex) = 0;
  // Stores the viewport's matrix as the document's saved view.
  virtual QCoro::Task<void> saveViewportMatrixAsync(QString filePathName, int viewportIndex) = 0;
  // One zoom step about the viewport centre, then save.
  virtual QCoro::Task<void> zoomDocumentAsync(QString filePathName, int viewportIndex, bool zoomIn) = 0;
  virtual QCoro::Task<void> setZoomDocumentAsync(QString filePathName, int viewportIndex, double scale) = 0;
  // Scrolls by 0.8 of the viewport height; the content moves up when up.
  virtual QCoro::Task<void> pullDocumentAsync(QString filePathName, bool up, int viewportIndex) = 0;

  // The largest axis scale of a view matrix.
  static double zoomOf(const QTransform& matrix);
  // A saved view is shown only when it is finite, invertible and inside
  // the zoom range; otherwise canvas (0, 0) is at the centre at zoom 1.
  static QTransform buildInitialMatrix(QSizeF viewportSize, const std::optional<QTransform>& storedMatrix);
  static bool isUsableViewMatrix(const QTransform& matrix);
  // Canvas (0, 0) at origin (viewport pixels) at the scale; a scale that is
  // not a finite positive number is 1.
  static QTransform createCardCanvasInitialMatrix(QPointF origin, double scale);
  static QPointF sceneToCanvas(QPointF scene) { return scene - QPointF(sceneOffset, sceneOffset); }
  static QPointF canvasToScene(QPointF canvas) { return canvas + QPointF(sceneOffset, sceneOffset); }

  tk::Rx<InfiniteCanvasToolType> currentTool{InfiniteCanvasToolType::autoExtract};
  tk::Rx<std::optional<InfiniteCanvasSearchHighlight>> searchHighlight;
  tk::Rx<qint64> configRevision{0};
};
