/*
 * Checks text search from the snippet outwards: how text is cut around a match, how hits become
 * grouped rows in the list model, and how the view reacts to typing, picking, theme changes and
 * pen strokes. A test pushes hits or progress into a shared fake search, and the model or view
 * follows it. Appended hits, navigation and recognition can take effect late, so tests poll for an
 * outcome, or wait a while before checking that nothing happened. Handwriting runs the other way,
 * from pen events on the field through a recogniser into the query.
 */
#include "pages/study/text_search_view.h"

#include "controllers/beautified_handwriting_recognition_service.h"
#include "controllers/text_search_controller.h"
#include "pages/study/search_field_handwriting.h"
#include "pages/study/search_result_snippet.h"
#include "pages/study/search_result_tile_delegate.h"
#include "pages/study/text_search_empty_state.h"
#include "pages/study/text_search_palette.h"
#include "pages/study/text_search_result_model.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/fake_text_search_controller.h"
#include "support/recording_canvas.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListView>
#include <QStackedWidget>
#include <QTabletEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// The match runs from start up to but not including end, so start 4 and length 3 give end 7.
// Callers that need a canvas hit change the type afterwards.
TextMatchInfo pdfHit(QString file, int page, QString text, int start, int length) {
  return {.type = TextSearchResultType::pdfText, .filePathName = std::move(file), .pageNumber = page,
          .text = std::move(text), .start = start, .end = start + length, .rects = {QRectF(10, 10, 5, 8)},
          .bounds = std::nullopt};
}

// A snippet runs from just after the previous sentence end to just before the next one, reaching
// at most 50 characters beyond the match on each side and staying within the text. The third case
// spans 6 to 26, which keeps the blank after the full stop. In the last one the match at 60 to 65
// gives 10 to 115.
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
  // Rows 0 and 1 share file and page. Row 3 has the page number of row 2 but another file, so it
  // starts a group.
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

// A row starts a group exactly where its label differs from the row
// before: canvas texts of one board share one whatever their page, a PDF
// page and a canvas of one name do not, nor do names that read like labels.
TEST(TextSearchResultModel, AGroupStartsWhereTheLabelChanges) {
  const auto canvasHit = [](QString board, int page) {
    TextMatchInfo hit = pdfHit(std::move(board), page, "canvas words", 0, 6);
    hit.type = TextSearchResultType::infiniteCanvasText;
    return hit;
  };
  auto search = std::make_shared<FakeTextSearchController>();
  TextSearchResultModel model(search);
  // Just rows 1 and 6 repeat the label above them. Row 4 reads "a · Page 1 · Page 2" and row 5 "a
  // · Page 1", so a file name that looks like a label does not join the two.
  search->setHits({canvasHit("board", 1), canvasHit("board", 2), pdfHit("board", 2, "one", 0, 3),
                   canvasHit("board", 2), pdfHit("a · Page 1", 2, "one", 0, 3), pdfHit("a", 1, "one", 0, 3),
                   pdfHit("a", 1, "one", 0, 3), canvasHit("a", 1), canvasHit("b", 1)});
  ASSERT_EQ(model.rowCount(), 9);
  for (int row = 0; row < model.rowCount(); ++row) {
    const bool labelChanges = row == 0 || model.index(row).data().toString() != model.index(row - 1).data().toString();
    EXPECT_EQ(model.index(row).data(TextSearchResultModel::startsGroupRole).toBool(), labelChanges) << row;
  }
  // The loop compares the role with the labels and would also pass if both changed on each row, so
  // the two repeats are pinned here.
  EXPECT_FALSE(model.index(1).data(TextSearchResultModel::startsGroupRole).toBool());
  EXPECT_FALSE(model.index(6).data(TextSearchResultModel::startsGroupRole).toBool());
}

// The first hit is listed at once; the two appended right after it wait and go in as one
// insertion, which makes two rowsInserted signals for three hits.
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
  ASSERT_TRUE(tk::test::eventually([&] { return model.rowCount() == 3; }, "the three hits"));
  EXPECT_EQ(insertions, 2);
  // Emptying the list drops the insertion still waiting.
  search->appendHits({pdfHit("a.pdf", 4, "one", 0, 3)});
  search->setHits({});
  // Leaves time for a pending insertion to fire, had it survived the reset.
  QTest::qWait(2 * TextSearchResultModel::insertIntervalMs);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(TextSearchResultModel, HitsGatheredWhenTheSearchEndsBecomeRowsAtOnce) {
  for (const TextSearchProgress end : {TextSearchProgress::finished, TextSearchProgress::failed}) {
    auto search = std::make_shared<FakeTextSearchController>();
    TextSearchResultModel model(search);
    search->progress.set(TextSearchProgress::running);
    search->setHits({pdfHit("a.pdf", 1, "one", 0, 3)});
    search->appendHits({pdfHit("a.pdf", 2, "one", 0, 3)});
    ASSERT_EQ(model.rowCount(), 1);
    // The change of progress must itself flush the waiting hit: the test runs no event loop before
    // it reads the count.
    search->progress.set(end);
    EXPECT_EQ(model.rowCount(), 2);
  }
}

// The cases fit a pause of one millisecond per 50 rows, but at least 100: 5000 rows give exactly
// 100 and 40000 give 800.
TEST(TextSearchResultModel, ThePauseBetweenInsertionsGrowsWithTheRowsListed) {
  const std::pair<int, int> pauses[] = {{0, 100}, {5000, 100}, {10000, 200}, {40000, 800}};
  for (const auto& [rows, pauseMs] : pauses)
    EXPECT_EQ(TextSearchResultModel::insertIntervalFor(rows), pauseMs) << rows;
}

class TextSearchViewTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so the view already exists when the documents
  // are filled in. The active window is set because a widget reports focus only inside one.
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
  ASSERT_TRUE(tk::test::eventually([&] { return canvas->calls.size() == 2; }, "both canvas searches"));
  EXPECT_EQ(search->currentMatch.value(), hit);
  EXPECT_TRUE(documents->calls.contains("open board.canvas"));
  // The centring call carries 30,15, the left and top of the hit's box, and comes before the
  // highlight.
  EXPECT_EQ(canvas->calls, (QStringList{"center board.canvas 30,15 0", "highlight board.canvas"}));
}

TEST_F(TextSearchViewTest, AHitOfADocumentThatLeftTheStudySetGoesNowhere) {
  search->text = "gone";
  search->setHits({pdfHit("gone.pdf", 1, "gone", 0, 4)});
  view.pickResult(0);
  // An absence cannot be polled for, so a wrongly started navigation gets 50 ms to show itself.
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
  // File, page and row number stay the same and only the text grows, so a height remembered for
  // the row would come out equal.
  search->setHits({pdfHit("a.pdf", 1, longText, int(longText.size()) - 3, 3)});
  EXPECT_GT(list->sizeHintForRow(0), shortRow);
}

// The text of 50 characters fits whole into a snippet, so the first three hits show the same words
// and differ just in which run is bold. A height remembered by snippet alone would therefore be
// wrong for some of them. Rows 3, 4 and 6 repeat those hits on other pages.
TEST_F(TextSearchViewTest, EachRowIsAsHighAsItsHitListedAlone) {
  // Hits of one text with the match in different places and of different
  // lengths, and hits repeating another's snippet: the extra-bold match
  // makes a wider line.
  const QString text = QString("mmmmmmmmm ").repeated(5);
  const std::vector<TextMatchInfo> hits = {
      pdfHit("a.pdf", 1, text, 0, 1),  pdfHit("a.pdf", 2, text, 0, 39), pdfHit("a.pdf", 3, text, 20, 29),
      pdfHit("a.pdf", 4, text, 0, 1),  pdfHit("a.pdf", 5, text, 0, 39), pdfHit("a.pdf", 6, "short mmm", 6, 3),
      pdfHit("a.pdf", 7, text, 20, 29),
  };
  auto* list = child<QListView>("text_search_results");
  // One width for the long list and the short ones.
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  search->text = "m";
  search->setHits(hits);
  std::vector<int> listed;
  for (int row = 0; row < int(hits.size()); ++row) listed.push_back(list->sizeHintForRow(row));
  std::vector<int> alone;
  for (const TextMatchInfo& hit : hits) {
    search->setHits({hit});
    alone.push_back(list->sizeHintForRow(0));
  }
  EXPECT_EQ(listed, alone);
  EXPECT_GT(alone[1], alone[0]) << "the bold match did not widen its lines: the case shows nothing";
}

// The rows of the list's image painted in a colour, or an empty range.
std::pair<int, int> rowsPaintedIn(const QImage& image, const QColor& colour) {
  int top = image.height();
  int bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!tk::test::near(image.pixel(x, y), colour, 3)) continue;
      top = std::min(top, y);
      bottom = y;
    }
  }
  return {top, bottom};
}

// The highlight colour as it shows over a tile.
QColor highlightOverTile(const TextSearchPalette& palette) {
  QImage tile(1, 1, QImage::Format_RGB32);
  tile.fill(palette.tileBackground);
  // The temporary painter ends with this statement, so the pixel is complete when it is read.
  QPainter(&tile).fillRect(0, 0, 1, 1, palette.highlightBackground);
  return tile.pixelColor(0, 0);
}

TEST_F(TextSearchViewTest, ATileHoldsItsWholeSnippetWithTheMatchHighlightedInTheThemeShown) {
  struct Case {
    const char* name;
    QString text;
  };
  // Each match ends its snippet, on the snippet's last line.
  const Case cases[] = {
      {"words wrapping to lines", QString("words that wrap ").repeated(3) + "match"},
      {"one long run of letters", QString(45, u'x') + "match"},
      {"Chinese without spaces", QString("中文内容没有空格").repeated(5) + "match"},
  };
  search->text = "match";
  // The theme is set on the shell the view sits in, and switched while the
  // view is shown.
  QWidget shell;
  (new QVBoxLayout(&shell))->addWidget(new TextSearchView(&shell, search, documents, nullptr, nullptr));
  shell.resize(320, 560);
  shell.show();
  // The fixture's own view listens to the same search, so the list is looked up in the shell and
  // not through child().
  auto* list = shell.findChild<QListView*>("text_search_results");
  for (const Case& c : cases) {
    // The match is the last 5 characters. At most 48 precede it, within the limit of 50, so no
    // snippet is cut.
    search->setHits({pdfHit("a.pdf", 1, c.text, int(c.text.size()) - 5, 5)});
    // Light comes round again to catch colours or heights kept from the dark theme.
    for (const bool dark : {false, true, false}) {
      SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
      AppTheme::apply(shell, dark);
      const TextSearchPalette& palette = dark ? TextSearchPalette::dark() : TextSearchPalette::light();
      // New hits and a new theme can leave the row without a layout for a moment, and its
      // rectangle is needed below.
      ASSERT_TRUE(tk::test::eventually([&] { return list->visualRect(list->model()->index(0, 0)).height() > 0; }, "the first row laid out"));
      const QRect tile = list->visualRect(list->model()->index(0, 0));
      const QImage image = tk::test::screenshot(*list->viewport(), "search_tile");
      const auto [top, bottom] = rowsPaintedIn(image, highlightOverTile(palette));
      ASSERT_LE(top, bottom) << "no highlight";
      // The first row starts a group, so a header lies above its snippet and the highlight has to
      // begin below that.
      EXPECT_GT(top, tile.top() + SearchResultTileDelegate::groupHeaderHeight);
      // The row leaves room for the tile's padding under the last line.
      EXPECT_LT(bottom, tile.bottom() - 10);
    }
  }
}

// Answers every recognition with the same text and records the strokes.
class FakeRecognition final : public BeautifiedHandwritingRecognitionService {
 public:
  // A QCoro task starts at once, so the strokes are recorded before the caller awaits the result.
  // The answer is read at that moment and must be set beforehand.
  QCoro::Task<BeautifiedHandwritingRecognitionResult> recognizeAsync(DrawPathList strokes) override {
    recognized.push_back(std::move(strokes));
    co_return answer;
  }
  QCoro::Task<void> prewarmAsync() override { co_return; }
  QCoro::Task<void> closeAsync() override { co_return; }

  BeautifiedHandwritingRecognitionResult answer;
  std::vector<DrawPathList> recognized;
};

class SearchFieldHandwritingTest : public ::testing::Test {
 protected:
  // To be called before field() or notice(), which dereference what they find in the view. A null
  // recogniser is a case of its own, tested below, and not an error.
  void showView(std::shared_ptr<BeautifiedHandwritingRecognitionService> recognition) {
    view = std::make_unique<TextSearchView>(nullptr, search, documents, nullptr, nullptr, std::move(recognition));
    view->resize(320, 560);
    view->show();
  }

  QLineEdit& field() { return *view->findChild<QLineEdit*>("text_search_field"); }
  QLabel& notice() { return *view->findChild<QLabel*>("text_search_notice"); }

  // The event goes straight to the field and is handled before this returns. On release the left
  // button is still the one that changed, while the set of buttons held is already empty.
  void pen(QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent event(type, &stylus, at, field().mapToGlobal(at), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                       buttons);
    QCoreApplication::sendEvent(&field(), &event);
  }

  void penStroke(QPointF from, QPointF to) {
    pen(QEvent::TabletPress, from);
    pen(QEvent::TabletMove, (from + to) / 2);
    pen(QEvent::TabletMove, to);
    pen(QEvent::TabletRelease, to);
  }

  QPointingDevice stylus{QStringLiteral("pen"), 42, QInputDevice::DeviceType::Stylus,
                         QPointingDevice::PointerType::Pen,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3};
  std::shared_ptr<FakeTextSearchController> search = std::make_shared<FakeTextSearchController>();
  std::shared_ptr<FakeDocumentController> documents = std::make_shared<FakeDocumentController>();
  std::unique_ptr<TextSearchView> view;
};

TEST_F(SearchFieldHandwritingTest, WritingWithoutARecogniserSaysTheActionIsNotAvailable) {
  showView(nullptr);
  field().setText("cell");
  penStroke({20, 20}, {60, 24});
  EXPECT_TRUE(notice().isVisibleTo(view.get()));
  EXPECT_EQ(notice().text(), SearchFieldHandwriting::unavailableNotice);
  EXPECT_EQ(field().text(), "cell");
  // A pen drag must not select text the way a mouse drag would.
  EXPECT_FALSE(field().hasSelectedText());
  if (const QString directory = qEnvironmentVariable("VORAZO_SCREENSHOT_DIR"); !directory.isEmpty()) {
    QDir().mkpath(directory);
    view->grab().save(QDir(directory).filePath("search_field_unavailable_notice.png"));
  }
}

TEST_F(SearchFieldHandwritingTest, ABurstOfWritingIsRecognisedAndTypedInAtTheCursor) {
  auto recognition = std::make_shared<FakeRecognition>();
  recognition->answer = {.text = "mito\nchondria", .message = "识别完成"};
  showView(recognition);
  penStroke({20, 20}, {60, 24});
  penStroke({70, 10}, {72, 30});
  // Nothing is sent while the burst may still go on; after the pause one call carries both
  // strokes.
  EXPECT_TRUE(recognition->recognized.empty());
  ASSERT_TRUE(tk::test::eventually([&] { return !recognition->recognized.empty(); }, "a recognised glyph"));
  ASSERT_EQ(recognition->recognized.size(), 1u);
  const DrawPathList& strokes = recognition->recognized.front();
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0]->offsetXOfPage, 20);
  // The boxes follow the pen positions: x from 20 to 60 gives offset 20 and width 40, y from 10 to
  // 30 gives height 20.
  EXPECT_EQ(strokes[0]->width, 40);
  EXPECT_EQ(strokes[1]->height, 20);
  // The line break in the answer becomes a blank in the single-line field, and the query follows
  // the typed text.
  EXPECT_EQ(field().text(), "mito chondria");
  EXPECT_EQ(search->searchText(), "mito chondria");
  EXPECT_EQ(notice().text(), "识别完成");
}

TEST_F(SearchFieldHandwritingTest, APenTapPlacesTheCursorAndRecognisesNothing) {
  auto recognition = std::make_shared<FakeRecognition>();
  showView(recognition);
  field().setText("mitochondria");
  field().setCursorPosition(0);
  pen(QEvent::TabletPress, {200, 20});
  pen(QEvent::TabletRelease, {200, 20});
  // The tap at x 200 lies beyond the text, so the cursor, put at 0 beforehand, has to jump to the
  // end.
  EXPECT_EQ(field().cursorPosition(), int(field().text().size()));
  // Waits past the pause that ends a burst, so a tap taken for writing would have been recognised
  // by now.
  QTest::qWait(SearchFieldHandwriting::pauseMs + 100);
  EXPECT_TRUE(recognition->recognized.empty());
  EXPECT_FALSE(notice().isVisibleTo(view.get()));
}

}  // namespace
