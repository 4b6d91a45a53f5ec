#pragma once

#include "controllers/draw_controller_scope_strokes.h"
#include "controllers/draw_path_chage_info.h"
#include "models/draw_tool_type.h"
#include "controllers/eraser_setting.h"
#include "controllers/path_setting.h"
#include "controllers/pen_box_pen.h"
#include "database/repos/stroke_repository.h"
#include "database/models/study_set.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/module_setting_repos.h"
#include "utils/draw_mode.h"
#include "toolkit/async/async_mutex.h"
#include "toolkit/async/serial_queue.h"
#include "toolkit/async/single_flight.h"
#include "toolkit/rx/rx.h"
#include "toolkit/rx/signal.h"
#include "utils/stroke_loader.h"

#include <QRectF>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

// The drawing-tool settings of the open study set and the strokes of every
// one of its drawing surfaces.
//
// Strokes: one set per canvas scope (a document, a mind-map scope or a card
// canvas), kept by page and by canvas region. The changes of one scope run
// one after the other, each on the result of the one before, and so does
// its load. Every write goes through the repository first; only after it
// succeeded does memory change and a change notice go out, so what listeners
// see is always what is stored. A write that ends after a reload changed
// nothing in memory: the reload brings it. Runs on the UI event loop; its
// coroutines keep the controller alive, so it must be owned by a shared_ptr.
class DrawController : public std::enable_shared_from_this<DrawController> {
 public:
  static inline const QString settingsModuleName = QStringLiteral("drawSettings");

  // Both repositories work over the one application database.
  explicit DrawController(std::optional<StudySet> initialStudySet = std::nullopt,
                          std::shared_ptr<StrokeRepository> drawPathRepos = std::make_shared<DrawPathRepos>(),
                          std::shared_ptr<ModuleSettingRepos> moduleSettingRepos = std::make_shared<ModuleSettingRepos>());

  // Without a study set the store serves an empty one, whose loads find no
  // strokes. Starts loading the settings.
  void onInit();
  // Running loads then end without storing anything; later changes raise
  // StateError.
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
  DrawPathList getPageDrawPathForPaint(const QString& scope, qint64 pageNumber) {
    return *getPageDrawPathListForPaint(scope, pageNumber);
  }
  // The same, as the very list of the last call while the page's strokes
  // stay as they are.
  std::shared_ptr<const DrawPathList> getPageDrawPathListForPaint(const QString& scope, qint64 pageNumber);
  DrawPathList queryCanvasPaths(const QString& scope, const QRectF& rect);
  DrawPathList queryCanvasMarkerPaths(const QString& scope, const QRectF& rect);
  // The viewer of a scope tells which page it shows: loads of the scope
  // bring that page first. The provider stays while the answer lives; a
  // later one for the same scope takes its place.
  tk::Subscription providePageInView(const QString& scope, std::function<std::optional<qint64>()> pageInView);

  QCoro::Task<bool> addPathAsync(QString scope, DrawPathList strokes);
  // The strokes that were deleted.
  QCoro::Task<DrawPathList> deletePathAsync(QString scope, QStringList ids);
  QCoro::Task<bool> updatePathAsync(QString scope, DrawPathList changed);
  QCoro::Task<bool> replacePathAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths);
  // The given stored strokes become the ones painters skip; empty shows all.
  void replaceUnVisable(DrawPathList strokes);
  // Drops everything at once, then loads the scopes that were loaded again,
  // each sending a replace notice from what it held to what is stored.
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

  // One notice per change of a scope's strokes.
  tk::Signal<DrawPathChageInfo> drawPathChageInfo;
  // With the scope whose painting may have changed without a notice: its
  // early page or its load arrived, or strokes were hidden or shown.
  tk::Signal<QString> repaintRequested;

 private:
  // What runs one after the other for a scope.
  struct ScopeTurns {
    tk::SerialQueue changes;
    tk::SingleFlight<void> load;
  };
  struct PageInView {
    quint64 serial;
    std::function<std::optional<qint64>()> page;
  };

  QCoro::Task<void> _loadSettingAsync();
  void _setDefaultSettings();
  // Tells whether the document still held widths in points.
  bool _applySettingsFromMap(const tk::Json& document);
  void _applyEraserSettingFromMap(const tk::Json& map, bool legacy);
  static double _migratePdfSettingWidth(bool legacy, double width);
  tk::Json _getCurrentSettingsMap();
  tk::Json _getEraserSettingMap() const;

  ScopeTurns& _turnsOf(const QString& scope);
  // The scope's strokes as loaded since the last reload; nullptr otherwise
  // or once closed.
  DrawControllerScopeStrokes* _heldScope(const QString& scope, qint64 generation);
  // In the scope's turn: loads it unless held or closed. Raises load
  // errors.
  QCoro::Task<void> _ensureLoadedInTurnAsync(QString scope);
  // The same for a change: raises StateError once closed. The load
  // generation the change starts in.
  QCoro::Task<qint64> _loadForChangeAsync(QString scope);
  QCoro::Task<void> _loadScopeAsync(QString scope);
  QCoro::Task<bool> _addInTurnAsync(QString scope, DrawPathList strokes);
  QCoro::Task<DrawPathList> _deleteInTurnAsync(QString scope, QStringList ids);
  QCoro::Task<bool> _updateInTurnAsync(QString scope, DrawPathList changed);
  QCoro::Task<bool> _replaceInTurnAsync(QString scope, DrawPathList newPaths, DrawPathList oldPaths);
  QCoro::Task<void> _reloadInTurnAsync(QString scope, DrawPathList before);
  // After a write: notice out, caches in step.
  void _publish(const QString& scope, const StrokeRepository::WriteOutcome& written, DrawPathList oldPaths,
                DrawPathList newPaths, EDrawPathChageType type);
  // The strokes of a load sorted by page and region, a share at a time.
  static QCoro::Task<DrawControllerScopeStrokes> _sortInTurnsAsync(DrawPathList strokes);
  void _onPageReady(const QString& scope, qint64 generation, qint64 pageNumber, const DrawPathList& strokes);
  // A load that answered without an early page (from the cache): the page
  // in view is painted from its answer while the strokes are sorted.
  void _offerPageInView(const QString& scope, qint64 generation, const DrawPathList& strokes);
  std::optional<qint64> _pageInView(const QString& scope) const;
  void _startLoad(const QString& scope);
  void _removeUnVisable(const QSet<QString>& ids);

  std::optional<StudySet> initialStudySet;
  StudySet _currentSet;
  std::shared_ptr<StrokeRepository> _drawPathRepos;
  std::shared_ptr<ModuleSettingRepos> _moduleSettingRepos;
  std::optional<tk::SharedTask<void>> _settingsLoad;
  // Settings writes go one at a time; a write carries every change made
  // before it started, so callers that waited behind it write nothing more.
  tk::AsyncMutex _settingsWrites;
  quint64 _settingsChanges = 0;
  quint64 _settingsWritten = 0;
  std::shared_ptr<StrokeLoader> _loader;
  // Shared with the cache writes that wait for the end of a burst.
  std::unordered_map<QString, std::shared_ptr<DrawControllerScopeStrokes>> _scopes;
  std::unordered_map<QString, std::map<qint64, std::shared_ptr<const DrawPathList>>> _loadingPageSnapshots;
  std::unordered_map<QString, std::unique_ptr<ScopeTurns>> _turns;
  std::unordered_map<QString, PageInView> _pagesInView;
  quint64 _pageInViewSerial = 0;
  DrawPathList _unVisablePaths;
  qint64 _loadGeneration = 0;
  bool _closed = false;
};
