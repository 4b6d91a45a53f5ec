/*
 * Builds one three-page PDF with annotations and bookmarks, then checks the links of its pages and
 * its outline as read through PdfDocument. Page references in the builder count from 0 and in
 * PdfDest from 1, so pageRef(2) comes back as page 3.
 */
#include "folira/pdfium/pdf_document.h"

#include "folira/pdfium/support/test_pdf.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using test_pdf::Builder;

QByteArray linkedPdf() {
  const QByteArray link = "<< /Type /Annot /Subtype /Link ";
  // The annotations are, in order, a page link, a web link, a web link whose address has a space,
  // a square that is no link, and a /GoTo action. The address in the page's text is a link without
  // an annotation.
  Builder builder({
      {.content = test_pdf::textAt(72, 500, "Visit https://example.com/page today"),
       .annotations = {link + "/Rect [72 700 200 680] /Dest [" + Builder::pageRef(2) + " /XYZ 72 700 0] >>",
                       link + "/Rect [72 600 200 620] /A << /S /URI /URI (https://vorazo.example/a) >> >>",
                       link + "/Rect [72 560 200 580] /A << /S /URI /URI (http://exa mple.com) >> >>",
                       "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>",
                       link + "/Rect [72 520 200 540] /A << /S /GoTo /D [" + Builder::pageRef(1) + " /Fit] >> >>"}},
      {},
      {},
  });
  // The objects refer to each other before they exist, so their numbers are worked out ahead and
  // addObject() has to be called in the same order: outlines, one, child, two.
  const int outlines = builder.nextObjectNumber();
  const int one = outlines + 1, child = outlines + 2, two = outlines + 3;
  const auto ref = &Builder::objectRef;
  builder.addObject("<< /Type /Outlines /First " + ref(one) + " /Last " + ref(two) + " /Count 3 >>");
  builder.addObject("<< /Title (One) /Parent " + ref(outlines) + " /Next " + ref(two) + " /First " +
                    ref(child) + " /Last " + ref(child) + " /Count 1 /Dest [" + Builder::pageRef(0) +
                    " /Fit] >>");
  builder.addObject("<< /Title (Child) /Parent " + ref(one) + " /Dest [" + Builder::pageRef(1) +
                    " /XYZ 0 400 2] >>");
  builder.addObject("<< /Title (Two) /Parent " + ref(outlines) + " /Prev " + ref(one) + " /Dest [" +
                    Builder::pageRef(2) + " /FitH 300] >>");
  builder.setOutlines(outlines);
  return builder.build();
}

TEST(PdfLinks, AnnotationLinksInOrderThenWebLinks) {
  const auto document = tk::test::run(PdfDocument::openData(linkedPdf()));
  const std::vector<PdfLink> links = tk::test::run(document->pages()[0]->loadLinks());
  // The address with the space and the square are dropped: three annotation links and one found in
  // the text remain.
  ASSERT_EQ(links.size(), 4u);
  EXPECT_EQ(links[0].dest, (PdfDest{3, PdfDestCommand::xyz, {72.0, 700.0, 0.0}}));
  EXPECT_FALSE(links[0].url);
  ASSERT_EQ(links[0].rects.size(), 1u);
  EXPECT_EQ(links[0].rects[0], (PdfRect{72, 700, 200, 680}));
  EXPECT_EQ(links[1].url, QUrl("https://vorazo.example/a"));
  // PdfRect is left, top, right, bottom. The file gives 600 before 620 here and 700 before 680 in
  // the first link; both come out with the larger value as top.
  EXPECT_EQ(links[1].rects[0], (PdfRect{72, 620, 200, 600}));
  EXPECT_EQ(links[2].dest, (PdfDest{2, PdfDestCommand::fit, {}}));
  EXPECT_EQ(links[3].url, QUrl("https://example.com/page"));
  ASSERT_EQ(links[3].rects.size(), 1u);
  EXPECT_TRUE(links[3].rects[0].isNotEmpty());
  EXPECT_TRUE(tk::test::run(document->pages()[1]->loadLinks()).empty());
  tk::test::run(document->dispose());
}

TEST(PdfOutline, ReadsTheBookmarkTreeDepthFirst) {
  const auto document = tk::test::run(PdfDocument::openData(linkedPdf()));
  const std::vector<PdfOutlineNode> outline = tk::test::run(document->loadOutline());
  const std::vector<PdfOutlineNode> expected = {
      {"One", PdfDest{1, PdfDestCommand::fit, {}}, {{"Child", PdfDest{2, PdfDestCommand::xyz, {0.0, 400.0, 2.0}}, {}}}},
      {"Two", PdfDest{3, PdfDestCommand::fitH, {300.0}}, {}},
  };
  EXPECT_EQ(outline, expected);
  tk::test::run(document->dispose());
  // After dispose() the outline reads as empty instead of raising.
  EXPECT_TRUE(tk::test::run(document->loadOutline()).empty());
}

}  // namespace
