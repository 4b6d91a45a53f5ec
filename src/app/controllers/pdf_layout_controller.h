#pragma once

#include "database/models/ex_page.h"
#include "database/models/study_set.h"
#include "services/pdf_page_resource_cache.h"
#include "toolkit/async/shared_task.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PageInfo;

// The inserted pages of every document of the open study set and the page
// lists the last page layouts produced, with the open source PDFs of
// inserted PDF pages.
class PdfLayoutController : public std::enable_shared_from_this<PdfLayoutController> {
 public:
  using PageReader = std::function<QCoro::Task<std::vector<ExPage>>(QString studySetId)>;
  using PageList = std::vector<std::shared_ptr<PageInfo>>;
  using Installer = std::function<void()>;

  // By default the pages come from ExPageRepos and the study set's folder
  // from AppPaths.
  PdfLayoutController(StudySet studySet, PageReader readPages = {}, std::optional<QString> directory = std::nullopt,
                      PdfPageResourceCache::Opener opener = {});

  // Starts the first load.
  void onInit();
  void onClose();

  // Opens the sources the pages need; the installer swaps them in.
  QCoro::Task<Installer> preparePageSnapshotAsync(std::vector<ExPage> pages);
  // Waits for a running load, empties the page lists and loads again.
  QCoro::Task<void> reloadAsync();
  // The running or last load; a finished one before the first.
  tk::SharedTask<void> loading() const;

  // By pageNumber, older first among equal numbers.
  std::vector<ExPage> getExPageList(const QString& filePathName) const;
  PageList getPageInfo(const QString& filePathName) const;
  void setPageInfo(const QString& filePathName, PageList pages);

  QCoro::Task<QString> directoryAsync();
  // Known once the first load read it.
  const std::optional<QString>& directory() const { return _directory; }
  PdfPageResourceCache& resourceCache() { return _resourceCache; }
  // Closes every handle the cache holds on the file, so it can be moved.
  QCoro::Task<void> releaseFileAsync(QString path) { return _resourceCache.releaseFileAsync(std::move(path)); }
  const StudySet& currentSet() const { return _currentSet; }

 private:
  QCoro::Task<void> _loadDataAsync();

  StudySet _currentSet;
  PageReader _readPages;
  std::optional<QString> _directory;
  std::map<QString, std::vector<ExPage>> _exPages;
  std::map<QString, PageList> _pageInfos;
  PdfPageResourceCache _resourceCache;
  std::optional<tk::SharedTask<void>> _loading;
};
