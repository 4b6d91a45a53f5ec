/*
 * Holds the text and picture objects of one study set as shared wrappers, grouped by filePathName,
 * and keeps them in step with the database. A load replaces the whole map; add, delete and update
 * calls report success only after the database write has gone through. Successful changes end in
 * _notifyDrawObjectStateChanged, which drops the cached spatial indexes and raises
 * drawObjectRevision, so observers know to read again. The public coroutines hold shared_from_this
 * across their waits, so the controller must be owned by a shared_ptr.
 */
#include "controllers/draw_object_controller_impl.h"

#include "database/db_helper.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Gives list.end() when no object has the id, so callers must compare with the end of the same
// list they passed in.
TextOrPictureExList::const_iterator findById(const TextOrPictureExList& list, const QString& id) {
  return std::find_if(list.begin(), list.end(), [&](const auto& object) { return object->textOrPictureInfo.id == id; });
}

}  // namespace

DrawObjectControllerImpl::DrawObjectControllerImpl(StudySet studySet, std::shared_ptr<TextOrPictureInfoRepos> repos)
    : _currentSet(std::move(studySet)), _repos(std::move(repos)) {}

// The load calls shared_from_this, which needs an owning shared_ptr to exist already; that is why
// it starts here and not in the constructor.
void DrawObjectControllerImpl::onInit() { _loadFuture.emplace(loadDataAsync()); }

QCoro::Task<void> DrawObjectControllerImpl::loadDataAsync() {
  const auto self = shared_from_this();
  const std::vector<TextOrPictureInfo> records = co_await _repos->getListByStudysetAsync(_currentSet.id);
  // The map is emptied only once the rows are here, and nothing is awaited between clearing and
  // refilling it, so no other coroutine resumes on a half-filled map in between.
  _drawInfoMap.clear();
  for (const TextOrPictureInfo& record : records)
    _drawInfoMap[record.filePathName].push_back(std::make_shared<TextOrPictureEx>(TextOrPictureEx{record}));
  _notifyDrawObjectStateChanged();
}

// Callers share the one load kept in _loadFuture, and the first caller starts it if onInit has
// not. Later calls await the same task instead of reading the rows again.
QCoro::Task<void> DrawObjectControllerImpl::ensureLoadedAsync() {
  const auto self = shared_from_this();
  if (!_loadFuture) _loadFuture.emplace(loadDataAsync());
  const tk::SharedTask<void> load = *_loadFuture;
  co_await load;
}

QCoro::Task<void> DrawObjectControllerImpl::reloadAsync() {
  const auto self = shared_from_this();
  // The load builds new wrappers, so the old hidden ones must be forgotten; otherwise the next
  // replaceUnVisible would work on objects that are no longer in the map.
  _unVisibleList.clear();
  co_await loadDataAsync();
}

std::optional<TextOrPictureInfo> DrawObjectControllerImpl::getDrawInfo(const QString& filePathName,
                                                                       const QString& id) const {
  const auto object = getDrawInfoEx(filePathName, id);
  return object ? std::optional(object->textOrPictureInfo) : std::nullopt;
}

// Returns the wrapper held in the map, not a copy, so a change made through it is seen by everyone
// who holds it. getDrawInfo copies the record out instead.
std::shared_ptr<TextOrPictureEx> DrawObjectControllerImpl::getDrawInfoEx(const QString& filePathName,
                                                                         const QString& id) const {
  const auto scope = _drawInfoMap.find(filePathName);
  if (scope == _drawInfoMap.end()) return nullptr;
  const auto found = findById(scope->second, id);
  return found == scope->second.end() ? nullptr : *found;
}

// The list is a copy but its pointers are shared: callers can keep or filter the list without
// touching the map, while the objects in it stay live. An unknown scope gives an empty list and
// adds no map entry.
TextOrPictureExList DrawObjectControllerImpl::getDocumentDrawInfo(const QString& filePathName) const {
  const auto scope = _drawInfoMap.find(filePathName);
  return scope == _drawInfoMap.end() ? TextOrPictureExList{} : scope->second;
}

TextOrPictureExList DrawObjectControllerImpl::getPageDrawInfo(const QString& filePathName, qint64 pageNumber) const {
  TextOrPictureExList page;
  for (const auto& object : getDocumentDrawInfo(filePathName))
    if (object->textOrPictureInfo.pageNumber == pageNumber) page.push_back(object);
  return page;
}

// The scope's index is built on its first query and reused until _notifyDrawObjectStateChanged
// clears it. Only objects positioned on the canvas go in, so page objects are not found here.
TextOrPictureExList DrawObjectControllerImpl::queryCanvasObjects(const QString& filePathName, const QRectF& rect) {
  auto index = _canvasSpatialIndexes.find(filePathName);
  if (index == _canvasSpatialIndexes.end()) {
    SpatialIndex<std::shared_ptr<TextOrPictureEx>> built;
    for (const auto& object : getDocumentDrawInfo(filePathName)) {
      const TextOrPictureInfo& record = object->textOrPictureInfo;
      if (record.positionType == EPositionType::canvas) built.upsert(record.id, canvasObjectBounds(record), object);
    }
    index = _canvasSpatialIndexes.emplace(filePathName, std::move(built)).first;
  }
  return index->second.query(rect);
}

// Axis-aligned box around the rotated rectangle, with offsetX and offsetY as its centre. A 100 by
// 40 object at (0, 0) turned by a quarter circle has c near 0 and s = 1, so the box is 40 wide and
// 100 high and starts at (-20, -50). The absolute values keep both sizes positive in every
// quadrant.
QRectF DrawObjectController::canvasObjectBounds(const TextOrPictureInfo& record) {
  const double c = std::abs(std::cos(record.radian));
  const double s = std::abs(std::sin(record.radian));
  const double width = record.width * c + record.height * s;
  const double height = record.width * s + record.height * c;
  return {record.offsetX - width / 2, record.offsetY - height / 2, width, height};
}

void DrawObjectControllerImpl::replaceUnVisible(TextOrPictureExList objects) {
  // The same wrappers in the same order, all still hidden, mean nothing to do; leaving here spares
  // observers a needless revision. Two empty lists also count as equal.
  const bool alreadyHidden =
      objects == _unVisibleList && std::none_of(objects.begin(), objects.end(), [](const auto& o) { return o->isVisable; });
  if (alreadyHidden) return;
  // The old set is shown before the new one is hidden, so an object in both ends up hidden. With
  // A, B hidden before and B, C asked for, A becomes visible while B and C are hidden; B's version
  // rises by two.
  for (const auto& object : _unVisibleList) {
    object->isVisable = true;
    ++object->version;
  }
  for (const auto& object : objects) {
    object->isVisable = false;
    ++object->version;
  }
  _unVisibleList = std::move(objects);
  _notifyDrawObjectStateChanged();
}

QCoro::Task<bool> DrawObjectControllerImpl::addDrawInfoAsync(TextOrPictureInfo object) {
  const auto self = shared_from_this();
  auto database = co_await DBHelper::instance().database();
  if (!co_await _repos->insertAsync(object, *database)) co_return false;
  // Copied first because the record is moved into its wrapper in the next statement, which still
  // needs the key.
  const QString scope = object.filePathName;
  _drawInfoMap[scope].push_back(std::make_shared<TextOrPictureEx>(TextOrPictureEx{std::move(object)}));
  _notifyDrawObjectStateChanged();
  co_return true;
}

QCoro::Task<bool> DrawObjectControllerImpl::deleteDrawInfoAsync(QString filePathName, QString id) {
  const auto self = shared_from_this();
  if (!getDrawInfoEx(filePathName, id)) co_return false;
  auto database = co_await DBHelper::instance().database();
  if (!co_await _repos->deleteAsync(id, *database)) co_return false;
  // The list may have changed while the row was deleted.
  TextOrPictureExList& list = _drawInfoMap[filePathName];
  // Erasing by id searches the list as it is now, so no iterator from before the waits is used and
  // an object that has already gone does no harm.
  std::erase_if(list, [&](const auto& object) { return object->textOrPictureInfo.id == id; });
  _notifyDrawObjectStateChanged();
  co_return true;
}

// Takes the record by value, so the write works on its own copy while the caller's may change
// during the wait.
QCoro::Task<bool> DrawObjectControllerImpl::_writeAsync(TextOrPictureInfo record) {
  auto database = co_await DBHelper::instance().database();
  co_return co_await _repos->updateAsync(std::move(record), *database);
}

// The changes go into a copy, and the wrapper takes it over only after the row is written, so a
// refused write leaves memory untouched. The shared pointer keeps the wrapper alive even if it
// leaves the map during the wait.
QCoro::Task<bool> DrawObjectControllerImpl::updateTransformAsync(QString id, QString filePathName, qint64 pageNumber,
                                                                 EPositionType positionType, double height,
                                                                 double offsetX, double offsetY, double radian,
                                                                 double width) {
  const auto self = shared_from_this();
  const auto object = getDrawInfoEx(filePathName, id);
  if (!object) co_return false;
  TextOrPictureInfo changed = object->textOrPictureInfo.copyWith({.pageNumber = pageNumber,
                                                                 .positionType = positionType,
                                                                 .offsetX = offsetX,
                                                                 .offsetY = offsetY,
                                                                 .width = width,
                                                                 .height = height,
                                                                 .radian = radian,
                                                                 .lastUpdateTime = QDateTime::currentDateTime()});
  if (!co_await _writeAsync(changed)) co_return false;
  object->textOrPictureInfo = std::move(changed);
  ++object->version;
  _notifyDrawObjectStateChanged();
  co_return true;
}

// Unlike the transform and lock updates, this edits the live record before the write and puts the
// old characters and size back if the write is refused. The version and the revision move only on
// success. Objects that are not text are turned down at once.
QCoro::Task<bool> DrawObjectControllerImpl::updateTextAsync(StyledCharacterList chars, QString filePathName,
                                                            QString id, double height, double width) {
  const auto self = shared_from_this();
  const auto object = getDrawInfoEx(filePathName, id);
  if (!object || object->textOrPictureInfo.type != EDrawType::text) co_return false;
  TextOrPictureInfo& record = object->textOrPictureInfo;
  const StyledCharacterList keptChars = record.eachChars;
  const double keptWidth = record.width;
  const double keptHeight = record.height;
  record.updateChars(chars);
  record.height = height;
  record.width = width;
  if (!co_await _writeAsync(record)) {
    record.updateChars(keptChars);
    record.width = keptWidth;
    record.height = keptHeight;
    co_return false;
  }
  ++object->version;
  _notifyDrawObjectStateChanged();
  co_return true;
}

// Applies to pictures only; for other types it returns false without writing.
QCoro::Task<bool> DrawObjectControllerImpl::updateLockedAsync(QString id, QString filePathName, bool isLocked) {
  const auto self = shared_from_this();
  const auto object = getDrawInfoEx(filePathName, id);
  if (!object || object->textOrPictureInfo.type != EDrawType::picture) co_return false;
  TextOrPictureInfo changed = object->textOrPictureInfo.copyWith({.isLocked = isLocked});
  if (!co_await _writeAsync(changed)) co_return false;
  object->textOrPictureInfo = std::move(changed);
  ++object->version;
  _notifyDrawObjectStateChanged();
  co_return true;
}

QCoro::Task<bool> DrawObjectControllerImpl::updateDrawObjectsAsync(std::vector<TextOrPictureInfo> records) {
  const auto self = shared_from_this();
  if (records.empty()) co_return true;
  std::exception_ptr failure;
  try {
    auto database = co_await DBHelper::instance().database();
    // A refused row throws, and leaving the body by exception is what abandons the transaction. If
    // the second of three rows fails, the third is not tried and no wrapper in memory has been
    // touched yet.
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      for (const TextOrPictureInfo& record : records)
        if (!co_await _repos->updateAsync(record, txn)) throw StateError(QStringLiteral("更新对象失败"));
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    qWarning().noquote() << QStringLiteral("批量更新对象失败: ") + tk::ErrorRouter::describe(failure);
    co_return false;
  }
  // Memory follows only after the transaction has succeeded. Each wrapper is looked up before its
  // record is moved from, and the whole batch ends in a single notification.
  for (TextOrPictureInfo& record : records) {
    if (const auto object = getDrawInfoEx(record.filePathName, record.id)) {
      object->textOrPictureInfo = std::move(record);
      ++object->version;
    }
  }
  _notifyDrawObjectStateChanged();
  co_return true;
}

void DrawObjectControllerImpl::_notifyDrawObjectStateChanged() {
  // The indexes must go before the revision is set: an observer that queries in response then
  // builds a new index instead of getting old bounds.
  _canvasSpatialIndexes.clear();
  drawObjectRevision.set(drawObjectRevision.value() + 1);
}
