/*
 * Keeps one shared object per loaded hyperlink, reachable both through its document's list and by
 * id, and writes changes to the hyperlink rows. Adding and deleting touch memory after the row.
 * Edits of an existing link change the object first, since _rewriteAsync writes the row from it,
 * and are undone if the write is refused.
 */
#include "controllers/hyper_link_controller_impl.h"

#include "database/db_helper.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/sqlite/sqlite_worker.h"

#include <QDebug>

#include <algorithm>

HyperLinkControllerImpl::HyperLinkControllerImpl(StudySet studySet) : _currentSet(std::move(studySet)) {}

// Nobody awaits this load, so it goes through _loadLoggedAsync, which catches the failure.
// reloadAsync calls _loadFromDbAsync directly and its caller gets the exception.
void HyperLinkControllerImpl::onInit() { tk::detach(_loadLoggedAsync(), QStringLiteral("loading hyperlinks")); }

QCoro::Task<> HyperLinkControllerImpl::reloadAsync() {
  const auto self = shared_from_this();
  _linksByDocument.clear();
  _linksById.clear();
  co_await _loadFromDbAsync();
}

QCoro::Task<void> HyperLinkControllerImpl::_loadLoggedAsync() {
  const auto self = shared_from_this();
  try {
    co_await _loadFromDbAsync();
  } catch (...) {
    qWarning().noquote() << QStringLiteral("加载超链接失败: ") + tk::ErrorRouter::describe(std::current_exception());
  }
}

// Only adds to the maps, so a caller that wants a fresh state empties them first, as reloadAsync
// does. Both maps receive the same pointer, so an edit through one is seen through the other.
QCoro::Task<void> HyperLinkControllerImpl::_loadFromDbAsync() {
  const auto self = shared_from_this();
  const std::vector<HyperLink> rows = co_await _repos.getAllByStudySet(_currentSet.id);
  for (const HyperLink& row : rows) {
    auto link = std::make_shared<HyperLink>(row);
    _linksByDocument[link->filePathName].push_back(link);
    _linksById.insert(link->id, link);
  }
}

std::vector<std::shared_ptr<HyperLink>> HyperLinkControllerImpl::getHyperLinks(const QString& filePathName) const {
  const auto found = _linksByDocument.find(filePathName);
  return found == _linksByDocument.end() ? std::vector<std::shared_ptr<HyperLink>>{} : found->second;
}

// Searches a single document's list, so an id held under another filePathName is not found.
std::shared_ptr<HyperLink> HyperLinkControllerImpl::_inDocument(const QString& filePathName, const QString& id) const {
  for (const auto& link : getHyperLinks(filePathName))
    if (link->id == id) return link;
  return nullptr;
}

QCoro::Task<bool> HyperLinkControllerImpl::addNewHyperLinkAsync(HyperLink link) {
  const auto self = shared_from_this();
  if (_inDocument(link.filePathName, link.id)) co_return true;
  auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.insertAsync(link, *database)) co_return false;
  auto held = std::make_shared<HyperLink>(std::move(link));
  _linksByDocument[held->filePathName].push_back(held);
  _linksById.insert(held->id, held);
  co_return true;
}

QCoro::Task<bool> HyperLinkControllerImpl::deleteHyperLinkAsync(QString filePathName, QString id) {
  const auto self = shared_from_this();
  const auto link = _inDocument(filePathName, id);
  if (!link) co_return false;
  auto database = co_await DBHelper::instance().database();
  if (!co_await _repos.deleteAsync(id, *database)) co_return false;
  // Compares pointers, so exactly the object found above leaves the list; the id map is cleared of
  // it as well to keep the two in step.
  std::erase(_linksByDocument[filePathName], link);
  _linksById.remove(id);
  co_return true;
}

// The same contentId may be held more than once, as nothing checks for it. The undo therefore
// removes the last occurrence: adding a to [a, b] gives [a, b, a], and undoing drops index 2 and
// restores [a, b].
QCoro::Task<bool> HyperLinkControllerImpl::addLinkContainerAsync(QString linkId, QString contentId) {
  const auto self = shared_from_this();
  const auto link = getHyperLink(linkId);
  if (!link) co_return false;
  link->containerCardContents << contentId;
  co_return co_await _rewriteAsync(link, [contentId](HyperLink& held) {
    held.containerCardContents.removeAt(held.containerCardContents.lastIndexOf(contentId));
  });
}

QCoro::Task<bool> HyperLinkControllerImpl::removeLinkContainerAsync(QString linkId, QString contentId) {
  const auto self = shared_from_this();
  const auto link = getHyperLink(linkId);
  // removeOne both tests and removes: when the content is not listed it returns false and no row
  // is written.
  if (!link || !link->containerCardContents.removeOne(contentId)) co_return false;
  co_return co_await _rewriteAsync(link, [contentId](HyperLink& held) { held.containerCardContents << contentId; });
}

QCoro::Task<bool> HyperLinkControllerImpl::chageLinkCardId(std::shared_ptr<HyperLink> link, QString cardId) {
  const auto self = shared_from_this();
  // Compares pointers, not ids, so a copy or an object from before a reload is refused; editing it
  // would not reach the link held here.
  if (!link || getHyperLink(link->id) != link) co_return false;
  const QString previous = std::exchange(link->linkCardId, cardId);
  co_return co_await _rewriteAsync(link, [previous](HyperLink& held) { held.linkCardId = previous; });
}

// Expects the change to be in link already. undo runs after the waits, so it must own what it
// needs, which is why the callers capture ids by value.
QCoro::Task<bool> HyperLinkControllerImpl::_rewriteAsync(std::shared_ptr<HyperLink> link,
                                                          std::function<void(HyperLink&)> undo) {
  auto database = co_await DBHelper::instance().database();
  if (co_await _repos.updateAsync(*link, *database)) co_return true;
  undo(*link);
  co_return false;
}
