// Adding, importing and deleting pages and the expansion dialogs' flows on
// a real page view, a real command history and the rows of a temporary
// note.db; the user's answers are scripted.
#include "../../../../tools/pdf_view_scene.h"
#include "../../../folira/pdfium/support/test_pdf.h"
#include "../command/registered_fake.h"
#include "../command/study_set_rows.h"
#include "folira/pdfium/pdf_document.h"
#include "pages/command/command_manager.h"
#include "pages/study/add_page_dialog.h"
#include "pages/study/add_page_flow.h"
#include "pages/study/add_page_records.h"
#include "pages/study/delete_pages_flow.h"
#include "pages/study/image_editor_session.h"
#include "pages/study/page_expansion_dialog_flow.h"
#include "pages/study/pdf_page_import_screen.h"
#include "pages/study/pdf_page_import_thumbnails.h"
#include "support/fake_document_controller.h"
#include "support/gate.h"
#include "support/large_pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using tk::test::queryRows;
using tk::test::run;

// A PDF of `count` pages of `size` points, each page numbered.
void writePdf(const QString& path, int count, QSizeF size = QSizeF(595, 842)) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(size, QPageSize::Point));
  writer.setPageMargins(QMarginsF());
  // At 72 dots per inch one painter unit equals one point. With the margins removed, the label's
  // position counts from the page corner.
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 1; page <= count; ++page) {
    // The writer begins with a page already open, so a new one is started only from the second
    // page on. Otherwise the file would have one page too many.
    if (page > 1) writer.newPage();
    painter.drawText(QPointF(60, 80), QStringLiteral("Page %1").arg(page));
  }
}

// Empty while no order is stored.
QStringList pageOrderIn(const tk::SqlRow& row) {
  QStringList keys;
  if (row.at("pageOrder").is_null()) return keys;
  for (const auto& key : tk::Json::parse(row.at("pageOrder").get<std::string>())) keys << QString::fromStdString(key);
  return keys;
}

// The study set of the page view scene with its document "notes.pdf" of
// `pages` pages shown in the active viewport.
class PageEditFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { open(3); }

  // Each page count has a file of its own: a file a view has open is
  // never written again.
  void open(int pages, tk::Json row = tk::Json::object()) {
    pdfFile = QDir(scene.folder).filePath(QStringLiteral("notes-%1.pdf").arg(pages));
    writePdf(pdfFile, pages);
    // The top and bottom margins are 40 rather than 0, so a page that inherits them can be told
    // from one stored with no margin. Fields in `row` replace these defaults.
    tk::Json values = {{"studysetId", scene.studySet.id.toStdString()},
                       {"filePathName", "notes.pdf"},
                       {"type", 0},
                       {"kuotuLeft", 0},
                       {"kuotuRight", 0},
                       {"kuotuTop", 40},
                       {"kuotuBottom", 40}};
    values.update(row);
    tk::test::insertRow("StudyDocuments", values);
    documents->studySet = scene.studySet;
    reshow();
  }

  // A page view of the document as now stored.
  void reshow() {
    // Takes the first stored row as the document, so the table should hold just one. Tests that
    // change rows directly call this afterwards, because the fakes, the settings and the view are
    // filled from what is read here.
    const auto rows = queryRows("SELECT * FROM StudyDocuments");
    document = StudyDocument::fromMap(rows.front());
    documents->listed = {document};
    documents->displayed = {document};
    run(tk::Container::instance().find<PdfLayoutController>()->reloadAsync());
    PdfViewSettings settings = scene.settings();
    settings.filePath = pdfFile;
    settings.kuotuLeft = int(document.kuotuLeft);
    settings.kuotuRight = int(document.kuotuRight);
    settings.kuotuTop = int(document.kuotuTop);
    settings.kuotuBottom = int(document.kuotuBottom);
    if (document.pageOrder) settings.pageOrder = std::vector<QString>(document.pageOrder->begin(), document.pageOrder->end());
    settings.pageMargins = document.pageMargins;
    viewer = std::make_shared<PdfViewerController>();
    view = std::make_unique<PdfView>(settings, viewer);
    view->resize(600, 800);
    view->show();
    // The wait comes before the viewer is handed to the document controller, so a flow finds a
    // viewer that is ready. A failed assertion leaves only this method, not the test that called
    // it.
    ASSERT_TRUE(pdf_view_scene::waitUntil([&] { return viewer->isReady(); }, 20000));
    documents->activeViewer = viewer;
    documents->viewers = {{"notes.pdf", {viewer}}};
  }

  // Messages are collected in order instead of being shown, so a test can check both their wording
  // and their number.
  PageEditHost host() { return PageEditHost(&pane, [this](const QString& text) { notices << text; }); }

  // Scripts only the choice of page type; a test that needs a picture, a file or a password sets
  // those choosers itself. The check on the image makes sure the flow passed a picture to the
  // chooser.
  AddPageFlow::Choosers answering(AddPageRequest request) {
    return {.choosePageType = [request](QWidget*, QImage image) -> QCoro::Task<std::optional<AddPageRequest>> {
      EXPECT_FALSE(image.isNull());
      co_return request;
    }};
  }

  QStringList storedOrder() { return pageOrderIn(queryRows("SELECT pageOrder FROM StudyDocuments").front()); }
  // Sorted by page number, so rows[0] is the added page nearest the front, whatever the insertion
  // order.
  tk::SqlRows exPages() { return queryRows("SELECT * FROM ExPages ORDER BY pageNumber"); }
  QString inFolder(const QString& name) const { return QDir(scene.folder).filePath(name); }

  pdf_view_scene::Scene scene{{.strokes = 0}};
  RegisteredFake<DocumentController, FakeDocumentController> documents;
  std::shared_ptr<CommandManager> commands = tk::Container::instance().put(std::make_shared<CommandManager>());
  std::shared_ptr<PdfViewerController> viewer;
  std::unique_ptr<PdfView> view;
  StudyDocument document;
  QString pdfFile;
  QWidget pane;
  QStringList notices;

  // Takes the command manager out of the container, where its member initialiser registered it, so
  // the next test starts with an empty undo history. This runs before the fixture's members are
  // destroyed.
  void TearDown() override { tk::Container::instance().remove<CommandManager>(true); }

 public:
  PageEditFlowTest() { pane.show(); }
};

TEST(AddPagePositionTest, OnPageThreeOfFiveBeforeAfterAndEndInsertAtThreeFourAndSix) {
  EXPECT_EQ(insertPageNumber(AddPagePosition::before, 3, 5), 3);
  EXPECT_EQ(insertPageNumber(AddPagePosition::after, 3, 5), 4);
  EXPECT_EQ(insertPageNumber(AddPagePosition::end, 3, 5), 6);
}

TEST(AddPageDialogTest, EachChoiceAnswersWithTheSelectedPositionAndTheCameraCannotBeChosen) {
  const auto answerOf = [](const char* row) {
    // Each choice gets a fresh dialog, so no answer carries over. The position is set before the
    // click because the click is what produces the answer; the dialog is never shown.
    AddPageDialog dialog(nullptr, QImage());
    dialog.setPosition(AddPagePosition::before);
    dialog.findChild<QAbstractButton*>(row)->click();
    return dialog.answer();
  };
  const auto file = answerOf("add_page_import_file");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->importPdf);
  EXPECT_EQ(file->position, AddPagePosition::before);
  const auto picture = answerOf("add_page_import_picture");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pictureFromCamera, false);
  const auto blank = answerOf("add_page_blank_template");
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->isTemplate());
  EXPECT_FALSE(blank->useCurrentTemplate);
  EXPECT_FALSE(answerOf("add_page_camera"));
}

TEST(AddPageRecordsTest, APicturePageKeepsThePicturesRatioAtThePageWidthRoundingHalvesUp) {
  const AddPageRecords records{.document = {}, .pageNumber = 2, .pageSize = QSizeF(595, 842)};
  const ExPage page = records.picturePage("a.jpg", QSize(1000, 500));
  EXPECT_EQ(page.type, ExPageType::picture);
  EXPECT_EQ(page.width, 595);
  // The height is 595 * 500 / 1000 = 297.5, which has to become 298 rather than 297.
  EXPECT_EQ(page.height, 298);
  EXPECT_EQ(page.picturePath, "a.jpg");
}

TEST_F(PageEditFlowTest, ABlankPageAfterTheCurrentOneTakesTheDocumentMarginsAndIsOneUndoStep) {
  // A freshly opened view is on page 1, so "after" means page 2. The new key lands between pdf:1
  // and pdf:2, and the original pages keep their own keys.
  run(AddPageFlow::runAsync(host(), answering({.useCurrentTemplate = false, .position = AddPagePosition::after})));
  const auto rows = exPages();
  ASSERT_EQ(rows.size(), 1u) << notices.join('\n').toStdString();
  EXPECT_EQ(rows[0]["type"], int(ExPageType::empty));
  EXPECT_EQ(rows[0]["pageNumber"], 2);
  EXPECT_EQ(rows[0]["width"], 595);
  EXPECT_EQ(rows[0]["height"], 842);
  const QString key = "ex:" + QString::fromStdString(rows[0]["id"].get<std::string>());
  EXPECT_EQ(storedOrder(), (QStringList{"pdf:1", key, "pdf:2", "pdf:3"}));
  reshow();
  // The page has to report the document's top and bottom margins of 40, read from the database
  // again by the reshow above.
  EXPECT_EQ(document.marginForPage(key), (DocumentPageMargin{40, 40}));
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_TRUE(exPages().empty());
}

TEST_F(PageEditFlowTest, TheDialogsBlankTileInsertsABlankPage) {
  // No choosers are passed below, so the real dialog opens and the flow waits for it. The timer
  // must be set beforehand, as run does not return until the flow has ended.
  QTimer::singleShot(300, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
        if (auto* tile = dialog->findChild<QAbstractButton*>("add_page_blank_template")) tile->click();
      }
    }
  });
  run(AddPageFlow::runAsync(host()));
  EXPECT_EQ(exPages().size(), 1u);
}

TEST_F(PageEditFlowTest, TheCurrentTemplateOfAnImportedPageReusesItsSourceFileAndPageNumber) {
  writePdf(inFolder("source.pdf"), 4);
  tk::test::insertRow("ExPages", {{"id", "imported"}, {"studySetId", scene.studySet.id.toStdString()},
                                  {"filePathName", "notes.pdf"}, {"pageNumber", 1}, {"type", int(ExPageType::pdf)},
                                  {"picturePath", "source.pdf"}, {"map", "3"}, {"width", 595}, {"height", 842}});
  // Puts the imported page first, which makes it the current page once the view is reopened. The
  // template is taken from that page.
  run(tk::test::database()->execute(
      R"(UPDATE StudyDocuments SET pageOrder = '["ex:imported","pdf:1","pdf:2","pdf:3"]')", {}));
  reshow();
  run(AddPageFlow::runAsync(host(), answering({.useCurrentTemplate = true, .position = AddPagePosition::end})));
  const auto rows = queryRows("SELECT * FROM ExPages WHERE id != 'imported'");
  ASSERT_EQ(rows.size(), 1u) << notices.join('\n').toStdString();
  EXPECT_EQ(rows[0]["type"], int(ExPageType::pdf));
  EXPECT_EQ(rows[0]["picturePath"], "source.pdf");
  EXPECT_EQ(rows[0]["map"], "3");
  // The order holds four pages, one imported and three of the document, so the end position is 5.
  EXPECT_EQ(rows[0]["pageNumber"], 5);
}

TEST_F(PageEditFlowTest, AGalleryPictureBecomesAJpegPageAndTheEditorsCopyIsDeleted) {
  QImage picture(1000, 500, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  // The picture lies outside the study set's folder, so finding the stored file inside that folder
  // shows that the flow put it there.
  const QString picked = inFolder("../picked.png");
  picture.save(picked);
  QString edited;
  AddPageFlow::Choosers choosers =
      answering({.position = AddPagePosition::before, .pictureFromCamera = false});
  choosers.pickImage = [&](QWidget*) { return std::optional(picked); };
  // The scripted editor leaves its result in the session's temporary folder, as a file apart from
  // the picked one. The flow has to delete that copy after storing the page.
  choosers.editImage = [&](QWidget*, const QString& file) {
    QDir().mkpath(ImageEditorSession::temporaryFolder());
    edited = QDir(ImageEditorSession::temporaryFolder()).filePath("edited.png");
    QFile::copy(file, edited);
    return std::optional(edited);
  };
  run(AddPageFlow::runAsync(host(), choosers));
  const auto rows = exPages();
  ASSERT_EQ(rows.size(), 1u) << notices.join('\n').toStdString();
  EXPECT_EQ(rows[0]["pageNumber"], 1);
  EXPECT_EQ(rows[0]["width"], 595);
  EXPECT_EQ(rows[0]["height"], 298);
  const QString stored = QString::fromStdString(rows[0]["picturePath"].get<std::string>());
  EXPECT_TRUE(stored.endsWith(".jpg"));
  // Only the page is scaled to 595 x 298. The stored picture keeps its 1000 x 500 pixels.
  EXPECT_EQ(QImage(inFolder(stored)).size(), QSize(1000, 500));
  EXPECT_FALSE(QFile::exists(edited));
}

// Picture pages keep the picture at full size: a 48-megapixel photo is
// added, and only a picture the image decoder's budget cannot hold is
// refused, in words that say it is too large.
TEST_F(PageEditFlowTest, A48MegapixelPhotoBecomesAFullSizePageAndALargerPictureIsRefusedAsTooLarge) {
  using tk::test::LargePictures;
  const LargePictures pictures;
  const auto adding = [this](const QString& picked) {
    AddPageFlow::Choosers choosers = answering({.position = AddPagePosition::after, .pictureFromCamera = false});
    // Both choosers outlive this call, so `picked` is captured by value. A reference to the
    // parameter would dangle by the time the flow runs.
    choosers.pickImage = [picked](QWidget*) { return std::optional(picked); };
    choosers.editImage = [](QWidget*, const QString& file) {
      QDir().mkpath(ImageEditorSession::temporaryFolder());
      const QString edited = QDir(ImageEditorSession::temporaryFolder()).filePath(QFileInfo(file).fileName());
      QFile::copy(file, edited);
      return std::optional(edited);
    };
    return choosers;
  };
  run(AddPageFlow::runAsync(host(), adding(pictures.photo)));
  const auto rows = exPages();
  ASSERT_EQ(rows.size(), 1u) << notices.join('\n').toStdString();
  EXPECT_EQ(rows[0]["width"], 595);
  EXPECT_EQ(rows[0]["height"], 446);
  // The reader can report the dimensions without decoding the whole photo into memory.
  EXPECT_EQ(QImageReader(inFolder(QString::fromStdString(rows[0]["picturePath"].get<std::string>()))).size(),
            LargePictures::photoSize);

  run(AddPageFlow::runAsync(host(), adding(pictures.beyondBudget)));
  // The count is still one, so the refused picture left no row behind. The single notice below
  // also shows that adding the photo raised none.
  EXPECT_EQ(exPages().size(), 1u);
  EXPECT_EQ(notices, QStringList{"提示：图片过大，无法添加页面"});
}

// The import screen as the user works it: the pages are chosen and imported.
AddPageFlow::Choosers importing(std::vector<int> pages, QString file, std::function<void(PdfPageImportScreen&)> check = {}) {
  // Plays a whole import: PDF is chosen with the position after the current page, the file is
  // picked, the pages are ticked and the screen is submitted. `pages` are one-based page numbers
  // of the source file.
  return {.choosePageType = [](QWidget*, QImage) -> QCoro::Task<std::optional<AddPageRequest>> {
            co_return AddPageRequest{.position = AddPagePosition::after, .importPdf = true};
          },
          .pickPdf = [file]() -> QCoro::Task<std::optional<DevicePdfPickResult>> {
            co_return DevicePdfPickResult{file, QFileInfo(file).fileName()};
          },
          .showImportScreen = [pages, check](QWidget*, PdfPageImportScreen* screen) -> QCoro::Task<void> {
            for (const int page : pages) screen->togglePage(page);
            co_await screen->submitAsync();
            // The check runs after the submission has finished and before the screen is deleted,
            // so the reference it receives must not be kept.
            if (check) check(*screen);
            delete screen;
          }};
}

TEST_F(PageEditFlowTest, ImportingPagesTwoAndFiveWritesOneTwoPageFileAndOneUndoStep) {
  const QString source = QDir(scene.folder).filePath("../letter.pdf");
  writePdf(source, 6, QSizeF(612, 792));
  // Listed after the source is written, but the source lies one folder up and does not appear
  // here. The listing taken later may differ only by what the import wrote.
  const auto before = QDir(scene.folder).entryList({"*.pdf"});
  run(AddPageFlow::runAsync(host(), importing({2, 5}, source)));
  const auto rows = exPages();
  ASSERT_EQ(rows.size(), 2u) << notices.join('\n').toStdString();
  // These are page numbers in the newly written file, not in the source: source pages 2 and 5
  // become its pages 1 and 2.
  EXPECT_EQ(rows[0]["map"], "1");
  EXPECT_EQ(rows[1]["map"], "2");
  EXPECT_EQ(rows[0]["pageNumber"], 2);
  EXPECT_EQ(rows[1]["pageNumber"], 3);
  EXPECT_EQ(rows[0]["width"], 595);
  // The imported pages are scaled to the document's width: 792 * 595 / 612 = 770. The written file
  // keeps the original 612 points, as checked below.
  EXPECT_EQ(rows[0]["height"], 770);
  EXPECT_EQ(rows[0]["picturePath"], rows[1]["picturePath"]);
  const QString written = QString::fromStdString(rows[0]["picturePath"].get<std::string>());
  const auto after = QDir(scene.folder).entryList({"*.pdf"});
  EXPECT_EQ(QSet<QString>(after.begin(), after.end()), QSet<QString>(before.begin(), before.end()) + QSet<QString>{written});
  const auto file = run(PdfDocument::openFile(inFolder(written)));
  EXPECT_EQ(file->pages().size(), 2u);
  EXPECT_DOUBLE_EQ(file->pages()[0]->width(), 612);
  run(file->dispose());
  reshow();
  // Unlike a blank page, which takes the document's margins of 40, imported pages are stored with
  // margins of 0.
  for (const auto& row : rows) {
    EXPECT_EQ(document.marginForPage("ex:" + QString::fromStdString(row["id"].get<std::string>())),
              (DocumentPageMargin{0, 0}));
  }
  EXPECT_EQ(commands->undoListLength(), 1);
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_TRUE(exPages().empty());
}

TEST_F(PageEditFlowTest, ARefusedImportKeepsTheScreenOpenWithTheFailureAndLeavesNoFile) {
  const QString source = QDir(scene.folder).filePath("../letter.pdf");
  writePdf(source, 3);
  // The page order changed behind the user's back.
  run(tk::test::database()->execute(R"(UPDATE StudyDocuments SET pageOrder = '["pdf:2","pdf:1","pdf:3"]')", {}));
  const auto before = QDir(scene.folder).entryList({"*.pdf"});
  // The expectations sit in a callback that would be skipped without notice if the screen never
  // opened. This flag proves that they ran.
  bool checked = false;
  run(AddPageFlow::runAsync(host(), importing({1}, source, [&](PdfPageImportScreen& screen) {
    checked = true;
    EXPECT_EQ(screen.errorText(), "导入失败：文档页序已变化或保存失败，请重新选择");
    // The selection survives the failure and importing stays possible, so the user can try again
    // without ticking the pages anew.
    EXPECT_EQ(screen.selected(), std::set<int>{1});
    EXPECT_TRUE(screen.canImport());
    EXPECT_EQ(screen.result(), 0) << "still open";
  })));
  EXPECT_TRUE(checked);
  EXPECT_EQ(QDir(scene.folder).entryList({"*.pdf"}), before);
  EXPECT_TRUE(exPages().empty());
}

TEST_F(PageEditFlowTest, ADamagedPdfFailsOnceWithoutAskingForAPassword) {
  // The file has a PDF header but no PDF structure after it, so opening fails for a reason other
  // than a password.
  const QString source = test_pdf::write(scene.folder + "/..", "damaged.pdf", "%PDF-1.7\nnot really a PDF\n");
  int asked = 0;
  AddPageFlow::Choosers choosers = importing({1}, source);
  choosers.askPassword = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
    ++asked;
    co_return std::nullopt;
  };
  run(AddPageFlow::runAsync(host(), choosers));
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("添加失败：无法添加页面：")) << notices[0].toStdString();
}

TEST_F(PageEditFlowTest, AWrongPasswordIsAskedAgainAndTheRightOneAlsoOpensTheCopyThatIsSaved) {
  const QString plain = QDir(scene.folder).filePath("../secret_plain.pdf");
  writePdf(plain, 2);
  const QString source = test_pdf::encrypt(plain, "right");
  QStringList answers{"wrong", "right"};
  int asked = 0;
  AddPageFlow::Choosers choosers = importing({2}, source);
  // The answers and the counter are captured by reference, so the same choosers serve the second
  // run with a new script. Once the answers run out, the chooser returns nothing, which counts as
  // cancelling.
  choosers.askPassword = [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
    const int answer = asked++;
    co_return answer < answers.size() ? std::optional(answers[answer]) : std::nullopt;
  };
  run(AddPageFlow::runAsync(host(), choosers));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(exPages().size(), 1u) << notices.join('\n').toStdString();

  asked = 0;
  answers = {"wrong"};
  run(AddPageFlow::runAsync(host(), choosers));
  EXPECT_EQ(asked, 2) << "asked again after the wrong one, then cancelled";
  // The notices of both runs are collected together, so a count of one also shows that the
  // successful import raised none.
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].startsWith("添加失败：无法添加页面：")) << notices[0].toStdString();
}

TEST_F(PageEditFlowTest, TheThumbnailsKeepAtMost48AndAnEvictedOneRendersAgain) {
  const QString source = QDir(scene.folder).filePath("../long.pdf");
  writePdf(source, 60, QSizeF(300, 400));
  const auto document = run(PdfDocument::openFile(source));
  const auto thumbnails = std::make_shared<PdfPageImportThumbnails>(document);
  // Sixty requests against a capacity of 48 mean that twelve thumbnails cannot be kept. Page 1 is
  // among those dropped, while page 60, asked for last, remains.
  for (int page = 1; page <= 60; ++page) thumbnails->thumbnail(page);
  run(thumbnails->waitForRenderingAsync());
  EXPECT_EQ(thumbnails->keptCount(), PdfPageImportThumbnails::capacity);
  EXPECT_FALSE(thumbnails->finished(1));
  ASSERT_TRUE(thumbnails->finished(60));
  EXPECT_EQ(thumbnails->finished(60)->width(), 150);
  thumbnails->thumbnail(1);
  run(thumbnails->waitForRenderingAsync());
  EXPECT_TRUE(thumbnails->finished(1));
  // Rendering page 1 again must push out another thumbnail, so the count stays at the capacity
  // instead of growing by one.
  EXPECT_EQ(thumbnails->keptCount(), PdfPageImportThumbnails::capacity);
  thumbnails->stop();
  thumbnails->thumbnail(2);
  // Waiting must also end after a stop, when the request for page 2 has nothing to render.
  run(thumbnails->waitForRenderingAsync());
  EXPECT_FALSE(thumbnails->finished(2)) << "a stopped screen renders nothing more";
  run(document->dispose());
}

TEST_F(PageEditFlowTest, SelectAllSelectsEveryPageAndThenClearsTheSelection) {
  const QString source = QDir(scene.folder).filePath("../ten.pdf");
  writePdf(source, 10);
  const auto document = run(PdfDocument::openFile(source));
  {
    // The inner scope destroys the screen before the document it shows is disposed. The import
    // callback does nothing, since this test never submits.
    PdfPageImportScreen screen(&pane, document, "ten.pdf", [](std::vector<int>) -> QCoro::Task<void> { co_return; });
    EXPECT_FALSE(screen.canImport());
    // Starts from a partial selection: the first toggle has to complete it to ten pages rather
    // than clear it. Only a full selection is cleared.
    for (const int page : {1, 4, 7}) screen.togglePage(page);
    screen.toggleAll();
    EXPECT_EQ(screen.selected().size(), 10u);
    EXPECT_EQ(screen.importButtonText(), "导入（10）");
    screen.toggleAll();
    EXPECT_TRUE(screen.selected().empty());
    EXPECT_FALSE(screen.canImport());
    // Lets thumbnail rendering finish while the screen and its document still exist.
    run(screen.thumbnails()->waitForRenderingAsync());
  }
  run(document->dispose());
}

TEST_F(PageEditFlowTest, TheOnlyPageIsNotDeleted) {
  // The view is closed and the old row deleted first, because opening a document reads the first
  // row of the table and would otherwise find the three-page one.
  view.reset();
  run(tk::test::database()->execute("DELETE FROM StudyDocuments", {}));
  open(1);
  int asked = 0;
  const auto flow = std::make_shared<DeletePagesFlow>(host(), [&](QWidget*, int) -> QCoro::Task<bool> {
    ++asked;
    co_return true;
  });
  run(flow->deleteCurrentPageAsync());
  // The refusal comes before the question, so the user is not asked to confirm a deletion that
  // cannot happen.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(notices, QStringList{"提示：至少保留一页"});
}

TEST_F(PageEditFlowTest, ADeletedPicturePageComesBackInPlaceOnUndo) {
  QImage picture(200, 300, QImage::Format_RGB32);
  picture.fill(Qt::yellow);
  picture.save(inFolder("picture.jpg"));
  tk::test::insertRow("ExPages", {{"id", "pic"}, {"studySetId", scene.studySet.id.toStdString()},
                                  {"filePathName", "notes.pdf"}, {"pageNumber", 1}, {"type", int(ExPageType::picture)},
                                  {"picturePath", "picture.jpg"}, {"width", 595}, {"height", 892}});
  // The picture page goes first in the order, so it is the current page after the view reopens and
  // is the one the flow deletes.
  run(tk::test::database()->execute(R"(UPDATE StudyDocuments SET pageOrder = '["ex:pic","pdf:1","pdf:2","pdf:3"]')", {}));
  reshow();
  QList<int> asked;
  const auto flow = std::make_shared<DeletePagesFlow>(host(), [&](QWidget*, int page) -> QCoro::Task<bool> {
    asked << page;
    co_return true;
  });
  run(flow->deleteCurrentPageAsync());
  EXPECT_EQ(asked, QList<int>{1});
  EXPECT_EQ(storedOrder(), (QStringList{"pdf:1", "pdf:2", "pdf:3"}));
  EXPECT_TRUE(exPages().empty());
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  // One undo brings back both the order and the page's row, with the page number it had before.
  EXPECT_EQ(storedOrder(), (QStringList{"ex:pic", "pdf:1", "pdf:2", "pdf:3"}));
  EXPECT_EQ(queryRows("SELECT pageNumber FROM ExPages WHERE id = 'pic'").front()["pageNumber"], 1);
}

TEST_F(PageEditFlowTest, TwoQuickDeleteRequestsAskOneAfterTheOther) {
  tk::test::Gate firstAnswered;
  int asked = 0;
  const auto flow = std::make_shared<DeletePagesFlow>(host(), [&](QWidget*, int) -> QCoro::Task<bool> {
    // Holds the first question open until the gate is opened, and then declines. The second
    // question declines at once.
    if (++asked == 1) co_await firstAnswered.passed();
    co_return false;
  });
  auto first = flow->deleteCurrentPageAsync();
  auto second = flow->deleteCurrentPageAsync();
  // Gives the second request a chance to ask while the first question is still open. The count
  // must stay at one.
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, 1);
  firstAnswered.open();
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(asked, 2);
  // The document was inserted without a page order, so an empty list means that none has been
  // written since.
  EXPECT_EQ(storedOrder(), QStringList{}) << "nothing deleted";
}

template <typename Result>
PageExpansionDialogFlow::Ask<Result> answeringWith(std::optional<Result> answer, QList<qint64>* initial) {
  // Records the starting values the dialog was given and returns the fixed answer. A list that is
  // still empty afterwards shows that the dialog was never opened; the list must outlive the flow.
  return [answer, initial](QWidget*, std::shared_ptr<PdfViewerController>, qint64 first,
                           qint64 second) -> QCoro::Task<std::optional<Result>> {
    *initial = {first, second};
    co_return answer;
  };
}

TEST_F(PageEditFlowTest, AChangedExpansionIsOneUndoStepAndAnUnchangedOneStoresNothing) {
  QList<qint64> initial;
  // The answer 0, 0 equals what the document already has, so no command is recorded. The later
  // answer of 25 differs and becomes one undo step.
  run(PageExpansionDialogFlow::showKuotuDialogAsync(
      host(), answeringWith<PageExpansionDialog::Result>(PageExpansionDialog::Result{0, 0}, &initial)));
  EXPECT_EQ(commands->undoListLength(), 0);
  run(PageExpansionDialogFlow::showKuotuDialogAsync(
      host(), answeringWith<PageExpansionDialog::Result>(PageExpansionDialog::Result{25, 0}, &initial)));
  EXPECT_EQ(documents->listed.front().kuotuLeft, 25);
  ASSERT_TRUE(run(commands->commandUndoAsync()));
  EXPECT_EQ(documents->listed.front().kuotuLeft, 0);
}

TEST_F(PageEditFlowTest, VerticalMarginsStartFromTheDocumentsAndAreStoredEvenUnchanged) {
  QList<qint64> initial;
  using Result = VerticalMarginDialog::Result;
  // The answer repeats the margins of 40 that the page already inherits, yet it counts as a step
  // of its own. Page expansion behaves differently, as unchanged values there add nothing to the
  // history.
  run(PageExpansionDialogFlow::showVerticalMarginDialogAsync(
      host(), answeringWith<Result>(Result{"pdf:1", 40, 40, VerticalMarginDialog::Scope::currentPage}, &initial)));
  EXPECT_EQ(initial, (QList<qint64>{40, 40}));
  EXPECT_EQ(commands->undoListLength(), 1);
  run(PageExpansionDialogFlow::showVerticalMarginDialogAsync(
      host(), answeringWith<Result>(Result{"pdf:1", 12, 34, VerticalMarginDialog::Scope::currentPage}, &initial)));
  const StudyDocument& stored = documents->listed.front();
  // With the current page as scope, the values go into the entry for pdf:1 only. The document's
  // own top margin stays at 40 for pages without an entry.
  EXPECT_EQ(stored.pageMargins, (DocumentPageMargins{{"pdf:1", {12, 34}}}));
  EXPECT_EQ(stored.kuotuTop, 40);
  EXPECT_EQ(commands->undoListLength(), 2);
}

TEST_F(PageEditFlowTest, WithoutAReadyViewerTheExpansionDialogsSaySoAndDoNotOpen) {
  // This controller has no view attached, so it never becomes ready.
  documents->activeViewer = std::make_shared<PdfViewerController>();
  QList<qint64> initial;
  run(PageExpansionDialogFlow::showKuotuDialogAsync(
      host(), answeringWith<PageExpansionDialog::Result>(PageExpansionDialog::Result{5, 5}, &initial)));
  run(PageExpansionDialogFlow::showVerticalMarginDialogAsync(
      host(), answeringWith<VerticalMarginDialog::Result>(std::nullopt, &initial)));
  EXPECT_TRUE(initial.isEmpty());
  // Each of the two attempts must report the problem once, so the same text appears twice.
  EXPECT_EQ(notices, (QStringList{PageExpansionDialogFlow::notReady, PageExpansionDialogFlow::notReady}));
}

}  // namespace
