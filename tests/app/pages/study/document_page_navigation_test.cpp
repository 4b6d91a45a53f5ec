// The page navigation of a real viewer: the page field shows every digit of
// any page number of the document.
#include "pages/study/document_page_navigation.h"

#include "folira/widgets/support/viewer_harness.h"
#include "support/eventually.h"

#include <QLineEdit>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

namespace {

// The line edit scrolls its text once text, caret and bearings need more
// than its contents less two pixels either side.
::testing::AssertionResult showsWholeText(const QLineEdit& field) {
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.lineWidth = 0;
  const int room = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field).width() - 4;
  const QFontMetrics metrics = field.fontMetrics();
  const int needed = metrics.horizontalAdvance(field.text()) + 1 + std::max(0, -metrics.minLeftBearing()) +
                     std::max(0, -metrics.minRightBearing());
  if (needed <= room) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << field.text().toStdString() << "\" needs " << needed
                                       << " pixels, the field gives " << room;
}

TEST(DocumentPageNavigationTest, ThePageFieldShowsTheLastPageWholeForAnyPageCount) {
  for (const int pages : {4, 300, 1200}) {
    viewer_test::Harness harness;
    ASSERT_TRUE(harness.openPages(viewer_test::samePages(pages, QSizeF(60, 80)))) << pages;
    QWidget host;
    auto* navigation = new DocumentPageNavigation(&host);
    navigation->setController(harness.controller);
    host.show();
    QLineEdit& field = navigation->pageField();
    field.setText(QString::number(pages));
    navigation->submit();
    ASSERT_TRUE(tk::test::eventually([&] { return harness.controller->pageNumber() == pages; }, "the last page"));
    ASSERT_TRUE(tk::test::eventually([&] { return field.text() == QString::number(pages); }, "the field to follow"));
    EXPECT_TRUE(showsWholeText(field)) << pages << " pages";
    EXPECT_GE(field.width(), DocumentPageNavigation::minimumFieldWidth);
  }
}

}  // namespace
