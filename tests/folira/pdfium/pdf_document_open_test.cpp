/*
 * Opens small generated PDFs from files, from memory and through a read function, and checks what
 * comes of it: passwords asked for, errors raised, page geometry, and the answers given after
 * dispose(). Tasks are driven to their result by tk::test::run. The counters of PdfDocumentPdfium
 * and PdfiumWorker are shared beyond a single test, so they are compared with a value taken
 * beforehand. Tests that open a document also dispose it, which keeps those counts comparable.
 */
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_factory_impl.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_exception.h"
#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Document = std::shared_ptr<PdfDocument>;

// A size of 0 leaves the length to the builder; another value asks for a file of exactly that many
// bytes, as the tests around the one-mebibyte limit need.
QByteArray onePagePdf(qint64 exactSize = 0) {
  return test_pdf::Builder({{.content = test_pdf::textAt(72, 700, "Hello")}}).build(exactSize);
}

// A provider that counts how often it was asked.
PasswordProvider counted(PasswordProvider inner, int& calls) {
  // calls is held by reference and must outlive the provider; inner is copied into it.
  return [inner, &calls] {
    ++calls;
    return inner();
  };
}

PasswordProvider never() {
  // The lambda captures nothing, which matters for a coroutine: its frame does not keep the
  // captures of a temporary lambda alive.
  return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
}

class PdfDocumentOpen : public ::testing::Test {
 protected:
  QString file(const QString& name, const QByteArray& bytes) {
    return test_pdf::write(_dir.path(), name, bytes);
  }

  QTemporaryDir _dir;
};

TEST_F(PdfDocumentOpen, UnprotectedFileNeverAsksForAPassword) {
  int calls = 0;
  const Document document = tk::test::run(
      PdfDocument::openFile(file("plain.pdf", onePagePdf()), counted(never(), calls)));
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(document->pages().size(), 1u);
  EXPECT_FALSE(document->permissions().has_value());
  tk::test::run(document->dispose());
}

TEST_F(PdfDocumentOpen, ProtectedFileOpensOnTheSecondAttempt) {
  const QString path = test_pdf::encrypt(file("plain.pdf", onePagePdf()), "secret");
  int calls = 0;
  const Document document = tk::test::run(
      PdfDocument::openFile(path, counted(createSimplePasswordProvider("secret"), calls)));
  // The first attempt is made without asking, so only the retry calls the provider.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(document->permissions().has_value());
  tk::test::run(document->dispose());
}

TEST_F(PdfDocumentOpen, WrongPasswordRaisesThePasswordException) {
  const QString path = test_pdf::encrypt(file("plain.pdf", onePagePdf()), "secret");
  int calls = 0;
  try {
    tk::test::run(PdfDocument::openFile(path, counted(createSimplePasswordProvider("wrong"), calls)));
    FAIL() << "opened with a wrong password";
  } catch (const PdfPasswordException& exception) {
    EXPECT_EQ(exception.message(), "No password supplied by PasswordProvider.");
  }
  // The provider is asked again after "wrong" is refused; the expected message is the one for a
  // call that brings no password.
  EXPECT_EQ(calls, 2);
}

TEST_F(PdfDocumentOpen, MissingOrDamagedFileRaisesPdfExceptionWithoutAsking) {
  const QString damaged = file("damaged.pdf", "%PDF-1.7\nthis is not a PDF body\n");
  for (const QString& path : {damaged, _dir.path() + "/missing.pdf"}) {
    int calls = 0;
    try {
      tk::test::run(PdfDocument::openFile(path, counted(never(), calls)));
      FAIL() << "opened " << path.toStdString();
    } catch (const PdfPasswordException&) {
      FAIL() << "a file without password was reported as protected";
    } catch (const PdfException& exception) {
      EXPECT_TRUE(exception.message().contains(path)) << exception.message().toStdString();
    }
    EXPECT_EQ(calls, 0);
  }
}

// The page tree counts a second page that is not there: the document opens
// with a page of the first one's size whose renders answer none.
TEST_F(PdfDocumentOpen, APageThatCannotBeLoadedLeavesTheDocumentUsable) {
  QByteArray bytes = onePagePdf();
  ASSERT_TRUE(bytes.contains("/Count 1 >>"));
  // The replacement has the same length, so the byte offsets in the file's cross-reference table
  // stay right.
  bytes.replace("/Count 1 >>", "/Count 2 >>");
  // The empty path stands for opening the same bytes from memory.
  for (const QString& path : {file("missing_page.pdf", bytes), QString()}) {
    const auto document = tk::test::run(path.isEmpty() ? PdfDocument::openData(bytes) : PdfDocument::openFile(path));
    ASSERT_EQ(document->pages().size(), 2u);
    // The temporary pair lives as long as the two names bound to it, so both pages stay held until
    // the end of the round.
    const auto& [first, second] = std::pair(document->pages()[0], document->pages()[1]);
    EXPECT_EQ(second->size(), first->size());
    const PdfPageRenderRequest whole{.fullHeight = first->height(), .fullWidth = first->width()};
    EXPECT_EQ(tk::test::run(second->render(whole)), nullptr);
    EXPECT_NE(tk::test::run(first->render(whole)), nullptr);
    tk::test::run(document->dispose());
  }
}

// Only a document none of whose pages loads is refused.
TEST_F(PdfDocumentOpen, ADocumentWithoutALoadablePageRaisesPdfException) {
  QByteArray bytes = onePagePdf();
  // The trailing space keeps the /Type /Pages node out of the replacement; only the page itself
  // becomes unloadable.
  bytes.replace("/Type /Page ", "/Type /Broken ");
  const int active = PdfDocumentPdfium::activeDocumentCount();
  try {
    tk::test::run(PdfDocument::openData(bytes));
    FAIL() << "opened a file without a page PDFium can load";
  } catch (const PdfException& exception) {
    EXPECT_EQ(exception.message(), "FPDF_LoadPage(1) failed.");
  }
  EXPECT_EQ(PdfDocumentPdfium::activeDocumentCount(), active);
}

TEST_F(PdfDocumentOpen, DataUpToOneMebibyteIsCopiedLargerDataStreamed) {
  struct Case {
    qint64 size;
    bool streamed;
  };
  // 1048576 is 1024 * 1024, the last size that is copied; one byte more is streamed.
  for (const Case& row : {Case{1048576, false}, Case{1048577, true}}) {
    const QByteArray bytes = onePagePdf(row.size);
    ASSERT_EQ(bytes.size(), row.size);
    std::vector<std::pair<int64_t, int64_t>> reads;
    const PdfReadFunction inner = PdfDocumentFactoryImpl::bytesReadFunction(bytes);
    // reads is held by reference and a streamed document may call this function until it is
    // disposed, so reads is declared ahead of the document.
    const PdfReadFunction recording = [&reads, inner](std::span<uint8_t> buffer, int64_t position,
                                                      int64_t size) {
      reads.emplace_back(position, size);
      return inner(buffer, position, size);
    };
    PdfDocumentFactoryImpl factory;
    const Document document =
        tk::test::run(factory.openCustom(uint64_t(row.size), {}, recording, "recorded"));
    ASSERT_EQ(document->pages().size(), 1u);
    if (row.streamed) {
      EXPECT_GT(reads.size(), 1u);
      // Streaming fetches pieces, so no single read may cover the whole file.
      for (const auto& [position, size] : reads) EXPECT_LT(size, row.size);
    } else {
      EXPECT_EQ(reads, (std::vector<std::pair<int64_t, int64_t>>{{0, row.size}}));
    }
    // A streamed document keeps reading through the UI loop after opening.
    const auto text = tk::test::run(document->pages()[0]->loadText());
    EXPECT_EQ(text->fullText(), "Hello");
    tk::test::run(document->dispose());
  }
}

TEST_F(PdfDocumentOpen, OpenDataOpensCopiedAndStreamedBytes) {
  // Zero, the default of onePagePdf, gives the copied case; 1048577 is the smallest streamed size.
  for (const qint64 size : {qint64(0), qint64(1048577)}) {
    const Document document = tk::test::run(PdfDocument::openData(onePagePdf(size)));
    EXPECT_TRUE(document->sourceName().startsWith("memory-"));
    EXPECT_EQ(document->pages().size(), 1u);
    tk::test::run(document->dispose());
  }
}

TEST(PdfDocumentBytes, ReadFunctionCutsAtTheEndAndFailsPastIt) {
  const QByteArray bytes(1000, 'a');
  const PdfReadFunction read = PdfDocumentFactoryImpl::bytesReadFunction(bytes);
  std::vector<uint8_t> buffer(100, 0);
  // From 950 only 50 of the 1000 bytes remain, so 50 of the 100 asked for are delivered and
  // buffer[50] keeps its zero.
  EXPECT_EQ(tk::test::run(read(buffer, 950, 100)), 50);
  EXPECT_EQ(buffer[49], 'a');
  EXPECT_EQ(buffer[50], 0);
  // 1200 lies past the end: -1 tells this failure apart from a read that is merely cut short.
  EXPECT_EQ(tk::test::run(read(buffer, 1200, 100)), -1);
}

TEST_F(PdfDocumentOpen, ShortReadOnTheCopyPathRaises) {
  // Claims 500 of the 1000 bytes asked for. At that size the document is copied in one read, so
  // the missing half has to end the open.
  const PdfReadFunction shortRead = [](std::span<uint8_t>, int64_t, int64_t size)
      -> QCoro::Task<int64_t> { co_return size / 2; };
  PdfDocumentFactoryImpl factory;
  EXPECT_THROW(tk::test::run(factory.openCustom(1000, {}, shortRead, "short")), PdfException);
}

// Page 2 swaps its sides: 600 x 800 turned by 90 degrees is reported as 800 x 600. The crop box of
// page 3 is 320 - 20 = 300 wide and 430 - 30 = 400 high, and its lower left corner gives the
// visible origin 20, 30.
TEST_F(PdfDocumentOpen, PagesCarrySizeRotationAndVisibleOrigin) {
  const QByteArray bytes = test_pdf::Builder({
      {.width = 600, .height = 800},
      {.width = 600, .height = 800, .extra = "/Rotate 90"},
      {.width = 300, .height = 400, .extra = "/CropBox [20 30 320 430]"},
  }).build();
  const Document document = tk::test::run(PdfDocument::openData(bytes));
  const auto& pages = document->pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]->pageNumber(), 1);
  EXPECT_EQ(pages[0]->stablePageKey(), "pdf:1");
  EXPECT_EQ(pages[0]->size(), QSizeF(600, 800));
  EXPECT_EQ(pages[1]->rotation(), PdfPageRotation::clockwise90);
  EXPECT_EQ(pages[1]->size(), QSizeF(800, 600));
  EXPECT_DOUBLE_EQ(pages[2]->visibleLeft(), 20);
  EXPECT_DOUBLE_EQ(pages[2]->visibleBottom(), 30);
  EXPECT_DOUBLE_EQ(pages[0]->visibleLeft(), 0);
  tk::test::run(document->dispose());
}

// Opening loads only the leading pages for their rotations and visible
// areas; a page far past them, asked at once, still answers its own.
TEST_F(PdfDocumentOpen, PagesPastTheLeadingOnesAnswerTheirOwnRotationAndVisibleOriginAtOnce) {
  struct Turned {
    QByteArray extra;
    PdfPageRotation rotation;
    QSizeF size;
    double left;
    double bottom;
  };
  // The size is that of the crop box after turning: 500 - 20 = 480 by 760 - 30 = 730 becomes 730 x
  // 480 at 90 degrees, while 180 degrees leaves the sides alone. Left and bottom stay in the
  // unturned page's coordinates. A /Rotate of -90 counts as 270.
  const Turned turned[] = {
      {"/Rotate 90 /CropBox [20 30 500 760]", PdfPageRotation::clockwise90, QSizeF(730, 480), 20, 30},
      {"/Rotate 180", PdfPageRotation::clockwise180, QSizeF(600, 800), 0, 0},
      {"/Rotate 270 /CropBox [10 40 310 440]", PdfPageRotation::clockwise270, QSizeF(400, 300), 10, 40},
      {"/Rotate -90", PdfPageRotation::clockwise270, QSizeF(800, 600), 0, 0},
  };
  std::vector<test_pdf::Page> pages(300);
  // Row 0 goes to the last page and row 3 to the fourth from the end, so each is far past the
  // leading pages.
  for (size_t index = 0; index < std::size(turned); ++index) pages[pages.size() - 1 - index].extra = turned[index].extra;
  const Document document = tk::test::run(PdfDocument::openData(test_pdf::Builder(pages).build()));
  ASSERT_EQ(document->pages().size(), pages.size());
  // Holds the worker, and with it the background reading, a while.
  PdfiumWorker::instance().compute([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  for (size_t index = 0; index < std::size(turned); ++index) {
    SCOPED_TRACE(turned[index].extra.toStdString());
    const std::shared_ptr<PdfPage>& page = document->pages()[pages.size() - 1 - index];
    EXPECT_EQ(page->rotation(), turned[index].rotation);
    EXPECT_EQ(page->size(), turned[index].size);
    EXPECT_DOUBLE_EQ(page->visibleLeft(), turned[index].left);
    EXPECT_DOUBLE_EQ(page->visibleBottom(), turned[index].bottom);
  }
  EXPECT_EQ(document->pages().front()->rotation(), PdfPageRotation::none);
  tk::test::run(document->dispose());
}

// Sizes past the leading pages are read later; each page still answers its
// own at once, asked last page first with the worker held busy, and after
// the document is disposed. A page PDFium cannot size far past them takes
// the size of the page before it.
TEST_F(PdfDocumentOpen, PagesPastTheLeadingOnesAnswerTheirOwnSizesAtOnceAndAfterDispose) {
  constexpr int sized = 120;
  std::vector<test_pdf::Page> pages(sized);
  // Every page has a size of its own, from 300 x 900 for the first to 419 x 781 for the last, so a
  // size taken from a neighbour shows.
  for (int index = 0; index < sized; ++index) pages[size_t(index)] = {.width = 300.0 + index, .height = 900.0 - index};
  QByteArray bytes = test_pdf::Builder(pages).build();
  const QByteArray count = "/Count " + QByteArray::number(sized) + " >>";
  ASSERT_TRUE(bytes.contains(count));
  bytes.replace(count, "/Count " + QByteArray::number(sized + 1) + " >>");
  const auto expectOwnSizes = [&](const Document& document) {
    ASSERT_EQ(document->pages().size(), size_t(sized + 1));
    // Page 121 exists only in /Count and takes over the 419 x 781 of page 120.
    EXPECT_EQ(document->pages()[sized]->size(), QSizeF(300.0 + sized - 1, 900.0 - sized + 1));
    for (int index = sized - 1; index >= 0; --index) {
      EXPECT_EQ(document->pages()[size_t(index)]->size(), QSizeF(300.0 + index, 900.0 - index)) << index;
    }
  };
  {
    const Document document = tk::test::run(PdfDocument::openData(bytes));
    PdfiumWorker::instance().compute([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    expectOwnSizes(document);
    tk::test::run(document->dispose());
  }
  const Document document = tk::test::run(PdfDocument::openData(bytes));
  // No size has been asked for yet, so disposing must not lose those that were still unread.
  tk::test::run(document->dispose());
  expectOwnSizes(document);
}

TEST_F(PdfDocumentOpen, DisposeTwiceClosesOnceAndCountsOnce) {
  const int active = PdfDocumentPdfium::activeDocumentCount();
  const int opened = PdfDocumentPdfium::openedDocumentCount();
  const int disposed = PdfDocumentPdfium::disposedDocumentCount();
  const Document document = tk::test::run(PdfDocument::openData(onePagePdf()));
  EXPECT_EQ(PdfDocumentPdfium::activeDocumentCount(), active + 1);
  EXPECT_EQ(PdfDocumentPdfium::openedDocumentCount(), opened + 1);
  tk::test::run(document->dispose());
  // The second dispose() has to finish without closing again or counting twice.
  tk::test::run(document->dispose());
  EXPECT_EQ(PdfDocumentPdfium::activeDocumentCount(), active);
  EXPECT_EQ(PdfDocumentPdfium::disposedDocumentCount(), disposed + 1);
}

TEST_F(PdfDocumentOpen, ReadingADisposedDocumentAnswersEmptyResultsWithoutJobs) {
  const Document document = tk::test::run(PdfDocument::openData(onePagePdf()));
  const std::shared_ptr<PdfPage> page = document->pages()[0];
  // The task is kept but not awaited: a QCoro task runs at once up to its first suspension, and
  // the document must count as disposed from then on.
  const auto dispose = document->dispose();
  // Taken after dispose() has started, so the jobs it has submitted by now are not held against
  // the reads below.
  const quint64 jobs = PdfiumWorker::instance().submittedJobCount();
  EXPECT_TRUE(tk::test::run(document->loadOutline()).empty());
  EXPECT_TRUE(tk::test::run(page->loadLinks()).empty());
  const auto text = tk::test::run(page->loadText());
  EXPECT_EQ(text->pageNumber(), 1);
  EXPECT_TRUE(text->fullText().isEmpty());
  EXPECT_TRUE(text->fragments().empty());
  EXPECT_EQ(tk::test::run(page->render({.fullHeight = 800, .fullWidth = 600})), nullptr);
  EXPECT_EQ(PdfiumWorker::instance().submittedJobCount(), jobs);
}

}  // namespace
