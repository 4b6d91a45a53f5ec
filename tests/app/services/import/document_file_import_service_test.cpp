/*
 * Checks what the import service decides on its own, before a conversion is involved. Files go
 * through `prepare`, which runs the service's coroutine to its end and lets its exceptions
 * through, while `refusal` turns a refusal into its message for comparing. PDFs must open without
 * a password, Office documents need a sign-in, and other types are turned away.
 */
#include "services/import/document_file_import_service.h"

#include "folira/pdfium/support/test_pdf.h"
#include "api/document_import_exceptions.h"
#include "support/files_named_pdf.h"
#include "support/run_task.h"
#include "base/state_error.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::optional<ImportedPdfFile> prepare(const QString& file, std::optional<QString> displayName = std::nullopt) {
  return tk::test::run(DocumentFileImportService::instance().prepareAsync(file, std::move(displayName)));
}

QString refusal(const QString& file) {
  try {
    prepare(file);
  } catch (const StateError& error) {
    return error.message();
  }
  // Stands for a file that was accepted, so a missing refusal shows up as a plain text mismatch.
  return QStringLiteral("prepared");
}

TEST(DocumentFileImportServiceTest, APdfIsTakenAsItIs) {
  QTemporaryDir folder;
  const QString file = tk::test::writePlainPdf(folder.filePath("讲义.PDF"));
  const auto plain = prepare(file);
  ASSERT_TRUE(plain);
  // The path comes back unchanged: a PDF is used where it lies and not copied.
  EXPECT_EQ(plain->file, file);
  EXPECT_EQ(plain->displayName, "讲义.PDF");
  EXPECT_FALSE(plain->isConverted);
  // A name given by the caller wins over the file's own name.
  EXPECT_EQ(prepare(file, QStringLiteral("讲义(1).pdf"))->displayName, "讲义(1).pdf");
}

// Each would become a document that never shows.
TEST(DocumentFileImportServiceTest, AFileThatDoesNotOpenAsPdfWithoutAPasswordIsRefused) {
  QTemporaryDir folder;
  for (const auto& file : tk::test::writeFilesNamedPdf(folder.path())) {
    SCOPED_TRACE(file.kind);
    EXPECT_EQ(refusal(file.path), QStringLiteral("“%1”不是有效的 PDF 文件").arg(QFileInfo(file.path).fileName()));
  }
  const QString secret = test_pdf::encrypt(tk::test::writePlainPdf(folder.filePath("机密.pdf")), "secret");
  EXPECT_EQ(refusal(secret), QStringLiteral("“%1”受密码保护，请先移除密码再导入").arg(QFileInfo(secret).fileName()));
  EXPECT_EQ(refusal(folder.filePath("已删除.pdf")), QStringLiteral("找不到文件“已删除.pdf”"));
}

// Conversion itself is tested against the loopback server on its own.
TEST(DocumentFileImportServiceTest, OtherFilesAreRefusedAndOfficeDocumentsNeedASignIn) {
  try {
    // The notice is about the type, not about a missing file: the name is judged first.
    prepare("/data/notes.txt");
    ADD_FAILURE() << "a text file was prepared";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "仅支持 PDF、DOC、DOCX、PPT、PPTX");
  }
  EXPECT_THROW(prepare("/data/报告.docx"), DocumentImportLoginRequiredException);
}

}  // namespace
