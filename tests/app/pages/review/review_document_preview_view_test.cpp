/*
 * Tests how a review answer's document is shown, from the resolved preview to the painted pixels.
 * The first tests feed hand-made previews to the view for its error messages and matrix helpers.
 * The PDF and canvas tests store rows in a database, read them back, resolve them into a preview
 * and let the view focus the answer. The picture and dark theme tests build their scene directly,
 * and the last group paints strokes through ReviewDocumentPageInks without a view. The view sets
 * its zoom after it is shown, so tests wait for hasZoom before they measure.
 */
#include "pages/review/review_document_preview_view.h"

#include "pages/review/review_document_page_inks.h"

#include "app/database/repos_test_fixture.h"
#include "database/repos/doc_card_content_repos.h"
#include "database/repos/draw_path_repos.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/tape_repos.h"
#include "folira/pdfium/support/test_pdf.h"
#include "folira/widgets/pdf_viewer_controller.h"
#include "pages/widgets/pan_zoom_surface.h"
#include "utils/pdf_ex_image_cache.h"
#include "services/review_content_resolver.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "theme/app_theme.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <QLabel>
#include <QToolButton>

namespace {

using tk::test::run;

// The points are relative to the offset on the page or canvas. Width and height go in as 0, so
// repairMissingDimensions has to run before the stroke is handed out.
std::shared_ptr<DrawPath> reviewDocStroke(QString id, QString file, EPositionType space, QPointF offset,
                                          std::vector<StrokePoint> points, QRgb color = 0xFF1D4ED8) {
  DrawPath::Init init{.id = std::move(id), .studySetId = "set", .filePathName = std::move(file), .layerId = "layer",
                      .pageNumber = 1, .brushType = EBrushType::pen, .pathType = EPathType::path, .color = color,
                      .baseStrokeWidth = 0.8, .opacity = 255, .points = StrokePointList::make(std::move(points)),
                      .positionType = space, .offsetXOfPage = offset.x(), .offsetYOfPage = offset.y(), .width = 0,
                      .height = 0};
  auto stroke = std::make_shared<DrawPath>(std::move(init));
  stroke->repairMissingDimensions();
  return stroke;
}

// Start and end are in the given coordinate space, page or canvas, and the layer id matches that
// of reviewDocStroke, so a tape and a stroke end up in the same layer.
Tape reviewDocTape(QString id, QString file, EPositionType space, QPointF start, QPointF end) {
  return {.id = std::move(id), .studySetId = "set", .filePathName = std::move(file), .layerId = "layer",
          .pageNumber = 1, .style = ETextureStyle::solid, .color = 0xFFF59E0B, .width = 4,
          .coordinateSpace = space, .start = start, .end = end, .isVisual = true};
}

// The card's id is always "card", the id that storeAndResolve uses to pick the anchor's contents.
// The contents are taken by value and moved out one at a time.
std::shared_ptr<const DocCardWithDetail> reviewDocCard(std::vector<DocCardContent> contents) {
  auto card = std::make_shared<DocCardWithDetail>();
  card->card.id = "card";
  for (auto& content : contents) card->contents.push_back(std::make_shared<DocCardContentEx>(std::move(content)));
  return card;
}

// A label that is absent counts as empty text. A lone '|' therefore means no message, and a title
// without detail ends in '|', as in the first case below.
QString messageOf(const QWidget& view) {
  const auto* title = view.findChild<QLabel*>("review_document_message_title");
  const auto* detail = view.findChild<QLabel*>("review_document_message_detail");
  return (title ? title->text() : QString()) + '|' + (detail ? detail->text() : QString());
}

TEST(ReviewDocumentPreviewMessagesTest, EachMissingPieceHasItsMessage) {
  tk::test::TemporaryDataDirectory directory;
  auto missingRow = std::make_shared<ReviewDocumentPreview>();
  missingRow->filePathName = "gone.pdf";
  // Copied from missingRow, so the file name stays and the existing row is the sole difference.
  // That moves the failure on to the next check, the directory or the file.
  auto missingFile = std::make_shared<ReviewDocumentPreview>(*missingRow);
  missingFile->documentExists = true;
  // A file that exists, but outside the study set's folder.
  const QString folder = directory.path() + "/set";
  QDir().mkpath(folder);
  QFile outside(directory.path() + "/outside.pdf");
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("%PDF-1.4");
  outside.close();
  auto escaping = std::make_shared<ReviewDocumentPreview>(*missingFile);
  // The path leads to a file that does exist, one level above the folder. It must be reported as
  // not found all the same, which shows that the view does not follow paths out of the study set's
  // directory.
  escaping->filePathName = "../outside.pdf";
  struct Case {
    std::shared_ptr<const ReviewDocumentPreview> preview;
    // Without a value it stands for a study set whose directory is unavailable, which has a
    // message of its own, apart from that of a missing file.
    std::optional<QString> directory;
    QString expected;
    const char* shot;
  };
  const std::vector<Case> cases{
      {nullptr, directory.path(), "当前答案卡未关联可定位文档位置|", "review_document_no_preview"},
      {missingRow, directory.path(), "文档加载失败|当前答案卡关联的文档记录不存在", "review_document_missing_row"},
      {missingFile, std::nullopt, "文档加载失败|当前学习集目录不可用", "review_document_no_directory"},
      {missingFile, directory.path(), "文档加载失败|未找到文档文件：gone.pdf", "review_document_missing_file"},
      {escaping, folder, "文档加载失败|未找到文档文件：../outside.pdf", "review_document_outside_file"},
  };
  for (const Case& test : cases) {
    ReviewDocumentPreviewView view(test.preview, test.directory);
    view.resize(480, 320);
    view.show();
    // Read right after show, without waiting: these messages have to be there at once.
    EXPECT_EQ(messageOf(view), test.expected);
    tk::test::saveShotsAtEachRatio(view, test.shot);
  }
}

TEST(ReviewDocumentPreviewMessagesTest, ASavedCanvasMatrixIsUsedOnlyWhenItIsTwoDimensionalAndAllReal) {
  // Sixteen numbers in column order. Scale is at positions 0 and 5, and the translation at 12 and
  // 13, so this reads as scale 2 and a move by (10.5, 20).
  const QString real = "[2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.5,20.0,0.0,1.0]";
  const auto matrix = ReviewDocumentPreviewView::_tryParseSavedCanvasMatrix(real);
  ASSERT_TRUE(matrix);
  EXPECT_EQ(*matrix, QTransform(2, 0, 0, 2, 10.5, 20));
  QString integers = real;
  // The same matrix with 10 in place of 10.5. One number without a decimal point is enough to
  // refuse the whole matrix, even though its value could be used.
  integers.replace("10.5", "10");
  // The last entry has 0.5 at position 3, a perspective term that makes the matrix more than a
  // two-dimensional one. The others are too short, not JSON, or blank.
  for (const QString& refused : {integers, QString("[1.0,2.0]"), QString("not json"), QString("  "),
                                 QString("[2.0,0.0,0.0,0.5, 0.0,2.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.5,20.0,0.0,1.0]")})
    EXPECT_FALSE(ReviewDocumentPreviewView::_tryParseSavedCanvasMatrix(refused)) << refused.toStdString();
}

TEST(ReviewDocumentPreviewMessagesTest, CanvasFocusFillsSeventyPercentAndAnEmptyCanvasIsFramedOnItsOrigin) {
  const QTransform focus = ReviewDocumentPreviewView::_buildCanvasFocusMatrix(QRectF(0, 0, 100, 50), QSizeF(700, 350));
  // 70 percent of 700 is 490, and 490 / 100 gives 4.9; the height gives the same, 245 / 50.
  EXPECT_NEAR(focus.m11(), 4.9, 1e-9);
  // Scene coordinates are shifted by 3527.78 on both axes before the matrix applies. The middle of
  // the bounds, (50, 25), must land on the middle of the view, 350.
  EXPECT_NEAR(focus.map(QPointF(50 + 3527.7777777777774, 25 + 3527.7777777777774)).x(), 350, 1e-6);
  ReviewDocumentPreview empty;
  EXPECT_FALSE(ReviewDocumentPreviewView::_resolveCanvasContentBounds(empty));
  ReviewDocumentAnchor twoPieces;
  twoPieces.type = ReviewDocumentAnchorType::rectangleExtract;
  // One extract made of two rectangles. It has no single rectangle to focus, so no anchor
  // rectangle is returned.
  twoPieces.rectExtractData = {{{{1, {0, 0}, 5, 5}, {1, {0, 9}, 5, 5}}, 1}};
  EXPECT_FALSE(ReviewDocumentPreviewView::_resolveCanvasAnchorRect(twoPieces));
}

// Rows written to and read back from the study set's note.db.
class ReviewDocumentPreviewViewTest : public ReposTest {
 protected:
  // dataDir belongs to the base class and is ready before folder is initialised from it. The
  // directory has to exist before a test writes its document there.
  ReviewDocumentPreviewViewTest() : folder(dataDir.path() + "/study_sets/set") { QDir().mkpath(folder); }

  // Sends the rows through the real repositories and back, so the preview is built from what the
  // database returns and not from the objects the test made. The document goes in first, then
  // contents and tapes in one transaction, then the strokes. All rows are then read for the study
  // set, grouped by document, and resolved with the contents of "card" as the answer.
  std::shared_ptr<const ReviewDocumentPreview> storeAndResolve(const StudyDocument& document,
                                                               std::vector<DocCardContent> contents,
                                                               std::vector<Tape> tapes, DrawPathList strokes) {
    EXPECT_TRUE(run(StudyDocumentRepos().insertAsync(document)));
    // The lambda captures the arguments by reference. That holds because run waits for the
    // transaction to finish before this method goes on.
    run(database()->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      for (const DocCardContent& content : contents) EXPECT_TRUE(co_await DocCardContentRepos().insertAsync(content, txn));
      EXPECT_TRUE(co_await TapeRepos().insertListAsync(tapes, txn));
    }));
    EXPECT_TRUE(run(DrawPathRepos().replaceBatchAsync({}, strokes)));
    ReviewDocumentSources::Rows rows;
    rows.documents = run(StudyDocumentRepos().getListAsync("set"));
    rows.contents = run(DocCardContentRepos().getListByStudySetAsync("set"));
    rows.tapes = run(TapeRepos().getListByStudysetAsync("set"));
    rows.strokes = run(DrawPathRepos().getListByStudysetAsync("set"));
    // The rows are moved away here, so later code has to read them from sources.
    const auto sources = ReviewDocumentSources::group(std::move(rows));
    std::vector<DocCardContent> anchor;
    // Contents of other cards stay in sources and still appear in the scene; they are just not
    // part of the answer.
    for (const auto& content : sources.contents.value(document.filePathName))
      if (content.cardId == "card") anchor.push_back(content);
    return ReviewContentResolver::instance().resolveAnswerDocumentPreview({reviewDocCard(anchor)}, sources);
  }

  static DocCardContent extract(QString id, QString cardId, QString file, EPickType type, QRgb color) {
    DocCardContent content;
    content.id = std::move(id);
    content.cardId = std::move(cardId);
    content.studysetId = "set";
    content.type = type;
    content.color = color;
    content.filePathName = std::move(file);
    // Picked text is filled in for text extracts alone. The rectangles or text pieces themselves
    // are added by the test afterwards.
    content.pickText = type == EPickType::textExtract ? "Membrane" : "";
    return content;
  }

  QString folder;
};

TEST_F(ReviewDocumentPreviewViewTest, APdfAnswerOpensWithoutZoomThenFocusesItsExtract) {
  const QByteArray text = test_pdf::textAt(72, 120, "Membrane potential drives ATP synthase.", 18) +
                          test_pdf::textAt(72, 300, "Second paragraph on the first page.", 14);
  test_pdf::write(folder, "doc.pdf", test_pdf::Builder({{600, 800, text}, {600, 800, test_pdf::textAt(72, 100, "Page two")}}).build());
  StudyDocument document{.studysetId = "set", .filePathName = "doc.pdf", .aliasName = "细胞生物学讲义",
                         .type = DocumentType::pdf, .creationTime = QDateTime::currentDateTime(), .position = "",
                         .kuotuLeft = 0, .kuotuRight = 0};
  auto anchor = extract("anchor", "card", "doc.pdf", EPickType::textExtract, 0xFF22C55E);
  TextExtractData piece;
  piece.text = "Membrane";
  piece.pageNumber = 1;
  // Two word boxes on one line, 3 apart: the first ends at 72 + 88 = 160 and the second starts at
  // 163. The last character ends where the second box does, at 243.
  piece.bounds = {QRectF(72, 664, 88, 20), QRectF(163, 664, 80, 20)};
  piece.firstCharRect = QRectF(72, 664, 11, 20);
  piece.lastChartRect = QRectF(232, 664, 11, 20);
  anchor.textExtractData = {piece};
  auto other = extract("other", "other-card", "doc.pdf", EPickType::rectangleExtract, 0xFFEF4444);
  other.rectExtractData = {{{{1, {60, 480}, 300, 40}}, 1}};
  const auto preview = storeAndResolve(
      document, {anchor, other}, {reviewDocTape("tape", "doc.pdf", EPositionType::pdfPage, {250, 674}, {420, 674})},
      {reviewDocStroke("ink", "doc.pdf", EPositionType::pdfPage, {70, 600},
                       {{0, 0, 0.5}, {60, 10, 0.6}, {120, -5, 0.6}, {200, 8, 0.5}})});
  ASSERT_TRUE(preview);
  // The extract of the other card is shown as well, so there are two, although one alone is the
  // answer. Tape and stroke share a layer id and make a single layer.
  ASSERT_EQ(preview->scene.extracts.size(), 2u);
  ASSERT_EQ(preview->scene.layers.size(), 1u);

  ReviewDocumentPreviewView view(preview, folder);
  view.resize(720, 560);
  // Before the view is shown there is no zoom to display, and the buttons must be disabled since
  // they would have nothing to act on.
  EXPECT_EQ(view.zoomText(), QString("--%"));
  for (auto* button : view.findChildren<QToolButton*>()) EXPECT_FALSE(button->isEnabled()) << button->toolTip().toStdString();
  view.show();
  tk::test::saveShotsAtEachRatio(view, "review_document_pdf_loading");
  // Two separate waits: the viewer first becomes ready at its opening zoom, and the move to the
  // extract follows. Checking the zoom straight away could catch the state in between.
  ASSERT_TRUE(tk::test::eventually([&] { return view.pdfViewerController()->isReady() && view.hasZoom(); }, "the viewer"));
  ASSERT_TRUE(tk::test::eventually([&] { return view.pdfViewerController()->currentZoom() > 1.5; }, "the focus"));
  // Passing 1.5 does not mean that the zoom has stopped, so the view gets time to settle before
  // the pictures are taken.
  QTest::qWait(400);
  EXPECT_NE(view.zoomText(), QString("--%"));
  for (auto* button : view.findChildren<QToolButton*>()) EXPECT_TRUE(button->isEnabled());
  tk::test::saveShotsAtEachRatio(view, "review_document_pdf_focused");
}

TEST_F(ReviewDocumentPreviewViewTest, ACanvasAnswerShowsItsSceneUnderTheSavedOrFittedView) {
  // The position is empty, so there is no saved matrix to restore and the canvas starts at 100%.
  StudyDocument document{.studysetId = "set", .filePathName = "board.canvas", .aliasName = "",
                         .type = DocumentType::infiniteCanvas, .creationTime = QDateTime::currentDateTime(),
                         .position = "", .kuotuLeft = 0, .kuotuRight = 0};
  auto anchor = extract("anchor", "card", "board.canvas", EPickType::rectangleExtract, 0xFF8B5CF6);
  anchor.rectExtractData = {{{{1, {-20, -12}, 60, 30}}, 1}};
  auto other = extract("other", "other-card", "board.canvas", EPickType::rectangleExtract, 0xFFEF4444);
  other.rectExtractData = {{{{1, {50, 30}, 40, 20}}, 1}};
  const auto preview = storeAndResolve(
      document, {anchor, other}, {reviewDocTape("tape", "board.canvas", EPositionType::canvas, {-10, 30}, {40, 30})},
      {reviewDocStroke("ink", "board.canvas", EPositionType::canvas, {-30, -20},
                       {{0, 0, 0.5}, {20, 10, 0.6}, {50, 0, 0.6}, {80, 15, 0.5}}, 0xFF0F172A)});
  ASSERT_TRUE(preview);
  ReviewDocumentPreviewView view(preview, folder);
  view.resize(720, 480);
  view.show();
  auto* canvas = view.findChild<PanZoomSurface*>("review_document_canvas");
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(tk::test::eventually([&] { return view.hasZoom(); }, "the first canvas zoom"));
  EXPECT_EQ(view.zoomText(), QString("100%"));
  run(view.focusPreviewAsync());
  EXPECT_GT(PanZoomSurface::zoomOf(view.canvasMatrix()), 4);
  // The anchor runs from (-20, -12) over 60 by 30, so its centre is (10, 3). With the canvas
  // origin added, it has to land in the middle of the surface.
  const QPointF centre = view.canvasMatrix().map(QPointF(10 + 3527.7777777777774, 3 + 3527.7777777777774));
  EXPECT_NEAR(centre.x(), canvas->width() / 2.0, 1);
  tk::test::saveShotsAtEachRatio(view, "review_document_canvas_focused");
  // Two steps out from the close focus, so that the second picture shows more of the scene around
  // the anchor.
  run(view.changeZoomAsync(false));
  run(view.changeZoomAsync(false));
  tk::test::saveShotsAtEachRatio(view, "review_document_canvas_zoomed_out");
}

}  // namespace

namespace {

TEST(ReviewDocumentPicturesTest, VisiblePicturesAreAskedForAtTheLargerOfTheirShownSizes) {
  tk::test::TemporaryDataDirectory directory;
  const QString folder = directory.path() + "/set";
  QDir().mkpath(folder);
  QImage picture(64, 32, QImage::Format_RGB32);
  picture.fill(QColor(0xFF0EA5E9));
  picture.save(folder + "/pic.png");
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->filePathName = "board.canvas";
  preview->documentExists = true;
  preview->documentType = DocumentType::infiniteCanvas;
  // The translation is 200 - 3527.78 at scale 1, which puts the scene's origin at (200, 200) in
  // the view. The objects near the origin are thus in sight and measured at their own size.
  preview->position = "[1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, -3327.7777777777774,-3327.7777777777774,0.0,1.0]";
  auto object = [](QString id, QString data, double x, double width, double height) {
    ReviewDocumentDrawObjectPreview preview;
    preview.id = std::move(id);
    preview.type = ReviewDocumentDrawObjectType::picture;
    preview.pictureData = std::move(data);
    preview.offsetX = x;
    preview.offsetY = 0;
    preview.width = width;
    preview.height = height;
    return preview;
  };
  // Objects a and b share one file. The escape object points outside the folder and the far one
  // lies at 9000, well past a view 600 wide, so neither may ask for a picture.
  preview->scene.layers = {{"L",
                            {object("a", "pic.png", 0, 40, 20), object("b", "pic.png", 60, 30, 30),
                             object("escape", "../outside.png", 0, 40, 20), object("far", "pic.png", 9000, 40, 20)},
                            {},
                            {}}};
  ReviewDocumentPreviewView view(preview, folder);
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(tk::test::eventually([&] { return view.hasZoom(); }, "the canvas"));
  const auto sizes = view._visiblePictureSizes(std::nullopt);
  ASSERT_EQ(sizes.size(), 1u);
  const double ratio = view.devicePixelRatioF();
  EXPECT_EQ(sizes.begin()->first, folder + "/pic.png");
  // Width and height are each the larger of the two uses: 40 from a, which is 40 by 20, and 30
  // from b, which is 30 by 30. Device pixels are asked for, so a ratio of 2 gives 80 by 60.
  EXPECT_EQ(sizes.begin()->second, QSizeF(40 * ratio, 30 * ratio));
  // The test requests no picture itself. A decoded size in the shared cache shows that the view
  // has loaded the file on its own.
  EXPECT_TRUE(tk::test::eventually([&] { return PdfExImageCache::instance().decodedSize(folder + "/pic.png").has_value(); },
                                   "the picture"));
  tk::test::saveShotsAtEachRatio(view, "review_document_canvas_pictures");
}

}  // namespace

namespace {

TEST(ReviewDocumentDarkThemeTest, TheCanvasAnswerFollowsTheDarkTheme) {
  tk::test::TemporaryDataDirectory directory;
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->filePathName = "board.canvas";
  preview->aliasName = "暗色画布";
  preview->documentExists = true;
  preview->documentType = DocumentType::infiniteCanvas;
  preview->scene.backgroundStyle = InfiniteCanvasBackgroundStyle::squareGrid;
  preview->scene.layers = {{"L", {}, {}, {{"t", 1, {-40, 0}, {40, 0}, 6}}}};
  ReviewDocumentExtractPreview extract;
  extract.type = EPickType::rectangleExtract;
  extract.color = 0xFF22C55E;
  extract.displayStyle = EExtractDisplayStyle::borderFill;
  extract.isAnchor = true;
  extract.rectExtractData = {{{{1, {-30, -20}, 60, 40}}, 1}};
  preview->scene.extracts = {extract};
  QWidget host;
  // Applied to the host before the view is created, so the view has to take the dark theme from
  // its parent.
  AppTheme::apply(host, true);
  host.resize(600, 400);
  auto* layout = new QVBoxLayout(&host);
  auto* view = new ReviewDocumentPreviewView(preview, directory.path(), &host);
  layout->addWidget(view);
  host.show();
  ASSERT_TRUE(tk::test::eventually([&] { return view->hasZoom(); }, "the canvas"));
  const QImage shot = tk::test::screenshot(host, "review_document_canvas_dark");
  const auto* canvas = view->findChild<PanZoomSurface*>("review_document_canvas");
  ASSERT_TRUE(canvas);
  // The host's layout may put space around the view, so the canvas corner is mapped to the host,
  // whose screenshot is being read.
  const QPoint corner = canvas->mapTo(&host, QPoint(3, 3));
  // The tolerance of 6 allows for small differences from the dark background, while a light canvas
  // would be far outside it.
  EXPECT_TRUE(tk::test::near(shot.pixel(corner), QColor(0xFF050505), 6));
  tk::test::saveShotsAtEachRatio(host, "review_document_canvas_dark");
}

}  // namespace

// The kept page images of the answer's strokes.
namespace {


// Smaller than the 150 by 150 frame that settledPage paints into, so ink that escapes the page
// leaves pixels that can be found.
constexpr QRectF kInkPage(0, 0, 100, 100);

// A horizontal stroke at the height y, from x to beyond the page's right
// edge.
ReviewDocumentDrawPathPreview strokeAt(const QString& id, double y, EBrushType brush = EBrushType::pen,
                                       qint64 pageNumber = 1) {
  // Thirteen points from x 20 to 140. The page ends at 100, so the last 40 units have to be cut
  // off by the page's clip.
  std::vector<StrokePoint> points;
  for (int x = 20; x <= 140; x += 10) points.push_back({double(x), y, 0.6});
  auto stroke = std::make_shared<DrawPath>(DrawPath::Init{
      .id = id, .studySetId = "set", .filePathName = "doc.pdf", .layerId = "layer", .pageNumber = pageNumber,
      .brushType = brush, .pathType = EPathType::path, .color = brush == EBrushType::marker ? 0x80FFD600 : 0xFF1D4ED8,
      .baseStrokeWidth = 2, .opacity = 255, .points = StrokePointList::make(std::move(points)),
      .positionType = EPositionType::pdfPage, .offsetXOfPage = 0, .offsetYOfPage = 0, .width = 0, .height = 0});
  stroke->repairMissingDimensions();
  return {stroke};
}

// Each call makes a new preview object with one layer, which is what tells the inks that the
// strokes have changed.
std::shared_ptr<const ReviewDocumentPreview> previewWith(std::vector<ReviewDocumentDrawPathPreview> strokes) {
  auto preview = std::make_shared<ReviewDocumentPreview>();
  preview->scene.layers = {{.name = "layer", .drawPaths = std::move(strokes)}};
  return preview;
}

// The page as the inks paint it once their images have been laid: frames
// are painted until two in a row are alike.
QImage settledPage(ReviewDocumentPageInks& inks, const std::shared_ptr<const ReviewDocumentPreview>& preview,
                   double ratio, qint64 pageNumber = 1) {
  QImage last;
  QElapsedTimer clock;
  clock.start();
  // Gives up after 5 seconds and returns the last frame, so a page that does not settle fails in
  // the caller's checks instead of hanging.
  while (clock.elapsed() < 5000) {
    QImage frame(QSize(150, 150) * ratio, QImage::Format_ARGB32_Premultiplied);
    // The image has 150 * ratio pixels a side, and with the ratio set the painter still works in
    // page units. The same stroke at y 30 is then painted around row 60 at ratio 2.
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter canvas(&frame);
    inks.paint(canvas, preview, pageNumber, kInkPage, {});
    canvas.end();
    // The first frames may all be blank while the images are still being made, and two blanks are
    // alike too. Equal frames therefore count only after 300 ms.
    if (frame == last && clock.elapsed() > 300) return frame;
    last = frame;
    // Lets queued events run between frames, so that work finished elsewhere can reach the inks
    // before the next paint.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return last;
}

// Takes page units and scales them to pixels, with toX left out. At ratio 2, y 30 from 20 to 100
// reads row 60, columns 40 to 199. The faintest alpha counts as ink.
bool inkedInRow(const QImage& image, double y, double fromX, double toX) {
  const double ratio = image.devicePixelRatio();
  for (int x = int(fromX * ratio); x < int(toX * ratio); ++x)
    if (qAlpha(image.pixel(x, int(y * ratio))) > 0) return true;
  return false;
}

TEST(ReviewDocumentPageInks, InkIsClippedToItsPageAndMarkersKeepTheirPlaceAtEachRatio) {
  const auto preview = previewWith({strokeAt("pen", 30), strokeAt("marker", 60, EBrushType::marker)});
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ReviewDocumentPageInks inks([] {});
    const QImage page = settledPage(inks, preview, ratio);
    EXPECT_TRUE(inkedInRow(page, 30, 20, 100));
    EXPECT_TRUE(inkedInRow(page, 60, 20, 100));
    // The search starts at 101, one unit past the page's edge, which leaves room for a softened
    // pixel at the edge itself.
    EXPECT_FALSE(inkedInRow(page, 30, 101, 150));
    EXPECT_FALSE(inkedInRow(page, 60, 101, 150));
  }
}

TEST(ReviewDocumentPageInks, ANewPreviewReplacesThePageStrokes) {
  ReviewDocumentPageInks inks([] {});
  // The same inks object is used for both previews and the same page number, so images kept from
  // the first would show up at y 30 if they were not replaced.
  settledPage(inks, previewWith({strokeAt("first", 30)}), 1);
  const QImage page = settledPage(inks, previewWith({strokeAt("second", 70)}), 1);
  EXPECT_FALSE(inkedInRow(page, 30, 20, 100));
  EXPECT_TRUE(inkedInRow(page, 70, 20, 100));
}

TEST(ReviewDocumentPageInks, OnlyThePagesPaintedLastKeepTheirImages) {
  ReviewDocumentPageInks inks([] {});
  std::vector<ReviewDocumentDrawPathPreview> strokes;
  for (qint64 page = 1; page <= 6; ++page) strokes.push_back(strokeAt(QString::number(page), 40, EBrushType::pen, page));
  const auto preview = previewWith(std::move(strokes));
  // Left uncleared because its pixels are not looked at: painting the pages just makes the inks
  // keep images for them.
  QImage frame(150, 150, QImage::Format_ARGB32_Premultiplied);
  for (qint64 page = 1; page <= 6; ++page) {
    QPainter canvas(&frame);
    inks.paint(canvas, preview, page, kInkPage, {});
  }
  // Six pages are painted, so keptPages must not exceed six for this to hold. With a smaller limit
  // it shows that earlier pages were let go.
  EXPECT_EQ(inks.keptPageCount(), ReviewDocumentPageInks::keptPages);
  // The page painted again first is laid anew with its own strokes.
  const QImage first = settledPage(inks, preview, 1, 1);
  EXPECT_TRUE(inkedInRow(first, 40, 20, 100));
}

}  // namespace
