#include "controllers/text_search_controller_impl.h"

#include "controllers/document_controller.h"
#include "controllers/draw_object_controller.h"
#include "database/repos/ex_page_repos.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdf_searchable_text.h"
#include "folira/pdfium/pdf_text_reader_pool.h"
#include "services/pdf_page_resource_cache.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <deque>

namespace {

std::vector<StudyDocument> documentsOfScope(const DocumentController& documents, SearchType scope) {
  switch (scope) {
    case SearchType::currentDocument: {
      const std::optional<StudyDocument> active = documents.activatedDocument();
      return active ? std::vector<StudyDocument>{*active} : std::vector<StudyDocument>{};
    }
    case SearchType::opendDocument:
      return documents.openedDocuments();
    case SearchType::allDocument:
      return documents.documents();
  }
  return {};
}

QString canvasTextOf(const TextOrPictureInfo& object) {
  QString text;
  for (const StyledCharacter& character : object.eachChars) text += character.char_;
  return text;
}

// The logical pages of a document to search: its own pages in file order,
// then its inserted PDF pages by page number.
std::vector<std::shared_ptr<PdfPage>> pagesToSearch(const PdfDocument& pdf, const std::vector<ExPage>& inserted,
                                                    const PdfPageResourceCache& cache, const QString& directory) {
  std::vector<std::shared_ptr<PdfPage>> pages = pdf.pages();
  const auto& own = pdf.pages();
  for (const ExPage& page : inserted) {
    if (page.type != ExPageType::pdf) continue;
    const std::optional<qint64> sourceNumber = page.sourcePdfPageNumber();
    if (!sourceNumber || *sourceNumber < 1) continue;
    std::shared_ptr<PdfPage> source = cache.pageFor(page, directory);
    if (!source) {
      if (*sourceNumber > static_cast<qint64>(own.size())) continue;
      source = own[*sourceNumber - 1];
    }
    pages.push_back(std::make_shared<PdfLogicalPage>(QStringLiteral("ex:") + page.id, std::move(source),
                                                     PdfLogicalPage::LinkPageMapper{},
                                                     static_cast<int>(page.pageNumber)));
  }
  return pages;
}

// The page's number in the view, or none when the view leaves it out.
std::optional<int> viewNumberOf(const PdfPage& page, const StudyDocument& document) {
  if (!document.pageOrder) return page.pageNumber();
  const qsizetype position = document.pageOrder->indexOf(page.stablePageKey());
  if (position < 0) return std::nullopt;
  return static_cast<int>(position) + 1;
}

// The pages in list order that the view shows and whose text may hold the
// query: an own page known to lack it needs no reading.
std::vector<TextSearchControllerImpl::SearchedPage> pagesToRead(const StudyDocument& document,
                                                                const std::vector<std::shared_ptr<PdfPage>>& pages,
                                                                size_t ownPageCount,
                                                                const std::unordered_set<int>& lacking) {
  std::vector<TextSearchControllerImpl::SearchedPage> searched;
  for (size_t index = 0; index < pages.size(); ++index) {
    const std::optional<int> ownPage = index < ownPageCount ? std::optional<int>(int(index) + 1) : std::nullopt;
    const std::optional<int> number = viewNumberOf(*pages[index], document);
    if (!number || (ownPage && lacking.contains(*ownPage))) continue;
    searched.push_back({.number = *number, .ownPage = ownPage, .page = pages[index]});
  }
  return searched;
}

// Lets the UI loop take a turn once a page loop has run for its budget;
// true when it did.
QCoro::Task<bool> yieldWhenDueAsync(QElapsedTimer& turn) {
  if (turn.elapsed() < TextSearchControllerImpl::turnBudgetMs) co_return false;
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  turn.restart();
  co_return true;
}

// Ends a search's text readers however its page loop ends.
struct TextSearchReadersStop {
  std::shared_ptr<PdfTextReaderPool> pool;
  ~TextSearchReadersStop() {
    if (pool) pool->stop();
  }
};

// A page's text from the text readers when they give it, else from the PDF
// worker.
QCoro::Task<std::shared_ptr<PdfPageText>> searchedPageTextAsync(
    std::shared_ptr<PdfTextReaderPool> readers, TextSearchControllerImpl::SearchedPage page,
    PdfPage::TextBoxesWanted wanted) {
  if (readers && page.ownPage) {
    std::shared_ptr<PdfPageText> given = co_await readers->take(*page.ownPage);
    if (given) co_return given;
  }
  co_return co_await page.page->loadTextIf(std::move(wanted));
}

}  // namespace

TextSearchControllerImpl::TextSearchControllerImpl(std::shared_ptr<DocumentController> documents,
                                                   std::shared_ptr<DrawObjectController> objects,
                                                   ExPageReader readExPages, DirectoryReader readDirectory)
    : _documents(std::move(documents)),
      _objects(std::move(objects)),
      _readExPages(std::move(readExPages)),
      _readDirectory(std::move(readDirectory)) {
  if (!_readExPages) {
    _readExPages = [](QString studySetId, QString filePathName) -> QCoro::Task<std::vector<ExPage>> {
      ExPageRepos repos;
      co_return co_await repos.getSortListAsync(std::move(studySetId), std::move(filePathName));
    };
  }
  if (!_readDirectory) {
    _readDirectory = [documents = _documents]() -> QCoro::Task<QString> {
      const StudySet studySet = documents->currentStudySet();
      co_return co_await studySet.directoryAsync();
    };
  }
  _debounce.setSingleShot(true);
  _debounce.setInterval(debounceMs);
}

TextSearchControllerImpl::~TextSearchControllerImpl() {
  // Suspended runs see a newer run id and a dead witness and end there.
  _debounce.stop();
  ++_runCounter;
}

void TextSearchControllerImpl::setSearchText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed == _searchText) return;
  _searchText = trimmed;
  _startTextSearch();
}

void TextSearchControllerImpl::setSearchType(SearchType type) {
  if (type == _searchType) return;
  _searchType = type;
  _startTextSearch();
}

QCoro::Task<void> TextSearchControllerImpl::refreshSearchAsync() {
  _startTextSearch(true);
  co_return;
}

void TextSearchControllerImpl::_resetTextSearch() {
  _debounce.stop();
  ++_runCounter;
  _searchResults.clear();
  searchResultsCleared.notify();
  searchResultsRevision.set(searchResultsRevision.value() + 1);
  currentMatch.set(std::nullopt);
  progress.set(TextSearchProgress::idle);
}

void TextSearchControllerImpl::_startTextSearch(bool searchImmediately) {
  _resetTextSearch();
  Run run{.id = _runCounter, .query = _searchText};
  // Without a workspace's documents every scope is empty.
  if (_documents) {
    const std::optional<StudyDocument> active = _documents->activatedDocument();
    run.kind = active ? active->type : DocumentType::pdf;
    for (StudyDocument& document : documentsOfScope(*_documents, _searchType)) {
      if (document.type == run.kind) run.documents.push_back(std::move(document));
    }
  }
  _debounce.disconnect();
  auto start = [this, run = std::move(run)] {
    tk::detach(_runAsync(run), QStringLiteral("searching the study set"));
  };
  if (searchImmediately) {
    start();
    return;
  }
  progress.set(TextSearchProgress::pending);
  QObject::connect(&_debounce, &QTimer::timeout, std::move(start));
  _debounce.start();
}

QCoro::Task<void> TextSearchControllerImpl::_runAsync(Run run) {
  if (run.query.isEmpty() || run.documents.empty()) {
    _resetTextSearch();
    // A query over no documents is a finished search without hits.
    if (!run.query.isEmpty()) progress.set(TextSearchProgress::finished);
    co_return;
  }
  progress.set(TextSearchProgress::running);
  if (run.kind == DocumentType::infiniteCanvas) {
    _startCanvasTextSearchInternalAsync(run);
    if (_isCurrent(run.id)) progress.set(TextSearchProgress::finished);
    co_return;
  }
  const tk::LifeGuard::Witness alive = _life.witness();
  const int runId = run.id;
  try {
    co_await _startTextSearchInternalAsync(std::move(run));
  } catch (...) {
    if (alive && _isCurrent(runId)) progress.set(TextSearchProgress::failed);
    throw;
  }
  if (alive && _isCurrent(runId)) progress.set(TextSearchProgress::finished);
}

QCoro::Task<void> TextSearchControllerImpl::_startTextSearchInternalAsync(Run run) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const QString directory = co_await _readDirectory();
  for (const StudyDocument& document : run.documents) {
    if (!alive || !_isCurrent(run.id)) co_return;
    const QString path = QDir(directory).filePath(document.filePathName);
    FileSearch file{.revision = TextSearchPageTextCache::FileRevision::of(path), .lacking = {}, .readers = {}};
    std::optional<std::unordered_set<int>> lacking = co_await _pagesKnownToLackAsync(run, file.revision);
    if (!lacking) co_return;
    file.lacking = std::move(*lacking);
    // The readers start before the document opens, which reads every page.
    file.readers = _startReaders(run, file);
    const TextSearchReadersStop stop{file.readers};
    const auto listenable = std::make_shared<PdfDocumentRefFile>(path)->resolveListenable();
    const std::optional<bool> searched =
        co_await listenable->useDocument([&](std::shared_ptr<PdfDocument> pdf) -> QCoro::Task<bool> {
          co_return co_await _searchPdfDocumentAsync(run, document, std::move(pdf), directory, file);
        });
    // False: the run went stale or its document left the study set.
    if (searched && !*searched) co_return;
  }
}

QCoro::Task<bool> TextSearchControllerImpl::_searchPdfDocumentAsync(const Run& run, const StudyDocument& listed,
                                                                    std::shared_ptr<PdfDocument> pdf,
                                                                    QString directory, const FileSearch& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const auto& all = _documents->documents();
  const auto found = std::find_if(all.begin(), all.end(), [&](const StudyDocument& candidate) {
    return candidate.filePathName == listed.filePathName;
  });
  if (found == all.end()) co_return false;
  const StudyDocument document = *found;
  const std::vector<ExPage> inserted = co_await _readExPages(document.studysetId, document.filePathName);
  if (!alive) co_return false;
  PdfPageResourceCache cache;
  std::exception_ptr failure;
  bool completed = false;
  try {
    co_await cache.loadAsync(inserted, directory);
    completed = co_await _searchPagesAsync(run, document, pagesToSearch(*pdf, inserted, cache, directory),
                                           pdf->pages().size(), file);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await cache.disposeAsync();
  if (failure) std::rethrow_exception(failure);
  co_return completed;
}

QCoro::Task<bool> TextSearchControllerImpl::_searchPagesAsync(const Run& run, const StudyDocument& document,
                                                              std::vector<std::shared_ptr<PdfPage>> pages,
                                                              size_t ownPageCount, const FileSearch& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const std::vector<SearchedPage> searched = pagesToRead(document, pages, ownPageCount, file.lacking);
  struct Loading {
    const SearchedPage* page;
    QCoro::Task<std::shared_ptr<PdfPageText>> text;
  };
  std::deque<Loading> loading;
  const PdfPage::TextBoxesWanted wanted = PdfSearchableText::pageHolding(run.query);
  QElapsedTimer turn;
  turn.start();
  size_t next = 0;
  while (next < searched.size() || !loading.empty()) {
    if (!alive || !_isCurrent(run.id)) co_return false;
    // A long row of pages given at once lets the loop take its turn.
    if (co_await yieldWhenDueAsync(turn)) continue;
    if (next < searched.size() && loading.size() < pagesInFlight) {
      const SearchedPage& page = searched[next++];
      loading.push_back({.page = &page, .text = searchedPageTextAsync(file.readers, page, wanted)});
      continue;
    }
    Loading oldest = std::move(loading.front());
    loading.pop_front();
    // Only a wait lets the UI loop take a turn: texts that are there already
    // (readers run ahead) count against the budget.
    const bool waits = !oldest.text.isReady();
    const std::shared_ptr<PdfPageText> text = co_await oldest.text;
    if (waits) turn.restart();
    if (!alive || !_isCurrent(run.id)) co_return false;
    if (!text) continue;
    const SearchedPage& page = *oldest.page;
    if (page.ownPage) _pageTexts.store(file.revision, *page.ownPage, PdfSearchableText::textOf(text->fullText()));
    _appendHits(allMatches(document.filePathName, run.query, page.number, *page.page, *text));
  }
  co_return true;
}

QCoro::Task<std::optional<std::unordered_set<int>>> TextSearchControllerImpl::_pagesKnownToLackAsync(
    const Run& run, const TextSearchPageTextCache::FileRevision& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  std::unordered_set<int> lacking;
  QElapsedTimer turn;
  turn.start();
  for (const int pageNumber : _pageTexts.pageNumbers(file)) {
    // The known texts of a long file take a while to look through.
    if (co_await yieldWhenDueAsync(turn) && (!alive || !_isCurrent(run.id))) co_return std::nullopt;
    const std::optional<QString> known = _pageTexts.text(file, pageNumber);
    if (known && !PdfSearchableText::holdsQuery(*known, run.query)) lacking.insert(pageNumber);
  }
  co_return lacking;
}

std::shared_ptr<PdfTextReaderPool> TextSearchControllerImpl::_startReaders(const Run& run, const FileSearch& file) {
  if (file.revision.size < bytesForReaders) return nullptr;
  return std::make_shared<PdfTextReaderPool>(file.revision.path, run.query,
                                             std::vector<int>(file.lacking.begin(), file.lacking.end()));
}

void TextSearchControllerImpl::_startCanvasTextSearchInternalAsync(const Run& run) {
  if (!_objects) return;
  for (const StudyDocument& document : run.documents) {
    for (const auto& wrapper : _objects->getDocumentDrawInfo(document.filePathName)) {
      const TextOrPictureInfo& object = wrapper->textOrPictureInfo;
      if (object.type != EDrawType::text || object.positionType != EPositionType::canvas) continue;
      const QString text = canvasTextOf(object);
      const QRectF box(object.offsetX - object.width / 2, object.offsetY - object.height / 2, object.width,
                       object.height);
      std::vector<TextMatchInfo> hits;
      for (const int start : occurrences(text, run.query)) {
        hits.push_back({.type = TextSearchResultType::infiniteCanvasText,
                        .filePathName = document.filePathName,
                        .pageNumber = 1,
                        .text = text,
                        .start = start,
                        .end = start + static_cast<int>(run.query.size()),
                        .rects = {},
                        .bounds = box});
      }
      _appendHits(std::move(hits));
    }
  }
}

void TextSearchControllerImpl::_appendHits(std::vector<TextMatchInfo> hits) {
  if (hits.empty()) return;
  const int first = static_cast<int>(_searchResults.size());
  _searchResults.insert(_searchResults.end(), std::make_move_iterator(hits.begin()),
                        std::make_move_iterator(hits.end()));
  searchResultsAppended.notify(first);
  searchResultsRevision.set(searchResultsRevision.value() + 1);
}

std::vector<int> TextSearchControllerImpl::occurrences(const QString& text, const QString& query) {
  std::vector<int> starts;
  if (query.isEmpty()) return starts;
  qsizetype from = 0;
  while ((from = text.indexOf(query, from, Qt::CaseInsensitive)) >= 0) {
    starts.push_back(static_cast<int>(from));
    from += query.size();
  }
  return starts;
}

std::vector<TextMatchInfo> TextSearchControllerImpl::allMatches(const QString& filePathName, const QString& query,
                                                                int pageNumber, const QString& fullText,
                                                                int rectCount, const RectAt& rectAt) {
  const auto [text, kept] = PdfSearchableText::of(fullText, std::min<qsizetype>(fullText.size(), rectCount));
  std::vector<TextMatchInfo> hits;
  for (const int start : occurrences(text, query)) {
    const int end = start + static_cast<int>(query.size());
    std::vector<QRectF> rects;
    rects.reserve(end - start);
    for (int i = start; i < end; ++i) rects.push_back(rectAt(kept[i]));
    hits.push_back({.type = TextSearchResultType::pdfText,
                    .filePathName = filePathName,
                    .pageNumber = pageNumber,
                    .text = text,
                    .start = start,
                    .end = end,
                    .rects = std::move(rects),
                    .bounds = std::nullopt});
  }
  return hits;
}

std::vector<TextMatchInfo> TextSearchControllerImpl::allMatches(const QString& filePathName, const QString& query,
                                                                int pageNumber, const PdfPage& page,
                                                                const PdfPageText& text) {
  std::vector<const PdfRect*> rects;
  for (const auto& fragment : text.fragments()) {
    for (const PdfRect& rect : fragment->charRects()) rects.push_back(&rect);
  }
  return allMatches(filePathName, query, pageNumber, text.fullText(), static_cast<int>(rects.size()),
                    [&](int index) { return rects[index]->toRect(page); });
}
