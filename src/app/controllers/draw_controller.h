#pragma once

#include "controllers/draw_path_chage_info.h"
#include "controllers/draw_tool_type.h"
#include "controllers/eraser_setting.h"
#include "controllers/path_setting.h"
#include "controllers/pen_box_pen.h"
#include "controllers/stroke_repository.h"
#include "database/models/study_set.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/module_setting_repos.h"
#include "utils/draw_mode.h"
#include "toolkit/async/shared_task.h"
#include "toolkit/rx/rx.h"
#include "utils/spatial_index.h"

#include <QRectF>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

// The drawing-tool settings of the open study set and the strokes of every
// one of its drawing surfaces.
//
// Strokes: one list per
// canvas scope (a document, a mind-map scope or a card canvas). Every write
// goes through the repository first; only after it succeeded do the lists
// and indexes change and a change notice goes out, so what listeners see is
// always what is stored. Runs on the UI event loop; its coroutines keep the
// controller alive, so it must be owned by a shared_ptr.
class DrawController : public std::enable_shared_from_this<DrawController> {
 public:
  // Free canvases are in millimetres: a cell of 16 mm.
  static constexpr double canvasIndexCellSize = 16;

  static inline const QString settingsModuleName = QStringLiteral("drawSettings");

  // Both repositories work over the one application database.
  explicit DrawController(std::optional<StudySet> initialStudySet = std::nullopt,
                          std::shared_ptr<StrokeRepository> drawPathRepos = std::make_shared<DrawPathRepos>(),
                          std::shared_ptr<ModuleSettingRepos> moduleSettingRepos = std::make_shared<ModuleSettingRepos>());

  // Without a study set the store serves an empty one, whose loads find no
  // strokes. Starts loading the settings.
  void onInit();
  // Running loads then end without storing anything.
  void onClose();
  bool isClosed() const { return _closed; }
  const StudySet& currentSet() const { return _currentSet; }

  // What is loaded so far; starts the load of an unloaded scope.
  const DrawPathList& getDocumentDrawPath(const QString& scope);
  QCoro::Task<DrawPathList> getDocumentDrawPathAsync(QString scope);
  QCoro::Task<void> ensureLoadedAsync(QString scope);
  QCoro::Task<std::shared_ptr<DrawPath>> getDrawPathAsync(QString scope, QString id);
  DrawPathList getPageDrawPath(const QString& scope, qint64 pageNumber);
  // While the scope loads: the page's early snapshot when it has arrived.
  DrawPathList getPageDrawPathForPaint(const QString& scope, qint64 pageNumber);
  DrawPathList queryCanvasPaths(const QString& scope, const QRectF& rect);
  DrawPathList queryCanvasMarkerPaths(const QString& scope, const QRectF& rect);

  QCoro::Task<bool> addPathAsync(QString scope, DrawPathList strokes);
  // The strokes that were deleted.
  QCoro::Task<DrawPathList> deletePathAsync(QString scope, QStringList ids);
  QCoro::Task<bool> updatePathAsync(QString scope, DrawPathList changed);
  QCoro::Task<bool> replacePathAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths);
  // The given stored strokes become the ones painters skip; empty shows all.
  void replaceUnVisable(DrawPathList strokes);
  // Drops everything; scopes load again on their next access.
  QCoro::Task<void> reloadAsync();

  // Settings. Every operation saves the whole document; a failed save is
  // logged, never reported to the caller.
  QCoro::Task<void> setCurrentToolAsync(DrawToolType tool, bool clearSelectedPenBox = false);
  QCoro::Task<void> setDrawModeAsync(DrawMode mode);
  QCoro::Task<void> setAutoSwitchToEraserAsync(bool enabled);
  QCoro::Task<void> setPressureEraserSensitivityAsync(double sensitivity);
  // pencil and eraser have none: std::invalid_argument.
  PathSetting& getPathSettingByTool(DrawToolType tool);
  // An id not in the box raises std::invalid_argument and changes nothing.
  QCoro::Task<void> selectPenBoxPenAsync(QString penId);
  QCoro::Task<void> clearSelectedPenBoxAsync();
  QCoro::Task<PenBoxPen> addCurrentToolToPenBoxAsync(DrawToolType tool);
  QCoro::Task<void> removePenBoxPenAsync(QString penId);
  QCoro::Task<void> reorderPenBoxPensAsync(int oldIndex, int newIndex);
  QCoro::Task<void> selectPaletteSlotAsync(PathSetting& setting, int slot, std::optional<QString> penBoxPenId = {});
  QCoro::Task<void> replacePaletteSlotColorAsync(PathSetting& setting, int slot, QRgb color,
                                                 std::optional<QString> penBoxPenId = {});
  QCoro::Task<void> persistPathSettingAsync(PathSetting& setting, std::optional<QString> penBoxPenId = {});
  QCoro::Task<void> saveSettingsAsync();
  // Finishes once the settings that onInit started loading are in place.
  QCoro::Task<void> settingsLoadedAsync();

  tk::Rx<DrawToolType> currentTool{DrawToolType::pen};
  tk::Rx<DrawMode> drawMode{DrawMode::stylus};
  tk::Rx<bool> autoSwitchToEraser{true};
  PathSetting penSetting;
  PathSetting ballPointPenSetting;
  PathSetting markerSetting;
  EraserSetting eraserSetting;
  tk::Rx<std::vector<PenBoxPen>> penBoxPens;
  tk::Rx<std::optional<QString>> selectedPenBoxId;

  // The latest change notice; none after a full reload.
  tk::Rx<std::shared_ptr<const DrawPathChageInfo>> drawPathChageInfo;
  // Rises whenever what is painted may change without a notice.
  tk::Rx<qint64> strokeVisibilityRevision{0};

 private:
  struct _RunningLoad {
    quint64 serial;
    tk::SharedTask<void> task;
  };
  using Index = SpatialIndex<std::shared_ptr<DrawPath>>;

  QCoro::Task<void> _loadSettingAsync();
  void _setDefaultSettings();
  // Tells whether the document still held widths in points.
  bool _applySettingsFromMap(const tk::Json& document);
  void _applyEraserSettingFromMap(const tk::Json& map, bool legacy);
  static double _migratePdfSettingWidth(bool legacy, double width);
  tk::Json _getCurrentSettingsMap();
  tk::Json _getEraserSettingMap() const;

  QCoro::Task<void> _ensureLoadFromDbAsync(QString scope);
  QCoro::Task<void> _reloadDocumentBufferAsync(QString scope);
  void _onPageReady(const QString& scope, qint64 generation, qint64 pageNumber, const DrawPathList& strokes);
  void _startLoad(const QString& scope);
  DrawPathList& _loadedBuffer(const QString& scope);
  void _indexCanvasPaths(const QString& scope, const DrawPathList& strokes);
  void _unindex(const QString& scope, const DrawPathList& strokes);
  void _publish(const QString& scope, DrawPathList oldPaths, DrawPathList newPaths, EDrawPathChageType type);
  void _raiseVisibilityRevision();
  void _removeUnVisable(const QSet<QString>& ids);
  static DrawPathList _query(std::unordered_map<QString, Index>& indexes, const QString& scope, const QRectF& rect);

  std::optional<StudySet> initialStudySet;
  StudySet _currentSet;
  std::shared_ptr<StrokeRepository> _drawPathRepos;
  std::shared_ptr<ModuleSettingRepos> _moduleSettingRepos;
  std::optional<tk::SharedTask<void>> _settingsLoad;
  std::unordered_map<QString, DrawPathList> _documentBuffers;
  std::unordered_map<QString, std::map<qint64, DrawPathList>> _loadingPageSnapshots;
  std::unordered_map<QString, Index> _canvasIndexes;
  std::unordered_map<QString, Index> _canvasMarkerIndexes;
  DrawPathList _unVisablePaths;
  qint64 _loadGeneration = 0;
  std::unordered_map<QString, _RunningLoad> _loadingFutures;
  quint64 _loadSerial = 0;
  bool _closed = false;
};
