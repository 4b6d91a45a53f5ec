/*
 * Checks text search from the matching of one page's text up to whole runs over PDF files and
 * canvases. The pure matching tests need no files; the fixture writes real PDFs into a temporary
 * folder and waits on the controller's progress while the event loop turns. Long files can be read
 * by separate text readers or by the PDF worker, and both ways must give identical hits and boxes.
 * An environment variable switches between them, and the worker's job count shows when it was
 * bypassed. The page text cache is also tested alone, with small limits that can be followed by
 * hand.
 */
#include "controllers/text_search_controller_impl.h"

#include "controllers/draw_object_controller_impl.h"
#include "controllers/text_search_page_text_cache.h"
#include "pages/study/search_result_snippet.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/pdf_page_text.h"
#include "folira/pdfium/pdfium_worker.h"
#include "folira/pdfium/support/test_pdf.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"
#include "support/temporary_data_directory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

using tk::test::run;

std::vector<int> startsOf(const std::vector<TextMatchInfo>& hits) {
  std::vector<int> starts;
  for (const auto& hit : hits) starts.push_back(hit.start);
  return starts;
}

// The rectangle of character i has its left edge at i, so an expected rectangle names the
// character it belongs to. A negative rectCount means one rectangle for each character of the
// text. The page number is fixed at 4.
std::vector<TextMatchInfo> matchesIn(const QString& text, const QString& query, int rectCount = -1,
                                     const std::vector<int>& fragmentLengths = {}) {
  return TextSearchControllerImpl::allMatches("a.pdf", query, 4, text, fragmentLengths,
                                              rectCount < 0 ? int(text.size()) : rectCount,
                                              [](int index) { return QRectF(index, 0, 1, 1); });
}

TEST(TextSearchMatches, OnePageText) {
  // The fragment lengths cut the text into the pieces it was read in: {5, 4} makes "hellofrom"
  // into "hello" and "from". An empty list sets no such borders.
  struct Case {
    QString text;
    QString query;
    std::vector<int> starts;
    int rectCount = -1;
    std::vector<int> fragmentLengths{};
  };
  // Hits do not overlap: "aa" is found in "aaaa" at 0 and 2, not at 1. A fragment border counts as
  // a space, so "o f" is found at 4 where "of" is not. U+FFFE joins its two sides instead. With
  // four rectangles just "abca" is searched, which drops the second "abc".
  const Case cases[] = {
      {"aaaa", "aa", {0, 2}},
      {"xAbyabzAB", "ab", {1, 4, 7}},
      // A line end separates the words on either side, as a space does.
      {"foo\nbar", "foobar", {}},
      {"foo\r\nbar", "foo bar", {0}},
      {"hellofrom", "of", {}, -1, {5, 4}},
      {"hellofrom", "o f", {4}, -1, {5, 4}},
      {"exam\uFFFEple", "example", {0}, -1, {5, 3}},
      // Characters without a rectangle are not searched.
      {"abcabc", "abc", {0}, 4},
      {"abc", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startsOf(matchesIn(c.text, c.query, c.rectCount, c.fragmentLengths)), c.starts)
        << c.text.toStdString() << " / " << c.query.toStdString();
  }
}

TEST(TextSearchMatches, AHitAcrossALineEndCarriesTheRectanglesOfItsCharacters) {
  const auto hits = matchesIn("foo\nbar", "o b");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].text, "foo bar");
  // The range refers to the hit's own text, in which the line end has become one space, so "o b"
  // is three characters long although it has two rectangles.
  EXPECT_EQ(hits[0].end - hits[0].start, 3);
  EXPECT_EQ(hits[0].pageNumber, 4);
  // The line break has no rectangle.
  EXPECT_EQ(hits[0].rects, (std::vector<QRectF>{QRectF(2, 0, 1, 1), QRectF(4, 0, 1, 1)}));
  // Seven characters match, and the separator among them brings no rectangle, which leaves six.
  EXPECT_EQ(matchesIn("foo\nbar", "foo bar")[0].rects.size(), 6u);
  // The mark sits at index 4 of the page text, so m, p and l are characters 3, 5 and 6. The
  // rectangles must follow those page positions and not the positions in the joined word.
  const auto hyphenated = matchesIn("exam\uFFFEple", "mpl", -1, {5, 3});
  ASSERT_EQ(hyphenated.size(), 1u);
  EXPECT_EQ(hyphenated[0].text, "example");
  EXPECT_EQ(hyphenated[0].rects, (std::vector<QRectF>{QRectF(3, 0, 1, 1), QRectF(5, 0, 1, 1), QRectF(6, 0, 1, 1)}));
}

// Writes a text PDF: one list of lines per page.
void writeTextPdf(const QString& path, const std::vector<QStringList>& pages) {
  QPdfWriter writer(path);
  // At 72 dots per inch one painter unit is one PDF point, so the positions below compare directly
  // with page coordinates.
  writer.setResolution(72);
  QPainter painter(&writer);
  painter.setFont(QFont("DejaVu Sans", 12));
  for (size_t page = 0; page < pages.size(); ++page) {
    // The writer begins with a page of its own; calling newPage for the first one too would leave
    // a blank page in front and shift all page numbers.
    if (page > 0) writer.newPage();
    int y = 60;
    for (const QString& line : pages[page]) {
      painter.drawText(40, y, line);
      y += 24;
    }
  }
}

// Without a page order the document shows the pages of its file as they are. Entries of an order
// read "pdf:" with a page number of the file, or "ex:" with the id of an inserted page.
StudyDocument pdfDocument(const QString& name, std::optional<QStringList> pageOrder = std::nullopt) {
  StudyDocument document{};
  document.studysetId = "set";
  document.filePathName = name;
  document.aliasName = name;
  document.type = DocumentType::pdf;
  document.pageOrder = std::move(pageOrder);
  return document;
}

class TextSearchControllerImplTest : public ::testing::Test {
 protected:
  // The word "mitochondria" stands once on lecture page 1, twice on lecture page 3 and once on
  // notes page 2: four hits on three pages. The counts expected in the tests below rest on this.
  TextSearchControllerImplTest() {
    writeTextPdf(folder.filePath("lecture.pdf"), {{"The mitochondria is", "the powerhouse"},
                                                  {"Nothing to see here"},
                                                  {"Mitochondria again,", "and MITOCHONDRIA once more"}});
    writeTextPdf(folder.filePath("notes.pdf"), {{"cell wall"}, {"mitochondria notes"}});
    documents->listed = {pdfDocument("lecture.pdf"), pdfDocument("notes.pdf")};
    // Both files are open but just the lecture is displayed, which lets the tests tell the scopes
    // for current and opened documents apart.
    documents->opened = documents->listed;
    documents->displayed = {documents->listed.front()};
  }

  // Unless a test gives its own reader, documents have no inserted pages. The null argument stands
  // where the canvas test passes its draw objects, and the last one supplies the folder holding
  // the PDFs.
  std::shared_ptr<TextSearchControllerImpl> makeSearch(TextSearchControllerImpl::ExPageReader reader = {}) {
    if (!reader) {
      reader = [](QString, QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; };
    }
    return std::make_shared<TextSearchControllerImpl>(
        documents, nullptr, std::move(reader),
        [path = folder.path()]() -> QCoro::Task<QString> { co_return path; });
  }

  // A failed run counts as settled too, so that a test can wait for a failure and then check it
  // without running into the timeout.
  static bool settled(const TextSearchController& search) {
    const auto progress = search.progress.value();
    return progress == TextSearchProgress::finished || progress == TextSearchProgress::failed;
  }

  // The refresh task may return while the run is still going, so the end is read from the
  // progress. The assertion leaves this helper and not the calling test, which therefore continues
  // after a timeout with the failure recorded.
  void searchNow(TextSearchController& search, const QString& query, SearchType scope = SearchType::currentDocument) {
    search.setSearchType(scope);
    search.setSearchText(query);
    run(search.refreshSearchAsync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(search); }, 10000));
  }

  // Several hits on one page fall together in the set; tests that care about their number check
  // the size of the result list as well.
  static std::set<std::pair<QString, int>> pagesOf(const std::vector<TextMatchInfo>& hits) {
    std::set<std::pair<QString, int>> pages;
    for (const auto& hit : hits) pages.insert({hit.filePathName, hit.pageNumber});
    return pages;
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
};

TEST_F(TextSearchControllerImplTest, FindsTheSamePagesAsPdftotextAndGrep) {
  const auto search = makeSearch();
  searchNow(*search, "mitochondria", SearchType::allDocument);
  EXPECT_EQ(search->progress.value(), TextSearchProgress::finished);

  std::set<std::pair<QString, int>> expected;
  for (const QString name : {"lecture.pdf", "notes.pdf"}) {
    // The expected pages come from an independent program, so a mistake in reading the PDFs cannot
    // hide in both sides of the comparison. The test needs pdftotext on the search path.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {folder.filePath(name), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(10000));
    // pdftotext puts a form feed after each page. The empty piece behind the last one contains no
    // match and so adds no page.
    const QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    for (int page = 0; page < pages.size(); ++page) {
      if (pages[page].contains("mitochondria", Qt::CaseInsensitive)) expected.insert({name, page + 1});
    }
  }
  EXPECT_EQ(pagesOf(search->searchResults()), expected);
  ASSERT_EQ(search->searchResults().size(), 4u);
  const TextMatchInfo& first = search->searchResults().front();
  EXPECT_EQ(first.text.mid(first.start, first.end - first.start), "mitochondria");
  // One rectangle for each of the twelve letters.
  ASSERT_EQ(first.rects.size(), 12u);
  // Page coordinates: left to right on the first line, near the top.
  EXPECT_LT(first.rects.front().left(), first.rects.back().left());
  EXPECT_LT(first.rects.front().top(), 80);
}

TEST_F(TextSearchControllerImplTest, ScopesKeepToTheKindOfTheActiveDocument) {
  const auto search = makeSearch();
  searchNow(*search, "mitochondria", SearchType::currentDocument);
  EXPECT_EQ(pagesOf(search->searchResults()),
            (std::set<std::pair<QString, int>>{{"lecture.pdf", 1}, {"lecture.pdf", 3}}));

  // With no document displayed the current scope has nothing to search, while the opened documents
  // still include notes.pdf.
  documents->displayed.clear();
  searchNow(*search, "notes", SearchType::currentDocument);
  EXPECT_TRUE(search->searchResults().empty());
  searchNow(*search, "notes", SearchType::opendDocument);
  EXPECT_EQ(search->searchResults().size(), 1u);
}

TEST_F(TextSearchControllerImplTest, PagesAreNumberedByThePageOrderWhichMayLeaveThemOut) {
  // The file's page 3 becomes shown page 1 and page 2 stays second. The hits must carry the shown
  // number, and both of them lie on that former page 3.
  documents->listed = {pdfDocument("lecture.pdf", QStringList{"pdf:3", "pdf:2"})};
  documents->displayed = {documents->listed.front()};
  const auto search = makeSearch();
  searchNow(*search, "mitochondria");
  // Page 1 is not in the order; page 3 is shown first.
  EXPECT_EQ(pagesOf(search->searchResults()), (std::set<std::pair<QString, int>>{{"lecture.pdf", 1}}));
  EXPECT_EQ(search->searchResults().size(), 2u);
}

TEST_F(TextSearchControllerImplTest, AnInsertedPdfPageIsFoundUnderItsPlaceInThePageOrder) {
  documents->listed = {pdfDocument("lecture.pdf", QStringList{"pdf:1", "ex:copy", "pdf:2", "pdf:3"})};
  documents->displayed = {documents->listed.front()};
  // The inserted page takes its content from page 2 of notes.pdf and has second place in the
  // order. The blank page is returned by the reader but not named in the order.
  const auto search = makeSearch([](QString, QString) -> QCoro::Task<std::vector<ExPage>> {
    co_return std::vector<ExPage>{
        {.id = "copy", .studySetId = "set", .filePathName = "lecture.pdf", .pageNumber = 2, .type = ExPageType::pdf,
         .picturePath = "notes.pdf", .map = "2", .width = 595, .height = 842},
        {.id = "blank", .studySetId = "set", .filePathName = "lecture.pdf", .pageNumber = 3,
         .type = ExPageType::empty, .picturePath = std::nullopt, .map = std::nullopt, .width = 595, .height = 842}};
  });
  searchNow(*search, "notes");
  ASSERT_EQ(search->searchResults().size(), 1u);
  EXPECT_EQ(search->searchResults()[0].pageNumber, 2);
  // The hit belongs to the document the page was inserted into, not to the file its content was
  // taken from.
  EXPECT_EQ(search->searchResults()[0].filePathName, "lecture.pdf");
}

TEST_F(TextSearchControllerImplTest, AFailureEndsTheRunAsPartialWithTheHitsFoundBeforeIt) {
  const auto search = makeSearch([](QString, QString filePathName) -> QCoro::Task<std::vector<ExPage>> {
    // The lecture is searched first and gives its three hits. The failure then comes while the
    // pages of notes.pdf are being collected.
    if (filePathName == "notes.pdf") throw std::runtime_error("unreadable pages");
    co_return {};
  });
  searchNow(*search, "mitochondria", SearchType::allDocument);
  EXPECT_EQ(search->progress.value(), TextSearchProgress::failed);
  EXPECT_EQ(search->searchResults().size(), 3u);
}

TEST_F(TextSearchControllerImplTest, ANewStartClearsTheListAndTheOlderRunNeverAddsToIt) {
  const auto search = makeSearch();
  std::vector<QString> appendedQueries;
  // The signal carries the index of the first new hit. Recording the matched words shows which
  // query each addition to the list came from.
  auto appended = search->searchResultsAppended.connect([&](int first) {
    const auto& hit = search->searchResults()[first];
    appendedQueries.push_back(hit.text.mid(hit.start, hit.end - hit.start).toLower());
  });
  search->setSearchType(SearchType::allDocument);
  search->setSearchText("mitochondria");
  run(search->refreshSearchAsync());
  // Waits for a first hit and not for the end, so that the next query can arrive while the older
  // run may still have files to search.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !search->searchResults().empty(); }, 10000));
  search->setSearchText("cell");
  // The list is emptied within the call itself, before the new run has begun, so a view never
  // shows old hits under the new query.
  EXPECT_TRUE(search->searchResults().empty());
  EXPECT_EQ(search->progress.value(), TextSearchProgress::pending);
  // Nothing has let the event loop turn since the new query was set, so a late addition from the
  // older run would still be recorded after this.
  appendedQueries.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*search); }, 10000));
  EXPECT_EQ(search->searchResults().size(), 1u);
  EXPECT_EQ(appendedQueries, std::vector<QString>{"cell"});
}

TEST_F(TextSearchControllerImplTest, TypingRunsOnlyTheLastQueryAfterThePause) {
  const auto search = makeSearch();
  QElapsedTimer sinceTyping;
  sinceTyping.start();
  // Each call replaces the one before it and restarts the pause. The text is trimmed as it is set,
  // so the last one becomes "mito".
  for (const QString query : {"m", "mi", "mit ", "  mito  "}) search->setSearchText(query);
  EXPECT_EQ(search->searchText(), "mito");
  QTest::qWait(TextSearchControllerImpl::debounceMs / 2);
  // A loaded machine may oversleep the pause, and then the search has rightly begun.
  if (sinceTyping.elapsed() < TextSearchControllerImpl::debounceMs)
    EXPECT_EQ(search->progress.value(), TextSearchProgress::pending);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(*search); }, 10000));
  // "mito" is found inside "mitochondria": once on page 1 of the lecture and twice on page 3.
  EXPECT_EQ(search->searchResults().size(), 3u);
  // The same trimmed query starts nothing.
  search->setSearchText(" mito");
  // A restarted search would be pending again at this point.
  EXPECT_EQ(search->progress.value(), TextSearchProgress::finished);
}

TEST_F(TextSearchControllerImplTest, SearchingUnchangedFilesAgainReadsOnlyThePagesHoldingTheQuery) {
  const auto search = makeSearch();
  // Counts jobs over a whole search, including those that are not page reads. Comparing two
  // searches of the same files cancels the shared part and leaves the page reads saved.
  const auto jobsOfSearching = [&](const QString& query) {
    const quint64 before = PdfiumWorker::instance().submittedJobCount();
    searchNow(*search, query, SearchType::allDocument);
    return PdfiumWorker::instance().submittedJobCount() - before;
  };
  const quint64 first = jobsOfSearching("zebra");
  // The five pages of both files are known not to hold the word.
  EXPECT_EQ(first - jobsOfSearching("zebra"), 5u);
  jobsOfSearching("mitochondria");
  // Taken as a copy, because the next search replaces the controller's list.
  const std::vector<TextMatchInfo> found = search->searchResults();
  jobsOfSearching("mitochondria");
  EXPECT_EQ(search->searchResults(), found);

  // A file written anew is read anew.
  writeTextPdf(folder.filePath("notes.pdf"), {{"zebra crossing"}});
  // The texts remembered from the former notes.pdf say there is no "zebra" on its pages. Using
  // them for the new file would miss this hit.
  jobsOfSearching("zebra");
  EXPECT_EQ(pagesOf(search->searchResults()), (std::set<std::pair<QString, int>>{{"notes.pdf", 1}}));
}

TEST_F(TextSearchControllerImplTest, ALongFileReadByTextReadersGivesTheHitsOfThePdfWorker) {
  // Padded to the size from which the readers start; the last page is
  // turned and cropped, so that its boxes depend on the page's geometry.
  test_pdf::write(folder.path(), "long.pdf",
                  test_pdf::Builder({
                      {.content = test_pdf::textAt(72, 700, "zebra crossing") + test_pdf::textAt(72, 680, "zebras")},
                      {.content = test_pdf::textAt(72, 700, "no stripes")},
                      {},
                      {.content = test_pdf::textAt(72, 700, "the last Zebra"),
                       .extra = "/Rotate 90 /CropBox [20 30 500 760]"},
                  }).build(TextSearchControllerImpl::bytesForReaders));
  // One way of showing the same file: its page order, the pages inserted into it and the number of
  // "zebra" hits that must result.
  struct View {
    const char* name;
    std::optional<QStringList> pageOrder;
    std::vector<ExPage> inserted;
    size_t hits;
  };
  // The inserted page is a copy of page 4 of the very file it is inserted into, the turned and
  // cropped one.
  const ExPage copyOfTheLast{.id = "copy", .studySetId = "set", .filePathName = "long.pdf", .pageNumber = 2,
                             .type = ExPageType::pdf, .picturePath = "long.pdf", .map = "4", .width = 600,
                             .height = 800};
  // In file order there are two hits on page 1 and one on page 4. The second view leaves page 1
  // out and shows page 4 twice, once as the inserted copy, which makes two.
  const View views[] = {
      {"the file's pages", std::nullopt, {}, 3},
      {"reordered, one left out, one inserted", QStringList{"pdf:4", "ex:copy", "pdf:3", "pdf:2"}, {copyOfTheLast}, 2},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.name);
    documents->listed = {pdfDocument("long.pdf", view.pageOrder)};
    documents->displayed = {documents->listed.front()};
    const auto search = makeSearch([inserted = view.inserted](QString, QString) -> QCoro::Task<std::vector<ExPage>> {
      co_return inserted;
    });
    struct Searched {
      std::vector<TextMatchInfo> hits;
      quint64 workerJobs;
    };
    // The variable is set just for the length of one search and removed again, so that later
    // searches and tests do not inherit the choice.
    const auto searchWith = [&](const QByteArray& program) {
      qputenv("VORAZO_PDF_TEXT_READER", program);
      const quint64 before = PdfiumWorker::instance().submittedJobCount();
      searchNow(*search, "zebra");
      qunsetenv("VORAZO_PDF_TEXT_READER");
      return Searched{search->searchResults(), PdfiumWorker::instance().submittedJobCount() - before};
    };
    // Without the reader program the PDF worker reads every page.
    const Searched byWorker = searchWith("/nonexistent/reader");
    // The fixed number guards the comparisons below: two empty lists would also be equal.
    ASSERT_EQ(byWorker.hits.size(), view.hits);
    // The readers give the same hits, the second time without the pages
    // known to lack the query. With no inserted page the file's document
    // never opens: the worker does nothing.
    for (int round = 0; round < 2; ++round) {
      // Clearing the text first makes the second round a new search, since setting an unchanged
      // query starts nothing.
      search->setSearchText({});
      const Searched byReaders = searchWith({});
      EXPECT_EQ(byReaders.hits, byWorker.hits);
      // An inserted page may need the PDF worker, so its job count is checked just for the view
      // without one.
      if (view.inserted.empty()) EXPECT_EQ(byReaders.workerJobs, 0u);
    }
  }
}

// A long file of many lines a page, some pages turned or cropped: the
// readers, and searching the unchanged file again or with a longer query
// from the pages kept, give the very hits and boxes of the PDF worker.
TEST_F(TextSearchControllerImplTest, ALongFileSearchedAgainFromThePagesKeptGivesTheHitsOfThePdfWorker) {
  // The four kinds of page take turns, which gives ten pages of each among the forty. Their boxes
  // differ by rotation and crop, the parts where two ways of reading could disagree.
  const QByteArray extras[] = {"", "/Rotate 90", "/CropBox [15 25 580 790]", "/Rotate 270 /CropBox [5 10 590 700]"};
  std::vector<test_pdf::Page> pages;
  for (int page = 0; page < 40; ++page) {
    QByteArray content;
    for (int line = 0; line < 30; ++line) {
      // Ten of the thirty lines on a page match, shifted from page to page. Each holds "zebra"
      // twice and "zebra crossing" once, so forty pages give 800 and 400 hits.
      const QByteArray words = line % 3 == page % 3 ? "a zebra crossing and zebras " : "no stripes here at all ";
      // The number makes each line's text unique, so a hit taken from the wrong page or line would
      // differ in its text.
      content += test_pdf::textAt(40 + line % 4, 760 - line * 22, words + QByteArray::number(page * 100 + line), 9);
    }
    pages.push_back({.content = content, .extra = extras[page % std::size(extras)]});
  }
  test_pdf::write(folder.path(), "long.pdf",
                  test_pdf::Builder(pages).build(TextSearchControllerImpl::bytesForReaders));
  documents->listed = {pdfDocument("long.pdf")};
  documents->displayed = {documents->listed.front()};
  const auto hitsWith = [&](TextSearchControllerImpl& search, const QByteArray& program, const QString& query) {
    qputenv("VORAZO_PDF_TEXT_READER", program);
    searchNow(search, query);
    qunsetenv("VORAZO_PDF_TEXT_READER");
    return search.searchResults();
  };
  const QByteArray noReader = "/nonexistent/reader";
  for (const QString& query : {QStringLiteral("zebra"), QStringLiteral("zebra crossing")}) {
    SCOPED_TRACE(query.toStdString());
    const auto byWorker = makeSearch();
    const std::vector<TextMatchInfo> expected = hitsWith(*byWorker, noReader, query);
    // The lower of the two expected counts, ten lines on each of forty pages.
    ASSERT_GE(expected.size(), 400u);
    const auto byReaders = makeSearch();
    EXPECT_EQ(hitsWith(*byReaders, {}, query), expected);
    // Kept: without any reader, and without the worker.
    const quint64 jobs = PdfiumWorker::instance().submittedJobCount();
    // The readers have just searched this file, so the repeated search must manage with what that
    // run left behind.
    byReaders->setSearchText({});
    EXPECT_EQ(hitsWith(*byReaders, noReader, query), expected);
    const auto refined = makeSearch();
    // "zebr" begins both queries, so a page that holds either of them was already a hit page of
    // this shorter search.
    hitsWith(*refined, {}, QStringLiteral("zebr"));
    EXPECT_EQ(hitsWith(*refined, noReader, query), expected);
    // The count was taken before the repeat, so it covers both that search and the refined one:
    // neither may have given the worker a job.
    EXPECT_EQ(PdfiumWorker::instance().submittedJobCount(), jobs);
  }
}

// A line ending in "o" over one starting with "f", and a word hyphenated
// at a line end.
QByteArray brokenLines() {
  // The three lines are 20 points apart. The second ends in a hyphen whose word goes on in the
  // third.
  return test_pdf::textAt(72, 700, "Say hello") + test_pdf::textAt(72, 680, "from the exam-") +
         test_pdf::textAt(72, 660, "ple page.");
}

TEST_F(TextSearchControllerImplTest, ALineEndSeparatesWordsAndAHyphenAtALineEndJoinsOne) {
  const QString path = test_pdf::write(folder.path(), "lines.pdf",
                                       test_pdf::Builder({{.content = brokenLines()}})
                                           .build(TextSearchControllerImpl::bytesForReaders));
  documents->listed = {pdfDocument("lines.pdf")};
  documents->displayed = {documents->listed.front()};
  const auto search = makeSearch();
  // The engine's boxes of the page, in page coordinates.
  const auto document = run(PdfDocument::openFile(path));
  // The expected boxes are read from the page directly, without the search, so both reading ways
  // are measured against the engine itself.
  const std::shared_ptr<PdfPage> page = document->pages().front();
  const auto text = run(page->loadText());
  // The boxes of all fragments are strung together in order, so that a position in the page's full
  // text is also the index of that character's box.
  std::vector<QRectF> boxes;
  for (const auto& fragment : text->fragments())
    for (const PdfRect& box : fragment->charRects()) boxes.push_back(box.toRect(*page));
  // The word has to stand in the page text, because the position found is used without a check.
  // The first occurrence is taken.
  const auto boxesOf = [&](const QString& word) {
    const int from = int(text->fullText().indexOf(word));
    return std::vector<QRectF>(boxes.begin() + from, boxes.begin() + from + word.size());
  };
  const auto concat = [](std::vector<QRectF> first, const std::vector<QRectF>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  // Through the text readers and through the PDF worker alike.
  for (const QByteArray& program : {QByteArray(), QByteArray("/nonexistent/reader")}) {
    SCOPED_TRACE(program.isEmpty() ? "readers" : "worker");
    qputenv("VORAZO_PDF_TEXT_READER", program);
    searchNow(*search, "of");
    // Running the lines together would give "hellofrom" and with it a false hit.
    EXPECT_TRUE(search->searchResults().empty());
    searchNow(*search, "hello from");
    ASSERT_EQ(search->searchResults().size(), 1u);
    // Nine boxes for ten matched characters: the space that stands for the line end has none.
    EXPECT_EQ(search->searchResults()[0].rects, concat(boxesOf("hello"), boxesOf("from")));
    searchNow(*search, "EXAMPLE");
    ASSERT_EQ(search->searchResults().size(), 1u);
    const TextMatchInfo hit = search->searchResults()[0];
    EXPECT_EQ(hit.text.mid(hit.start, hit.end - hit.start), "example");
    // The hyphen is part of neither half, so its box must not appear in the hit.
    EXPECT_EQ(hit.rects, concat(boxesOf("exam"), boxesOf("ple")));
    const SearchResultSnippet snippet = SearchResultSnippet::around(hit.text, hit.start, hit.end);
    // The snippet reaches across both line ends, shows the hyphenated word whole and stops before
    // the full stop.
    EXPECT_EQ(hit.text.mid(snippet.from, snippet.to - snippet.from), "Say hello from the example page");
    // Leaves no query behind, so that the second way of reading starts its searches from the same
    // state as the first.
    search->setSearchText({});
  }
  qunsetenv("VORAZO_PDF_TEXT_READER");
  // The document was opened by the test itself, so the test also has to dispose of it, and waits
  // until that is done.
  run(document->dispose());
}

TEST(TextSearchPageTextCache, KeepsTextsPerFileStateAndDropsTheFilesSearchedLongestAgo) {
  using File = TextSearchPageTextCache::FileRevision;
  const QDateTime then = QDateTime::fromSecsSinceEpoch(1000);
  // A file's state is its name together with the time and the number given here. changedA differs
  // from a by one second and must already count as another state.
  const File a{"a.pdf", then, 10};
  const File changedA{"a.pdf", then.addSecs(1), 10};
  const File b{"b.pdf", then, 10};
  const File c{"c.pdf", then, 10};
  // With a limit of 10 the steps can be followed: changedA's first text takes 2, b brings the
  // total to 6, "yy" to 8 and c to 12. Dropping b leaves 8.
  TextSearchPageTextCache cache(10);
  cache.store(a, 1, "aaaa");
  EXPECT_EQ(cache.text(a, 1), "aaaa");
  EXPECT_EQ(cache.text(a, 2), std::nullopt);
  EXPECT_EQ(cache.text(changedA, 1), std::nullopt);
  cache.store(changedA, 2, "xx");
  // Storing a page of the newer state discards what was kept of the older one, so texts of two
  // states of a file are not mixed.
  EXPECT_EQ(cache.text(a, 1), std::nullopt);
  EXPECT_EQ(cache.units(), 2);
  cache.store(b, 1, "bbbb");
  // This also makes changedA more recent than b, which is why b is the one dropped although
  // changedA was first stored earlier.
  cache.store(changedA, 3, "yy");
  // Over the limit: b, searched longest ago, goes.
  cache.store(c, 1, "cccc");
  EXPECT_EQ(cache.text(b, 1), std::nullopt);
  EXPECT_EQ(cache.text(changedA, 2), "xx");
  EXPECT_EQ(cache.text(c, 1), "cccc");
  EXPECT_EQ(cache.units(), 8);
  // Eleven characters exceed the whole limit. The page is not kept, and it must not push out the
  // others in a vain attempt to make room.
  cache.store(c, 2, QString(11, u'z'));
  EXPECT_EQ(cache.text(c, 2), std::nullopt);
  EXPECT_EQ(cache.text(c, 1), "cccc");
}

TEST(TextSearchPageTextCache, KeepsPagesWithTheirBoxesExactlyAndTheFilesPageCount) {
  using File = TextSearchPageTextCache::FileRevision;
  const File a{"a.pdf", QDateTime::fromSecsSinceEpoch(1000), 10};
  // Boxes PDFium measured are floats; one made by adding to them may not be.
  for (const double right : {12.5, 12.1}) {
    SCOPED_TRACE(right);
    const TextSearchBoxedPage::GivenPage given{
        .geometry = {.width = 600, .height = 800, .rotation = 1, .visibleLeft = 20, .visibleBottom = 30},
        .text = {.charRects = {{10, 20, right, 8}, {12.5, 20, 14.25, 8}}, .fragments = {2}, .fullText = "ab"}};
    TextSearchPageTextCache cache;
    // Stored as text alone, the page can be searched but has no boxes to give, hence the null
    // below.
    cache.store(a, 3, "ab");
    EXPECT_EQ(cache.boxed(a, 3), nullptr);
    // The boxes come in with a later read of the page.
    cache.store(a, 3, "ab", TextSearchBoxedPage::of(given));
    ASSERT_NE(cache.boxed(a, 3), nullptr);
    const TextSearchBoxedPage::GivenPage kept = cache.boxed(a, 3)->given();
    EXPECT_EQ(kept.geometry, given.geometry);
    EXPECT_EQ(kept.text.charRects, given.text.charRects);
    EXPECT_EQ(kept.text.fragments, given.text.fragments);
    EXPECT_EQ(kept.text.fullText, given.text.fullText);
    // The two characters and the boxes both count towards the limit. Storing the same text again
    // with its boxes does not count the text twice.
    EXPECT_EQ(cache.units(), 2 + cache.boxed(a, 3)->units());
    // The page count is not derived from the pages kept: page 3 is known, yet the count stays
    // unknown until it is stored.
    EXPECT_EQ(cache.pageCount(a), std::nullopt);
    cache.storePageCount(a, 7);
    EXPECT_EQ(cache.pageCount(a), 7);
    EXPECT_EQ(cache.pageCount({"a.pdf", QDateTime::fromSecsSinceEpoch(1001), 10}), std::nullopt);
  }
}

TEST_F(TextSearchControllerImplTest, ReleasingTheControllerDuringARunStopsIt) {
  auto search = makeSearch();
  search->setSearchType(SearchType::allDocument);
  search->setSearchText("mitochondria");
  run(search->refreshSearchAsync());
  // The test gives up its reference while the run may still be reading files.
  search.reset();
  // The wait keeps the event loop turning, so that work already under way can come back after the
  // release. There is no value to compare; the test passes by getting through this.
  QTest::qWait(300);
  SUCCEED();
}

TEST(TextSearchCanvas, TextBoxesOfCanvasesAreSearchedWithTheirBoxes) {
  tk::test::TemporaryDataDirectory data;
  const StudySet studySet{.id = "set", .name = "set", .dir = "set"};
  auto objects = std::make_shared<DrawObjectControllerImpl>(studySet);
  objects->onInit();
  run(objects->ensureLoadedAsync());
  // The text is given as five separate characters, so the match below has to reach across the
  // pieces of the box.
  auto box = TextOrPictureInfo::fromChars({{"H", {}}, {"e", {}}, {"l", {}}, {"l", {}}, {"o", {}}},
                                          {.id = "box", .studySetId = "set", .filePathName = "board.canvas",
                                           .layerId = "l", .offsetX = 50, .offsetY = 20, .width = 40,
                                           .height = 10, .positionType = EPositionType::canvas});
  // The box is stored turned by 0.5 radians, which must not affect the bounds checked at the end.
  ASSERT_TRUE(run(objects->addDrawInfoAsync(box.copyWith({.radian = 0.5}))));
  auto documents = std::make_shared<FakeDocumentController>();
  StudyDocument canvas = pdfDocument("board.canvas");
  canvas.type = DocumentType::infiniteCanvas;
  // The PDF is listed without a file behind it. With a canvas displayed, even the scope of all
  // documents keeps to canvases, so the run finishes instead of failing.
  documents->listed = {canvas, pdfDocument("lecture.pdf")};
  documents->displayed = {canvas};
  TextSearchControllerImpl search(documents, objects);
  search.setSearchType(SearchType::allDocument);
  search.setSearchText("LL");
  run(search.refreshSearchAsync());
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.progress.value() == TextSearchProgress::finished; }, 5000));
  ASSERT_EQ(search.searchResults().size(), 1u);
  const TextMatchInfo& hit = search.searchResults()[0];
  EXPECT_EQ(hit.type, TextSearchResultType::infiniteCanvasText);
  EXPECT_EQ(hit.pageNumber, 1);
  EXPECT_EQ(hit.text, "Hello");
  EXPECT_EQ(hit.start, 2);
  // Hits on a canvas have no rectangles for single characters; the place to show is the box as a
  // whole, given in bounds.
  EXPECT_TRUE(hit.rects.empty());
  // The offset is the middle of the box: 50 less half of 40 gives 30, and 20 less half of 10 gives
  // 15.
  EXPECT_EQ(hit.bounds, QRectF(30, 15, 40, 10));
}

}  // namespace
