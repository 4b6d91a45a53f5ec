/*
 * Runs the study set search as coroutines on the UI loop, with decoding and matching of given
 * pages on pool threads. A changed query or scope empties the list, raises the run id and starts a
 * new run after the debounce. For a PDF, kept texts first rule pages out, then own pages come from
 * kept boxes or text readers, and the document is opened only for what these leave over. Canvas
 * text is matched directly, without waiting. After a wait a run checks its witness before the run
 * id, since the id is a member of an object that may be gone.
 */
#include "controllers/text_search_controller_impl.h"

#include "controllers/document_controller.h"
#include "controllers/draw_object_controller.h"
#include "database/repos/ex_page_repos.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdf_line_joiner.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/pdfium/pdf_page_pdfium.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdf_rect.h"
#include "folira/pdfium/pdf_searchable_text.h"
#include "folira/pdfium/pdf_text_reader_pool.h"
#include "services/pdf_page_resource_cache.h"
#include "toolkit/async/detach.h"
#include "toolkit/async/error_router.h"
#include "toolkit/async/take_result.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

// Hit positions index this joined string, not the entries of eachChars.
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
    // Source numbers count from 1, so this keeps the index below from going under zero.
    if (!sourceNumber || *sourceNumber < 1) continue;
    std::shared_ptr<PdfPage> source = cache.pageFor(page, directory);
    if (!source) {
      // Without a page from the cache, the source is taken from this file: number 3 is own[2], and
      // a number past its last page drops the inserted page.
      if (*sourceNumber > static_cast<qint64>(own.size())) continue;
      source = own[*sourceNumber - 1];
    }
    pages.push_back(std::make_shared<PdfLogicalPage>(QStringLiteral("ex:") + page.id, std::move(source),
                                                     PdfLogicalPage::LinkPageMapper{},
                                                     static_cast<int>(page.pageNumber)));
  }
  return pages;
}

// The number in the view of a page to read, or none when the view leaves
// it out or it is an own page known to lack the query.
std::optional<int> viewNumberToRead(const QString& stablePageKey, int pageNumber, std::optional<int> ownPage,
                                    const StudyDocument& document, const std::unordered_set<int>& lacking) {
  // Inserted pages come without an own number, so they are never ruled out by the kept texts.
  if (ownPage && lacking.contains(*ownPage)) return std::nullopt;
  if (!document.pageOrder) return pageNumber;
  const qsizetype position = document.pageOrder->indexOf(stablePageKey);
  if (position < 0) return std::nullopt;
  // The hit carries the place in the view, not in the file: a key at index 1 of the page order
  // gives 2, whatever its own number is.
  return static_cast<int>(position) + 1;
}

// The pages in list order to read, but the own pages up to
// ownPagesSearched.
std::vector<TextSearchControllerImpl::SearchedPage> pagesToRead(const StudyDocument& document,
                                                                const std::vector<std::shared_ptr<PdfPage>>& pages,
                                                                size_t ownPageCount,
                                                                const std::unordered_set<int>& lacking,
                                                                int ownPagesSearched) {
  std::vector<TextSearchControllerImpl::SearchedPage> searched;
  // Own pages come first in the list, so after 4 searched ones the loop starts at index 4, page 5.
  // The cap at ownPageCount keeps inserted pages from being skipped.
  for (size_t index = std::min<size_t>(ownPagesSearched, ownPageCount); index < pages.size(); ++index) {
    const std::optional<int> ownPage = index < ownPageCount ? std::optional<int>(int(index) + 1) : std::nullopt;
    const PdfPage& page = *pages[index];
    const std::optional<int> number =
        viewNumberToRead(page.stablePageKey(), page.pageNumber(), ownPage, document, lacking);
    if (number) searched.push_back({.number = *number, .ownPage = ownPage, .page = pages[index]});
  }
  return searched;
}

// The file's own pages to read before its document is open: no page object
// yet.
std::vector<TextSearchControllerImpl::SearchedPage> ownPagesToRead(const StudyDocument& document, int pageCount,
                                                                   const std::unordered_set<int>& lacking) {
  std::vector<TextSearchControllerImpl::SearchedPage> searched;
  for (int ownPage = 1; ownPage <= pageCount; ++ownPage) {
    const std::optional<int> number =
        viewNumberToRead(PdfPagePdfium::stablePageKeyOf(ownPage), ownPage, ownPage, document, lacking);
    // With no page object, a page that neither the kept boxes nor the readers give comes back as
    // none, which makes the caller open the document.
    if (number) searched.push_back({.number = *number, .ownPage = ownPage, .page = nullptr});
  }
  return searched;
}

// Inserted PDF pages are not among those the readers give, so one of them is enough to need the
// open document.
bool insertsPdfPages(const std::vector<ExPage>& inserted) {
  return std::any_of(inserted.begin(), inserted.end(), [](const ExPage& page) { return page.type == ExPageType::pdf; });
}

// Lets the UI loop take a turn once a page loop has run for its budget;
// true when it did.
QCoro::Task<bool> yieldWhenDueAsync(QElapsedTimer& turn) {
  // Returns without suspending while the budget lasts. On true other code has run, so the caller
  // must check its run again before touching members.
  if (turn.elapsed() < TextSearchControllerImpl::turnBudgetMs) co_return false;
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // Restarted after the sleep, so that time spent by other work on the loop is not charged to the
  // next turn.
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

// What a search keeps of one page: its hits, and for one of the file's own
// pages its lineless text, for searching the unchanged file again, with the
// page and its boxes when they were read; no text when the page gave none
// or it was kept before.
struct TextSearchPageHits {
  std::optional<QString> linelessText;
  std::shared_ptr<const TextSearchBoxedPage> boxed;
  std::vector<TextMatchInfo> hits;
};

// The hits of a page the text readers gave, placed by the geometry they
// measured; plain data in and out, made off the UI loop.
std::vector<TextMatchInfo> hitsOfGivenPage(const QString& filePathName, const QString& query, int number,
                                           int ownPage, const PdfTextReaderPool::GivenPage& given) {
  // Made from the number and the measured geometry alone, just to turn boxes into page
  // coordinates, so it needs no open document.
  const PdfPagePdfium page({}, ownPage, given.geometry);
  const std::vector<PdfRect>& rects = given.text.charRects;
  return TextSearchControllerImpl::allMatches(filePathName, query, number, given.text.fullText, given.text.fragments,
                                              static_cast<int>(rects.size()),
                                              [&](int index) { return rects[index].toRect(page); });
}

// What a search keeps of a page the text readers wrote, and its hits;
// none for a page PDFium could not read.
std::optional<TextSearchPageHits> hitsOfGivenPageBody(const QString& filePathName, const QString& query,
                                                      int number, int ownPage, const QByteArray& body) {
  const std::optional<PdfTextReaderPool::GivenPage> given = PdfTextReaderProtocol::Frame::pageOf(body);
  if (!given) return std::nullopt;
  // A page read without its boxes lacks the query.
  const bool boxed = !given->text.charRects.empty();
  // The text is kept even without boxes. In a later run it either rules the page out or, when it
  // holds that query, leaves the page to be read again for its boxes.
  return TextSearchPageHits{.linelessText = PdfSearchableText::linelessTextOf(given->text.fullText),
                            .boxed = boxed ? TextSearchBoxedPage::of(*given) : nullptr,
                            .hits = hitsOfGivenPage(filePathName, query, number, ownPage, *given)};
}

// A page's hits from the page kept with its boxes, else from the text
// readers when they give it, else from its text read on the PDF worker;
// none when the readers do not give it and the document is not open.
QCoro::Task<std::optional<TextSearchPageHits>> searchedPageHitsAsync(
    std::shared_ptr<const TextSearchBoxedPage> known, std::shared_ptr<PdfTextReaderPool> readers,
    TextSearchControllerImpl::SearchedPage page, QString filePathName, QString query,
    PdfPage::TextBoxesWanted wanted) {
  // The kept page needs neither readers nor document. Its result has no lineless text, which tells
  // _searchPagesAsync not to store the page a second time.
  if (known && page.ownPage) {
    co_return co_await tk::takeResult(QtConcurrent::run(
        [filePathName = std::move(filePathName), query = std::move(query), number = page.number,
         ownPage = *page.ownPage, known = std::move(known)] {
          return std::optional<TextSearchPageHits>(TextSearchPageHits{
              .linelessText = std::nullopt,
              .boxed = nullptr,
              .hits = hitsOfGivenPage(filePathName, query, number, ownPage, known->given())});
        }));
  }
  if (readers && page.ownPage) {
    // None here, or a body that cannot be decoded, falls through to the page object. The job below
    // therefore copies path and query instead of moving them, as the fallback still needs both.
    std::optional<QByteArray> body = co_await readers->take(*page.ownPage);
    if (body) {
      // Decoded, searched and freed in one job: a page's boxes take a while
      // to copy out, and longer to free.
      std::optional<TextSearchPageHits> given = co_await tk::takeResult(QtConcurrent::run(
          [filePathName, query, number = page.number, ownPage = *page.ownPage, body = std::move(*body)] {
            return hitsOfGivenPageBody(filePathName, query, number, ownPage, body);
          }));
      if (given) co_return given;
    }
  }
  // None means that the document has to be opened for this page. It differs from an empty result,
  // which counts the page as searched.
  if (!page.page) co_return std::nullopt;
  const std::shared_ptr<PdfPageText> text = co_await page.page->loadTextIf(std::move(wanted));
  // Counts as searched without hits. No text is stored, so the page is not taken as known in a
  // later run.
  if (!text) co_return TextSearchPageHits{};
  TextSearchPageHits read{.linelessText = std::nullopt,
                          .boxed = nullptr,
                          .hits = TextSearchControllerImpl::allMatches(filePathName, query, page.number, *page.page,
                                                                       *text)};
  // The kept texts are filed under the file's own page numbers, so an inserted page's text has no
  // place there.
  if (page.ownPage) read.linelessText = PdfSearchableText::linelessTextOf(text->fullText());
  co_return read;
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
    // Called only for a run that has documents. Those come from _documents, so the captured
    // pointer is set whenever this runs.
    _readDirectory = [documents = _documents]() -> QCoro::Task<QString> {
      // Held by value in the coroutine's frame, as the current study set may change during the
      // wait.
      const StudySet studySet = documents->currentStudySet();
      co_return co_await studySet.directoryAsync();
    };
  }
  // Each start begins the interval anew, so a burst of typing leads to one run, for the last
  // query.
  _debounce.setSingleShot(true);
  _debounce.setInterval(debounceMs);
}

TextSearchControllerImpl::~TextSearchControllerImpl() {
  // Suspended runs see a newer run id and a dead witness and end there.
  _debounce.stop();
  ++_runCounter;
}

void TextSearchControllerImpl::setSearchText(const QString& text) {
  // Compared after trimming, so a space typed after the same word does not throw the hits away.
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

// The task ends once the run has been started, not when its hits are in; progress tells about the
// latter.
QCoro::Task<void> TextSearchControllerImpl::refreshSearchAsync() {
  _startTextSearch(true);
  co_return;
}

void TextSearchControllerImpl::_resetTextSearch() {
  _debounce.stop();
  // From here on a suspended run is no longer current and cannot add hits to the list being
  // emptied.
  ++_runCounter;
  // Tens of thousands of hits take a while to free.
  QThreadPool::globalInstance()->start([dropped = std::exchange(_searchResults, {})] {});
  // The list is already empty when listeners hear of it, as the exchange above took the hits out.
  searchResultsCleared.notify();
  searchResultsRevision.set(searchResultsRevision.value() + 1);
  currentMatch.set(std::nullopt);
  progress.set(TextSearchProgress::idle);
}

void TextSearchControllerImpl::_startTextSearch(bool searchImmediately) {
  _resetTextSearch();
  // Must follow the reset, which raises the counter; an id taken before it would be out of date
  // from the start. Query and documents are copies, so later changes do not reach this run.
  Run run{.id = _runCounter, .query = _searchText};
  // Without a workspace's documents every scope is empty.
  if (_documents) {
    const std::optional<StudyDocument> active = _documents->activatedDocument();
    // A run searches one kind of document: with a canvas active, even the scope of all documents
    // covers canvases only. With nothing active it searches PDFs.
    run.kind = active ? active->type : DocumentType::pdf;
    for (StudyDocument& document : documentsOfScope(*_documents, _searchType)) {
      if (document.type == run.kind) run.documents.push_back(std::move(document));
    }
  }
  // Removes the previous query's handler; otherwise the timeout would start that run as well.
  _debounce.disconnect();
  auto start = [this, run = std::move(run)] {
    tk::detach(_runAsync(run), QStringLiteral("searching the study set"));
  };
  if (searchImmediately) {
    start();
    return;
  }
  progress.set(TextSearchProgress::pending);
  // The handler holds a bare this. The timer is a member, so the connection ends with the object.
  QObject::connect(&_debounce, &QTimer::timeout, std::move(start));
  _debounce.start();
}

QCoro::Task<void> TextSearchControllerImpl::_runAsync(Run run) {
  if (run.query.isEmpty() || run.documents.empty()) {
    // This raises the run counter again, so the run is no longer current and the progress below is
    // set without a check. An empty query stays idle.
    _resetTextSearch();
    // A query over no documents is a finished search without hits.
    if (!run.query.isEmpty()) progress.set(TextSearchProgress::finished);
    co_return;
  }
  progress.set(TextSearchProgress::running);
  if (run.kind == DocumentType::infiniteCanvas) {
    _startCanvasTextSearchInternalAsync(run);
    // Nothing was awaited, so the object still exists; the check covers a new search started by a
    // listener while hits were reported.
    if (_isCurrent(run.id)) progress.set(TextSearchProgress::finished);
    co_return;
  }
  const tk::LifeGuard::Witness alive = _life.witness();
  // Copied out because the run is moved into the call below.
  const int runId = run.id;
  try {
    co_await _startTextSearchInternalAsync(std::move(run));
  } catch (...) {
    // Only the current run may report failure, but the exception goes on in any case to the
    // detached task's handling.
    if (alive && _isCurrent(runId)) progress.set(TextSearchProgress::failed);
    throw;
  }
  if (alive && _isCurrent(runId)) progress.set(TextSearchProgress::finished);
}

QCoro::Task<void> TextSearchControllerImpl::_startTextSearchInternalAsync(Run run) {
  const tk::LifeGuard::Witness alive = _life.witness();
  const QString directory = co_await _readDirectory();
  for (const StudyDocument& listed : run.documents) {
    if (!alive || !_isCurrent(run.id)) co_return;
    const QString path = QDir(directory).filePath(listed.filePathName);
    // Taken once and used for the whole file: kept texts, boxes and page count are looked up and
    // stored under it.
    FileSearch file{.revision = TextSearchPageTextCache::FileRevision::of(path)};
    std::optional<KnownPages> known = co_await _knownPagesAsync(run, file.revision);
    // None means that a newer run took over or the object is gone. Without kept pages the result
    // is two empty sets, and the search goes on.
    if (!known) co_return;
    file.lacking = std::move(known->lacking);
    file.boxed = std::move(known->boxed);
    // The document as the study set holds it now; one that left it ends the
    // run.
    const auto& all = _documents->documents();
    const auto found = std::find_if(all.begin(), all.end(), [&](const StudyDocument& candidate) {
      return candidate.filePathName == listed.filePathName;
    });
    if (found == all.end()) co_return;
    file.readers = _startReaders(run, file);
    // Lives for one pass of the loop, so a file's readers are stopped before the next file's
    // start, also on an early return or exception. It holds its own pointer, as file is moved away
    // below.
    const TextSearchReadersStop stop{file.readers};
    // The document goes in by value, since the list that found points into may change during the
    // waits. False ends the whole run; true goes on to the next file.
    if (!co_await _searchFileAsync(run, *found, directory, std::move(file))) co_return;
  }
}

QCoro::Task<bool> TextSearchControllerImpl::_searchFileAsync(const Run& run, StudyDocument document,
                                                             QString directory, FileSearch file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  // The own pages the readers give, or the kept ones, need no open
  // document: they are searched first, and opening waits for a page
  // they do not give or for inserted pages.
  const std::optional<OwnPagesSearched> ahead = co_await _searchGivenOwnPagesAsync(run, document, file);
  // None means that the run is over, while a count of zero only means that nothing could be
  // searched ahead.
  if (!ahead) co_return false;
  file.ownPagesSearched = ahead->count;
  const std::vector<ExPage> inserted = co_await _readExPages(document.studysetId, document.filePathName);
  if (!alive || !_isCurrent(run.id)) co_return false;
  // Saves opening the file at all when its own pages are done and nothing else is to be searched.
  if (ahead->all && !insertsPdfPages(inserted)) co_return true;
  const auto listenable = std::make_shared<PdfDocumentRefFile>(file.revision.path)->resolveListenable();
  const std::optional<bool> searched =
      co_await listenable->useDocument([&](std::shared_ptr<PdfDocument> pdf) -> QCoro::Task<bool> {
        // The captured references stay valid because this coroutine's frame is suspended until
        // useDocument ends.
        co_return co_await _searchPdfDocumentAsync(run, document, std::move(pdf), directory, inserted, file);
      });
  // None: no document could be loaded, and the run goes on with the next.
  co_return searched.value_or(true);
}

QCoro::Task<std::optional<TextSearchControllerImpl::OwnPagesSearched>>
TextSearchControllerImpl::_searchGivenOwnPagesAsync(const Run& run, const StudyDocument& document,
                                                    const FileSearch& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  // The count from an earlier search serves even when no readers were started, as for a file whose
  // pages are all known.
  std::optional<int> pageCount = _pageTexts.pageCount(file.revision);
  if (!pageCount && file.readers) {
    pageCount = co_await file.readers->pageCount();
    if (!alive || !_isCurrent(run.id)) co_return std::nullopt;
    if (pageCount) _pageTexts.storePageCount(file.revision, *pageCount);
  }
  // Zero pages and not all: the caller opens the document and searches it from the first page.
  if (!pageCount) co_return OwnPagesSearched{};
  const std::vector<SearchedPage> searched = ownPagesToRead(document, *pageCount, file.lacking);
  const std::optional<size_t> done = co_await _searchPagesAsync(run, document, searched, file);
  if (!done) co_return std::nullopt;
  if (*done == searched.size()) co_return OwnPagesSearched{.count = *pageCount, .all = true};
  // The pages before the one that failed are done or ruled out. With page 2 lacking the query and
  // page 5 not given, the list is 1, 3, 4, 5 and so on, done is 3, and the count is 5 - 1 = 4; the
  // open document then goes on from page 5.
  co_return OwnPagesSearched{.count = *searched[*done].ownPage - 1, .all = false};
}

QCoro::Task<bool> TextSearchControllerImpl::_searchPdfDocumentAsync(const Run& run, const StudyDocument& document,
                                                                    std::shared_ptr<PdfDocument> pdf,
                                                                    QString directory, std::vector<ExPage> inserted,
                                                                    const FileSearch& file) {
  PdfPageResourceCache cache;
  std::exception_ptr failure;
  bool completed = false;
  try {
    co_await cache.loadAsync(inserted, directory);
    const std::vector<SearchedPage> searched =
        pagesToRead(document, pagesToSearch(*pdf, inserted, cache, directory), pdf->pages().size(), file.lacking,
                    file.ownPagesSearched);
    // Each entry has a page object here, so no page comes back as none. A value thus means that
    // all were searched, and none that the run was overtaken.
    completed = (co_await _searchPagesAsync(run, document, searched, file)).has_value();
  } catch (...) {
    // Parked instead of handled here, because co_await is not allowed in a catch block and the
    // cache has to be disposed of first.
    failure = std::current_exception();
  }
  co_await cache.disposeAsync();
  if (failure) std::rethrow_exception(failure);
  co_return completed;
}

// Keeps up to pagesInFlight pages loading and takes their results oldest first, so hits arrive in
// list order whichever page is ready first. Gives the list's size when all are done, the index of
// the first page that could not be given, or none when the run is over.
QCoro::Task<std::optional<size_t>> TextSearchControllerImpl::_searchPagesAsync(const Run& run,
                                                                               const StudyDocument& document,
                                                                               std::vector<SearchedPage> searched,
                                                                               const FileSearch& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  struct Loading {
    size_t index;
    QCoro::Task<std::optional<TextSearchPageHits>> hits;
  };
  std::deque<Loading> loading;
  const PdfPage::TextBoxesWanted wanted = PdfSearchableText::pageHolding(run.query);
  QElapsedTimer turn;
  turn.start();
  size_t next = 0;
  while (next < searched.size() || !loading.empty()) {
    // Also covers the turn given up below, which comes back here through continue before any
    // member is used.
    if (!alive || !_isCurrent(run.id)) co_return std::nullopt;
    // A long row of pages given at once lets the loop take its turn.
    if (co_await yieldWhenDueAsync(turn)) continue;
    // The window is filled before anything is awaited, so later pages load while the oldest is
    // waited for.
    if (next < searched.size() && loading.size() < pagesInFlight) {
      const std::optional<int> ownPage = searched[next].ownPage;
      // Its parameters are taken by value, so a loading page does not depend on this loop's
      // locals.
      loading.push_back({.index = next,
                         .hits = searchedPageHitsAsync(ownPage ? _pageTexts.boxed(file.revision, *ownPage) : nullptr,
                                                       file.readers, searched[next], document.filePathName,
                                                       run.query, wanted)});
      ++next;
      continue;
    }
    Loading oldest = std::move(loading.front());
    loading.pop_front();
    // Only a wait lets the UI loop take a turn: texts that are there already
    // (readers run ahead) count against the budget.
    const bool waits = !oldest.hits.isReady();
    std::optional<TextSearchPageHits> read = co_await oldest.hits;
    // A real wait let the UI loop run, so the budget starts again; a result that was ready leaves
    // the clock running.
    if (waits) turn.restart();
    if (!alive || !_isCurrent(run.id)) co_return std::nullopt;
    // Pages loading behind this one are dropped with their hits unreported, so the search of the
    // open document can start at this index without doubling any.
    if (!read) co_return oldest.index;
    const SearchedPage& page = searched[oldest.index];
    if (page.ownPage && read->linelessText)
      _pageTexts.store(file.revision, *page.ownPage, *read->linelessText, std::move(read->boxed));
    // Listeners called from here may start another search; the check at the top of the loop then
    // ends this one.
    _appendHits(std::move(read->hits));
  }
  co_return searched.size();
}

// Sorts the kept pages by the query: those without it go to lacking, those with it and with kept
// boxes to boxed. A page in neither set has to be read.
QCoro::Task<std::optional<TextSearchControllerImpl::KnownPages>> TextSearchControllerImpl::_knownPagesAsync(
    const Run& run, const TextSearchPageTextCache::FileRevision& file) {
  const tk::LifeGuard::Witness alive = _life.witness();
  KnownPages known;
  QElapsedTimer turn;
  turn.start();
  for (const int pageNumber : _pageTexts.pageNumbers(file)) {
    // The known texts of a long file take a while to look through.
    if (co_await yieldWhenDueAsync(turn) && (!alive || !_isCurrent(run.id))) co_return std::nullopt;
    const std::optional<QString> text = _pageTexts.text(file, pageNumber);
    // With no text to judge by, the page stays in neither set and is read again.
    if (!text) continue;
    if (!PdfSearchableText::holdsQuery(*text, run.query)) {
      known.lacking.insert(pageNumber);
    } else if (_pageTexts.boxed(file, pageNumber)) {
      known.boxed.insert(pageNumber);
    }
  }
  co_return known;
}

std::shared_ptr<PdfTextReaderPool> TextSearchControllerImpl::_startReaders(const Run& run,
                                                                       const FileSearch& file) const {
  // Smaller files get no readers; their pages come from the kept boxes or from the open document.
  if (file.revision.size < bytesForReaders) return nullptr;
  std::vector<int> skipped(file.lacking.begin(), file.lacking.end());
  // The readers can leave these out: lacking pages are not searched and boxed ones are already at
  // hand. No page is in both sets, so the size counts each page once, and 7 lacking and 3 boxed
  // cover a file of 10.
  skipped.insert(skipped.end(), file.boxed.begin(), file.boxed.end());
  // Every page known: nothing left to read.
  const std::optional<int> pageCount = _pageTexts.pageCount(file.revision);
  if (pageCount && int(skipped.size()) >= *pageCount) return nullptr;
  return std::make_shared<PdfTextReaderPool>(file.revision.path, run.query, skipped);
}

void TextSearchControllerImpl::_startCanvasTextSearchInternalAsync(const Run& run) {
  if (!_objects) return;
  for (const StudyDocument& document : run.documents) {
    for (const auto& wrapper : _objects->getDocumentDrawInfo(document.filePathName)) {
      const TextOrPictureInfo& object = wrapper->textOrPictureInfo;
      if (object.type != EDrawType::text || object.positionType != EPositionType::canvas) continue;
      const QString text = canvasTextOf(object);
      // The offsets give the box's centre: offsetX 50 with width 20 puts the left edge at 40.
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
  // No signals for a page without hits, so listeners do not update for nothing.
  if (hits.empty()) return;
  // Taken before the insertion: with 12 hits in the list and 3 new ones, listeners are told 12 and
  // find the new hits at 12 to 14.
  const int first = static_cast<int>(_searchResults.size());
  _searchResults.insert(_searchResults.end(), std::make_move_iterator(hits.begin()),
                        std::make_move_iterator(hits.end()));
  searchResultsAppended.notify(first);
  searchResultsRevision.set(searchResultsRevision.value() + 1);
}

// Finds starts from left to right without overlap and without regard to case: "aa" in "aaaa" gives
// 0 and 2, not 1.
std::vector<int> TextSearchControllerImpl::occurrences(const QString& text, const QString& query) {
  std::vector<int> starts;
  // An empty query would match without moving the position on, and the loop below would not end.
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
                                                                const std::vector<int>& fragmentLengths,
                                                                int rectCount, const RectAt& rectAt) {
  // Only characters that have a box are searched, hence the smaller of the two sizes. For each
  // character of text, sources holds the index of its box, or noSource.
  const auto [text, sources] =
      PdfSearchableText::of(fullText, std::min<qsizetype>(fullText.size(), rectCount), fragmentLengths);
  std::vector<TextMatchInfo> hits;
  for (const int start : occurrences(text, query)) {
    const int end = start + static_cast<int>(query.size());
    std::vector<QRectF> rects;
    rects.reserve(end - start);
    for (int i = start; i < end; ++i) {
      // A line end's space has no box: sources 4, noSource, 5 for a match of three characters give
      // two rectangles.
      if (sources[i] != PdfLineJoiner::noSource) rects.push_back(rectAt(sources[i]));
    }
    // Start and end index the searchable text, not fullText, so that text goes along with the hit.
    // QString shares its data, so many hits on a page do not each copy it.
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
  std::vector<int> fragmentLengths;
  fragmentLengths.reserve(text.fragments().size());
  for (const auto& fragment : text.fragments()) {
    fragmentLengths.push_back(fragment->length());
    // Flattens the fragments' boxes into one row, so that a box's index counts through the whole
    // page: after a first fragment of 3 boxes the next begins at 3. Only pointers are kept, so the
    // page text must outlive this call.
    for (const PdfRect& rect : fragment->charRects()) rects.push_back(&rect);
  }
  // Boxes are converted on demand, so only the characters of hits cost a conversion.
  return allMatches(filePathName, query, pageNumber, text.fullText(), fragmentLengths, static_cast<int>(rects.size()),
                    [&](int index) { return rects[index]->toRect(page); });
}
