#pragma once

#include "controllers/infinite_canvas_controller.h"
#include "database/models/study_set.h"
#include "database/repos/infinite_canvas_config_repos.h"
#include "toolkit/async/shared_task.h"

#include <map>
#include <memory>

class DocumentController;

// The canvas controller of the open workspace: configurations loaded or
// created once per scope, the shared canvas tool, the search highlight and
// the registry of on-screen canvas viewports. On the UI event loop only;
// must be owned by a shared_ptr.
class InfiniteCanvasControllerImpl : public InfiniteCanvasController,
                                     public std::enable_shared_from_this<InfiniteCanvasControllerImpl> {
 public:
  // The study set's own id serves until the document controller is there.
  InfiniteCanvasControllerImpl(StudySet studySet, std::shared_ptr<DocumentController> documentController);

  // Starts loading the configurations of the current study set.
  void onInit();

  void refreshDocument(const QString& filePathName) override;
  QCoro::Task<InfiniteCanvasConfig> ensureConfigAsync(QString filePathName) override;
  QCoro::Task<void> reloadAsync() override;
  QCoro::Task<void> centerOnCanvasRectAsync(QString filePathName, QRectF rect, int viewportIndex,
                                            bool preserveZoom = false) override;
  void showSearchHighlight(QRectF rect, QString filePathName) override;
  std::optional<QPointF> getViewportCenterInCanvas(const QString& filePathName, int viewportIndex) const override;
  std::optional<InfiniteCanvasConfig> getConfig(const QString& filePathName) const override;
  QCoro::Task<bool> updateBackgroundStyleAsync(QString filePathName, InfiniteCanvasBackgroundStyle style) override;
  void setCurrentTool(InfiniteCanvasToolType tool) override;
  void registerViewport(_InfiniteCanvasViewportState state, const QString& filePathName, int viewportIndex) override;
  void unregisterViewport(const QString& filePathName, int viewportIndex, const void* owner) override;
  std::optional<QTransform> getViewportMatrix(const QString& filePathName, int viewportIndex) const override;
  QCoro::Task<void> restoreViewportMatrixAsync(QString filePathName, QTransform matrix, int viewportIndex) override;
  QCoro::Task<void> saveViewportMatrixAsync(QString filePathName, int viewportIndex) override;
  QCoro::Task<void> zoomDocumentAsync(QString filePathName, int viewportIndex, bool zoomIn) override;
  QCoro::Task<void> setZoomDocumentAsync(QString filePathName, int viewportIndex, double scale) override;
  QCoro::Task<void> pullDocumentAsync(QString filePathName, bool up, int viewportIndex) override;

 private:
  QCoro::Task<void> _loadConfigsAsync();
  QCoro::Task<InfiniteCanvasConfig> _ensureConfigCoreAsync(QString studySetId, QString filePathName);
  QCoro::Task<bool> _createDefaultConfigAsync(QString studySetId, QString filePathName);
  void _cache(InfiniteCanvasConfig config);
  const _InfiniteCanvasViewportState* _registered(const QString& filePathName, int viewportIndex) const;
  // A registered viewport whose size is positive on both sides.
  const _InfiniteCanvasViewportState* _usable(const QString& filePathName, int viewportIndex) const;
  // Scale s about the viewport centre, keeping the scene point there.
  static QTransform _scaledAboutCentre(const QTransform& matrix, QSizeF size, double scale);
  QCoro::Task<void> _showAndSaveAsync(QString filePathName, int viewportIndex, QTransform matrix);
  QString _studySetId() const;

  StudySet _studySet;
  std::shared_ptr<DocumentController> _documentController;
  InfiniteCanvasConfigRepos _configRepos;
  std::map<QString, InfiniteCanvasConfig> _configs;
  std::map<QString, std::shared_ptr<tk::SharedTask<InfiniteCanvasConfig>>> _configTasks;
  std::map<int, std::map<QString, _InfiniteCanvasViewportState>> _viewports;
};
