// The single-page view: render size, display size, re-renders and
// inversion; and the document view builder's listener.
#include "folira/widgets/pdf_document_view_builder.h"
#include "folira/widgets/pdf_page_view.h"

#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_document_ref_file.h"
#include "folira/widgets/support/counting_pdf_page.h"
#include "folira/widgets/support/viewer_harness.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// A document over ready-made pages, with no file or engine behind it. Its coroutines finish at
// once, so waiting in the tests is due to rendering alone.
class PagesDocument : public PdfDocument {
 public:
  explicit PagesDocument(std::vector<std::shared_ptr<PdfPage>> pages) : _pages(std::move(pages)) {}
  QString sourceName() const override { return "pages"; }
  std::optional<PdfPermissions> permissions() const override { return std::nullopt; }
  const std::vector<std::shared_ptr<PdfPage>>& pages() const override { return _pages; }
  QCoro::Task<> dispose() override { co_return; }
  QCoro::Task<std::vector<PdfOutlineNode>> loadOutline() override { co_return {}; }

 private:
  std::vector<std::shared_ptr<PdfPage>> _pages;
};

// One A4 page shown in a box of 100 by 100. The page is kept as its own member so that tests can
// count its renders or hold them at a gate; the view is declared last because it is built from the
// document.
struct Fixture {
  std::shared_ptr<CountingPdfPage> page = std::make_shared<CountingPdfPage>(1, 595, 842);
  std::shared_ptr<PagesDocument> document = std::make_shared<PagesDocument>(std::vector<std::shared_ptr<PdfPage>>{page});
  PdfPageView view{{.document = document, .pageNumber = 1, .dpiLimit = 144}};
  Fixture() {
    view.resize(100, 100);
    view.show();
  }
};

TEST(PdfPageViewTest, AnA4PageInAHundredPixelBoxAtRatioTwo) {
  // scale = min(144 / 72, 200 / 595, 200 / 842) = 200 / 842.
  const QSizeF pixels = PdfPageView::pixelSizeFor(QSizeF(595, 842), 144, QSizeF(200, 200));
  EXPECT_NEAR(pixels.width(), 141.33, 0.01);
  EXPECT_NEAR(pixels.height(), 200, 1e-9);
  // The 141.33 by 200 pixels are fitted into 100 by 100 logical units, which halves them to 70.67
  // by 100. The page fills the height and is centred across the width.
  const QRectF box = PdfPageView::pageBoxFor(pixels, QSizeF(100, 100));
  EXPECT_NEAR(box.width(), 70.67, 0.01);
  EXPECT_NEAR(box.height(), 100, 1e-9);
  EXPECT_NEAR(box.center().x(), 50, 1e-9);
  EXPECT_NEAR(box.top(), 0, 1e-9);
}

TEST(PdfPageViewTest, TheViewRendersOnceItHasRoomAndShowsTheImage) {
  Fixture fixture;
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.view.image().has_value(); }, "the page image"));
  const double ratio = fixture.view.devicePixelRatioF();
  // The expected size is worked out from the ratio of the screen the test runs on, so it holds on
  // any display.
  EXPECT_EQ(*fixture.view.pixelSize(), PdfPageView::pixelSizeFor(QSizeF(595, 842), 144, QSizeF(100, 100) * ratio));
  // The engine truncates the render size to whole pixels.
  EXPECT_EQ(fixture.view.image()->width(), int(fixture.view.pixelSize()->width()));
  const QImage shown = fixture.view.grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), fixture.page->color);
}

TEST(PdfPageViewTest, TheResolutionLimitCapsTheRender) {
  Fixture fixture;
  // 7.2 dpi is a scale of 0.1, or 59.5 pixels across. The box of 1000 alone would allow at least
  // 1000 / 842, about 1.19, so the limit is what decides.
  fixture.view.setPage({.document = fixture.document, .pageNumber = 1, .dpiLimit = 7.2});
  fixture.view.resize(1000, 1000);
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.view.image().has_value(); }, "the page image"));
  EXPECT_NEAR(fixture.view.pixelSize()->width(), 59.5, 1e-9);
}

TEST(PdfPageViewTest, OnlyANewPixelSizeRendersAgain) {
  Fixture fixture;
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.view.image().has_value(); }, "the page image"));
  const int renders = fixture.page->renders;
  // The same size again and a bare repaint both leave the pixel size as it was, so neither may
  // start a render.
  fixture.view.resize(100, 100);
  fixture.view.update();
  QTest::qWait(20);  // time for a render that must not come
  EXPECT_EQ(fixture.page->renders, renders);
  // The gate holds renders back, so the first is still under way when the second resize arrives.
  fixture.page->gate = std::make_shared<tk::test::Gate>();
  // Both boxes give a new size: the first is bound by its width of 100, the second by its height
  // of 200. Two renders start, and the first is called off as outdated.
  fixture.view.resize(100, 200);
  fixture.view.resize(300, 200);
  EXPECT_EQ(fixture.page->renders, renders + 2);
  fixture.page->gate->open();
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.page->cancelledRenders == 1; }, "the older render called off"));
  // The older image stays until the newest render delivers.
  EXPECT_TRUE(fixture.view.image().has_value());
}

TEST(PdfPageViewTest, InversionDropsTheImageAndRendersInverted) {
  Fixture fixture;
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.view.image().has_value(); }, "the page image"));
  const QColor plain = fixture.view.image()->pixelColor(0, 0);
  // With the render held back, the check after setPage sees the time in between. The old image
  // must already be gone then, unlike after a resize, where it stays up until its successor
  // arrives.
  fixture.page->gate = std::make_shared<tk::test::Gate>();
  fixture.view.setPage({.document = fixture.document, .pageNumber = 1, .dpiLimit = 144, .invertColors = true});
  EXPECT_FALSE(fixture.view.image().has_value());
  fixture.page->gate->open();
  ASSERT_TRUE(tk::test::eventually([&] { return fixture.view.image().has_value(); }, "the page image"));
  // Inversion takes each channel from 255, compared with the colour the same pixel had before.
  EXPECT_EQ(fixture.view.image()->pixelColor(0, 0), QColor(255 - plain.red(), 255 - plain.green(), 255 - plain.blue()));
}

TEST(PdfPageViewTest, PagesOutsideTheDocumentShowAnEmptyBox) {
  // Pages are numbered from 1 and the document has one, so 0 and 2 are the nearest numbers outside
  // it. A fresh fixture for each keeps results of one from showing in the other.
  for (const int pageNumber : {0, 2}) {
    Fixture fixture;
    fixture.view.setPage({.document = fixture.document, .pageNumber = pageNumber});
    QTest::qWait(10);
    EXPECT_FALSE(fixture.view.pixelSize()) << pageNumber;
    EXPECT_FALSE(fixture.view.pageBox()) << pageNumber;
  }
}

// The page count passed to the builder callback tells which document a view was built for: 0 for
// none yet, 2 for the first file and 3 for the second.
TEST(PdfDocumentViewBuilderTest, ASameFileKeepsTheListenerAndAnotherMovesIt) {
  QTemporaryDir dir;
  const QString first = viewer_test::writePdf(dir, viewer_test::samePages(2), "a.pdf");
  const QString second = viewer_test::writePdf(dir, viewer_test::samePages(3), "b.pdf");
  std::vector<int> builtPageCounts;
  PdfDocumentViewBuilder builder(std::make_shared<PdfDocumentRefFile>(first),
                                 [&](QWidget* parent, const std::shared_ptr<PdfDocument>& document) -> QWidget* {
                                   // The document is null until it has loaded, and the callback
                                   // must still return a widget for that time.
                                   builtPageCounts.push_back(document ? int(document->pages().size()) : 0);
                                   return new QWidget(parent);
                                 });
  ASSERT_TRUE(tk::test::eventually([&] { return builtPageCounts.back() == 2; }, "the view of the first file"));
  const auto listenable = builder.listenable();
  // A new reference object for the same path, so keeping the listenable shows that references are
  // matched by file and not by object identity.
  builder.setDocumentRef(std::make_shared<PdfDocumentRefFile>(first));
  EXPECT_EQ(builder.listenable(), listenable);
  builder.setDocumentRef(std::make_shared<PdfDocumentRefFile>(second));
  EXPECT_NE(builder.listenable(), listenable);
  ASSERT_TRUE(tk::test::eventually([&] { return builtPageCounts.back() == 3; }, "the view of the second file"));
  // The first build happened before any document was there.
  EXPECT_EQ(builtPageCounts.front(), 0);
}

}  // namespace
