/*
 * Renders small built PDFs through the PDFium-backed document and compares the page images with
 * poppler's, then paints a view whose second page cannot be loaded. The fixture's open writes the
 * bytes to a file, opens it, lays its pages out in a fake host and builds the image cache over
 * that host. Tests then either ask for one render directly or paint into a QImage, wait for images
 * to arrive and paint again.
 */
#include "folira/pdfium/pdf_document.h"
#include "folira/widgets/pdf_viewer_page_images.h"

#include "folira/pdfium/support/poppler_reference.h"
#include "folira/pdfium/support/test_pdf.h"
#include "folira/widgets/support/fake_image_host.h"
#include "support/eventually.h"
#include "support/run_task.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


namespace {

// Shapes and text of several colours, so that edges and glyphs are compared.
QByteArray drawnPage() {
  return "0.8 0.1 0.1 rg 50 600 200 120 re f\n"
         "0 0 0.7 RG 4 w 60 100 m 500 400 l S\n"
         "0.1 0.6 0.2 rg 300 300 m 450 300 l 375 450 l f\n" +
         test_pdf::textAt(60, 700, "Page images compared with poppler", 24);
}

class PdfViewerPageImagesPdfium : public ::testing::Test {
 protected:
  void open(const QByteArray& bytes) {
    path = test_pdf::write(dir.path(), "doc.pdf", bytes);
    document = tk::test::run(PdfDocument::openFile(path));
    for (const auto& page : document->pages()) host.pages.push_back(page);
    host.layOut();
    host.visible = QRectF(QPointF(0, 0), host.pageLayout->documentSize);
    images = std::make_unique<PdfViewerPageImages>(host);
  }

  // The image cache goes before the document is disposed, so it is not left holding pages of a
  // closed document. The check covers a test that ended before a document was opened.
  void TearDown() override {
    images.reset();
    if (document) tk::test::run(document->dispose());
  }

  QTemporaryDir dir;
  QString path;
  std::shared_ptr<PdfDocument> document;
  FakeImageHost host;
  std::unique_ptr<PdfViewerPageImages> images;
};

TEST_F(PdfViewerPageImagesPdfium, PageRendersMatchPopplerAtDevicePixelRatios1And2) {
  // Page 2 has the same drawing on 400 x 500 points: the rectangle and the text, at 600 and above,
  // fall off it, and its right edge cuts the line and the triangle, so clipping is compared too.
  open(test_pdf::Builder({{.content = drawnPage()}, {.width = 400, .height = 500, .content = drawnPage()}}).build());
  for (double dpr : {1.0, 2.0}) {
    for (int pageNumber : {1, 2}) {
      const double scale = dpr;
      const auto& page = document->pages()[size_t(pageNumber - 1)];
      const std::optional<QImage> rendered = tk::test::run(
          images->_renderImage(pageNumber, QRectF(0, 0, page->width(), page->height()), false, scale));
      ASSERT_TRUE(rendered);
      EXPECT_EQ(rendered->format(), QImage::Format_ARGB32_Premultiplied);
      // A PDF point is 1/72 inch, so 72 dpi matches scale 1 and 144 dpi matches scale 2.
      const QImage reference = test_pdf::popplerRender(path, pageNumber, 72 * scale);
      ASSERT_EQ(rendered->size(), reference.size()) << "dpr " << dpr << " page " << pageNumber;
      // Two renderers smooth edges and glyphs differently, so the limits below tolerate small
      // differences instead of asking for equality.
      const test_pdf::ImageDifference difference = test_pdf::differenceOf(*rendered, reference);
      EXPECT_LT(difference.mean, 1.0) << "dpr " << dpr << " page " << pageNumber;
      EXPECT_LT(difference.farShare, 0.005) << "dpr " << dpr << " page " << pageNumber;
    }
  }
}

// The page tree counts a second page that is not there.
TEST_F(PdfViewerPageImagesPdfium, APageThatCannotBeLoadedShowsWhiteAndTheOthersRender) {
  QByteArray bytes = test_pdf::Builder({{.content = drawnPage()}}).build();
  ASSERT_TRUE(bytes.contains("/Count 1 >>"));
  // The replacement has the same length, so the byte offsets in the file's cross-reference table
  // stay right.
  bytes.replace("/Count 1 >>", "/Count 2 >>");
  host.viewerParams.baseRenderScale = 1;
  open(bytes);
  ASSERT_EQ(document->pages().size(), 2u);
  EXPECT_FALSE(tk::test::run(images->_renderImage(2, QRectF(0, 0, 100, 100), false, 1)));
  EXPECT_TRUE(tk::test::run(images->_renderImage(1, QRectF(0, 0, 100, 100), false, 1)));
  QImage view(host.visible.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    view.fill(Qt::gray);
    QPainter painter(&view);
    images->_customPaint(painter, host.visible.size());
  };
  paint();
  ASSERT_TRUE(tk::test::eventually([&] { return images->_debugImageCacheBytes() > 0; }, "the page images"));
  // Page 1's image may arrive before the attempt at page 2 has ended; the pause lets that settle
  // before the paint that is checked.
  QTest::qWait(50);
  paint();
  const QRectF first = host.pageLayout->pageRects[0];
  const QRectF second = host.pageLayout->pageRects[1];
  // The red rectangle spans 50 to 250 points across and 80 to 200 below the top of an 800-point
  // page, so (150, 150) lies inside it.
  const QColor square = view.pixelColor((first.topLeft() + QPointF(150, 150)).toPoint());
  EXPECT_TRUE(square.red() > 150 && square.green() < 60) << square.name().toStdString();
  EXPECT_EQ(view.pixelColor(second.center().toPoint()), QColor(Qt::white));
  // One pixel per point at 4 bytes each, for page 1 alone: the failed page adds nothing to the
  // cache.
  EXPECT_EQ(images->_debugImageCacheBytes(), qint64(first.width()) * qint64(first.height()) * 4);
}

}  // namespace
