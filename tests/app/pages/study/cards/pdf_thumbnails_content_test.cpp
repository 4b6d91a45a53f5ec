/*
 * Covers three side panels that go with the open document: page thumbnails, the outline and the
 * bookmarks. The PDFs are written into a temporary folder, which the registered layout controller
 * uses to resolve their names, and the panels open them asynchronously. A panel's list is
 * therefore null until its document has loaded, and the tests wait for it before they look at
 * rows. In place of rows a panel shows a state title, and much of what is checked is which title
 * belongs to which situation.
 */
#include "pages/study/cards/pdf_thumbnails_content.h"

#include "controllers/pdf_layout_controller.h"
#include "controllers/study_document_bookmark_controller_impl.h"
#include "controllers/study_document_outline_controller_impl.h"
#include "folira/widgets/pdf_document_view_builder.h"
#include "folira/widgets/pdf_page_view.h"
#include "pages/study/cards/pdf_bookmark_item_tile.h"
#include "pages/study/cards/pdf_bookmark_list.h"
#include "pages/study/cards/pdf_outline_content.h"
#include "pages/study/cards/pdf_thumbnail_item.h"
#include "pages/study/cards/pdf_thumbnail_list.h"
#include "pages/study/study_document_bookmark_view.h"
#include "pages/study/study_document_outline_view.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"
#include "toolkit/di/container.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::eventually;
using tk::test::run;

// Page numbers start at 1, so upTo(3) gives 1, 2, 3; a last page of 0 gives an empty list.
std::vector<int> upTo(int last) {
  std::vector<int> numbers;
  for (int number = 1; number <= last; ++number) numbers.push_back(number);
  return numbers;
}

// The query is matched as text anywhere in the decimal number and not as a value: "1" keeps 10 to
// 19 and also 21. Spaces around it are dropped, so a blank query counts as none and keeps every
// page.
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

// Gives each test an empty folder for its PDFs and a layout controller that points at it. The
// bookmark fixture further down builds on it.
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

  // Writes a PDF with the given number of pages. At 72 dots an inch one painter unit is one point,
  // so text positions are in the same units as the page size. The painter is declared after the
  // writer and so ends first, which leaves the file complete on return.
  void writePdf(const QString& name, int pages) {
    QPdfWriter writer(QDir(folder.path()).filePath(name));
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
      // The writer begins on its first page, so a new one is started only from the second on;
      // otherwise the file would open with a blank page.
      if (page > 1) writer.newPage();
      painter.drawText(QPointF(60, 80), QStringLiteral("Page %1").arg(page));
    }
  }
  // Describes a document by name and type only. The file need not exist or be readable, which the
  // failure tests use.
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
  // The reference stays in use after the query changes, since filtering narrows the same list and
  // does not create another.
  PdfThumbnailList& list = *content.list();
  EXPECT_EQ(list.shownPageNumbers().size(), 25u);
  EXPECT_GT(list.builtItemCount(), 1);
  // The count is of built widgets, whereas shownPageNumbers() above already covers all 25 pages.
  EXPECT_LT(list.builtItemCount(), 8) << "only the items in view and one beyond each edge";
  ASSERT_NE(list.itemOf(1), nullptr);
  EXPECT_FALSE(list.itemOf(1)->isCurrent()) << "no viewer, no mark";
  content.setQuery(QStringLiteral("2"));
  EXPECT_EQ(list.shownPageNumbers(), (std::vector<int>{2, 12, 20, 21, 22, 23, 24, 25}));
  ASSERT_NE(list.itemOf(2), nullptr);
  // A page number holds no letters, so this query can never match and the title takes the place of
  // the rows.
  content.setQuery(QStringLiteral("a"));
  EXPECT_EQ(content.stateTitle(), QStringLiteral("没有匹配的页面"));
}

TEST_F(PdfThumbnailsContentTest, ADocumentThatCannotBeOpenedShowsTheFailureNotALoad) {
  QFile broken(QDir(folder.path()).filePath("broken.pdf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The file exists and can be read, so the failure comes from its content and not from a missing
  // path.
  broken.write("not a pdf at all");
  broken.close();
  PdfThumbnailsContent content(nullptr, documents, nullptr);
  content.showDocument(pdf("broken.pdf"));
  EXPECT_TRUE(eventually([&] { return content.stateTitle() == QStringLiteral("PDF 打开失败"); }, "the failure"));
  content.showDocument(pdf("../outside.pdf"));
  EXPECT_TRUE(eventually([&] { return content.stateTitle() == QStringLiteral("PDF 打开失败"); },
                         "a name out of the folder to open nothing"));
  // Without a document, or with one of another type, there is nothing to open, so these titles are
  // set at once and read without waiting.
  content.showDocument(std::nullopt);
  EXPECT_EQ(content.stateTitle(), QStringLiteral("请选择一个 PDF 文档"));
  StudyDocument canvas = pdf("board");
  // The type decides here and not the file name; the helper had marked it as a PDF.
  canvas.type = DocumentType::infiniteCanvas;
  content.showDocument(canvas);
  EXPECT_EQ(content.stateTitle(), QStringLiteral("当前文档不是 PDF"));
}

// Unlike the thumbnails, the outline panel has no title for a failed open and goes on showing the
// loading one. The test pins that down and then checks that a readable PDF still replaces it.
TEST_F(PdfThumbnailsContentTest, TheOutlineShowsEachDocumentStateAndKeepsLoadingAPdfThatCannotBeOpened) {
  tk::test::TemporaryDataDirectory data;
  const auto outlines = std::make_shared<StudyDocumentOutlineControllerImpl>();
  PdfOutlineContent content(nullptr, outlines, documents, nullptr);
  content.resize(300, 500);
  content.show();
  EXPECT_EQ(content.stateTitle(), QStringLiteral("请选择一个 PDF 文档"));
  StudyDocument canvas = pdf("board");
  canvas.type = DocumentType::infiniteCanvas;
  content.showDocument(canvas);
  EXPECT_EQ(content.stateTitle(), QStringLiteral("当前文档不是 PDF"));
  EXPECT_NE(content.findChild<QLabel*>(), nullptr);
  QStringList texts;
  for (const QLabel* label : content.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("大纲目录仅支持 PDF 文档，zeri暂不支持目录。"))) << texts.join('|').toStdString();

  QFile broken(QDir(folder.path()).filePath("broken.pdf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a pdf at all");
  broken.close();
  content.showDocument(pdf("broken.pdf"));
  EXPECT_EQ(content.stateTitle(), QStringLiteral("PDF 正在加载"));
  // The title does not change when the open fails, so the failure has to be watched on the
  // builder's own document state. Checking the title straight away would only catch the load in
  // progress.
  ASSERT_TRUE(eventually(
      [&] {
        const auto* builder = content.findChild<PdfDocumentViewBuilder*>();
        return builder && builder->listenable() && builder->listenable()->error();
      },
      "the open to fail"));
  // Gives the panel a turn to react to the error before the title is checked again.
  QApplication::processEvents();
  EXPECT_EQ(content.stateTitle(), QStringLiteral("PDF 正在加载")) << "a failed open stays loading";
  EXPECT_EQ(content.list(), nullptr);

  writePdf("short.pdf", 3);
  // The query is set before the document, so it has to be kept and applied to an outline that
  // arrives later.
  content.setQuery(QStringLiteral("12"));
  content.showDocument(pdf("short.pdf"));
  EXPECT_EQ(content.stateTitle(), QStringLiteral("PDF 正在加载"));
  ASSERT_TRUE(eventually([&] { return content.list() != nullptr; }, "the list once the PDF is loaded"));
  // The PDF can be loaded while its outline is still being read, so in that case the read is run
  // to its end here.
  if (content.stateTitle() == QStringLiteral("正在读取大纲")) run(outlines->loadForDocumentAsync(pdf("short.pdf")));
  // The generated PDF has no outline entries at all. With a query set the empty result reads as no
  // match; once the query is cleared below, the same empty outline reads as none.
  EXPECT_TRUE(eventually([&] { return content.stateTitle() == QStringLiteral("没有匹配的大纲"); },
                         "its outline read and filtered by the query"));
  content.setQuery(QString());
  EXPECT_EQ(content.stateTitle(), QStringLiteral("暂无大纲"));
}

}  // namespace

class PdfBookmarkListTest : public PdfThumbnailsContentTest {
 protected:
  // The base set-up comes first because it checks the folder that writePdf fills and registers the
  // layout controller.
  void SetUp() override {
    PdfThumbnailsContentTest::SetUp();
    writePdf("long.pdf", 25);
    // The name and study set id must be those given to the bookmarks below, as they tie the
    // bookmarks to this document.
    document = pdf("long.pdf");
    document.studysetId = "set";
    // Loading comes before the inserts, so the controller already holds this document when its
    // bookmarks arrive.
    run(bookmarks->loadForDocumentAsync(document));
    // Made out of page order: the list orders them by page, then age.
    for (const auto& [id, page, made, text] : std::vector<std::tuple<QString, qint64, qint64, QString>>{
             {"twelve", 12, 1000, "Eigenvalues"}, {"three-new", 3, 3000, ""}, {"three-old", 3, 2000, "  行列式 "},
             {"beyond", 40, 4000, "附录"}}) {
      const QDateTime time = QDateTime::fromMSecsSinceEpoch(made);
      // Both times get the same value, so a row's age is the same whichever of them the order goes
      // by.
      run(bookmarks->insertBookmarkAsync({.id = id, .studySetId = "set", .filePathName = "long.pdf", .pageNumber = page,
                                          .description = text, .creationTime = time, .lastUpdateTime = time}));
    }
  }

  static QStringList shownIds(const PdfBookmarkList& list) {
    QStringList ids;
    for (const auto& bookmark : list.shownBookmarks()) ids << bookmark.id;
    return ids;
  }

  // Declared ahead of the bookmark controller, so the directory exists before the controller and
  // goes after it.
  tk::test::TemporaryDataDirectory data;
  StudyDocument document;
  std::shared_ptr<StudyDocumentBookmarkControllerImpl> bookmarks =
      std::make_shared<StudyDocumentBookmarkControllerImpl>();
};

TEST_F(PdfBookmarkListTest, RowsComeInPageOrderWithTheirPicturesAndTheFilterMatchesNumbersAndDescriptions) {
  StudyDocumentBookmarkView view(nullptr, bookmarks, documents, nullptr, nullptr);
  view.resize(320, 700);
  view.show();
  view.showDocument(document);
  ASSERT_TRUE(eventually([&] { return view.list() != nullptr; }, "the document to load"));
  PdfBookmarkList& list = *view.list();
  // Both bookmarks on page 3 come before page 12, the one made at 2000 ahead of the one made at
  // 3000. Page 40 stays listed although the PDF has only 25 pages.
  EXPECT_EQ(shownIds(list), QStringList({"three-old", "three-new", "twelve", "beyond"}));
  ASSERT_NE(list.tileOf("three-old"), nullptr);
  // The stored description has spaces around it, which the tile trims. The empty one of
  // "three-new" is replaced by a placeholder.
  EXPECT_EQ(list.tileOf("three-old")->descriptionText(), QStringLiteral("行列式"));
  EXPECT_EQ(list.tileOf("three-new")->descriptionText(), QStringLiteral("暂无书签描述"));
  EXPECT_NE(list.tileOf("twelve")->findChild<PdfPageView*>(), nullptr) << "a page of the PDF renders";
  EXPECT_EQ(list.tileOf("beyond")->findChild<PdfPageView*>(), nullptr) << "a page beyond the last shows the icon";

  // A query matches part of the page number or of the description, without regard to case or outer
  // spaces: "2" finds page 12 and " eigen" finds "Eigenvalues". The last query occurs in the
  // placeholder shown for an empty description, and finding nothing shows that only stored text is
  // searched.
  const std::vector<std::pair<QString, QStringList>> queries = {
      {"2", {"twelve"}}, {" eigen", {"twelve"}}, {"4", {"beyond"}}, {"行列", {"three-old"}}, {"无", {}}};
  for (const auto& [query, ids] : queries) {
    view.setQuery(query);
    EXPECT_EQ(shownIds(list), ids) << query.toStdString();
  }
  EXPECT_EQ(list.stateTitle(), QStringLiteral("没有匹配的书签"));
  view.setQuery(QString());
  EXPECT_EQ(list.stateTitle(), QString());
}

TEST_F(PdfBookmarkListTest, AnotherDocumentsBookmarksShowAsLoadingAndAnEmptyListSaysHowToAddOne) {
  writePdf("other.pdf", 2);
  StudyDocumentBookmarkView view(nullptr, bookmarks, documents, nullptr, nullptr);
  StudyDocument other = pdf("other.pdf");
  // The study set is the same for both documents, so only the file name tells their bookmarks
  // apart.
  other.studysetId = "set";
  view.showDocument(other);
  ASSERT_TRUE(eventually([&] { return view.list() != nullptr; }, "the document to load"));
  // The controller may still hold the first document's rows for a moment;
  // they never show under the other document.
  EXPECT_TRUE(eventually([&] { return view.stateTitle() == QStringLiteral("暂无书签"); }, "its own, empty list"));
  EXPECT_TRUE(view.list()->shownBookmarks().empty());
  // Moves the shared controller back to the first document while the view still shows the other.
  // The view must then report loading, and not the other document's rows or an empty list.
  run(bookmarks->loadForDocumentAsync(document));
  EXPECT_EQ(view.stateTitle(), QStringLiteral("正在读取书签")) << "the controller holds another document";
}

// Saves a picture of the filled list in each theme. The waits matter more than the checks, as a
// shot taken too early would show rows without their page pictures.
TEST_F(PdfBookmarkListTest, TheBookmarkListIsShownInBothThemes) {
  for (const bool dark : {false, true}) {
    QWidget window;
    auto* shell = new QVBoxLayout(&window);
    shell->setContentsMargins(10, 10, 10, 0);
    auto* view = new StudyDocumentBookmarkView(&window, bookmarks, documents, nullptr, nullptr);
    shell->addWidget(view);
    // The theme is applied to the window once the view is its child and before anything is shown.
    AppTheme::apply(window, dark);
    window.resize(330, 560);
    window.show();
    view->showDocument(document);
    ASSERT_TRUE(eventually([&] { return view->list() && view->list()->tileOf("twelve"); }, "the rows"));
    const auto* picture = view->list()->tileOf("twelve")->findChild<PdfPageView*>();
    // The row exists before its page has been rendered, so the image is waited for separately. It
    // is an optional that stays empty until then.
    ASSERT_TRUE(eventually([&] { return picture->image().has_value(); }, "the page picture"));
    tk::test::saveShotsAtEachRatio(window, QStringLiteral("bookmark_list_%1").arg(dark ? "dark" : "light"));
  }
}
