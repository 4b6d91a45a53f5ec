/*
 * Holds a study set's glyphs in memory, grouped by document path, in front of the repository.
 * Changes to stored glyphs reach the database first and memory only after they succeed, while
 * hiding and previews live in memory alone. Page queries combine the visible stored glyphs with
 * the previews. Changes that show raise a revision number, which tells views to repaint.
 */
#include "controllers/beautified_handwriting_controller_impl.h"

#include "database/db_helper.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"
#include "base/state_error.h"

#include <QDebug>

#include <algorithm>

namespace {

// Order counts and other fields don't: the same ids in another order are a different list, while a
// glyph with changed content but the same id is equal.
bool sameIds(const std::vector<BeautifiedHandwritingGlyph>& a, const std::vector<BeautifiedHandwritingGlyph>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.id == y.id; });
}

// Runs the write in one transaction; its rows are reported to the journal
// after the commit. False when it failed (the repository logged why).
QCoro::Task<bool> inTransactionAsync(std::function<QCoro::Task<bool>(tk::SqlTransaction&)> write) {
  try {
    auto database = co_await DBHelper::instance().database();
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      // A refused write has to become an exception, because leaving the body normally would commit
      // the rows already written. The catch below turns it back into false.
      if (!co_await write(txn)) throw StateError(QStringLiteral("字迹美化元素写入失败"));
    });
  } catch (...) {
    co_return false;
  }
  co_return true;
}

}  // namespace

BeautifiedHandwritingControllerImpl::BeautifiedHandwritingControllerImpl(
    StudySet studySet, std::shared_ptr<BeautifiedHandwritingGlyphRepos> repos)
    : _currentSet(std::move(studySet)), _repos(std::move(repos)) {}

void BeautifiedHandwritingControllerImpl::onInit() { _loadFuture.emplace(_loadDataAsync()); }

QCoro::Task<void> BeautifiedHandwritingControllerImpl::ensureLoadedAsync() {
  const auto self = shared_from_this();
  // Starts the load if onInit() has not; otherwise callers share the one already running or
  // finished.
  if (!_loadFuture) _loadFuture.emplace(_loadDataAsync());
  const tk::SharedTask<void> load = *_loadFuture;
  co_await load;
}

QCoro::Task<void> BeautifiedHandwritingControllerImpl::reloadAsync() {
  const auto self = shared_from_this();
  // Shown again before the list is cleared: if the load below fails, the old glyphs stay in memory
  // and would otherwise remain hidden with nothing left to restore them.
  _setVisible(_hiddenGlyphs, true);
  _hiddenGlyphs.clear();
  clearPreviewGlyphs();
  co_await _loadDataAsync();
}

QCoro::Task<void> BeautifiedHandwritingControllerImpl::_loadDataAsync() {
  const auto self = shared_from_this();
  std::vector<BeautifiedHandwritingGlyph> glyphs;
  try {
    glyphs = co_await _repos->getListByStudysetAsync(_currentSet.id);
  } catch (...) {
    // The first load runs unawaited: its failure is logged, and what memory
    // held stays.
    qWarning().noquote() << QStringLiteral("加载字迹美化元素失败: ") +
                                tk::ErrorRouter::describe(std::current_exception());
    co_return;
  }
  // The old glyphs go only once the new rows have arrived, and nothing is awaited until the map is
  // filled, so no other coroutine on this thread meets it half built.
  _glyphsByDocument.clear();
  for (BeautifiedHandwritingGlyph& glyph : glyphs) _glyphsByDocument[glyph.filePathName].push_back(std::move(glyph));
  _notifyChanged();
}

std::optional<BeautifiedHandwritingGlyph> BeautifiedHandwritingControllerImpl::getGlyph(
    const QString& filePathName, const QString& glyphId) const {
  // The cast only lets a const method reuse _find(); nothing is modified, and the caller gets a
  // copy.
  const auto* glyph = const_cast<BeautifiedHandwritingControllerImpl*>(this)->_find(filePathName, glyphId);
  return glyph ? std::optional(*glyph) : std::nullopt;
}

std::vector<BeautifiedHandwritingGlyph> BeautifiedHandwritingControllerImpl::getDocumentGlyphs(
    const QString& filePathName) const {
  const auto found = _glyphsByDocument.find(filePathName);
  return found == _glyphsByDocument.end() ? std::vector<BeautifiedHandwritingGlyph>{} : found->second;
}

std::vector<BeautifiedHandwritingGlyph> BeautifiedHandwritingControllerImpl::getPageGlyphs(const QString& filePathName,
                                                                                          qint64 pageNumber) const {
  std::vector<BeautifiedHandwritingGlyph> page;
  for (const auto& glyph : getDocumentGlyphs(filePathName)) {
    if (glyph.pageNumber == pageNumber && glyph.isVisible) page.push_back(glyph);
  }
  // Previews are matched by document and page only; their isVisible is not consulted.
  for (const auto& glyph : _previewGlyphs) {
    if (glyph.filePathName == filePathName && glyph.pageNumber == pageNumber) page.push_back(glyph);
  }
  return page;
}

void BeautifiedHandwritingControllerImpl::replaceHiddenGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs) {
  if (sameIds(_hiddenGlyphs, glyphs)) return;
  // The old list is shown before the new one is hidden, since they may overlap. Going from {a, b}
  // to {b, c} shows a and b, then hides b and c; the reverse order would leave b visible.
  _setVisible(_hiddenGlyphs, true);
  for (auto& glyph : glyphs) glyph.isVisible = false;
  _hiddenGlyphs = std::move(glyphs);
  _setVisible(_hiddenGlyphs, false);
  _notifyChanged();
}

QCoro::Task<bool> BeautifiedHandwritingControllerImpl::updateGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) {
  const auto self = shared_from_this();
  if (glyphs.empty()) co_return true;
  // Every glyph is looked up before anything is written, so one unknown id rejects the whole list
  // with the database untouched.
  for (const auto& glyph : glyphs) {
    if (!_find(glyph.filePathName, glyph.id)) co_return false;
  }
  const bool stored = co_await inTransactionAsync(
      [&](tk::SqlTransaction& txn) { return _repos->updateListAsync(glyphs, txn); });
  if (!stored) co_return false;
  // Each glyph is looked up again here, as memory may have changed during the write; one that has
  // gone meanwhile is skipped.
  for (const auto& glyph : glyphs) _replaceInBuffer(glyph);
  _notifyChanged();
  co_return true;
}

QCoro::Task<bool> BeautifiedHandwritingControllerImpl::addGlyphsAsync(std::vector<BeautifiedHandwritingGlyph> glyphs) {
  const auto self = shared_from_this();
  if (glyphs.empty()) co_return false;
  const bool stored = co_await inTransactionAsync(
      [&](tk::SqlTransaction& txn) { return _repos->insertListAsync(glyphs, txn); });
  if (!stored) co_return false;
  for (auto& glyph : glyphs) _glyphsByDocument[glyph.filePathName].push_back(std::move(glyph));
  _notifyChanged();
  co_return true;
}

QCoro::Task<std::vector<BeautifiedHandwritingGlyph>> BeautifiedHandwritingControllerImpl::deleteGlyphsAsync(
    QString filePathName, QStringList glyphIds) {
  const auto self = shared_from_this();
  std::vector<BeautifiedHandwritingGlyph> deleted;
  if (!_glyphsByDocument.contains(filePathName)) co_return deleted;
  auto database = co_await DBHelper::instance().database();
  // Each row is deleted on its own, not in a shared transaction, so a failure midway leaves
  // earlier deletions in place and the result lists just those that succeeded.
  for (const QString& id : glyphIds) {
    if (!_find(filePathName, id)) continue;
    if (!co_await _repos->deleteAsync(id, *database)) continue;
    // Looked up again: the list may have changed while the row went.
    auto& list = _glyphsByDocument[filePathName];
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& glyph) { return glyph.id == id; });
    if (found == list.end()) continue;
    deleted.push_back(*found);
    list.erase(found);
    // If the id stayed in the hidden list, hiding a glyph added again under it could look like an
    // unchanged request to replaceHiddenGlyphs() and do nothing.
    std::erase_if(_hiddenGlyphs, [&](const auto& glyph) { return glyph.id == id; });
  }
  if (!deleted.empty()) _notifyChanged();
  co_return deleted;
}

void BeautifiedHandwritingControllerImpl::setPreviewGlyphs(std::vector<BeautifiedHandwritingGlyph> glyphs) {
  _previewGlyphs = std::move(glyphs);
  _notifyChanged();
}

void BeautifiedHandwritingControllerImpl::clearPreviewGlyphs() {
  if (_previewGlyphs.empty()) return;
  _previewGlyphs.clear();
  _notifyChanged();
}

// The pointer leads into the document's vector: adding, erasing or reloading can invalidate it, so
// don't keep it across a co_await.
BeautifiedHandwritingGlyph* BeautifiedHandwritingControllerImpl::_find(const QString& filePathName,
                                                                       const QString& glyphId) {
  const auto list = _glyphsByDocument.find(filePathName);
  if (list == _glyphsByDocument.end()) return nullptr;
  const auto found = std::find_if(list->second.begin(), list->second.end(),
                                  [&](const auto& glyph) { return glyph.id == glyphId; });
  return found == list->second.end() ? nullptr : &*found;
}

// Changes the stored copies, which page queries read, and passes over ids no longer in memory. It
// raises no revision; that is left to the caller.
void BeautifiedHandwritingControllerImpl::_setVisible(const std::vector<BeautifiedHandwritingGlyph>& glyphs,
                                                      bool visible) {
  for (const auto& glyph : glyphs) {
    if (auto* stored = _find(glyph.filePathName, glyph.id)) stored->isVisible = visible;
  }
}

void BeautifiedHandwritingControllerImpl::_replaceInBuffer(const BeautifiedHandwritingGlyph& glyph) {
  auto* stored = _find(glyph.filePathName, glyph.id);
  if (!stored) return;
  // Visibility belongs to the hidden list, not to the update: a hidden glyph that is edited stays
  // hidden even if the incoming copy says visible.
  const bool visible = stored->isVisible;
  *stored = glyph;
  stored->isVisible = visible;
  // The hidden list holds its own copies, so they are brought up to date as well.
  for (auto& hidden : _hiddenGlyphs) {
    if (hidden.id == glyph.id) hidden = *stored;
  }
}

// Counting up gives a value different from the last one, so observers see a change each time.
void BeautifiedHandwritingControllerImpl::_notifyChanged() { glyphStateRevision.set(glyphStateRevision.value() + 1); }
