/*
 * Runs the picker service against a scripted dialog: a coroutine that records the filter it was
 * given and then waits on a promise the test controls. A test first sets the answer with
 * `willPick`, or leaves the promise open to keep the dialog pending, then runs a pick and compares
 * the result and the notices shown. The last test leaves the script aside and sends the shared
 * service instance through a real file dialog.
 */
#include "services/import/device_pdf_picker_service.h"
#include "support/file_dialog_pick.h"
#include "support/home_window.h"
#include "support/run_task.h"
#include "support/shown_notices.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>

namespace {

class DevicePdfPickerServiceTest : public ::testing::Test {
 protected:
  QString file(const QString& name) {
    const QString path = folder.filePath(name);
    QFile created(path);
    created.open(QIODevice::WriteOnly);
    return path;
  }

  // The dialog answers with `picked` once `answer` is given.
  DevicePdfPickerService service{[this](QString filter) -> QCoro::Task<QStringList> {
    // Recorded before the wait, so `filters` also counts a dialog that is still unanswered.
    filters << filter;
    co_return co_await answer.future();
  }};

  void willPick(QStringList picked) {
    // A finished promise takes no further results, so each pick gets a new one. It is finished
    // before the service asks, and the await then has its answer at once.
    answer = QPromise<QStringList>();
    answer.start();
    answer.addResult(picked);
    answer.finish();
  }

  tk::test::HomeWindow window;
  tk::test::ShownNotices notices;
  QTemporaryDir folder;
  QPromise<QStringList> answer;
  QStringList filters;
};

TEST_F(DevicePdfPickerServiceTest, APickedDocumentComesWithItsNameAndUnusablePicksSayWhy) {
  const QString scan = file("SCAN.PDF");
  struct Case {
    QStringList picked;
    std::optional<QString> result;
    QString error;
  };
  // An empty list is a cancelled dialog and stays silent, while a blank path is reported. The bare
  // name ".pdf" is refused although it ends in a supported extension, and a missing file gets the
  // notice about types here.
  for (const Case& c : {Case{{scan}, scan, {}}, Case{{file("报告.docx")}, folder.filePath("报告.docx"), {}},
                        Case{{}, std::nullopt, {}}, Case{{"  "}, std::nullopt, "无法读取文件路径"},
                        Case{{file("讲义.TXT")}, std::nullopt, "仅支持 PDF、DOC、DOCX、PPT、PPTX"},
                        Case{{file(".pdf")}, std::nullopt, "仅支持 PDF、DOC、DOCX、PPT、PPTX"},
                        Case{{folder.filePath("gone.pdf")}, std::nullopt, "仅支持 PDF、DOC、DOCX、PPT、PPTX"}}) {
    willPick(c.picked);
    const auto picked = tk::test::run(service.pickDocumentAsync());
    EXPECT_EQ(picked ? std::optional(picked->file) : std::nullopt, c.result);
    if (picked) EXPECT_EQ(picked->displayName, QFileInfo(*c.result).fileName());
    if (c.error.isEmpty())
      EXPECT_TRUE(notices.noneNewWithin(0)) << tk::test::ShownNotices::textsOnScreen().join(" | ").toStdString();
    else
      EXPECT_TRUE(notices.await(c.error));
  }
  EXPECT_TRUE(filters.front().contains("*.pdf *.PDF"));
  EXPECT_TRUE(filters.front().contains("*.pptx *.PPTX"));
}

TEST_F(DevicePdfPickerServiceTest, APdfPickChecksOnlyThatTheFileExists) {
  willPick({folder.filePath("gone.pdf")});
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  EXPECT_TRUE(notices.await("PDF 文件不存在"));
  willPick({"\t"});
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  EXPECT_TRUE(notices.await("无法读取 PDF 文件路径"));
  // The extension is not looked at in this picker: an existing "odd.bin" passes without a notice.
  willPick({file("odd.bin")});
  EXPECT_TRUE(tk::test::run(service.pickPdfAsync()));
  EXPECT_TRUE(notices.noneNewWithin(0));
  EXPECT_EQ(filters.back(), "PDF (*.pdf *.PDF)");
}

TEST_F(DevicePdfPickerServiceTest, OneDialogAtATime) {
  // Started but without a result, the promise keeps the first dialog open. The second pick must
  // come back empty without reaching the dialog, so one filter is recorded.
  answer.start();
  auto first = service.pickDocumentAsync();
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  EXPECT_EQ(filters.size(), 1);
  answer.addResult(QStringList{file("a.pdf")});
  answer.finish();
  EXPECT_TRUE(tk::test::run(std::move(first)));
  // Once the first pick has ended, the service must open a dialog again.
  willPick({file("b.pdf")});
  EXPECT_TRUE(tk::test::run(service.pickPdfAsync()));
}

// The app's own pickers, through the system's open-file dialog: a file of
// no supported type, or one that went once it was picked, and what the
// notice says.
TEST_F(DevicePdfPickerServiceTest, TheAppsPickersShowWhyAPickIsRefused) {
  using Pick = QCoro::Task<std::optional<DevicePdfPickResult>> (DevicePdfPickerService::*)();
  struct Case {
    Pick pick;
    QString name;
    bool vanishes;
    QString notice;
  };
  for (const Case& c : {Case{&DevicePdfPickerService::pickDocumentAsync, "讲义.TXT", false, "仅支持 PDF、DOC、DOCX、PPT、PPTX"},
                        Case{&DevicePdfPickerService::pickDocumentAsync, "讲义.pdf", true, "仅支持 PDF、DOC、DOCX、PPT、PPTX"},
                        Case{&DevicePdfPickerService::pickPdfAsync, "页面.pdf", true, "PDF 文件不存在"}}) {
    const QString path = file(c.name);
    // The task starts running when called, so the dialog is already on its way while `picking`
    // holds the unfinished pick for the later `run`.
    auto picking = (DevicePdfPickerService::instance().*c.pick)();
    ASSERT_TRUE(tk::test::pickInFileDialog(path));
    // Gone once the dialog has closed, before the pick is looked at.
    if (c.vanishes) QFile::remove(path);
    EXPECT_FALSE(tk::test::run(std::move(picking))) << c.name.toStdString();
    EXPECT_TRUE(notices.await(c.notice)) << c.name.toStdString();
  }
}

}  // namespace
