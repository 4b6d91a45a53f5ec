#pragma once

// A viewer of plain-coloured PDF pages around one PdfViewerPageImages: pages
// of 600 x 800 points in one column with margin 8, a view 616 x 900 points
// large at the top, render scale 1.
#include "folira/widgets/pdf_viewer_page_images.h"

#include "folira/widgets/support/counting_pdf_page.h"
#include "folira/widgets/support/fake_image_host.h"
#include "support/eventually.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

class PageImagesFixture : public ::testing::Test {
 protected:
  static constexpr qint64 kPageBytes = 600 * 800 * 4;

  void SetUp() override {
    host.viewerParams.baseRenderScale = 1;
    host.visible = QRectF(0, 0, 616, 900);
  }

  void usePages(int count) {
    pdfPages.clear();
    host.pages.clear();
    for (int pageNumber = 1; pageNumber <= count; ++pageNumber) {
      pdfPages.push_back(std::make_shared<CountingPdfPage>(pageNumber));
      pdfPages.back()->renderLog = &renderLog;
      host.pages.push_back(pdfPages.back());
    }
    host.layOut();
  }

  // The top of page n's rectangle in the default layout.
  static double topOfPage(int pageNumber) { return 8 + (pageNumber - 1) * 808.0; }
  void showPage(int pageNumber) {
    host.visible.moveTop(topOfPage(pageNumber));
    host.currentPage = pageNumber;
  }

  PdfViewerPageImages& images() {
    if (!_images) _images = std::make_unique<PdfViewerPageImages>(host);
    return *_images;
  }

  // Renders of the page wait until the gate opens.
  std::shared_ptr<tk::test::Gate> holdRendersOf(int pageNumber) {
    auto gate = std::make_shared<tk::test::Gate>();
    pdfPages[size_t(pageNumber - 1)]->gate = gate;
    return gate;
  }

  void destroyImages() { _images.reset(); }

  // One paint pass into the view, as the viewer runs it.
  QImage paint() {
    QImage view(host.visible.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::gray);
    QPainter painter(&view);
    painter.translate(-host.visible.topLeft());
    images()._customPaint(painter, host.visible.size());
    return view;
  }

  // Lets queued work, timers and frames run for that long: for checks that
  // nothing happens meanwhile.
  void settle(int ms = 5) {
    QTest::qWait(ms);
    host.frameDrawn();
  }

  // Lets queued work, timers and frames run until `done`.
  template <typename Done>
  ::testing::AssertionResult settleUntil(Done done, const char* what = "the page images") {
    return tk::test::eventually(
        [&] {
          host.frameDrawn();
          return done();
        },
        what);
  }

  // Lets posted work (results of workers included) and frames run until
  // `done`, but no timer: what a timer puts off cannot happen meanwhile,
  // however slowly the machine runs.
  template <typename Done>
  ::testing::AssertionResult runPostedUntil(Done done, const char* what) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() >= tk::test::kEventuallyDeadlineMs)
        return ::testing::AssertionFailure() << "still waiting, without timers, for " << what;
      runPostedOnce();
    }
    return ::testing::AssertionSuccess();
  }
  void runPostedFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    do runPostedOnce();
    while (waited.elapsed() < ms);
  }

  int rendersOf(int pageNumber) const { return pdfPages[size_t(pageNumber - 1)]->renders; }
  int totalRenders() const {
    int total = 0;
    for (const auto& page : pdfPages) total += page->renders;
    return total;
  }

  FakeImageHost host;
  std::vector<std::shared_ptr<CountingPdfPage>> pdfPages;
  std::vector<int> renderLog;

 private:
  void runPostedOnce() {
    QCoreApplication::sendPostedEvents();
    host.frameDrawn();
    QThread::msleep(1);
  }

  std::unique_ptr<PdfViewerPageImages> _images;
};
