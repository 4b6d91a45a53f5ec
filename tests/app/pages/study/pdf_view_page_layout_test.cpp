/*
 * Checks how a document's own pages and its inserted pages become one column of pages with
 * rectangles. The fixture holds the inputs, and build() reads their present state, so a test
 * changes the settings or page lists first and then builds. The results are compared as page keys
 * with stored numbers, as rectangles, or as the set of pages that failed to load.
 */
#include "pages/study/pdf_view_page_layout.h"

#include "../../../folira/pdfium/support/fake_pdf_page.h"
#include "folira/ex_pdf/ex_empty_page.h"
#include "folira/pdfium/pdf_logical_page.h"
#include "folira/pdfium/pdf_logical_page_cache.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace {

// For the pdf type, map names the source page as text; it stays unset for blank pages.
ExPage exPage(QString id, qint64 pageNumber, ExPageType type, std::optional<QString> map = std::nullopt) {
  return {.id = std::move(id), .studySetId = "s", .filePathName = "doc.pdf", .pageNumber = pageNumber, .type = type,
          .picturePath = std::nullopt, .map = std::move(map), .width = 300, .height = 400};
}

class PdfViewPageLayoutTest : public ::testing::Test {
 protected:
  PdfViewPageLayout build() {
    return PdfViewPageLayout::build({own, exPages, &settings, "/study", nullptr, &cache, 0});
  }
  static QStringList keysOf(const PdfViewPageLayout& result) {
    QStringList keys;
    // Joins the key and the stored number, so one comparison checks both order and numbering.
    for (const auto& page : result.pages) keys << QStringLiteral("%1#%2").arg(page->stablePageKey()).arg(storedPageNumberOf(*page));
    return keys;
  }

  std::vector<std::shared_ptr<PdfPage>> own{FakePdfPage::numbered(1), FakePdfPage::numbered(2)};
  std::vector<ExPage> exPages;
  PdfViewSettings settings{.filePathName = "doc.pdf"};
  PdfLogicalPageCache cache;
};

TEST_F(PdfViewPageLayoutTest, ExpansionsWidenAndLengthenTheColumn) {
  own.resize(1);
  settings.kuotuLeft = 10;
  settings.kuotuRight = 20;
  settings.kuotuTop = 5;
  settings.kuotuBottom = 7;
  const PdfViewPageLayout result = build();
  ASSERT_EQ(result.layout.pageRects.size(), 1u);
  // The fake page measures 600 × 800. The width becomes 10 + 600 + 20 = 630 and the height 5 + 800
  // + 7 = 812, starting at 50. The document ends 100 below the page, at 962.
  EXPECT_EQ(result.layout.pageRects[0], QRectF(QPointF(0, 50), QPointF(630, 862)));
  EXPECT_EQ(result.layout.documentSize, QSizeF(630, 962));
  EXPECT_EQ(result.layout.topForPage(1), 5);
}

TEST_F(PdfViewPageLayoutTest, APageMarginReplacesTheDefaultsOfItsPageOnly) {
  settings.kuotuTop = 5;
  settings.kuotuBottom = 7;
  // Page 1 uses 0 and 40 in place of 5 and 7, giving 840, while page 2 keeps 812. Page 2 starts at
  // 50 + 840 = 890.
  settings.pageMargins = {{"pdf:1", {0, 40}}};
  const PdfViewPageLayout result = build();
  EXPECT_EQ(result.layout.pageRects[0].height(), 840);
  EXPECT_EQ(result.layout.pageRects[1].height(), 812);
  EXPECT_EQ(result.layout.pageRects[1].top(), 890) << "pages touch with no page margin";
}

TEST_F(PdfViewPageLayoutTest, InsertedPagesJoinInPageNumberOrderOrInThePageOrder) {
  exPages = {exPage("blank", 2, ExPageType::empty)};
  // Without an explicit order the blank page goes before the document page of the same number, and
  // both report 2. With an order the stored number is the position in it, so pdf:2 reports 1.
  EXPECT_EQ(keysOf(build()), (QStringList{"pdf:1#1", "ex:blank#2", "pdf:2#2"}));

  settings.pageOrder = std::vector<QString>{"pdf:2", "ex:blank", "pdf:1"};
  const PdfViewPageLayout ordered = build();
  EXPECT_EQ(keysOf(ordered), (QStringList{"pdf:2#1", "ex:blank#2", "pdf:1#3"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<PdfLogicalPage>(ordered.pages[0]));
}

TEST_F(PdfViewPageLayoutTest, AnOrderKeyWithoutAPageIsLoggedAndPassedOver) {
  tk::test::CapturedLog log;
  settings.pageOrder = std::vector<QString>{"pdf:2", "ex:gone"};
  EXPECT_EQ(keysOf(build()), QStringList{"pdf:2#1"}) << "pages missing from the order are not shown";
  EXPECT_TRUE(log.warnings.contains("[PdfLayout] 忽略不存在的页面编排引用: file=doc.pdf, key=ex:gone")) << log.warnings.join("\n").toStdString();
}

TEST_F(PdfViewPageLayoutTest, AnInsertedPageWithABadSourceShowsAsAFailedPage) {
  // The document has two pages, so 0 and 3 are out of range and "abc" is no number.
  for (const char* map : {"0", "abc", "3"}) {
    SCOPED_TRACE(map);
    exPages = {exPage("copy", 1, ExPageType::pdf, QString::fromLatin1(map))};
    const PdfViewPageLayout result = build();
    EXPECT_EQ(result.failedPageKeys, std::set<QString>{"ex:copy"});
    ASSERT_EQ(result.pages.size(), 3u) << "the rest of the document still shows";
    // The placeholder keeps the inserted page's place, ahead of the document page with the same
    // number, and its own size of 300 × 400.
    EXPECT_TRUE(std::dynamic_pointer_cast<ExEmptyPage>(result.pages[0]));
    EXPECT_EQ(result.pages[0]->size(), QSizeF(300, 400));
  }
  exPages = {exPage("copy", 1, ExPageType::pdf, "2")};
  const PdfViewPageLayout copied = build();
  EXPECT_TRUE(copied.failedPageKeys.empty());
  // The source number counts from 1, so "2" is the second entry of own.
  EXPECT_EQ(std::dynamic_pointer_cast<PdfLogicalPage>(copied.pages[0])->innermostPage(), own[1]);
}

}  // namespace
