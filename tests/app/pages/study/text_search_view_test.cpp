#include "pages/study/text_search_view.h"

#include "controllers/text_search_controller.h"
#include "pages/study/search_result_snippet.h"
#include "pages/study/text_search_empty_state.h"
#include "pages/study/text_search_result_model.h"
#include "support/fake_document_controller.h"
#include "support/fake_text_search_controller.h"
#include "support/recording_canvas.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

TextMatchInfo pdfHit(QString file, int page, QString text, int start, int length) {
  return {.type = TextSearchResultType::pdfText, .filePathName = std::move(file), .pageNumber = page,
          .text = std::move(text), .start = start, .end = start + length, .rects = {QRectF(10, 10, 5, 8)},
          .bounds = std::nullopt};
}

TEST(SearchResultSnippet, StopsAtSentenceEndsOrFiftyCharacters) {
  struct Case {
    QString text;
    int start;
    int end;
    QString snippet;
  };
  const QString longText = QString(60, u'x') + "match" + QString(60, u'y');
  const Case cases[] = {
      {"match at the start", 0, 5, "match at the start"},
      {"short text with a match inside", 18, 23, "short text with a match inside"},
      {"First. Then the match here. After", 16, 21, " Then the match here"},
      {"问题？答案在这里。后面", 3, 5, "答案在这里"},
      {longText, 60, 65, QString(50, u'x') + "match" + QString(50, u'y')},
  };
  for (const Case& c : cases) {
    const auto snippet = SearchResultSnippet::around(c.text, c.start, c.end);
    EXPECT_EQ(c.text.mid(snippet.from, snippet.to - snippet.from), c.snippet) << c.text.toStdString();
  }
}

TEST(TextSearchResultModel, HitsOfOnePageShareAGroup) {
  auto search = std::make_shared<FakeTextSearchController>();
  TextSearchResultModel model(search);
  TextMatchInfo canvas = pdfHit("board", 1, "canvas words", 0, 6);
  canvas.type = TextSearchResultType::infiniteCanvasText;
  search->setHits({pdfHit("a.pdf", 1, "one one", 0, 3), pdfHit("a.pdf", 1, "one one", 4, 3),
                   pdfHit("a.pdf", 2, "one", 0, 3), pdfHit("b.pdf", 2, "one", 0, 3), canvas});
  ASSERT_EQ(model.rowCount(), 5);
  std::vector<bool> starts;
  for (int row = 0; row < 5; ++row) starts.push_back(model.index(row).data(TextSearchResultModel::startsGroupRole).toBool());
  EXPECT_EQ(starts, (std::vector<bool>{true, false, true, true, true}));
  EXPECT_EQ(model.index(2).data().toString(), "a.pdf · Page 2");
  EXPECT_EQ(model.index(4).data().toString(), "board · 画布文本");
  search->setHits({});
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(TextSearchResultModel, HitsAppendedSoonAfterAnInsertionBecomeRowsTogether) {
  auto search = std::make_shared<FakeTextSearchController>();
  TextSearchResultModel model(search);
  int insertions = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
  search->setHits({pdfHit("a.pdf", 1, "one", 0, 3)});
  EXPECT_EQ(model.rowCount(), 1);
  search->appendHits({pdfHit("a.pdf", 2, "one", 0, 3)});
  search->appendHits({pdfHit("a.pdf", 3, "one", 0, 3)});
  EXPECT_EQ(model.rowCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 3; }, 1000));
  EXPECT_EQ(insertions, 2);
  // Emptying the list drops the insertion still waiting.
  search->appendHits({pdfHit("a.pdf", 4, "one", 0, 3)});
  search->setHits({});
  QTest::qWait(2 * TextSearchResultModel::insertIntervalMs);
  EXPECT_EQ(model.rowCount(), 0);
}

class TextSearchViewTest : public ::testing::Test {
 protected:
  TextSearchViewTest() {
    StudyDocument pdf{};
    pdf.studysetId = "set";
    pdf.filePathName = "lecture.pdf";
    pdf.type = DocumentType::pdf;
    StudyDocument canvas = pdf;
    canvas.filePathName = "board.canvas";
    canvas.type = DocumentType::infiniteCanvas;
    documents->listed = {pdf, canvas};
    documents->displayed = {pdf};
    documents->showOpened = true;
    view.resize(320, 560);
    view.show();
    QApplication::setActiveWindow(&view);
  }

  template <typename T>
  T* child(const char* name) {
    return view.findChild<T*>(name);
  }

  std::shared_ptr<FakeTextSearchController> search = std::make_shared<FakeTextSearchController>();
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::shared_ptr<RecordingCanvas> canvas = std::make_shared<RecordingCanvas>();
  TextSearchView view{nullptr, search, documents, canvas, nullptr};
};

TEST_F(TextSearchViewTest, TheEmptyStatesAndTheSummaryFollowTheQueryAndHits) {
  auto* area = view.findChild<QStackedWidget*>();
  auto* summary = child<QLabel>("text_search_summary");
  EXPECT_EQ(area->currentWidget()->objectName(), "text_search_empty_query");
  EXPECT_EQ(summary->text(), "输入关键词后开始搜索");
  EXPECT_FALSE(child<QToolButton>("text_search_clear")->isEnabled());

  QTest::keyClicks(child<QLineEdit>("text_search_field"), "one");
  EXPECT_EQ(search->searchText(), "one");
  EXPECT_EQ(area->currentWidget()->objectName(), "text_search_no_hits");
  search->setHits({pdfHit("lecture.pdf", 1, "one", 0, 3), pdfHit("lecture.pdf", 2, "one", 0, 3)});
  EXPECT_EQ(area->currentWidget()->objectName(), "text_search_results");
  EXPECT_EQ(summary->text(), "当前文档 中找到 2 个结果");
  search->progress.set(TextSearchProgress::failed);
  EXPECT_TRUE(summary->text().endsWith("（搜索中断，结果不完整）"));

  auto* clear = child<QToolButton>("text_search_clear");
  ASSERT_TRUE(clear->isEnabled());
  clear->click();
  EXPECT_TRUE(search->searchText().isEmpty());
  EXPECT_TRUE(search->searchResults().empty());
  EXPECT_TRUE(child<QLineEdit>("text_search_field")->hasFocus());
}

TEST_F(TextSearchViewTest, TheEmptyStateIsCompactBelow150Pixels) {
  auto* empty = view.findChild<TextSearchEmptyState*>("text_search_empty_query");
  view.resize(320, 200);
  QCoreApplication::processEvents();
  EXPECT_TRUE(empty->isCompact());
  view.resize(320, 560);
  QCoreApplication::processEvents();
  EXPECT_FALSE(empty->isCompact());
}

TEST_F(TextSearchViewTest, PickingACanvasHitOpensTheCanvasAndCentresOnTheBox) {
  TextMatchInfo hit = pdfHit("board.canvas", 1, "canvas words", 0, 6);
  hit.type = TextSearchResultType::infiniteCanvasText;
  hit.rects.clear();
  hit.bounds = QRectF(30, 15, 40, 10);
  search->text = "canvas";
  search->setHits({hit});
  view.pickResult(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->calls.size() == 2; }, 2000));
  EXPECT_EQ(search->currentMatch.value(), hit);
  EXPECT_TRUE(documents->calls.contains("open board.canvas"));
  EXPECT_EQ(canvas->calls, (QStringList{"center board.canvas 30,15 0", "highlight board.canvas"}));
}

TEST_F(TextSearchViewTest, AHitOfADocumentThatLeftTheStudySetGoesNowhere) {
  search->text = "gone";
  search->setHits({pdfHit("gone.pdf", 1, "gone", 0, 4)});
  view.pickResult(0);
  QTest::qWait(50);
  EXPECT_FALSE(documents->calls.contains("open gone.pdf"));
  EXPECT_TRUE(canvas->calls.isEmpty());
}

TEST_F(TextSearchViewTest, RowsAreMeasuredAnewOnceTheHitsWereReplaced) {
  search->text = "one";
  search->setHits({pdfHit("a.pdf", 1, "one", 0, 3)});
  auto* list = child<QListView>("text_search_results");
  const int shortRow = list->sizeHintForRow(0);
  const QString longText = QString("long words ").repeated(12) + "one";
  search->setHits({pdfHit("a.pdf", 1, longText, int(longText.size()) - 3, 3)});
  EXPECT_GT(list->sizeHintForRow(0), shortRow);
}

}  // namespace
