/*
 * Replaces handwriting by typeset glyphs shortly after the user stops writing. Added strokes are
 * copied into a queue per file path, a single-shot timer waits for a pause, and a coroutine then
 * splits the queue into lines, recognises them one after another and hands the result to the
 * command manager. A run is suspended while it waits for recognition, so a generation number per
 * path tells it afterwards whether it may go on. The setters first wait for the stored settings.
 * The object must already be owned by a shared_ptr when onInit is called, because the load it
 * starts calls shared_from_this.
 */
#include "controllers/realtime_beautify_controller_impl.h"

#include "controllers/draw_path_chage_info.h"
#include "pages/command/command_beautify_handwriting.h"
#include "services/handwriting/beautified_handwriting_stroke_geometry.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString defaultFontFamily = QStringLiteral("CangErShuYuanTiW03");
constexpr double defaultFontSize = 20;
constexpr double defaultCharSpacing = 1;

// Strokes that fail this test are not queued and stay in the document as drawn.
bool isSupportedRealtimeSourcePath(const DrawPath& stroke) {
  return stroke.pathType == EPathType::path &&
         (stroke.brushType == EBrushType::pen || stroke.brushType == EBrushType::ballPoitPen);
}

// Applied to stored and newly set ratios alike, so 0.5 becomes 0.95 and 4 becomes 3.0.
double _normalizeUnifiedCharSpacingRatio(double ratio) {
  return std::clamp(ratio, RealtimeBeautifyController::minCharSpacing, RealtimeBeautifyController::maxCharSpacing);
}

double clampedFontSize(double size) {
  return std::clamp(size, RealtimeBeautifyController::minFontSize, RealtimeBeautifyController::maxFontSize);
}

// Ids are used because the queue holds copies, whose pointers differ from those of the document's
// strokes.
QSet<QString> idsOf(const DrawPathList& strokes) {
  QSet<QString> ids;
  for (const auto& stroke : strokes) ids.insert(stroke->id);
  return ids;
}

// The recognition service asks for its capabilities ahead of the first
// run; a failure here only means the first run asks again.
QCoro::Task<> prewarmAsync(std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition) {
  // The task is run detached with nobody awaiting its result, so an exception ends here as a log
  // line.
  try {
    co_await recognition->prewarmAsync();
  } catch (...) {
    qWarning().noquote() << QStringLiteral("手写识别预热失败: ") + tk::ErrorRouter::describe(std::current_exception());
  }
}

}  // namespace

// _c must stay declared before _settingsDocument: members are initialised in declaration order,
// and the second reads _c.settings after the argument has been moved from.
RealtimeBeautifyControllerImpl::RealtimeBeautifyControllerImpl(Collaborators collaborators)
    : _c(std::move(collaborators)),
      _settingsDocument(settingsModuleName,
                        {QStringLiteral("加载实时字迹美化设置失败: "), QStringLiteral("保存实时字迹美化设置失败: ")},
                        _c.settings) {}

RealtimeBeautifyControllerImpl::~RealtimeBeautifyControllerImpl() {
  // The subscriptions and timers hold a raw this, so they are dropped before the other members go.
  // A run under way holds a shared_ptr and therefore keeps the destructor from starting.
  _drawPathChangeWorker = {};
  _openedDocumentsWorker = {};
  _idleTimers.clear();
}

void RealtimeBeautifyControllerImpl::onInit() {
  // Kept as a shared task so that every setter can wait for this same load.
  _settingsLoad.emplace(_loadSettingsAsync());
  _drawPathChangeWorker =
      _c.strokes->drawPathChageInfo.connect([this](const DrawPathChageInfo& change) { _handleDrawPathChange(change); });
  // Filled before subscribing, so the first revision signal has a list to be compared with.
  for (const auto& document : _c.documents->openedDocuments()) _openedFilePathNames << document.filePathName;
  _openedDocumentsWorker = _c.documents->stateRevision.subscribe([this](qint64) {
    QStringList opened;
    for (const auto& document : _c.documents->openedDocuments()) opened << document.filePathName;
    // The revision can change while the same documents stay open in the same order; without this
    // check each such signal would drop their queued strokes.
    if (opened == _openedFilePathNames) return;
    _openedFilePathNames = opened;
    if (enabled.value()) _markEnabledTimestampForOpenedDocuments();
  });
}

QCoro::Task<> RealtimeBeautifyControllerImpl::settingsLoadedAsync() {
  const auto self = shared_from_this();
  // Before onInit there is no load to wait for, and the caller goes on at once.
  if (!_settingsLoad) co_return;
  const tk::SharedTask<void> load = *_settingsLoad;
  co_await load;
}

tk::Json RealtimeBeautifyControllerImpl::settingsMap() const {
  tk::Json map = tk::Json::object();
  map["enabled"] = enabled.value();
  map["fontFamily"] = fontFamily.value().toStdString();
  map["fontSize"] = fontSize.value();
  map["charSpacing"] = charSpacing.value();
  // Marks the spacing as a ratio; without it the next load would convert the value as if it were
  // absolute.
  map["charSpacingIsRatio"] = true;
  map["unifySizeAndSpacing"] = unifySizeAndSpacing.value();
  return map;
}

void RealtimeBeautifyControllerImpl::_applySettingsFromMap(const tk::Json& map) {
  const auto flag = [&](const char* key) { return map.contains(key) && map.at(key).get<bool>(); };
  const auto number = [&](const char* key, double fallback) {
    return map.contains(key) ? map.at(key).get<double>() : fallback;
  };
  // Every value is read into a local before the first set below, so a value of the wrong type
  // raises while the observables still hold their old state.
  const bool on = flag("enabled");
  QString family = map.contains("fontFamily") ? QString::fromStdString(map.at("fontFamily").get<std::string>())
                                              : defaultFontFamily;
  // A family outside the supported list falls back to the default instead of failing the load.
  if (!fontFamilies.contains(family)) family = defaultFontFamily;
  const double size = clampedFontSize(number("fontSize", defaultFontSize));
  double spacing = number("charSpacing", defaultCharSpacing);
  const bool isRatio = map.contains("charSpacingIsRatio") && map.at("charSpacingIsRatio") == true;
  // Older settings held an absolute spacing; the default is a ratio.
  if (!isRatio && map.contains("charSpacing")) spacing = spacing / std::max(size, 1.0) + 1;
  const bool unify = flag("unifySizeAndSpacing");
  enabled.set(on);
  fontFamily.set(family);
  fontSize.set(size);
  // An old absolute spacing of 10 at size 20 arrives here as 10 / 20 + 1 = 1.5. One of 60 arrives
  // as 4 and is cut to 3.0.
  charSpacing.set(_normalizeUnifiedCharSpacingRatio(spacing));
  unifySizeAndSpacing.set(unify);
}

void RealtimeBeautifyControllerImpl::_setDefaultSettings() {
  enabled.set(false);
  fontFamily.set(defaultFontFamily);
  fontSize.set(defaultFontSize);
  charSpacing.set(defaultCharSpacing);
  unifySizeAndSpacing.set(false);
}

QCoro::Task<> RealtimeBeautifyControllerImpl::_loadSettingsAsync() {
  // Keeps the object alive across the waits, as members are used after them; the other coroutines
  // here do the same.
  const auto self = shared_from_this();
  const bool save = co_await _settingsDocument.loadAsync(
      [this](const tk::Json& map) {
        _applySettingsFromMap(map);
        return false;
      },
      [this] { _setDefaultSettings(); });
  if (save) co_await saveSettingsAsync();
  // Detached, so setters waiting for the settings load are not held up by the recognition service.
  if (enabled.value()) tk::detach(prewarmAsync(_c.recognition), QStringLiteral("prewarming recognition"));
}

QCoro::Task<> RealtimeBeautifyControllerImpl::saveSettingsAsync() {
  const auto self = shared_from_this();
  co_await _settingsDocument.saveAsync(settingsMap());
}

QCoro::Task<> RealtimeBeautifyControllerImpl::setEnabledAsync(bool value) {
  const auto self = shared_from_this();
  // A change made while the stored settings load would be overwritten by them.
  co_await settingsLoadedAsync();
  if (enabled.value() == value) co_return;
  enabled.set(value);
  co_await saveSettingsAsync();
  // The argument decides, not the observable, which may have changed during the save. Switching on
  // starts every opened document afresh, and switching off drops the whole session.
  if (value) {
    _markEnabledTimestampForOpenedDocuments();
    tk::detach(prewarmAsync(_c.recognition), QStringLiteral("prewarming recognition"));
  } else {
    _clearRealtimeSession();
  }
}

QCoro::Task<> RealtimeBeautifyControllerImpl::setFontFamilyAsync(QString family) {
  const auto self = shared_from_this();
  co_await settingsLoadedAsync();
  if (fontFamily.value() == family) co_return;
  fontFamily.set(family);
  co_await saveSettingsAsync();
}

QCoro::Task<> RealtimeBeautifyControllerImpl::setFontSizeAsync(double size) {
  const auto self = shared_from_this();
  co_await settingsLoadedAsync();
  const double clamped = clampedFontSize(size);
  // A difference below 0.001 does not signal observers, though the settings are saved either way.
  // A requested size of 50 is compared and stored as 40.
  if (std::abs(clamped - fontSize.value()) >= 0.001) fontSize.set(clamped);
  co_await saveSettingsAsync();
}

QCoro::Task<> RealtimeBeautifyControllerImpl::setCharSpacingAsync(double ratio) {
  const auto self = shared_from_this();
  co_await settingsLoadedAsync();
  const double clamped = _normalizeUnifiedCharSpacingRatio(ratio);
  if (std::abs(clamped - charSpacing.value()) >= 0.001) charSpacing.set(clamped);
  co_await saveSettingsAsync();
}

QCoro::Task<> RealtimeBeautifyControllerImpl::setUnifySizeAndSpacingAsync(bool flag) {
  const auto self = shared_from_this();
  co_await settingsLoadedAsync();
  if (unifySizeAndSpacing.value() == flag) co_return;
  unifySizeAndSpacing.set(flag);
  co_await saveSettingsAsync();
}

// Gives each opened document a clean start: strokes created before this moment are ignored by
// _handleDrawPathChange, and what was queued, timed or counted for the document is forgotten.
void RealtimeBeautifyControllerImpl::_markEnabledTimestampForOpenedDocuments() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const auto& document : _c.documents->openedDocuments()) {
    const QString& scope = document.filePathName;
    _enabledAtMs[scope] = now;
    // A run still waiting for recognition sees the new number at its next check and stops.
    ++_runGenerations[scope];
    _pendingPaths[scope].clear();
    _idleTimers.erase(scope);
    _activeStrokeCounts.erase(scope);
  }
}

// Only the queued copies are dropped; the strokes themselves stay in the document as handwriting.
void RealtimeBeautifyControllerImpl::_clearRealtimeSession() {
  _idleTimers.clear();
  _pendingPaths.clear();
  _enabledAtMs.clear();
  _activeStrokeCounts.clear();
  // The counters only grow, so a run under way never commits.
  for (auto& [scope, generation] : _runGenerations) ++generation;
}

void RealtimeBeautifyControllerImpl::notifyWritingStarted(const QString& filePathName) {
  if (!enabled.value()) return;
  // A stroke that begins during the pause stops the timer, so no run starts in the middle of it. A
  // run that has already started is not stopped by this.
  _cancelIdleTimer(filePathName);
  ++_activeStrokeCounts[filePathName];
}

void RealtimeBeautifyControllerImpl::notifyWritingEnded(const QString& filePathName) {
  if (!enabled.value()) return;
  // With two strokes under way, the first end leaves 1 and returns, and the second reaches 0 and
  // schedules. An end without a counted start gives -1, which is treated like 0.
  const int remaining = _activeStrokeCounts[filePathName] - 1;
  if (remaining > 0) {
    _activeStrokeCounts[filePathName] = remaining;
    return;
  }
  _activeStrokeCounts.erase(filePathName);
  // Scheduling is tried here and when strokes are added, so it does not matter whether the stroke
  // is added before or after its end is reported.
  _scheduleBeautifyIfIdle(filePathName);
}

void RealtimeBeautifyControllerImpl::_handleDrawPathChange(const DrawPathChageInfo& change) {
  if (!enabled.value()) return;
  // Strokes that an undo or redo puts back are not beautified again.
  if (_c.commands->isUndoingOrRedoing() || change.changeType != EDrawPathChageType::add) return;
  const auto enabledAt = _enabledAtMs.find(change.filePathName);
  // A document without a timestamp gets 0, so its strokes are not filtered by age for any creation
  // time since 1970.
  const qint64 since = enabledAt == _enabledAtMs.end() ? 0 : enabledAt->second;
  DrawPathList& pending = _pendingPaths[change.filePathName];
  bool queued = false;
  for (const auto& stroke : change.newPaths) {
    if (!isSupportedRealtimeSourcePath(*stroke) || stroke->creationTime.toMSecsSinceEpoch() < since) continue;
    // The queue keeps its own copy, apart from the stroke object the document goes on using.
    auto copy = std::make_shared<DrawPath>(stroke->copyWith());
    // A stroke added again under the same id replaces its entry in place, which keeps one entry
    // per id and the original writing order.
    const auto same = std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p->id == copy->id; });
    if (same != pending.end()) *same = copy;
    else pending.push_back(copy);
    queued = true;
  }
  if (queued) _scheduleBeautifyIfIdle(change.filePathName);
}

void RealtimeBeautifyControllerImpl::_cancelIdleTimer(const QString& filePathName) { _idleTimers.erase(filePathName); }

void RealtimeBeautifyControllerImpl::_scheduleBeautifyIfIdle(const QString& filePathName) {
  const auto active = _activeStrokeCounts.find(filePathName);
  // While a stroke is being written no timer is set; the end of the last one schedules instead.
  if (active != _activeStrokeCounts.end() && active->second >= 1) return;
  const auto pending = _pendingPaths.find(filePathName);
  if (pending == _pendingPaths.end() || pending->second.empty()) return;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setInterval(idleMs);
  // A raw this is enough because the timer belongs to this object and dies with it. The path is
  // captured by value since the timer outlives the call.
  QObject::connect(timer.get(), &QTimer::timeout, [this, filePathName] {
    tk::detach(_beautifyPendingPathsAsync(filePathName), QStringLiteral("realtime handwriting beautification"));
  });
  timer->start();
  // Storing the new timer destroys the previous one for the path, so each call restarts the full
  // 900 ms.
  _idleTimers[filePathName] = std::move(timer);
}

bool RealtimeBeautifyControllerImpl::_isCurrentRun(const QString& filePathName, qint64 generation) const {
  const auto current = _runGenerations.find(filePathName);
  return enabled.value() && current != _runGenerations.end() && current->second == generation;
}

QCoro::Task<> RealtimeBeautifyControllerImpl::_beautifyPendingPathsAsync(QString filePathName) {
  const auto self = shared_from_this();
  // A snapshot for the whole run. Strokes queued during the waits go into the live queue and are
  // left for a later run.
  const DrawPathList pending = _pendingPaths[filePathName];
  if (pending.empty() || !enabled.value()) co_return;
  // Raised before the first wait, which outdates an earlier run of the same path that is still
  // waiting.
  const qint64 generation = ++_runGenerations[filePathName];
  // The lines of the split, each in the order its strokes were queued.
  std::vector<DrawPathList> lines = BeautifiedHandwritingStrokeGeometry::_splitPathsIntoLines(pending);
  for (DrawPathList& line : lines) {
    // Sorts by position in the snapshot. Entries are found by pointer, so the split has to return
    // the same stroke objects it was given.
    std::stable_sort(line.begin(), line.end(), [&](const auto& a, const auto& b) {
      return std::find(pending.begin(), pending.end(), a) < std::find(pending.begin(), pending.end(), b);
    });
  }
  const QSet<QString> runIds = idsOf(pending);
  std::vector<BeautifiedHandwritingGlyph> targets;
  // Lines are handled in turn, not in parallel, because each one is laid out with the glyphs of
  // the lines before it.
  for (const DrawPathList& line : lines) {
    auto glyphs = co_await _buildLinePreviewAsync(line, targets);
    // An outdated run leaves before touching the queue or the document, so strokes still queued
    // remain for the newer run.
    if (!_isCurrentRun(filePathName, generation)) co_return;
    targets.insert(targets.end(), glyphs.begin(), glyphs.end());
  }
  // Matches by id because an entry may have been replaced by a newer copy during the waits. From
  // the last check to the command's creation there is no suspension, so the queue and the sources
  // belong to the same moment.
  std::erase_if(_pendingPaths[filePathName], [&](const auto& stroke) { return runIds.contains(stroke->id); });
  // Strokes erased while the run waited are no longer the command's to
  // remove; the text read from them is still typeset.
  DrawPathList sources;
  for (const auto& stroke : _c.strokes->getDocumentDrawPath(filePathName)) {
    if (runIds.contains(stroke->id)) sources.push_back(std::make_shared<DrawPath>(stroke->copyWith()));
  }
  // With no glyphs or no strokes left the document stays as it is. The strokes have already left
  // the queue, so they are not tried again unless they are added anew.
  if (targets.empty() || sources.empty()) co_return;
  co_await _c.commands->excuteAllActionAsync(
      {std::make_shared<CommandBeautifyHandwriting>(filePathName, std::move(targets), std::move(sources))});
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> RealtimeBeautifyControllerImpl::_buildLinePreviewAsync(
    DrawPathList line, std::vector<BeautifiedHandwritingGlyph> runGlyphs) {
  const auto self = shared_from_this();
  if (line.empty()) co_return {};
  const BeautifiedHandwritingRecognitionResult recognized = co_await _c.recognition->recognizeAsync(line);
  // The style is read after recognition, so a font or spacing changed during the wait already
  // applies to this line. The front stroke exists because an empty line returned above.
  const RealtimeBeautifyLineBuilder builder(
      {fontFamily.value(), fontSize.value(), charSpacing.value(), unifySizeAndSpacing.value()},
      _c.glyphs->getDocumentGlyphs(line.front()->filePathName));
  co_return builder.buildLine(recognized.text, line, runGlyphs);
}
