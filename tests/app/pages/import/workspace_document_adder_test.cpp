/*
 * Checks how documents get into an open study set: blank PDFs, canvases, dropped files and files
 * picked in a dialog. The fixture registers a fake document controller and a command manager in
 * the shared container, then attaches the adder to the window with a callback that collects its
 * notices. Tests call the adder's coroutines, or drop a file on the window, and compare three
 * results: the fake's document list, the files in the set's folder and the collected notices.
 * Flows that stop for a dialog run beside the test, which answers the dialog and waits for a flag.
 */
#include "pages/import/workspace_document_adder.h"

#include "app/database/repos_test_fixture.h"
#include "folira/pdfium/pdf_document.h"
#include "pages/command/command_manager.h"
#include "pages/import/document_conflict_dialog.h"
#include "pages/study/study_detail_notice.h"
#include "services/import/main_window_file_drop.h"
#include "services/import/windows_pdf_drop_service.h"
#include "folira/pdfium/support/test_pdf.h"
#include "support/eventually.h"
#include "support/fake_document_controller.h"
#include "support/file_dialog_pick.h"
#include "support/file_drop.h"
#include "support/files_named_pdf.h"
#include "support/screenshot.h"
#include "toolkit/di/container.h"
#include "toolkit/ui/overlay_host.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tk::test::run;

StudyDocument documentNamed(const QString& filePathName, const QString& alias) {
  StudyDocument document;
  document.studysetId = "00000000-0000-4000-8000-000000000001";
  document.filePathName = filePathName;
  document.aliasName = alias;
  return document;
}

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A number is taken if a listed document or a file in the folder uses it, whatever the case of the
// letters. For PDFs, 1 is listed and 2 is on disk as 空白PDF2.pdf, which leaves 3. For canvases, 1
// and 2 are listed and 3 is on disk, which leaves 4. Without documents the folder holds zeri3
// alone, so 1 is free.
TEST(WorkspaceDocumentAdderNames, NewNamesAvoidDocumentsAndFilesOfTheFolder) {
  QTemporaryDir folder;
  touch(folder.filePath("空白PDF2.pdf"));
  touch(folder.filePath("zeri3.canvas"));
  // A renamed canvas keeps its file path name: the alias alone is no test.
  const std::vector<StudyDocument> documents{documentNamed("空白pdf1.pdf", "空白pdf1"),
                                             documentNamed("zeri1.canvas", "zeri1"),
                                             documentNamed("ZERI2.canvas", "我的画布")};
  EXPECT_EQ(WorkspaceDocumentAdder::_blankPdfFileName(documents, QDir(folder.path())), "空白pdf3.pdf");
  EXPECT_EQ(WorkspaceDocumentAdder::_canvasAliasName(documents, QDir(folder.path())), "zeri4");
  EXPECT_EQ(WorkspaceDocumentAdder::_canvasAliasName({}, QDir(folder.path())), "zeri1");
}

class WorkspaceDocumentAdderTest : public ReposTest {
 protected:
  void SetUp() override {
    workspace->studySet = StudySet{.id = "00000000-0000-4000-8000-000000000001", .name = "集", .dir = {}};
    // The container is shared by the whole process, so whatever is put in here has to be taken out
    // again in TearDown, or the next test would find it.
    tk::Container::instance().put<DocumentController>(workspace);
    tk::Container::instance().put(std::make_shared<CommandManager>());
    host = new tk::OverlayHost(window);
    window.resize(800, 600);
    window.show();
    folder = run(workspace->studySet.directoryAsync());
    adder = WorkspaceDocumentAdder::attach(workspace->studySet, window,
                                           [this](const QString& text) { notices << text; });
  }
  void TearDown() override {
    tk::Container::instance().remove<CommandManager>();
    // A test may already have removed the controller to play the case without a document view.
    if (tk::Container::instance().isRegistered<DocumentController>())
      tk::Container::instance().remove<DocumentController>();
  }

  // Writes a one-page PDF outside the set's folder, so a file found in the folder later was put
  // there by the adder. The painter is destroyed before the writer, which completes the file by
  // the time the path is returned.
  QString writePdf(const QString& name) {
    const QString path = outside.filePath(name);
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(100, 100, name);
    return path;
  }
  QStringList listed() const {
    QStringList names;
    for (const StudyDocument& document : workspace->listed) names << document.filePathName;
    return names;
  }

  std::shared_ptr<FakeDocumentController> workspace = std::make_shared<FakeDocumentController>();
  QWidget window;
  tk::OverlayHost* host = nullptr;
  QString folder;
  QTemporaryDir outside;
  // Texts the adder reported, in order. Tests compare the whole list, so an extra notice fails
  // them too.
  QStringList notices;
  std::shared_ptr<WorkspaceDocumentAdder> adder;
};

TEST_F(WorkspaceDocumentAdderTest, ABlankPdfAndACanvasAreAddedThroughTheUndoHistory) {
  run(adder->_addBlankPdfAsync());
  run(adder->_addInfiniteCanvasAsync());
  EXPECT_EQ(listed(), (QStringList{"空白pdf1.pdf", "zeri1.canvas"}));
  EXPECT_EQ(workspace->listed.front().aliasName, "空白pdf1");
  EXPECT_EQ(workspace->listed.back().type, DocumentType::infiniteCanvas);
  const auto blank = run(PdfDocument::openFile(QDir(folder).filePath("空白pdf1.pdf")));
  ASSERT_EQ(blank->pages().size(), 1u);
  // The page size is in points: 595 by 842 is A4 portrait.
  EXPECT_EQ(blank->pages().front()->size(), QSizeF(595, 842));
  run(blank->dispose());
  // A new canvas is an entry in the list without a file in the folder, unlike the blank PDF.
  EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("zeri1.canvas")));
  EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
}

TEST_F(WorkspaceDocumentAdderTest, ARefusedAddRemovesTheWrittenFileAndSaysSo) {
  workspace->refuseWrites = true;
  run(adder->_addBlankPdfAsync());
  EXPECT_TRUE(listed().isEmpty());
  // A leftover file would also count as a used name, and the next blank PDF would become number 2.
  EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("空白pdf1.pdf")));
  EXPECT_EQ(notices, QStringList{"添加文档失败"});
}

TEST_F(WorkspaceDocumentAdderTest, DroppedFilesAreAddedAndAKnownNameAsksFirst) {
  workspace->listed.push_back(documentNamed("讲义.pdf", "讲义"));
  bool finished = false;
  // The add cannot go through run here, because it waits for a dialog the test has yet to answer.
  // The lambda captures nothing and takes the adder and the files as parameters, which are copied
  // into the coroutine frame; captures would die with the temporary lambda at the first
  // suspension.
  [](std::shared_ptr<WorkspaceDocumentAdder> adder, QStringList files, bool& done) -> QCoro::Task<> {
    co_await adder->_handleDroppedPdfFilesAsync(files);
    // The second name differs from the listed one in the case of its extension alone and must
    // still count as known.
    done = true;
  }(adder, {writePdf("新.pdf"), writePdf("讲义.PDF")}, finished);
  DocumentConflictDialog* conflict = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // The dialog has no meta-object of its own: findChild would take any widget.
    conflict = dynamic_cast<DocumentConflictDialog*>(window.findChild<QWidget*>("documentConflictDialog"));
    return conflict && conflict->isVisible();
  }));
  // The new file is already listed while the question about the other one is still open.
  EXPECT_EQ(listed(), (QStringList{"讲义.pdf", "新.pdf"}));
  EXPECT_EQ(conflict->fileName, "讲义.pdf");
  // The buttons are named after the number of their action, so the name follows the enum if its
  // values change.
  conflict->findChild<QPushButton*>(QStringLiteral("action_%1").arg(int(DocumentConflictAction::openExisting)))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }));
  EXPECT_TRUE(workspace->calls.contains("open 讲义.pdf"));
  EXPECT_EQ(listed(), (QStringList{"讲义.pdf", "新.pdf"}));
  // The listed 讲义.pdf was entered without a file, so its absence here shows that choosing the
  // existing document copied nothing.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"新.pdf"});
}

// Nothing here calls the adder itself: the drop enters at the window and reaches the adder
// attached in SetUp through the drop service.
TEST_F(WorkspaceDocumentAdderTest, AFileDroppedOnTheWindowGoesIntoTheOpenSet) {
  MainWindowFileDrop::install(window, WindowsPdfDropService::instance());
  ASSERT_TRUE(dropFiles(window, {writePdf("新.pdf")}));
  // The drop returns before the document is added, so the list is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{"新.pdf"}; }));
  EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("新.pdf")));
  EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
}

// Signed out, an Office document is never added and the user learns why;
// the sign-in problem also holds for the rest of the drop.
TEST_F(WorkspaceDocumentAdderTest, ADroppedOfficeDocumentNeedsASignIn) {
  const QString office = outside.filePath("报告.docx");
  touch(office);
  // The Office document comes first on purpose: the valid PDF after it must be left out as well,
  // with a single notice for both.
  run(adder->_handleDroppedPdfFilesAsync({office, writePdf("新.pdf")}));
  EXPECT_EQ(notices, QStringList{"导入 Office 文档需要先登录账号"});
  EXPECT_TRUE(listed().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("报告.pdf")));
}

// Neither would ever show in the document view: a file that only bears the
// name, and a PDF that needs a password, which the view cannot ask for.
TEST_F(WorkspaceDocumentAdderTest, AFileThatDoesNotOpenAsPdfIsRefusedWhetherDroppedOrPicked) {
  std::vector<tk::test::FileNamedPdf> files = tk::test::writeFilesNamedPdf(outside.path());
  const QString secret = test_pdf::encrypt(writePdf("机密.pdf"), "secret");
  const QString passwordReason = "“机密.pdf.encrypted.pdf”受密码保护，请先移除密码再导入";
  for (const auto& file : files) {
    SCOPED_TRACE(file.kind);
    // Cleared for each file, so the comparison below sees the notices of this one drop.
    notices.clear();
    run(adder->_handleDroppedPdfFilesAsync({file.path}));
    EXPECT_EQ(notices,
              QStringList{QStringLiteral("导入外部文件失败：“%1”不是有效的 PDF 文件").arg(QFileInfo(file.path).fileName())});
  }
  notices.clear();
  run(adder->_handleDroppedPdfFilesAsync({secret}));
  EXPECT_EQ(notices, QStringList{"导入外部文件失败：" + passwordReason});

  notices.clear();
  bool finished = false;
  // Runs beside the test, since the add stays suspended until a file is picked. Adder and flag are
  // parameters, not captures, for the same lifetime reason as in the conflict test.
  [](std::shared_ptr<WorkspaceDocumentAdder> adder, bool& done) -> QCoro::Task<> {
    co_await adder->_pickAndAddDocumentAsync();
    done = true;
  }(adder, finished);
  ASSERT_TRUE(tk::test::pickInFileDialog(secret));
  ASSERT_TRUE(tk::test::eventually([&] { return finished; }, "the add"));
  // The reason is the same as for the drop, but the words before it tell picking from dropping.
  EXPECT_EQ(notices, QStringList{"添加文档失败：" + passwordReason});
  // The fixture's callback merely collects text, so the notice is shown by hand for the picture.
  StudyDetailNotice::show(window, notices.front());
  tk::test::saveShotsAtEachRatio(window, "workspace_add_refused");

  EXPECT_TRUE(listed().isEmpty());
  // No call at all reached the document controller: the refusal comes before the workspace is
  // touched.
  EXPECT_TRUE(workspace->calls.isEmpty()) << workspace->calls.join('\n').toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

TEST_F(WorkspaceDocumentAdderTest, WithoutTheDocumentViewNothingIsAddedAndTheUserIsTold) {
  // The adder was attached while the controller was still registered, so this holds only if it
  // looks the controller up when an add starts.
  tk::Container::instance().remove<DocumentController>();
  run(adder->_showAddDocumentDialog());
  run(adder->_handleDroppedPdfFilesAsync({writePdf("新.pdf")}));
  EXPECT_EQ(notices, (QStringList{adder->unavailableNotice, adder->unavailableNotice}));
}

}  // namespace
