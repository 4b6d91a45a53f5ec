#include "services/import/device_pdf_picker_service.h"
#include "support/run_task.h"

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
                                   filters << filter;
                                   co_return co_await answer.future();
                                 },
                                 [this](const QString& text) { errors << text; }};

  void willPick(QStringList picked) {
    answer = QPromise<QStringList>();
    answer.start();
    answer.addResult(picked);
    answer.finish();
  }

  QTemporaryDir folder;
  QPromise<QStringList> answer;
  QStringList filters;
  QStringList errors;
};

TEST_F(DevicePdfPickerServiceTest, APickedDocumentComesWithItsNameAndUnusablePicksSayWhy) {
  const QString scan = file("SCAN.PDF");
  struct Case {
    QStringList picked;
    std::optional<QString> result;
    QString error;
  };
  for (const Case& c : {Case{{scan}, scan, {}}, Case{{file("报告.docx")}, folder.filePath("报告.docx"), {}},
                        Case{{}, std::nullopt, {}}, Case{{"  "}, std::nullopt, "无法读取文件路径"},
                        Case{{file("讲义.TXT")}, std::nullopt, "仅支持 PDF、DOC、DOCX、PPT、PPTX"},
                        Case{{folder.filePath("gone.pdf")}, std::nullopt, "仅支持 PDF、DOC、DOCX、PPT、PPTX"}}) {
    errors.clear();
    willPick(c.picked);
    const auto picked = tk::test::run(service.pickDocumentAsync());
    EXPECT_EQ(picked ? std::optional(picked->file) : std::nullopt, c.result);
    if (picked) EXPECT_EQ(picked->displayName, QFileInfo(*c.result).fileName());
    EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
  }
  EXPECT_TRUE(filters.front().contains("*.pdf *.PDF"));
  EXPECT_TRUE(filters.front().contains("*.pptx *.PPTX"));
}

TEST_F(DevicePdfPickerServiceTest, APdfPickChecksOnlyThatTheFileExists) {
  willPick({folder.filePath("gone.pdf")});
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  willPick({"\t"});
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  EXPECT_EQ(errors, (QStringList{"PDF 文件不存在", "无法读取 PDF 文件路径"}));
  willPick({file("odd.bin")});
  EXPECT_TRUE(tk::test::run(service.pickPdfAsync()));
  EXPECT_EQ(filters.back(), "PDF (*.pdf *.PDF)");
}

TEST_F(DevicePdfPickerServiceTest, OneDialogAtATime) {
  answer.start();
  auto first = service.pickDocumentAsync();
  EXPECT_FALSE(tk::test::run(service.pickPdfAsync()));
  EXPECT_EQ(filters.size(), 1);
  answer.addResult(QStringList{file("a.pdf")});
  answer.finish();
  EXPECT_TRUE(tk::test::run(std::move(first)));
  willPick({file("b.pdf")});
  EXPECT_TRUE(tk::test::run(service.pickPdfAsync()));
}

}  // namespace
