/*
 * Exercises the outline, bookmark and search panels of the study page together with the dialogs
 * that add or rename their entries. Dialogs are filled through child widgets found by object name,
 * then submitted directly and judged by their result or error labels. The panel tests share a
 * fixture that stores outlines and bookmarks in a temporary data directory and loads them through
 * real controllers, while search and document access use fakes. Changes that reach a view through
 * a controller are awaited by polling, and the last test renders the panels and counts highlighted
 * pixels.
 */
#include "controllers/study_document_bookmark_controller_impl.h"
#include "controllers/study_document_outline_controller_impl.h"
#include "controllers/text_search_controller.h"
#include "pages/study/cards/pdf_outline_item_tile.h"
#include "pages/study/pdf_bookmark_description_dialog.h"
#include "pages/study/pdf_outline_add_dialog.h"
#include "pages/study/single_input_dialog.h"
#include "pages/study/study_document_bookmark_view.h"
#include "pages/study/study_document_outline_view.h"
#include "pages/study/text_search_palette.h"
#include "pages/study/text_search_view.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/fake_text_search_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temporary_data_directory.h"
#include "theme/app_theme.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The creation time is given in milliseconds since the epoch. It matters where siblings share a
// sort index, because it then decides their order.
StudyDocumentOutline entry(QString id, qint64 sortIndex, std::optional<QString> parentId, qint64 createdAt = 0) {
  StudyDocumentOutline outline;
  outline.id = id;
  outline.studySetId = "set";
  outline.filePathName = "lecture.pdf";
  outline.parentId = std::move(parentId);
  outline.sortIndex = sortIndex;
  outline.title = "T" + id;
  outline.pageNumber = 1;
  outline.creationTime = QDateTime::fromMSecsSinceEpoch(createdAt);
  return outline;
}

// Reads the rows in menu order with their indents, so one comparison covers sorting, nesting and
// left-out entries.
QStringList parentRows(const PdfOutlineAddDialog& dialog) {
  const auto* menu = dialog.findChild<QComboBox*>("outline_parent_menu");
  QStringList rows;
  for (int i = 0; i < menu->count(); ++i) rows << menu->itemText(i);
  return rows;
}

TEST(PdfOutlineAddDialog, ParentsAreOfferedDepthFirstWithIdeographicIndents) {
  PdfOutlineAddDialog empty(nullptr, {}, 1, 3, {});
  EXPECT_EQ(parentRows(empty), QStringList{"无（作为顶级大纲）"});
  const QString indent(1, QChar(0x3000));
  // The input is deliberately out of order. Ta (index 0) precedes Tb (index 1); c and d share
  // index 0 under a, so creation times 10 and 20 put Td before Tc. Te sits two levels down with
  // two indents, and the entry whose parent id matches nothing is not offered.
  PdfOutlineAddDialog dialog(nullptr, {}, 1, 3,
                             {entry("b", 1, std::nullopt), entry("a", 0, std::nullopt), entry("c", 0, "a", 20),
                              entry("d", 0, "a", 10), entry("e", 0, "c"), entry("orphan", 0, "missing")});
  EXPECT_EQ(parentRows(dialog), (QStringList{"无（作为顶级大纲）", "Ta", indent + "Td", indent + "Tc",
                                             indent + indent + "Te", "Tb"}));
}

TEST(PdfOutlineAddDialog, FieldsAreCheckedOnSubmitOnly) {
  struct Case {
    int initialPage;
    int pageCount;
    QString title;
    QString pageText;
    QString startPage;
    QString titleError;
    QString pageError;
  };
  // The start page is clamped into the document: 0 becomes 1, and 9 of 5 becomes 5. A page count
  // of 0 is treated as one page, so the range reads 1-1 and page 2 is refused. Fractions and empty
  // text are refused too, while spaces around a valid number are accepted.
  const Case cases[] = {
      {0, 5, "  ", "2.5", "1", "请输入大纲名称", "请输入 1-5 之间的页码"},
      {9, 5, "Intro", "", "5", "", "请输入 1-5 之间的页码"},
      {1, 0, "Intro", "2", "1", "", "请输入 1-1 之间的页码"},
      {3, 5, " Intro ", " 4 ", "3", "", ""},
  };
  for (const Case& c : cases) {
    PdfOutlineAddDialog dialog(nullptr, {}, c.initialPage, c.pageCount, {});
    auto* title = dialog.findChild<QLineEdit*>("outline_title_field");
    auto* page = dialog.findChild<QLineEdit*>("outline_page_field");
    EXPECT_EQ(page->text(), c.startPage);
    title->setText(c.title);
    page->setText(c.pageText);
    dialog._submit();
    const auto* titleError = dialog.findChild<QLabel*>("outline_title_error");
    const auto* pageError = dialog.findChild<QLabel*>("outline_page_error");
    // The dialog is never shown, so isVisible() would be false for both labels. isVisibleTo()
    // tells whether a label would appear if the dialog did.
    EXPECT_EQ(titleError->isVisibleTo(&dialog) ? titleError->text() : QString(), c.titleError);
    EXPECT_EQ(pageError->isVisibleTo(&dialog) ? pageError->text() : QString(), c.pageError);
    // A result exists only when both fields pass, so one bad field is enough to withhold it.
    EXPECT_EQ(dialog.result().has_value(), c.titleError.isEmpty() && c.pageError.isEmpty());
  }
  PdfOutlineAddDialog dialog(nullptr, {}, 3, 5, {entry("a", 0, std::nullopt)});
  dialog.findChild<QLineEdit*>("outline_title_field")->setText(" Intro ");
  // Row 0 is the top-level choice without a parent, so index 1 is the first real entry, a.
  dialog.findChild<QComboBox*>("outline_parent_menu")->setCurrentIndex(1);
  dialog._submit();
  ASSERT_TRUE(dialog.result());
  EXPECT_EQ(dialog.result()->title, "Intro");
  EXPECT_EQ(dialog.result()->pageNumber, 3);
  EXPECT_EQ(dialog.result()->parentId, QString("a"));
}

TEST(PdfBookmarkDescriptionDialog, ADescriptionOfSpacesIsEmptyAndThePageIsShown) {
  PdfBookmarkDescriptionDialog dialog(nullptr, "添加书签", "添加", {}, 7);
  EXPECT_EQ(dialog.findChild<QLabel*>("bookmark_dialog_page")->text(), "第 7 页");
  EXPECT_EQ(dialog.findChild<QPushButton*>("bookmark_dialog_confirm")->text(), "添加");
  // The text mixes spaces with a line break, so trimming has to cover more than blanks on one
  // line.
  dialog.findChild<QPlainTextEdit*>("bookmark_description_field")->setPlainText("   \n ");
  dialog._submit();
  ASSERT_TRUE(dialog.result());
  EXPECT_EQ(dialog.result()->description, "");
}

TextMatchInfo hit(int page, QString text, QString match) {
  // The range starts at the first occurrence of the match, and its end is exclusive. A match that
  // occurs twice in the text therefore needs its range moved by the caller. The match must occur
  // in the text, or start becomes -1.
  const int start = static_cast<int>(text.indexOf(match));
  return {.type = TextSearchResultType::pdfText, .filePathName = "讲义.pdf", .pageNumber = page, .text = text,
          .start = start, .end = start + static_cast<int>(match.size()), .rects = {}, .bounds = std::nullopt};
}

// The constructor stores the outlines before asking the controller to load them, since the load is
// what brings the rows into the controller. Bookmarks go the other way: the document is loaded
// first and each bookmark is then inserted through the controller.
class SidePanelViewsTest : public ::testing::Test {
 protected:
  SidePanelViewsTest() {
    StudyDocument pdf{};
    pdf.studysetId = "set";
    pdf.filePathName = "讲义.pdf";
    pdf.type = DocumentType::pdf;
    document = pdf;
    for (const auto& [id, page, parent, title] :
         std::vector<std::tuple<QString, qint64, std::optional<QString>, QString>>{
             {"1", 1, std::nullopt, "第一章 细胞结构"}, {"2", 2, QString("1"), "1.1 细胞膜"},
             {"3", 4, QString("1"), "1.2 线粒体"}, {"4", 7, std::nullopt, "第二章 能量代谢"},
             {"5", 9, QString("4"), "2.1 有氧呼吸"}}) {
      // Every outline gets sort index 0, with its page number passed as the creation time.
      // Siblings therefore fall into page order: 2 before 3 under entry 1, and 1 before 4 at the
      // top level.
      StudyDocumentOutline outline = entry(id, 0, parent, page);
      outline.filePathName = pdf.filePathName;
      outline.title = title;
      outline.pageNumber = page;
      run(outlineRepos.insertAsync(outline));
    }
    run(outlines->loadForDocumentAsync(pdf));
    run(bookmarks->loadForDocumentAsync(pdf));
    for (const auto& [page, text] : std::vector<std::pair<qint64, QString>>{
             {2, "细胞膜的流动镶嵌模型"}, {4, "线粒体是有氧呼吸的主要场所"}, {4, ""}}) {
      // Adding the text length keeps the two bookmarks on page 4 apart in time: the one without
      // text gets 4000 ms and the other 4013 ms. Their ids differ as well, because the text is
      // part of the id.
      const QDateTime now = QDateTime::fromMSecsSinceEpoch(page * 1000 + text.size());
      run(bookmarks->insertBookmarkAsync({.id = QString::number(page) + text, .studySetId = "set",
                                          .filePathName = pdf.filePathName, .pageNumber = page, .description = text,
                                          .creationTime = now, .lastUpdateTime = now}));
    }
    search->text = "线粒体";
    search->hits = {hit(4, "线粒体是细胞进行有氧呼吸的主要场所。线粒体内膜向内折叠形成嵴。", "线粒体"),
                    hit(4, "线粒体是细胞进行有氧呼吸的主要场所。线粒体内膜向内折叠形成嵴。", "线粒体"),
                    hit(9, "有氧呼吸的第二、三阶段在线粒体中进行，释放大量能量", "线粒体")};
    // The first two hits share one text, and the helper gave both the first occurrence. Searching
    // from index 3 skips that one and finds the second at 18, so this hit covers 18 to 21. It
    // becomes the current match only after its range is corrected.
    search->hits[1].start = search->hits[1].text.indexOf("线粒体", 3);
    search->hits[1].end = search->hits[1].start + 3;
    search->currentMatch.set(search->hits[1]);
  }

  // Declared first, so the directory is set up before the repository and controllers below are
  // constructed and is destroyed after them.
  tk::test::TemporaryDataDirectory data;
  StudyDocumentOutlineRepos outlineRepos;
  StudyDocument document;
  std::shared_ptr<StudyDocumentOutlineControllerImpl> outlines = std::make_shared<StudyDocumentOutlineControllerImpl>();
  std::shared_ptr<StudyDocumentBookmarkControllerImpl> bookmarks =
      std::make_shared<StudyDocumentBookmarkControllerImpl>();
  std::shared_ptr<FakeTextSearchController> search = std::make_shared<FakeTextSearchController>();
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
};

// Writes each row as id and depth, so "2:1" is entry 2 one level down. Folding and filtering can
// then be checked for order and indentation at once.
QStringList rowIds(const StudyDocumentOutlineView& view) {
  QStringList ids;
  for (const auto& row : view.shownRows()) ids << row.outline.id + ":" + QString::number(row.depth);
  return ids;
}

TEST(PdfOutlineItemTile, RowsAreIndentedByDepthUpToFourLevels) {
  // Each level adds 18 pixels to a base of 10: depth 3 gives 10 + 3 * 18 = 64 and depth 4 gives
  // 82. Deeper rows stay at 82, which leaves room for the title.
  const std::pair<int, int> indents[] = {{0, 10}, {1, 28}, {3, 64}, {4, 82}, {6, 82}};
  for (const auto& [depth, indent] : indents) {
    EXPECT_EQ(PdfOutlineItemTile::indentOf(depth), indent) << depth;
    PdfOutlineItemTile tile(nullptr, {entry("e", 0, std::nullopt), depth}, false, true, {});
    EXPECT_EQ(tile.layout()->contentsMargins().left(), indent) << depth;
  }
}

TEST_F(SidePanelViewsTest, TheOutlineListFoldsBranchesAndTheFilterKeepsEachRowsDepth) {
  StudyDocumentOutlineView view(nullptr, outlines, documents, nullptr);
  view.resize(320, 500);
  view.show();
  EXPECT_EQ(rowIds(view), QStringList({"1:0", "2:1", "3:1", "4:0", "5:1"}));
  ASSERT_NE(view.tileOf("1"), nullptr);
  EXPECT_NE(view.tileOf("1")->foldControl(), nullptr);
  EXPECT_EQ(view.tileOf("2")->foldControl(), nullptr) << "a leaf has room for the arrow but no arrow";
  EXPECT_EQ(view.tileOf("2")->findChild<QLabel*>("pdf_outline_item_page")->text(), "2");

  view.tileOf("1")->foldControl()->click();
  // The click changes the controller's fold state and the list follows, so the rows are polled
  // rather than read at once.
  ASSERT_TRUE(tk::test::eventually([&] { return rowIds(view) == QStringList({"1:0", "4:0", "5:1"}); },
                                   "the branch folded"));
  EXPECT_TRUE(outlines->collapsedIds().contains("1"));
  view.setQuery("线粒");
  EXPECT_EQ(rowIds(view), QStringList({"3:1"})) << "found under a folded entry, at its own depth";
  view.setQuery("第九");
  EXPECT_EQ(view.stateTitle(), QStringLiteral("没有匹配的大纲"));
  view.setQuery(QString());
  // Clearing the filter leaves entry 1 folded, so this click unfolds it. The tile is looked up
  // again because the list has been filtered twice since the first lookup.
  view.tileOf("1")->foldControl()->click();
  ASSERT_TRUE(tk::test::eventually([&] { return rowIds(view).size() == 5; }, "the branch unfolded"));
  EXPECT_FALSE(outlines->collapsedIds().contains("1"));
}

TEST_F(SidePanelViewsTest, AnOutlineTitleTypedIntoTheRenameDialogIsStored) {
  QWidget window;
  auto* view = new StudyDocumentOutlineView(&window, outlines, documents, nullptr);
  (new QVBoxLayout(&window))->addWidget(view);
  window.resize(320, 500);
  window.show();
  ASSERT_NE(view->tileOf("4"), nullptr);
  auto* menu = view->tileOf("4")->menuButton()->findChild<QMenu*>("pdf_outline_item_menu_items");
  // The rename action is found by position, so it has to stay first in the menu for this test to
  // reach the dialog.
  menu->actions().front()->trigger();
  SingleInputDialog* dialog = nullptr;
  // The dialog is searched for below the window that holds the view, and the lambda stores the
  // pointer as soon as the search succeeds.
  ASSERT_TRUE(tk::test::eventually([&] { return (dialog = window.findChild<SingleInputDialog*>()) != nullptr; },
                                   "the rename dialog"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("重命名大纲"));
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("第二章 能量代谢"));
  dialog->field()->setText(QStringLiteral("  第二章 细胞呼吸 "));
  dialog->submit();
  // The tile is fetched anew on each poll and checked for null, because the list may be between
  // two states while the new title arrives.
  EXPECT_TRUE(tk::test::eventually([&] { return view->tileOf("4") && view->tileOf("4")->row().outline.title ==
                                                                        QStringLiteral("第二章 细胞呼吸"); },
                                   "the typed title, trimmed, in the list"));
}

TEST_F(SidePanelViewsTest, TheOutlineOfAnotherDocumentShowsAsLoadingUntilItsOwnIsRead) {
  StudyDocumentOutlineView view(nullptr, outlines, documents, nullptr);
  StudyDocument other = document;
  other.filePathName = "另一份.pdf";
  // The controller still holds the first document's outlines at this point. The view must notice
  // that they belong to another file and report loading, which differs from the empty state shown
  // once the read has finished.
  view.showDocument(other);
  EXPECT_TRUE(view.shownRows().empty()) << "the rows of the previous document never show";
  EXPECT_EQ(view.stateTitle(), QStringLiteral("正在读取大纲"));
  run(outlines->loadForDocumentAsync(other));
  EXPECT_EQ(view.stateTitle(), QStringLiteral("暂无大纲")) << "its own outline, read";
}

TEST_F(SidePanelViewsTest, ANarrowPanelWrapsItsActionButtonsInsteadOfCuttingThem) {
  QWidget window;
  auto* column = new QHBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* outline = new StudyDocumentOutlineView(&window, outlines, documents, nullptr);
  auto* bookmarksView = new StudyDocumentBookmarkView(&window, bookmarks, documents, nullptr, nullptr);
  column->addWidget(outline);
  column->addWidget(bookmarksView);
  window.show();
  // The two panels share the window, so each button row has much less room than these numbers
  // suggest.
  for (const int width : {700, 360, 220}) {
    window.resize(width, 500);
    QCoreApplication::processEvents();
    for (QWidget* view : std::initializer_list<QWidget*>{outline, bookmarksView}) {
      // The pattern picks buttons by object name prefix, so a new action button is covered only if
      // its name starts with outline_ or bookmark_.
      for (const QToolButton* button : view->findChildren<QToolButton*>(QRegularExpression("^(outline|bookmark)_"))) {
        const QRect shown(button->mapTo(view, QPoint()), button->size());
        EXPECT_TRUE(view->rect().contains(shown)) << button->objectName().toStdString() << " at " << width;
        // Lying inside the panel is not enough, as a squeezed button would pass that check. Its
        // width must also reach its size hint.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
      }
    }
    const QWidget* list = outline->findChild<QWidget*>("outline_list");
    const QWidget* add = outline->findChild<QWidget*>("outline_add");
    // The bottom edge of the add button may touch the top of the list but not pass it, so wrapped
    // rows have to push the list down instead of covering it.
    EXPECT_LE(add->mapTo(outline, QPoint(0, add->height())).y(), list->mapTo(outline, QPoint()).y()) << width;
  }
}

TEST_F(SidePanelViewsTest, SearchHitsArePaintedWithTheirHighlightInBothThemes) {
  for (const bool dark : {false, true}) {
    // The theme is set on the shell, which sits inside a window of its own.
    QWidget window;
    auto* shell = new QVBoxLayout(&window);
    shell->setContentsMargins(0, 0, 0, 0);
    auto* themed = new QWidget(&window);
    shell->addWidget(themed);
    QWidget& panels = *new QWidget(themed);
    (new QVBoxLayout(themed))->addWidget(&panels);
    themed->layout()->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout(&panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new StudyDocumentOutlineView(&panels, outlines, documents, nullptr));
    row->addWidget(new StudyDocumentBookmarkView(&panels, bookmarks, documents, nullptr, nullptr));
    auto* searchView = new TextSearchView(&panels, search, documents, nullptr, nullptr);
    row->addWidget(searchView);
    AppTheme::apply(*themed, dark);
    window.resize(960, 600);
    window.show();
    QCoreApplication::processEvents();
    for (const int dpr : {1, 2}) {
      // The image is sized in device pixels, and the ratio set on it lets the panels paint in
      // logical coordinates. A ratio of 2 therefore gives a sharper picture of the same layout.
      QImage image(panels.size() * dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::transparent);
      panels.render(&image);
      // Pictures are saved only when this variable names a directory. The checks below run either
      // way.
      const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR");
      if (!directory.isEmpty() && QDir().mkpath(directory)) {
        image.save(QDir(directory).filePath(QStringLiteral("side_panel_%1_dpr%2.png").arg(dark ? "dark" : "light").arg(dpr)));
      }
      const QColor highlight = (dark ? TextSearchPalette::dark() : TextSearchPalette::light()).highlightBackground;
      const QImage blended = image.convertToFormat(QImage::Format_RGB32);
      // In the dark theme the highlight is translucent over the tile.
      QImage reference(1, 1, QImage::Format_RGB32);
      // One pixel is painted the way a tile is: background first, highlight on top. Its colour is
      // the blended value to look for, which also holds when the highlight is opaque.
      reference.fill((dark ? TextSearchPalette::dark() : TextSearchPalette::light()).tileBackground);
      {
        QPainter painter(&reference);
        painter.fillRect(0, 0, 1, 1, highlight);
      }
      const QColor expected = reference.pixelColor(0, 0);
      int highlighted = 0;
      for (int y = 0; y < blended.height(); ++y) {
        // The search view is the last panel in the row, so scanning from its left edge to the
        // image's right edge leaves out the other two. Its x is logical and must be scaled to
        // device pixels.
        for (int x = searchView->x() * dpr; x < blended.width(); ++x) {
          if (tk::test::near(blended.pixel(x, y), expected, 3)) ++highlighted;
        }
      }
      // The minimum is 50 logical pixels, so it grows with the square of the ratio: 50 at ratio 1
      // and 200 at ratio 2.
      EXPECT_GT(highlighted, 50 * dpr * dpr) << (dark ? "dark" : "light");
    }
  }
}

}  // namespace
