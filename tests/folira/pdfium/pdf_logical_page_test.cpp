/*
 * Checks PdfLogicalPage, which shows an existing page under another page number and, if given,
 * another key, and PdfLogicalPageCache, which hands back earlier page objects when a rebuilt
 * layout is the same. Size, rotation and rendering go down through the wrappers to the PDF page,
 * while the text's page number and link destinations are adjusted on the way. The last test covers
 * ExEmptyPage, which has no PDF page behind it.
 */
#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/pdfium/pdf_document.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/pdfium/pdf_logical_page_cache.h"
#include "folira/pdfium/pdf_text_ranges.h"

#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using test_pdf::Builder;
using Pages = std::vector<std::shared_ptr<PageInfo>>;

class PdfLogicalPages : public ::testing::Test {
 protected:
  void SetUp() override {
    const QByteArray link = "<< /Type /Annot /Subtype /Link ";
    // Page 1 links to page 5, since pageRef counts from 0, and to a web address. Page 3 alone has
    // text, and its 300 x 400 are turned by 90 degrees into 400 x 300.
    _document = tk::test::run(PdfDocument::openData(Builder({
        {.annotations = {link + "/Rect [10 10 50 50] /Dest [" + Builder::pageRef(4) + " /Fit] >>",
                         link + "/Rect [10 60 50 90] /A << /S /URI /URI (https://vorazo.example/) >> >>"}},
        {},
        {.width = 300, .height = 400, .content = test_pdf::textAt(20, 300, "three"), .extra = "/Rotate 90"},
        {},
        {},
    }).build()));
  }

  void TearDown() override { tk::test::run(_document->dispose()); }

  std::shared_ptr<PdfPage> page(int number) const { return _document->pages()[size_t(number) - 1]; }

  static std::shared_ptr<PdfLogicalPage> wrap(std::shared_ptr<PdfPage> source, int pageNumber,
                                              std::optional<QString> key = std::nullopt,
                                              PdfLogicalPage::LinkPageMapper mapper = {}) {
    // Without a key the page takes its source's; without a mapper link destinations stay as they
    // are.
    return std::make_shared<PdfLogicalPage>(std::move(key), std::move(source), std::move(mapper),
                                            pageNumber);
  }

  std::shared_ptr<PdfDocument> _document;
};

TEST_F(PdfLogicalPages, DelegateThroughAnyDepthOfWrapping) {
  const auto inner = wrap(page(3), 1);
  const auto outer = wrap(inner, 7, QStringLiteral("ex:abc"));
  EXPECT_EQ(inner->stablePageKey(), "pdf:3");
  EXPECT_EQ(outer->stablePageKey(), "ex:abc");
  EXPECT_EQ(outer->size(), QSizeF(400, 300));
  EXPECT_EQ(outer->rotation(), PdfPageRotation::clockwise90);
  EXPECT_EQ(outer->innermostPage(), page(3));
  EXPECT_EQ(outer->document(), _document);
  const PdfPageRenderRequest request{.fullHeight = 300, .fullWidth = 400,
                                     .cancellationToken = outer->createCancellationToken()};
  const auto viaLogical = tk::test::run(outer->render(request));
  const auto direct = tk::test::run(page(3)->render({.fullHeight = 300, .fullWidth = 400}));
  ASSERT_NE(viaLogical, nullptr);
  // Both renders ask for the same size, so equal images show that wrapping changes nothing in the
  // result.
  EXPECT_EQ(tk::test::run(viaLogical->createImage()), tk::test::run(direct->createImage()));
}

TEST_F(PdfLogicalPages, TextCarriesTheLogicalPageNumber) {
  // The inner number 2 must not come through; the outermost wrapper decides.
  const auto outer = wrap(wrap(page(3), 2), 7);
  const auto text = tk::test::run(outer->loadText());
  EXPECT_EQ(text->pageNumber(), 7);
  EXPECT_EQ(text->fullText(), "three");
  EXPECT_EQ(text->fragments().size(), 1u);
  EXPECT_EQ(PdfTextRanges::createEmpty(text).pageNumber(), 7);
}

TEST_F(PdfLogicalPages, LinkDestinationsAreMappedOrDropped) {
  const auto mapped = tk::test::run(wrap(page(1), 1, {}, [](int n) -> std::optional<int> {
                                      if (n == 5) return 2;
                                      return n;
                                    })->loadLinks());
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(mapped[0].dest->pageNumber, 2);
  EXPECT_EQ(mapped[0].rects, (std::vector<PdfRect>{{10, 50, 50, 10}}));
  const auto dropped =
      tk::test::run(wrap(page(1), 1, {}, [](int) { return std::optional<int>(); })->loadLinks());
  // A mapper without an answer removes the page link, while the web link has no page to map and
  // stays.
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].url, QUrl("https://vorazo.example/"));
  EXPECT_EQ(tk::test::run(wrap(page(1), 1)->loadLinks())[0].dest->pageNumber, 5);
}

TEST_F(PdfLogicalPages, CacheKeepsIdentityOnlyWhileNothingChanged) {
  const auto layout = [&](std::vector<int> order) {
    Pages pages;
    int position = 0;
    // Every call wraps the pages anew, so equal pointers further down can only come from the
    // cache.
    for (const int number : order) pages.push_back(wrap(page(number), ++position));
    pages.push_back(std::make_shared<ExEmptyPage>(QStringLiteral("blank"), position + 1, 595, 842));
    return pages;
  };
  const auto keys = [](const Pages& pages) {
    std::vector<QString> order;
    for (const auto& page : pages) order.push_back(page->stablePageKey());
    return order;
  };
  PdfLogicalPageCache cache;
  const Pages first = cache.reuse(layout({1, 2, 3}), keys(layout({1, 2, 3})));
  const Pages fresh = layout({1, 2, 3});
  const Pages again = cache.reuse(fresh, keys(fresh));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(again[i], first[i]);
  // The blank page is no PdfLogicalPage and comes back as given, even with nothing changed.
  EXPECT_EQ(again[3], fresh[3]);

  const Pages reordered = cache.reuse(layout({2, 1, 3}), keys(layout({2, 1, 3})));
  // Swapping two pages also gives up page 3, whose place and key are the same as before.
  for (const auto& page : reordered)
    for (const auto& old : again) EXPECT_NE(page, old);

  Pages replaced = layout({2, 1, 3});
  // Fills the cache with this order first, so that the next call differs in one page only.
  cache.reuse(replaced, keys(replaced));
  // Page 4 under the key of page 3 leaves the list of keys unchanged; the cache has to notice the
  // other source page.
  replaced[2] = wrap(page(4), 3, QStringLiteral("pdf:3"));
  EXPECT_EQ(cache.reuse(replaced, keys(replaced))[2], replaced[2]);
}

TEST(ExtensionPages, HaveKeysSizesEmptyTextAndOwnTokens) {
  const ExEmptyPage blank(QStringLiteral("b1"), 4, 595, 842);
  EXPECT_EQ(blank.stablePageKey(), "ex:b1");
  EXPECT_EQ(blank.size(), QSizeF(595, 842));
  EXPECT_THROW(blank.rotation(), std::logic_error);
  const auto text = tk::test::run(blank.loadText());
  EXPECT_EQ(text->pageNumber(), 4);
  EXPECT_TRUE(text->fullText().isEmpty());
  EXPECT_TRUE(text->fragments().empty());
  // Both tokens are alive during the comparison, so differing pointers mean two objects.
  EXPECT_NE(blank.createCancellationToken(), blank.createCancellationToken());
}

}  // namespace
