/*
 * Checks how raw per-character PDF text becomes clean page text, cut into fragments with one box
 * per character, and how that text is read on demand or handed over by a reader pool. The builder
 * tests feed hand-made characters through `build`, which also checks that boxes and fragment
 * lengths match the text. The page tests run the same rules on small PDFs made in memory. The pool
 * tests compare each page given by a reader with the same page loaded through the document, and
 * the last test sends a frame through a data stream and back.
 */
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_page_pdfium.h"
#include "folira/pdfium/pdf_page_text_builder.h"
#include "folira/pdfium/pdf_page_text_pdfium.h"
#include "folira/pdfium/pdf_searchable_text.h"
#include "folira/pdfium/pdf_text_reader_pool.h"

#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QTemporaryDir>

#include <numeric>

namespace {

// One character as the builder receives it. Boxes are written left, top, right, bottom with y
// growing upwards. A line break is given as `{u'\r'}`, leaving a zero box and no origin.
struct RawChar {
  char16_t character;
  PdfRect box{};
  std::optional<double> originY{};
};

// Each RawChar adds exactly one UTF-16 unit to `raw`, so the index the builder passes to either
// callback is also the index into `chars`. A surrogate pair would need two entries.
PdfPageTextBuilder::Result build(const std::vector<RawChar>& chars) {
  QString raw;
  for (const RawChar& c : chars) raw += QChar(c.character);
  const auto result = PdfPageTextBuilder::_loadInternal(
      raw, [&](int i) { return chars[size_t(i)].box; }, [&](int i) { return chars[size_t(i)].originY; });
  // These hold for whatever input a test gives: one box per character of the cleaned text, and
  // fragment lengths that add up to its size. They are EXPECT checks because ASSERT cannot be used
  // in a function that returns a value.
  EXPECT_EQ(result.charRects.size(), size_t(result.fullText.size()));
  EXPECT_EQ(std::accumulate(result.fragments.begin(), result.fragments.end(), 0),
            result.fullText.size());
  return result;
}

// A character box of a 10-point line whose baseline is at `y`.
RawChar textAt(char16_t character, double left, double y = 0, double width = 5) {
  return {character, {left, y + 10, left + width, y}, y};
}

TEST(PdfPageTextBuilder, LineBreakWithoutSentenceEndJoinsLinesAndFlattensEach) {
  // 'b' sits one point higher than 'a' on the same baseline. Flattening gives both the union of
  // their heights, top 11 and bottom 0, while left and right stay their own. The CR LF after 'b'
  // leaves no character, only the cut between the two fragments.
  const auto result = build({textAt(u'a', 0), {u'b', {5, 11, 10, 1}, 0.0}, {u'\r'}, {u'\n'},
                             textAt(u'c', 0, -20), textAt(u'd', 5, -20)});
  EXPECT_EQ(result.fullText, "abcd");
  EXPECT_EQ(result.fragments, (std::vector<int>{2, 2}));
  EXPECT_EQ(result.charRects[0], (PdfRect{0, 11, 5, 0}));
  EXPECT_EQ(result.charRects[1], (PdfRect{5, 11, 10, 0}));
  EXPECT_EQ(result.charRects[2], (PdfRect{0, -10, 5, -20}));
}

TEST(PdfPageTextBuilder, SentenceEndKeepsOneCrLfWithOnePointBoxes) {
  const auto result = build({textAt(u'e', 0), textAt(u'n', 5), textAt(u'd', 10), textAt(u'.', 15, 0, 2), {u'\r'},
                             {u'\n'}, textAt(u'N', 0, -20), textAt(u'e', 5, -20), textAt(u'x', 10, -20),
                             textAt(u't', 15, -20)});
  // The full stop before the break is what keeps the CR LF in the text. Both characters count
  // towards the first fragment, so its length is 4 + 2 = 6.
  EXPECT_EQ(result.fullText, "end.\r\nNext");
  EXPECT_EQ(result.fragments, (std::vector<int>{6, 4}));
  // The full stop ends at 15 + 2 = 17, so CR takes 17 to 18 and LF 18 to 19, with the height of
  // the line they end.
  EXPECT_EQ(result.charRects[4], (PdfRect{17, 10, 18, 0}));
  EXPECT_EQ(result.charRects[5], (PdfRect{18, 10, 19, 0}));
}

TEST(PdfPageTextBuilder, RunsOfSpacesCollapseAndTheSpaceSpansTheGap) {
  const auto result = build({textAt(u'a', 0), textAt(u' ', 5, 0, 3), textAt(u' ', 8, 0, 3), textAt(u' ', 11, 0, 3),
                             textAt(u'b', 20)});
  EXPECT_EQ(result.fullText, "a b");
  EXPECT_EQ(result.fragments, (std::vector<int>{1, 1, 1}));
  // The three spaces reach only from 5 to 14, yet the one that remains runs from the right edge of
  // 'a' at 5 to the left edge of 'b' at 20. It also forms a fragment of its own.
  EXPECT_EQ(result.charRects[1], (PdfRect{5, 10, 20, 0}));
}

TEST(PdfPageTextBuilder, SpaceAfterALineBreakAndALoneCrBothCount) {
  const auto spaced = build({textAt(u'a', 0), textAt(u'b', 5), {u'\n'}, textAt(u' ', 0, -20), textAt(u'c', 5, -20),
                             textAt(u'd', 10, -20)});
  // The LF itself vanishes, since 'b' ends no sentence, but the space after it stays and separates
  // the words.
  EXPECT_EQ(spaced.fullText, "ab cd");
  EXPECT_EQ(spaced.fragments, (std::vector<int>{2, 1, 2}));
  const auto carriage = build({textAt(u'a', 0), textAt(u'b', 5), {u'\r'}, textAt(u'c', 0, -20), textAt(u'd', 5, -20)});
  // A CR without LF ends the line just as well: two fragments, with nothing put between them.
  EXPECT_EQ(carriage.fullText, "abcd");
  EXPECT_EQ(carriage.fragments, (std::vector<int>{2, 2}));
}

TEST(PdfPageTextBuilder, GeometryStartsNewLinesWherePdfiumGaveNoBreak) {
  // 80 points higher starts a new line even when the boxes overlap.
  const auto column = build({{u'x', {0, 10, 5, 0}}, {u'y', {2, 90, 7, 80}}});
  EXPECT_EQ(column.fragments, (std::vector<int>{1, 1}));
  // 'x' keeps its own height. Had both characters counted as one line, flattening would have
  // stretched its box up to 90.
  EXPECT_EQ(column.charRects[0], (PdfRect{0, 10, 5, 0}));
  // Moving left without origins: a new line only past half the box height.
  const auto near = build({{u'p', {10, 10, 15, 0}}, {u'q', {0, 14, 5, 4}}});
  EXPECT_EQ(near.fragments, (std::vector<int>{2}));
  const auto far = build({{u'p', {10, 10, 15, 0}}, {u'q', {0, 18, 5, 8}}});
  EXPECT_EQ(far.fragments, (std::vector<int>{1, 1}));
  // With origins, a baseline more than a point away moving left is a new line.
  const auto origins = build({textAt(u'p', 10), textAt(u'q', 0, -2)});
  EXPECT_EQ(origins.fragments, (std::vector<int>{1, 1}));
}

TEST(PdfPageTextBuilder, SentenceTerminators) {
  for (const char16_t c : {u'.', u'?', u'!', u'\u3002', u'\uFF0E', u'\uFF1F', u'\uFF01', u'\uFF1A',
                           u';', u'\uFF1B'})
    EXPECT_TRUE(PdfPageTextBuilder::_isSentenceTerminator(QChar(c)));
  EXPECT_FALSE(PdfPageTextBuilder::_isSentenceTerminator(QChar(u':')));
}

TEST(PdfPageText, ReadsPdfiumTextIntoCleanLines) {
  const QByteArray bytes = test_pdf::Builder({
      {.content = test_pdf::textAt(72, 700, "end.") + test_pdf::textAt(72, 680, "Next")},
      {.content = test_pdf::textAt(72, 700, "ab") + test_pdf::textAt(72, 680, "cd")},
      {},
  }).build();
  // `pages()` is indexed from 0 while page numbers start at 1, so `pages()[0]` reports page number
  // 1.
  const auto document = tk::test::run(PdfDocument::openData(bytes));
  const auto sentence = tk::test::run(document->pages()[0]->loadText());
  EXPECT_EQ(sentence->pageNumber(), 1);
  EXPECT_EQ(sentence->fullText(), "end.\r\nNext");
  ASSERT_EQ(sentence->fragments().size(), 2u);
  const auto& first = sentence->fragments()[0];
  EXPECT_EQ(first->index(), 0);
  EXPECT_EQ(first->length(), 6);
  EXPECT_EQ(first->charRects().size(), 6u);
  // A fragment leads back to the very page text object it came from, not to an equal copy.
  EXPECT_EQ(first->pageText(), sentence);
  EXPECT_NEAR(first->bounds().left, 72, 1);
  const auto& next = sentence->fragments()[1];
  // The index is an offset into `fullText`: the second fragment begins after the six characters of
  // "end.\r\n".
  EXPECT_EQ(next->index(), 6);
  EXPECT_EQ(next->length(), 4);
  // y grows upwards, so the lower line has the smaller top. One point of overlap is tolerated
  // because the boxes come from a real font.
  EXPECT_LT(next->bounds().top, first->bounds().bottom + 1);

  const auto joined = tk::test::run(document->pages()[1]->loadText());
  EXPECT_EQ(joined->fullText(), "abcd");
  ASSERT_EQ(joined->fragments().size(), 2u);
  for (const auto& fragment : joined->fragments()) {
    const auto& boxes = fragment->charRects();
    // Characters of one line share their top, and each box ends exactly where the next begins, so
    // a highlight over them shows no gaps.
    EXPECT_EQ(boxes[0].top, boxes[1].top);
    EXPECT_EQ(boxes[0].right, boxes[1].left);
  }

  const auto empty = tk::test::run(document->pages()[2]->loadText());
  EXPECT_TRUE(empty->fullText().isEmpty());
  EXPECT_TRUE(empty->fragments().empty());
  tk::test::run(document->dispose());
}

// `loadTextIf` shows the page's text to a predicate first. On false the result still carries the
// full text but no fragments; on true it equals what `loadText` gives, box for box.
TEST(PdfPageText, BoxesAreReadOnlyWhenTheTextIsWanted) {
  const QByteArray bytes = test_pdf::Builder({
      {.content = test_pdf::textAt(72, 700, "end.") + test_pdf::textAt(72, 680, "Next") +
                  test_pdf::textAt(300, 600, "far  apart")},
  }).build();
  const auto document = tk::test::run(PdfDocument::openData(bytes));
  const std::shared_ptr<PdfPage> page = document->pages()[0];
  const auto full = tk::test::run(page->loadText());
  QString asked;
  const auto refused = tk::test::run(page->loadTextIf([&asked](const QString& text) {
    asked = text;
    return false;
  }));
  // The predicate sees the same cleaned text that `loadText` returns, so a decision made on it
  // holds for the final text.
  EXPECT_EQ(asked, full->fullText());
  EXPECT_EQ(refused->fullText(), full->fullText());
  EXPECT_TRUE(refused->fragments().empty());
  const auto wanted = tk::test::run(page->loadTextIf([](const QString&) { return true; }));
  EXPECT_EQ(wanted->fullText(), full->fullText());
  ASSERT_EQ(wanted->fragments().size(), full->fragments().size());
  for (size_t i = 0; i < full->fragments().size(); ++i) {
    EXPECT_EQ(wanted->fragments()[i]->charRects(), full->fragments()[i]->charRects());
  }
  tk::test::run(document->dispose());
}

void expectSameText(const PdfPageText& given, const PdfPageText& read) {
  EXPECT_EQ(given.pageNumber(), read.pageNumber());
  EXPECT_EQ(given.fullText(), read.fullText());
  // A failed ASSERT leaves this helper, which keeps the loop from indexing past the shorter list;
  // the calling test goes on.
  ASSERT_EQ(given.fragments().size(), read.fragments().size());
  for (size_t i = 0; i < read.fragments().size(); ++i) {
    EXPECT_EQ(given.fragments()[i]->index(), read.fragments()[i]->index());
    EXPECT_EQ(given.fragments()[i]->bounds(), read.fragments()[i]->bounds());
    EXPECT_EQ(given.fragments()[i]->charRects(), read.fragments()[i]->charRects());
  }
}

// Writes a four-page PDF to a temporary folder, since the pool opens its document by path. Page 2
// is rotated and cropped so that wrong geometry would show, page 3 holds the query in other letter
// case, and page 4 has no content.
class PdfTextReaderPoolTest : public ::testing::Test {
 protected:
  PdfTextReaderPoolTest() {
    path = test_pdf::write(folder.path(), "pages.pdf",
                           test_pdf::Builder({
                               {.content = test_pdf::textAt(72, 700, "zebra crossing") +
                                           test_pdf::textAt(72, 680, "and more")},
                               {.content = test_pdf::textAt(72, 700, "no stripes here"),
                                .extra = "/Rotate 90 /CropBox [20 30 500 760]"},
                               {.content = test_pdf::textAt(72, 700, "a ZEBRA again")},
                               {},
                           }).build());
  }

  QTemporaryDir folder;
  QString path;
};

TEST_F(PdfTextReaderPoolTest, GivesEachPageAsThePdfWorkerReadsIt) {
  const auto document = tk::test::run(PdfDocument::openFile(path));
  // The same query goes to the pool and to this predicate. Both sides must agree on which pages
  // get boxes, or the comparison of fragments below would fail.
  const PdfPage::TextBoxesWanted wanted = PdfSearchableText::pageHolding("zebra");
  // Two readers: pages 1 and 3 go to one, 2 and 4 to the other.
  const auto readers = std::make_shared<PdfTextReaderPool>(path, "zebra", std::vector<int>{3}, 2);
  EXPECT_EQ(tk::test::run(readers->pageCount()), 4);
  // Pages are taken out of order and across both readers; each must still arrive under its own
  // number.
  for (const int pageNumber : {2, 1, 4}) {
    SCOPED_TRACE(pageNumber);
    const std::optional<QByteArray> body = tk::test::run(readers->take(pageNumber));
    ASSERT_TRUE(body);
    // `take` hands over the encoded body of a page; `pageOf` decodes it into text and geometry and
    // gives nothing if it cannot.
    const auto given = PdfTextReaderProtocol::Frame::pageOf(*body);
    const PdfPage& own = *document->pages()[size_t(pageNumber) - 1];
    const auto read = tk::test::run(document->pages()[size_t(pageNumber) - 1]->loadTextIf(wanted));
    ASSERT_TRUE(given);
    expectSameText(*PdfPageTextPdfium::fromResult(pageNumber, given->text), *read);
    // The page measured by the reader places boxes as the document's own.
    const PdfPagePdfium measured({}, pageNumber, given->geometry);
    EXPECT_EQ(measured.size(), own.size());
    EXPECT_EQ(measured.rotation(), own.rotation());
    EXPECT_EQ(measured.visibleLeft(), own.visibleLeft());
    EXPECT_EQ(measured.visibleBottom(), own.visibleBottom());
  }
  // Boxes come with the page holding the query only.
  EXPECT_TRUE(tk::test::run(document->pages()[1]->loadTextIf(wanted))->fragments().empty());
  // A skipped page, a page taken before and one past the end are given by none.
  for (const int pageNumber : {3, 1, 5}) EXPECT_FALSE(tk::test::run(readers->take(pageNumber))) << pageNumber;
  tk::test::run(document->dispose());
}

TEST_F(PdfTextReaderPoolTest, NoPageIsGivenWhenTheReaderCannotRead) {
  const QString notPdf = test_pdf::write(folder.path(), "not.pdf", "plain text");
  struct Case {
    const char* name;
    QByteArray program;
    QString file;
  };
  for (const Case& test : {Case{"no such program", "/nonexistent/reader", path}, Case{"not a PDF", "", notPdf}}) {
    SCOPED_TRACE(test.name);
    // The variable names the reader program, so it is set before the pool is made.
    qputenv("VORAZO_PDF_TEXT_READER", test.program);
    const auto readers = std::make_shared<PdfTextReaderPool>(test.file, "zebra", std::vector<int>{}, 2);
    // Failure shows as empty results: no page count and no page, with neither an exception nor an
    // endless wait.
    EXPECT_EQ(tk::test::run(readers->pageCount()), std::nullopt);
    EXPECT_FALSE(tk::test::run(readers->take(1)));
    EXPECT_FALSE(tk::test::run(readers->take(2)));
  }
  // Only EXPECT checks stand in the loop, so a failed one still reaches this line and later tests
  // do not inherit the setting.
  qunsetenv("VORAZO_PDF_TEXT_READER");
}

}  // namespace

namespace {

TEST(PdfTextReaderProtocol, APageCrossesWithItsBoxesExactlyWhetherOrNotFloatsHoldThem) {
  struct Case {
    const char* name;
    std::vector<PdfRect> rects;
  };
  // 72.5, 710.25 and 78.125 are sums of powers of two that a float holds exactly; 78.1 is not, and
  // storing it as a float would change it. The boxes are compared exactly, so that row fails if
  // precision is lost.
  const Case cases[] = {
      {"floats hold them", {{72.5, 710.25, 78.125, 698}, {78.125, 710.25, 84, 698}}},
      {"one needs a double", {{72.5, 710.25, 78.125, 698}, {78.1, 710.25, 84, 698}}},
      {"no boxes", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The text gets one 'z' per box, keeping the rule of one box per character. Without boxes the
    // text is empty and the single fragment has length 0.
    const PdfTextReaderProtocol::Frame frame{
        .pageNumber = 7,
        .page = PdfTextReaderProtocol::Frame::Page{
            .geometry = {.width = 595, .height = 842, .rotation = 1, .visibleLeft = 5, .visibleBottom = 10},
            .text = {.charRects = test.rects,
                     .fragments = {int(test.rects.size())},
                     .fullText = QString(qsizetype(test.rects.size()), u'z')}}};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    frame.writeTo(out);
    QDataStream in(bytes);
    // Reading takes two steps: `readBlock` finds the page number and leaves the body encoded, then
    // `pageOf` decodes the body.
    const auto block = PdfTextReaderProtocol::Frame::readBlock(in);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->pageNumber, 7);
    const auto page = PdfTextReaderProtocol::Frame::pageOf(block->body);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text.charRects, test.rects);
    EXPECT_EQ(page->text.fragments, frame.page->text.fragments);
    EXPECT_EQ(page->text.fullText, frame.page->text.fullText);
    EXPECT_EQ(page->geometry, frame.page->geometry);
  }
}

}  // namespace
