/*
 * Takes files through the whole import, from a drop or a file dialog to the study set, its
 * document row, the copied file, the cover and the opened workspace. The fixture builds a small
 * window with a navigator whose pages are blank and record the arguments they were opened with.
 * Drops enter through the window's drop target and reach ExternalPdfOpenService by the listener;
 * picks call the service directly. The tests then answer the dialogs and compare controller,
 * database and disk. Refused or failed imports must leave none of these changed.
 */
#include "pages/import/external_pdf_open_service.h"

#include "app/database/repos_test_fixture.h"
#include "controllers/study_controller.h"
#include "database/repos/study_document_repos.h"
#include "folira/pdfium/support/test_pdf.h"
#include "pages/home/home_dialog.h"
#include "pages/import/document_conflict_dialog.h"
#include "pages/import/import_target_dialog.h"
#include "base/app_navigator.h"
#include "services/import/main_window_file_drop.h"
#include "services/import/windows_pdf_drop_listener.h"
#include "services/import/windows_pdf_drop_service.h"
#include "support/eventually.h"
#include "support/file_dialog_pick.h"
#include "support/fake_document_controller.h"
#include "support/file_drop.h"
#include "support/files_named_pdf.h"
#include "support/scoped_preferences.h"
#include "support/screenshot.h"
#include "support/shown_notices.h"
#include "toolkit/di/container.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/ui/overlay_host.h"
#include "utils/study_set_detail_access_args.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

// A window like the app's: the root navigator under an overlay host, with
// a text field that would take dropped text, the main window's drop target
// and the home view's drop listener.
class ExternalPdfOpenServiceTest : public ReposTest {
 protected:
  void SetUp() override {
    studies = tk::Container::instance().put(std::make_shared<StudyController>(), true);
    run(studies->waitForInitialLoadAsync());
    host = new tk::OverlayHost(window);
    // The builder captures nothing: it reaches the recorded routes and the workspace through
    // static members. A detail route with arguments of another type would throw in the cast.
    const auto blank = [](const tk::RouteSettings& route) {
      if (route.name == "/study/detail") {
        opened.push_back(std::any_cast<StudySetDetailAccessArgs>(route.arguments));
        // As the workspace's binding does, its document controller takes the set.
        if (workspace) workspace->studySet = opened.back().studySet;
      }
      return new QWidget;
    };
    navigator = new tk::Navigator({{"/", blank, nullptr}, {"/study/detail", blank, nullptr}}, navigatorContainer,
                                  &window);
    navigator->pushNamed("/");
    // The service opens its pages and dialogs through this global navigator, so it is set before
    // anything is imported and taken back in TearDown().
    AppNavigator::setRootNavigator(navigator);
    field = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(navigator, 1);
    window.resize(900, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MainWindowFileDrop::install(window, drops);
    // The window owns the listener, and both it and the drop target share the same drop service; a
    // drop caught by one reaches the other through it.
    new WindowsPdfDropListener(
        [](QStringList files) { return ExternalPdfOpenService::instance().importDroppedFilesAsync(files); }, &window,
        drops);
    // The list is static and still holds the routes of the test that ran before.
    opened.clear();
  }
  void TearDown() override {
    AppNavigator::setRootNavigator(nullptr);
    // Only a test that registered a document controller has one to remove. The static pointer is
    // cleared as well, or the next test's routes would still write to it.
    if (workspace) tk::Container::instance().remove<DocumentController>(true);
    workspace.reset();
    tk::Container::instance().remove<StudyController>(true);
  }

  // As the desktop does: the drag enters over the text field, then drops.
  void drop(const QString& file) {
    // One path dropped again within the repeat window is the same drop.
    if (lastDrop.isValid() && lastDrop.elapsed() < 2100) QTest::qWait(int(2100 - lastDrop.elapsed()));
    lastDrop.start();
    ASSERT_TRUE(dropFiles(*field, {file}));
    EXPECT_TRUE(field->text().isEmpty()) << "the text field took the drop";
  }

  // The dialogs have no meta-object of their own: they are found by name.
  template <typename Dialog>
  Dialog* awaitDialog() {
    Dialog* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      // Dialogs that are hidden or still closing are skipped, and if several are visible the last
      // one found wins.
      for (QWidget* widget : window.findChildren<QWidget*>())
        if (auto* dialog = dynamic_cast<Dialog*>(widget); dialog && dialog->isVisible()) found = dialog;
      return found != nullptr;
    }));
    return found;
  }

  void chooseNewStudySet() {
    auto* dialog = awaitDialog<ImportTargetDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QAbstractButton*>("createStudySetTile")->click();
  }

  std::optional<StudySet> awaitStudySet(const QString& name) {
    std::optional<StudySet> found;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      for (const StudySet& set : studies->studySets.value())
        if (set.name == name) found = set;
      // Being listed is not enough: the last opened workspace must belong to the same set. This
      // way a test goes on only when the import has also moved to the new page.
      return found.has_value() && !opened.empty() && opened.back().studySet.id == found->id;
    })) << name.toStdString();
    return found;
  }

  // Waits for the first page to become the set's cover file.
  bool awaitCover(const QString& id) {
    // The cover is made after the set is already open, so it gets ten seconds of its own. The file
    // must also decode as an image, because a path may be stored before the file is completely
    // written.
    return QTest::qWaitFor(
        [&] {
          const auto set = run(studies->findStudySetByIdAsync(id));
          return set && set->coverPath && QFileInfo(*set->coverPath).size() > 0 &&
                 !QImage(*set->coverPath).isNull();
        },
        10000);
  }

  void answerPassword(const QString& password) {
    HomeDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      dialog = HomeDialog::top();
      return dialog && dialog->title() == QStringLiteral("PDF 密码") && dialog->isVisible();
    }));
    dialog->findChild<QLineEdit*>()->setText(password);
    for (auto* button : dialog->actions())
      if (button->text() == QStringLiteral("确定")) button->click();
  }

  static QString refusalOf(const tk::test::FileNamedPdf& file) {
    const QString name = QFileInfo(file.path).fileName();
    // The message depends on the word "password" in the description of the file, so a new kind of
    // sample has to be described accordingly.
    return QString(file.kind).contains("password") ? QStringLiteral("“%1”受密码保护，请先移除密码再导入").arg(name)
                                                    : QStringLiteral("“%1”不是有效的 PDF 文件").arg(name);
  }

  // No set, no document row, no copied file and no workspace opened.
  void expectNothingAdded() {
    EXPECT_TRUE(studies->studySets.value().empty());
    EXPECT_TRUE(query("SELECT filePathName FROM StudyDocuments").empty());
    // The folders on disk are checked too, since a failed import may have made one before it
    // stopped.
    EXPECT_EQ(QDir(dataDir.path() + "/study_sets").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(opened.empty());
  }

  static QStringList documentFiles(const QString& studySetId) {
    QStringList names;
    for (const StudyDocument& document : run(StudyDocumentRepos().getListAsync(studySetId)))
      names << document.filePathName;
    // Sorted, so that expectations do not depend on the order of the rows. "讲义(1).pdf" comes
    // before "讲义.pdf", because a bracket sorts before a dot.
    names.sort();
    return names;
  }

  tk::test::ScopedPreferences preferences;
  std::shared_ptr<StudyController> studies;
  tk::Container navigatorContainer;
  // Outlives the window, whose listener unregisters from it.
  WindowsPdfDropService drops;
  QWidget window;
  tk::OverlayHost* host = nullptr;
  tk::Navigator* navigator = nullptr;
  QLineEdit* field = nullptr;
  QElapsedTimer lastDrop;
  QTemporaryDir outside;
  tk::test::ShownNotices notices;
  // Static because the page builder has no captures to reach a fixture by.
  static inline std::vector<StudySetDetailAccessArgs> opened;
  // The document controller of the workspace that imports open, when a test
  // registers one.
  static inline std::shared_ptr<FakeDocumentController> workspace;
};

TEST_F(ExternalPdfOpenServiceTest, ADroppedPdfBecomesANewSetWithItsCoverAndASecondDropAsksAboutTheName) {
  const QString source = tk::test::writePlainPdf(outside.filePath("讲义.pdf"));
  drop(source);
  chooseNewStudySet();
  const auto set = awaitStudySet("讲义");
  ASSERT_TRUE(set.has_value());
  const QString folder = run(set->directoryAsync());
  EXPECT_EQ(documentFiles(set->id), QStringList{"讲义.pdf"});
  // Equal sizes show that the file was copied completely, not merely created.
  EXPECT_EQ(QFileInfo(QDir(folder).filePath("讲义.pdf")).size(), QFileInfo(source).size());
  EXPECT_EQ(opened.back().filePathName, std::optional<QString>("讲义.pdf"));
  EXPECT_TRUE(awaitCover(set->id));
  EXPECT_TRUE(QFileInfo::exists(source)) << "the dropped file stays where it was";

  // Back to the first page, as the import left the workspace on top. The next drop repeats the
  // same path, so drop() first waits until it counts as a new one.
  navigator->pop();
  drop(source);
  auto* target = awaitDialog<ImportTargetDialog>();
  ASSERT_NE(target, nullptr);
  // Only one set exists, so the first tile found is the one from the first drop.
  target->findChild<QAbstractButton*>("studySetTile")->click();
  auto* conflict = awaitDialog<DocumentConflictDialog>();
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->fileName, "讲义.pdf");
  // Importing a copy keeps the first document and gives the second a number before its extension.
  conflict->findChild<QPushButton*>(QStringLiteral("action_%1").arg(int(DocumentConflictAction::importCopy)))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return documentFiles(set->id).size() == 2; }));
  EXPECT_EQ(documentFiles(set->id), (QStringList{"讲义(1).pdf", "讲义.pdf"}));
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("讲义(1).pdf")));
}

// A file that bears the name but does not open as PDF, and one that needs
// a password, which the document view cannot ask for, would each become a
// set whose document never shows.
TEST_F(ExternalPdfOpenServiceTest, ADroppedFileThatDoesNotOpenAsPdfIsRefusedAndAddsNothing) {
  std::vector<tk::test::FileNamedPdf> files = tk::test::writeFilesNamedPdf(outside.path());
  files.push_back({"a PDF that needs a password",
                   test_pdf::encrypt(tk::test::writePlainPdf(outside.filePath("机密.pdf")), "secret")});
  for (const auto& file : files) {
    SCOPED_TRACE(file.kind);
    // The task is started and not awaited, because it cannot finish before the dialog below is
    // answered. The refusal comes only after a target has been chosen.
    ExternalPdfOpenService::instance().importDroppedPdfWithTargetDialogAsync(file.path);
    chooseNewStudySet();
    const QString reason = refusalOf(file);
    EXPECT_TRUE(notices.await("导入外部文件失败：" + reason));
    // The position in the vector numbers the pictures. This works because the loop variable refers
    // to the element itself and not to a copy.
    tk::test::saveShotsAtEachRatio(window, QStringLiteral("home_drop_refused_%1").arg(&file - files.data()));
    expectNothingAdded();
  }
}

TEST_F(ExternalPdfOpenServiceTest, APdfThatNeedsAPasswordIsNotAddedToAnExistingSet) {
  const StudySet existing{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .name = "已有"};
  ASSERT_TRUE(run(studies->addStudySetAsync(existing)));
  const QString folder = run(existing.directoryAsync());
  const QString secret = test_pdf::encrypt(tk::test::writePlainPdf(outside.filePath("机密.pdf")), "secret");
  drop(secret);
  auto* target = awaitDialog<ImportTargetDialog>();
  ASSERT_NE(target, nullptr);
  target->findChild<QAbstractButton*>("studySetTile")->click();
  // The encrypted copy is a file of its own with a longer name, and the message quotes that name.
  EXPECT_TRUE(notices.await("导入外部文件失败：“机密.pdf.encrypted.pdf”受密码保护，请先移除密码再导入"));
  EXPECT_TRUE(documentFiles(existing.id).isEmpty());
  // The set's folder is looked at as well as its rows: a file copied before the refusal would be
  // left there without any document pointing to it.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
  EXPECT_TRUE(opened.empty());
}

TEST_F(ExternalPdfOpenServiceTest, APickedFileThatDoesNotOpenAsPdfIsRefusedAndAddsNothing) {
  const tk::test::FileNamedPdf files[] = {
      tk::test::writeFilesNamedPdf(outside.path()).back(),
      {"a PDF that needs a password", test_pdf::encrypt(tk::test::writePlainPdf(outside.filePath("机密.pdf")), "secret")},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.kind);
    bool finished = false;
    // The flag is a parameter and not a capture: this lambda object is gone at the end of the
    // statement, while its coroutine is still suspended and would read a dead capture. The
    // referenced variable lives on until the wait below has ended.
    [](bool& done) -> QCoro::Task<> {
      co_await ExternalPdfOpenService::instance().pickAndImportPdfAsNewStudySetAsync();
      done = true;
    }(finished);
    ASSERT_TRUE(tk::test::pickInFileDialog(file.path));
    // The import has to return normally after a refusal, since an exception would leave the flag
    // unset.
    ASSERT_TRUE(tk::test::eventually([&] { return finished; }, "the import"));
    EXPECT_TRUE(notices.await("导入文件失败：" + refusalOf(file)));
    expectNothingAdded();
  }
}

TEST_F(ExternalPdfOpenServiceTest, APickedPdfsFirstPageCoverReachesTheWorkspaceItOpens) {
  workspace = std::make_shared<FakeDocumentController>();
  // Registered before the import, so that the controller is already there when the workspace opens
  // and the cover arrives.
  tk::Container::instance().put<DocumentController>(workspace);
  const QString source = tk::test::writePlainPdf(outside.filePath("封面.pdf"));
  bool finished = false;
  [](bool& done) -> QCoro::Task<> {
    co_await ExternalPdfOpenService::instance().pickAndImportPdfAsNewStudySetAsync();
    done = true;
  }(finished);
  ASSERT_TRUE(tk::test::pickInFileDialog(source));
  ASSERT_TRUE(tk::test::eventually([&] { return finished; }, "the import"));
  const auto set = awaitStudySet("封面");
  ASSERT_TRUE(set.has_value());
  ASSERT_TRUE(awaitCover(set->id));
  const std::optional<QString> cover = run(studies->findStudySetByIdAsync(set->id))->coverPath;
  EXPECT_EQ(workspace->currentStudySet().id, set->id);
  // The workspace took the set when it opened, possibly before the cover was ready, so its own
  // copy must be updated later. The expected path comes from the stored set.
  EXPECT_TRUE(tk::test::eventually([&] { return workspace->currentStudySet().coverPath == cover; }, "the workspace's cover"));
}

// No conversion server is reached from here: the user is asked to sign in.
TEST_F(ExternalPdfOpenServiceTest, ADroppedOfficeDocumentIsNotConvertedAndLeavesNoSetBehind) {
  const QString office = outside.filePath("报告.docx");
  QFile file(office);
  // An empty file is enough, because the import stops at the sign-in before any content is needed.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  drop(office);
  chooseNewStudySet();
  ASSERT_TRUE(notices.await("导入 Office 文档需要先登录账号"));
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(studies->studySets.value().empty());
  EXPECT_EQ(QDir(dataDir.path() + "/study_sets").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ExternalPdfOpenServiceTest, AFileGoneBeforeItIsCopiedIsToldAndLeavesNoSetBehind) {
  const QString source = tk::test::writePlainPdf(outside.filePath("讲义.pdf"));
  drop(source);
  auto* dialog = awaitDialog<ImportTargetDialog>();
  ASSERT_NE(dialog, nullptr);
  // The file disappears while the dialog is waiting for a target, so the drop itself was still
  // accepted and the loss shows only when the import begins.
  QFile::remove(source);
  dialog->findChild<QAbstractButton*>("createStudySetTile")->click();
  ASSERT_TRUE(notices.await("导入外部文件失败：找不到文件“讲义.pdf”"));
  expectNothingAdded();

  // Gone after it was opened, the file fails the copy: the new set's folder goes again.
  EXPECT_THROW(run(ExternalPdfOpenService::instance()._importIntoNewStudySetAsync(
                   ImportedPdfFile{source, "讲义.pdf", false}, "讲义.pdf")),
               std::exception);
  EXPECT_TRUE(messages.contains(QStringLiteral("创建新学习集导入失败")));
  expectNothingAdded();
}

}  // namespace
