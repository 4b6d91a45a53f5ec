#include "pages/study/cards/pdf_thumbnails_content.h"

#include "controllers/pdf_layout_controller.h"
#include "pages/study/cards/pdf_thumbnail_item.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "toolkit/di/container.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;

std::vector<int> upTo(int last) {
  std::vector<int> numbers;
  for (int number = 1; number <= last; ++number) numbers.push_back(number);
  return numbers;
}

TEST(PdfThumbnailList, TheQueryKeepsThePageNumbersThatHoldItsTrimmedText) {
  const std::vector<std::tuple<QString, std::vector<int>>> cases = {
      {"1", {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21}},
      {" 2 ", {2, 12, 20, 21, 22, 23, 24, 25}},
      {"a", {}},
      {"   ", upTo(25)},
  };
  for (const auto& [query, kept] : cases)
    EXPECT_EQ(PdfThumbnailList::matchingPageNumbers(upTo(25), query), kept) << query.toStdString();
}

class PdfThumbnailsContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // No inserted pages: the list shows the PDF's own.
    const PdfLayoutController::PageReader noPages = [](QString) -> QCoro::Task<std::vector<ExPage>> { co_return {}; };
    tk::Container::instance().put<PdfLayoutController>(
        std::make_shared<PdfLayoutController>(StudySet{.id = "set"}, noPages, folder.path()));
  }
  void TearDown() override { tk::Container::instance().remove<PdfLayoutController>(true); }

  void writePdf(const QString& name, int pages) {
    QPdfWriter writer(QDir(folder.path()).filePath(name));
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) writer.newPage();
      painter.drawText(QPointF(60, 80), QStringLiteral("Page %1").arg(page));
    }
  }
  static StudyDocument pdf(const QString& name) {
    StudyDocument document;
    document.filePathName = name;
    document.type = DocumentType::pdf;
    return document;
  }

  QTemporaryDir folder;
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
};

TEST_F(PdfThumbnailsContentTest, ALongDocumentBuildsOnlyTheItemsInViewAndTheFilterNarrowsThem) {
  writePdf("long.pdf", 25);
  PdfThumbnailsContent content(nullptr, documents, nullptr);
  content.resize(300, 700);
  content.show();
  content.showDocument(pdf("long.pdf"));
  ASSERT_TRUE(eventually([&] { return content.list() != nullptr; }, "the document to load"));
  PdfThumbnailList& list = *content.list();
  EXPECT_EQ(list.shownPageNumbers().size(), 25u);
  EXPECT_GT(list.builtItemCount(), 1);
  EXPECT_LT(list.builtItemCount(), 8) << "only the items in view and one beyond each edge";
  ASSERT_NE(list.itemOf(1), nullptr);
  EXPECT_FALSE(list.itemOf(1)->isCurrent()) << "no viewer, no mark";
  content.findChild<QLineEdit*>("pdf_thumbnails_filter")->setText(QStringLiteral("2"));
  EXPECT_EQ(list.shownPageNumbers(), (std::vector<int>{2, 12, 20, 21, 22, 23, 24, 25}));
  ASSERT_NE(list.itemOf(2), nullptr);
  content.findChild<QLineEdit*>("pdf_thumbnails_filter")->setText(QStringLiteral("a"));
  EXPECT_EQ(content.stateTitle(), QStringLiteral("没有匹配的页面"));
}

TEST_F(PdfThumbnailsContentTest, ADocumentThatCannotBeOpenedShowsTheFailureNotALoad) {
  QFile broken(QDir(folder.path()).filePath("broken.pdf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a pdf at all");
  broken.close();
  PdfThumbnailsContent content(nullptr, documents, nullptr);
  content.showDocument(pdf("broken.pdf"));
  EXPECT_TRUE(eventually([&] { return content.stateTitle() == QStringLiteral("PDF 打开失败"); }, "the failure"));
  content.showDocument(pdf("../outside.pdf"));
  EXPECT_TRUE(eventually([&] { return content.stateTitle() == QStringLiteral("PDF 打开失败"); },
                         "a name out of the folder to open nothing"));
  content.showDocument(std::nullopt);
  EXPECT_EQ(content.stateTitle(), QStringLiteral("请选择一个 PDF 文档"));
  StudyDocument canvas = pdf("board");
  canvas.type = DocumentType::infiniteCanvas;
  content.showDocument(canvas);
  EXPECT_EQ(content.stateTitle(), QStringLiteral("当前文档不是 PDF"));
}

}  // namespace
