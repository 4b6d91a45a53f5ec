/*
 * Loads a study set's inserted pages, groups them by document and hands out sorted copies. A load
 * first does everything that can suspend, which is reading the pages, finding the folder and
 * opening the sources, and then installs the groups in one step without suspending. Until that
 * step, readers see the previous groups. The current load is kept as a shared task, so a reload
 * can wait for it before starting its own.
 */
#include "controllers/pdf_layout_controller.h"

#include "database/repos/ex_page_repos.h"
#include "toolkit/async/detach.h"
#include "base/app_paths.h"

#include <algorithm>

namespace {

QCoro::Task<void> finished() { co_return; }

}  // namespace

PdfLayoutController::PdfLayoutController(StudySet studySet, PageReader readPages, std::optional<QString> directory,
                                         PdfPageResourceCache::Opener opener)
    : _currentSet(std::move(studySet)),
      _readPages(std::move(readPages)),
      _directory(std::move(directory)),
      _resourceCache(std::move(opener)) {
  if (!_readPages) {
    _readPages = [](QString studySetId) -> QCoro::Task<std::vector<ExPage>> {
      ExPageRepos repos;
      co_return co_await repos.getListByStudysetAsync(studySetId);
    };
  }
}

void PdfLayoutController::onInit() { _loading.emplace(_loadDataAsync()); }

// Closing is not a coroutine and cannot wait, so the disposal goes on detached.
void PdfLayoutController::onClose() { tk::detach(_resourceCache.disposeAsync(), QStringLiteral("closing page sources")); }

tk::SharedTask<void> PdfLayoutController::loading() const { return _loading ? *_loading : tk::SharedTask<void>(finished()); }

QCoro::Task<QString> PdfLayoutController::directoryAsync() {
  const auto self = shared_from_this();
  // Looked up once and then remembered. If the lookup throws, the member stays empty and the next
  // call tries again.
  if (!_directory) _directory = co_await AppPaths::studySetDirectoryAsync(_currentSet.id);
  // A copy: QCoro moves what co_return names, even a member.
  const QString directory = *_directory;
  co_return directory;
}

QCoro::Task<void> PdfLayoutController::_loadDataAsync() {
  const auto self = shared_from_this();
  std::vector<ExPage> pages = co_await _readPages(_currentSet.id);
  const Installer install = co_await preparePageSnapshotAsync(std::move(pages));
  install();
}

QCoro::Task<PdfLayoutController::Installer> PdfLayoutController::preparePageSnapshotAsync(std::vector<ExPage> pages) {
  const auto self = shared_from_this();
  const QString directory = co_await directoryAsync();
  // Must come before the grouping, which moves the pages out of this vector.
  co_await _resourceCache.loadAsync(pages, directory);
  std::map<QString, std::vector<ExPage>> groups;
  for (ExPage& page : pages) groups[page.filePathName].push_back(std::move(page));
  // An installer that is kept for later does not keep the controller alive, and does nothing once
  // the controller is gone.
  const std::weak_ptr<PdfLayoutController> weak = weak_from_this();
  co_return [weak, groups = std::move(groups)] {
    const auto controller = weak.lock();
    if (!controller) return;
    controller->_pageInfos.clear();
    controller->_exPages = groups;
  };
}

QCoro::Task<void> PdfLayoutController::reloadAsync() {
  const auto self = shared_from_this();
  if (_loading) {
    // A copy, because _loading may be replaced while this waits.
    const tk::SharedTask<void> running = *_loading;
    try {
      co_await running;
    } catch (...) {
      // The failure was its own caller's; this reload starts afresh.
    }
  }
  _pageInfos.clear();
  _loading.emplace(_loadDataAsync());
  const tk::SharedTask<void> load = *_loading;
  co_await load;
}

std::vector<ExPage> PdfLayoutController::getExPageList(const QString& filePathName) const {
  const auto found = _exPages.find(filePathName);
  if (found == _exPages.end()) return {};
  std::vector<ExPage> pages = found->second;
  // Sorts the copy. Pages (2, t5), (1, t9), (2, t3) come out as (1, t9), (2, t3), (2, t5); full
  // ties keep their stored order.
  std::stable_sort(pages.begin(), pages.end(), [](const ExPage& a, const ExPage& b) {
    return a.pageNumber != b.pageNumber ? a.pageNumber < b.pageNumber : a.creationTime < b.creationTime;
  });
  return pages;
}

PdfLayoutController::PageList PdfLayoutController::getPageInfo(const QString& filePathName) const {
  const auto found = _pageInfos.find(filePathName);
  return found == _pageInfos.end() ? PageList{} : found->second;
}

void PdfLayoutController::setPageInfo(const QString& filePathName, PageList pages) {
  _pageInfos[filePathName] = std::move(pages);
}
