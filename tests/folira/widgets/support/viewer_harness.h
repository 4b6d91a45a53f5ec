#pragma once

// A PdfViewer on screen (offscreen platform) over a generated PDF, waited
// for until its ready callback came.
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/pdfium/pdf_page.h"
#include "folira/pdfium/support/test_pdf.h"
#include "folira/widgets/interactive_viewer.h"
#include "folira/widgets/pdf_matrix4_ext.h"
#include "folira/widgets/pdf_viewer.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "folira/widgets/pdf_viewer_state.h"
#include "support/eventually.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace viewer_test {

// Pages of the given sizes, each with a dark square near its top-left.
inline QString writePdf(const QTemporaryDir& dir, const std::vector<QSizeF>& sizes, const QString& name = "doc.pdf") {
  std::vector<test_pdf::Page> pages;
  for (const QSizeF& size : sizes)
    pages.push_back({.width = size.width(), .height = size.height(),
                     .content = "0 0 0 rg 20 " + QByteArray::number(size.height() - 70) + " 50 50 re f\n"});
  return test_pdf::write(dir.path(), name, test_pdf::Builder(std::move(pages)).build());
}

inline std::vector<QSizeF> samePages(int count, QSizeF size = QSizeF(600, 800)) {
  return std::vector<QSizeF>(static_cast<std::size_t>(count), size);
}

class Harness {
 public:
  QTemporaryDir dir;
  std::shared_ptr<PdfViewerController> controller = std::make_shared<PdfViewerController>();
  std::unique_ptr<PdfViewer> viewer;
  int readyCalls = 0;
  int layoutCalls = 0;

  // Opens the file in a viewer of that size; the ready callback and a
  // counter of layouts are added to params.
  bool open(const QString& path, PdfViewerParams params = {}, QSize size = QSize(800, 600),
            int timeoutMs = tk::test::kEventuallyDeadlineMs) {
    viewer = std::make_unique<PdfViewer>(std::make_shared<PdfDocumentRefFile>(path), controller,
                                         withCounters(std::move(params)));
    viewer->resize(size);
    viewer->show();
    return QTest::qWaitFor([this] { return readyCalls > 0; }, timeoutMs);
  }

  bool openPages(const std::vector<QSizeF>& sizes, PdfViewerParams params = {}, QSize size = QSize(800, 600)) {
    return open(writePdf(dir, sizes), std::move(params), size);
  }

  PdfViewerParams withCounters(PdfViewerParams params) {
    auto ready = params.viewerReadyCallback;
    params.viewerReadyCallback = [this, ready](const std::shared_ptr<PdfDocument>& document,
                                               PdfViewerController& controller) {
      ++readyCalls;
      if (ready) ready(document, controller);
    };
    auto provider = params.pageLayoutProvider;
    params.pageLayoutProvider = [this, provider](const std::vector<std::shared_ptr<PdfPage>>& pages,
                                                 const PdfViewerParams& settings) {
      ++layoutCalls;
      return provider ? provider(pages, settings)
                      : PdfPageLayout::layoutPages(PdfPageLayout::Pages(pages.begin(), pages.end()),
                                                   settings.pageMargin);
    };
    return params;
  }

  PdfViewerState& state() { return viewer->state(); }
  InteractiveViewer& viewport() { return viewer->viewport(); }

  // The frame after the updates asked for so far has been drawn: what they
  // rebuilt is in place. An update asked for later (a page image that came
  // in) may run in the same turn of the event loop, so layoutsAtFrame keeps
  // the count of layouts the frame had.
  ::testing::AssertionResult nextFrame() {
    auto drawn = std::make_shared<bool>(false);
    state().afterNextFrame([this, drawn] {
      layoutsAtFrame = layoutCalls;
      *drawn = true;
    });
    return tk::test::eventually([drawn] { return *drawn; }, "the next frame of the viewer");
  }
  int layoutsAtFrame = 0;

  ::testing::AssertionResult interactionEnded() {
    return tk::test::eventually([this] { return !state().isInteracting(); }, "the end of the interaction");
  }

  // Lets the viewer run for longer than a move (200 ms) and the update after
  // it take: only for checks that nothing happens meanwhile.
  static void settle(int ms = 350) { QTest::qWait(ms); }

  QPointF global(QPointF local) const { return viewer->mapToGlobal(local); }
};

}  // namespace viewer_test
