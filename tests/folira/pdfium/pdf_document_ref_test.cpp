/*
 * Checks how views of one file share a document through PdfDocumentListenable. Resolving a ref
 * leads to one shared entry per path, load() opens the document and tells the listeners, and
 * removing the last listener closes it and drops the entry. useDocument() without listeners opens
 * and closes around one call. TearDown checks after each test that nothing is left registered or
 * open, so a test has to end with its listeners removed.
 */
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_listenable.h"
#include "folira/pdfium/pdf_document_pdfium.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdfium_worker.h"

#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QCoro::Task<int> pageCount(std::shared_ptr<PdfDocument> document) {
  co_return int(document->pages().size());
}

PdfDocumentListener listener(int& calls) {
  // Listeners are told apart by this pointer, not by the counter: a second listener(calls) on the
  // same counter is an unknown one to removeListener().
  return std::make_shared<const std::function<void()>>([&calls] { ++calls; });
}

class PdfDocumentRefs : public ::testing::Test {
 protected:
  void SetUp() override {
    _path = test_pdf::write(_dir.path(), "shared.pdf", test_pdf::Builder({{}, {}}).build());
    // These two counters run on across tests, hence the values to compare with.
    _active = PdfDocumentPdfium::activeDocumentCount();
    _opened = PdfDocumentPdfium::openedDocumentCount();
  }

  void TearDown() override {
    EXPECT_EQ(PdfDocumentRef::debugListenableCount(), 0);
    EXPECT_EQ(PdfDocumentRef::debugListenerCount(), 0);
    EXPECT_EQ(PdfDocumentRef::debugAdditionalRefCount(), 0);
    EXPECT_EQ(PdfDocumentRef::debugLoadedDocumentCount(), 0);
    EXPECT_EQ(PdfDocumentPdfium::activeDocumentCount(), _active);
  }

  std::shared_ptr<PdfDocumentListenable> listenable(const QString& path) const {
    // The ref object is new each time, so two calls agree only because of the path.
    return std::make_shared<PdfDocumentRefFile>(path)->resolveListenable();
  }

  QTemporaryDir _dir;
  QString _path;
  int _active = 0;
  int _opened = 0;
};

TEST_F(PdfDocumentRefs, ViewsOfOneFileShareOneDocumentUntilTheLastLeaves) {
  const auto first = listenable(_path);
  const auto second = listenable(_path);
  ASSERT_EQ(first, second);
  int firstCalls = 0, secondCalls = 0;
  const auto removeFirst = first->addListener(listener(firstCalls));
  const auto removeSecond = second->addListener(listener(secondCalls));
  tk::test::run(first->load());
  tk::test::run(second->load());
  EXPECT_EQ(PdfDocumentPdfium::openedDocumentCount(), _opened + 1);
  EXPECT_EQ(first->revision(), 1);
  // The second load() finds the document there and neither opens nor notifies again.
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 1);
  EXPECT_EQ(PdfDocumentRef::debugListenerCount(), 2);
  const auto document = first->document();
  removeFirst();
  EXPECT_EQ(second->document(), document);
  removeSecond();
  EXPECT_EQ(second->document(), nullptr);
  EXPECT_EQ(second->revision(), 0);
  // A later request starts afresh; an unknown listener's removal releases it.
  const auto fresh = listenable(_path);
  EXPECT_NE(fresh, first);
  fresh->removeListener(listener(firstCalls));
}

TEST_F(PdfDocumentRefs, UseDocumentOpensRunsAndClosesEachTime) {
  for (int round = 1; round <= 2; ++round) {
    // The temporary listenable lasts until the end of the full expression, by which time run() has
    // the result.
    EXPECT_EQ(tk::test::run(listenable(_path)->useDocument(pageCount)), 2);
    EXPECT_EQ(PdfDocumentPdfium::openedDocumentCount(), _opened + round);
    EXPECT_EQ(PdfDocumentRef::debugListenableCount(), 0);
  }
}

TEST_F(PdfDocumentRefs, FailedLoadIsKeptOnlyWhileListenedTo) {
  const QString missing = _dir.path() + "/missing.pdf";
  EXPECT_FALSE(tk::test::run(listenable(missing)->useDocument(pageCount)).has_value());
  EXPECT_EQ(PdfDocumentRef::debugListenableCount(), 0);

  const auto watched = listenable(missing);
  int calls = 0;
  const auto remove = watched->addListener(listener(calls));
  tk::test::run(watched->load());
  EXPECT_TRUE(watched->error());
  EXPECT_EQ(calls, 1);
  // A plain load keeps the failure; a forced one tries again.
  tk::test::run(watched->load());
  EXPECT_EQ(calls, 1);
  // The file appears after the failure was recorded, so only the forced load can notice it.
  test_pdf::write(_dir.path(), "missing.pdf", test_pdf::Builder(std::vector<test_pdf::Page>(1)).build());
  tk::test::run(watched->load(true));
  EXPECT_FALSE(watched->error());
  EXPECT_NE(watched->document(), nullptr);
  EXPECT_EQ(calls, 2);
  remove();
}

TEST_F(PdfDocumentRefs, ForcedReloadSwapsAndDisposesTheOldDocument) {
  const auto shared = listenable(_path);
  int calls = 0;
  const auto remove = shared->addListener(listener(calls));
  tk::test::run(shared->load());
  // Holding the old document keeps its address from being reused, which makes the comparison with
  // the new one meaningful.
  const auto old = std::dynamic_pointer_cast<PdfDocumentPdfium>(shared->document());
  tk::test::run(shared->load(true));
  EXPECT_NE(shared->document(), old);
  EXPECT_TRUE(old->isDisposed());
  EXPECT_EQ(shared->revision(), 2);
  EXPECT_EQ(calls, 2);
  remove();
}

TEST_F(PdfDocumentRefs, LoadAloneKeepsTheDocumentUntilAListenerComesAndGoes) {
  const auto shared = listenable(_path);
  tk::test::run(shared->load());
  EXPECT_EQ(PdfDocumentRef::debugLoadedDocumentCount(), 1);
  int calls = 0;
  const PdfDocumentListener watcher = listener(calls);
  shared->addListener(watcher);
  // Adding the same listener again has no effect, so the one removal below is the last and
  // releases the document.
  shared->addListener(watcher);
  EXPECT_EQ(shared->listenerCount(), 1u);
  shared->removeListener(watcher);
  EXPECT_EQ(PdfDocumentRef::debugListenableCount(), 0);
}

TEST_F(PdfDocumentRefs, RemovingAnUnknownListenerReleases) {
  const auto shared = listenable(_path);
  tk::test::run(shared->load());
  int calls = 0;
  // No listener was ever added, yet this removal leaves none behind and so drops the document
  // load() had kept.
  shared->removeListener(listener(calls));
  EXPECT_EQ(shared->document(), nullptr);
}

TEST_F(PdfDocumentRefs, DocumentOpenedAfterTheLastListenerLeftIsClosedAtOnce) {
  const auto shared = listenable(_path);
  int calls = 0;
  const auto remove = shared->addListener(listener(calls));
  // The busy worker keeps the file opening until the listener has left.
  QSemaphore opening;
  // The semaphore starts empty, so this job blocks the worker at acquire() until release() below;
  // the file cannot open before remove() has run.
  const auto busy = PdfiumWorker::instance().compute([&opening] { opening.acquire(); });
  auto loading = shared->load();
  remove();
  opening.release();
  tk::test::run(std::move(loading));
  EXPECT_EQ(shared->document(), nullptr);
  EXPECT_EQ(calls, 0);
  // The file was opened after all; that it was closed again shows in TearDown's active count.
  EXPECT_EQ(PdfDocumentPdfium::openedDocumentCount(), _opened + 1);
}

}  // namespace
