#pragma once

#include "controllers/text_search_controller.h"
#include "controllers/text_search_page_text_cache.h"
#include "database/models/ex_page.h"
#include "database/models/study_document.h"
#include "toolkit/async/life_guard.h"

#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_set>

class DocumentController;
class DrawObjectController;
class PdfDocument;
class PdfPage;
class PdfPageText;
class PdfTextReaderPool;
struct PdfRect;

// The workspace's text search. Runs on the UI loop; page texts are read a
// few pages ahead, by text reader processes for a long file's own pages and
// on the PDF engine's worker otherwise, the boxes of a page only when its
// text holds the query, and each page's hits are appended as soon as its
// text arrives, in page order. A long file's document is opened only for
// what the readers do not give, so its first hits need not wait for the
// opening. The texts of the files searched are kept, with the boxes of the
// pages read with theirs: searching an unchanged file again reads only the
// pages that may hold the query and were read without. A newer start, and the controller's release, make every older run
// stop at its next check.
class TextSearchControllerImpl final : public TextSearchController {
 public:
  using ExPageReader = std::function<QCoro::Task<std::vector<ExPage>>(QString studySetId, QString filePathName)>;
  using DirectoryReader = std::function<QCoro::Task<QString>()>;
  static constexpr int debounceMs = 500;
  // Page texts asked for ahead of the one whose hits come next: enough to
  // keep the PDF worker busy, few enough that a stale run wastes little.
  static constexpr size_t pagesInFlight = 3;
  // How long the page loop runs before it lets the UI loop take a turn.
  static constexpr int turnBudgetMs = 4;
  // From files of this size on, text reader processes read the file's own
  // pages beside the PDF worker; smaller ones are read sooner than the
  // processes start.
  static constexpr qint64 bytesForReaders = qint64(256) << 10;

  // By default inserted pages come from the database and the study set's
  // folder from its id.
  TextSearchControllerImpl(std::shared_ptr<DocumentController> documents, std::shared_ptr<DrawObjectController> objects,
                           ExPageReader readExPages = {}, DirectoryReader readDirectory = {});
  ~TextSearchControllerImpl() override;

  const QString& searchText() const override { return _searchText; }
  void setSearchText(const QString& text) override;
  SearchType searchType() const override { return _searchType; }
  void setSearchType(SearchType type) override;
  QCoro::Task<void> refreshSearchAsync() override;
  const std::vector<TextMatchInfo>& searchResults() const override { return _searchResults; }

  // The hits of the query on one PDF page, in its searchable text
  // (PdfSearchableText): a line end reads as a space, which has no
  // rectangle; case is ignored, occurrences do not overlap.
  static std::vector<TextMatchInfo> allMatches(const QString& filePathName, const QString& query, int pageNumber,
                                               const PdfPage& page, const PdfPageText& text);
  // The rectangle of the character at an index of the page text.
  using RectAt = std::function<QRectF(int index)>;
  // The same over a text cut into fragments of these lengths, with
  // rectCount character rectangles (a text longer than its rectangles is
  // cut to them); only the rectangles of hits are asked for.
  static std::vector<TextMatchInfo> allMatches(const QString& filePathName, const QString& query, int pageNumber,
                                               const QString& fullText, const std::vector<int>& fragmentLengths,
                                               int rectCount, const RectAt& rectAt);
  // Starts of the occurrences of query in text from left to right, each
  // search going on after the previous occurrence; case is ignored unit by
  // unit, so positions stay those of the text.
  static std::vector<int> occurrences(const QString& text, const QString& query);

  // A page of a document to read, under its number in the view; ownPage is
  // its number in the file when it is one of the file's own pages.
  struct SearchedPage {
    int number;
    std::optional<int> ownPage;
    std::shared_ptr<PdfPage> page;
  };

 private:
  // What the page texts kept tell of a file's own pages: those that lack
  // the query, and those that may hold it, kept with their boxes.
  struct KnownPages {
    std::unordered_set<int> lacking;
    std::unordered_set<int> boxed;
  };

  // The state of one file of a run: the file on disk, its own pages known
  // to lack the query and those kept with their boxes, the readers of its
  // other pages, if any, and the leading own pages searched before its
  // document opened.
  struct FileSearch {
    TextSearchPageTextCache::FileRevision revision;
    std::unordered_set<int> lacking = {};
    std::unordered_set<int> boxed = {};
    std::shared_ptr<PdfTextReaderPool> readers = {};
    int ownPagesSearched = 0;
  };

  // The leading own pages of a file searched from the readers and the kept
  // pages alone, and whether they were all of them.
  struct OwnPagesSearched {
    int count = 0;
    bool all = false;
  };

  struct Run {
    int id = 0;
    QString query;
    DocumentType kind = DocumentType::pdf;
    std::vector<StudyDocument> documents;
  };

  void _resetTextSearch();
  void _startTextSearch(bool searchImmediately = false);
  QCoro::Task<void> _runAsync(Run run);
  QCoro::Task<void> _startTextSearchInternalAsync(Run run);
  // False when the run went stale.
  QCoro::Task<bool> _searchFileAsync(const Run& run, StudyDocument document, QString directory, FileSearch file);
  // None when the run went stale.
  QCoro::Task<std::optional<OwnPagesSearched>> _searchGivenOwnPagesAsync(const Run& run,
                                                                         const StudyDocument& document,
                                                                         const FileSearch& file);
  // The pages after those searched ahead: the rest of the own pages, then
  // the inserted ones. False when the run went stale.
  QCoro::Task<bool> _searchPdfDocumentAsync(const Run& run, const StudyDocument& document,
                                            std::shared_ptr<PdfDocument> pdf, QString directory,
                                            std::vector<ExPage> inserted, const FileSearch& file);
  // Searches pages in list order. None when the run went stale, else how
  // many leading ones were searched: all, unless one's text needs the
  // document, which is not open (its page is none).
  QCoro::Task<std::optional<size_t>> _searchPagesAsync(const Run& run, const StudyDocument& document,
                                                       std::vector<SearchedPage> searched, const FileSearch& file);
  // What the kept texts tell of the file's own pages; none when the run
  // went stale.
  QCoro::Task<std::optional<KnownPages>> _knownPagesAsync(const Run& run,
                                                          const TextSearchPageTextCache::FileRevision& file);
  // None for a file too small for processes to pay off, or one whose
  // every page is known.
  std::shared_ptr<PdfTextReaderPool> _startReaders(const Run& run, const FileSearch& file) const;
  void _startCanvasTextSearchInternalAsync(const Run& run);
  bool _isCurrent(int runId) const { return runId == _runCounter; }
  void _appendHits(std::vector<TextMatchInfo> hits);

  std::shared_ptr<DocumentController> _documents;
  std::shared_ptr<DrawObjectController> _objects;
  ExPageReader _readExPages;
  DirectoryReader _readDirectory;
  QString _searchText;
  SearchType _searchType = SearchType::currentDocument;
  std::vector<TextMatchInfo> _searchResults;
  TextSearchPageTextCache _pageTexts;
  int _runCounter = 0;
  QTimer _debounce;
  tk::LifeGuard _life;
};
