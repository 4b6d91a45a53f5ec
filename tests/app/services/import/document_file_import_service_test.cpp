#include "services/import/document_file_import_service.h"

#include "controllers/auth_controller.h"
#include "services/import/document_import_exceptions.h"
#include "support/run_task.h"
#include "toolkit/di/container.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

std::optional<ImportedPdfFile> prepare(const QString& file, std::optional<QString> displayName = std::nullopt) {
  return tk::test::run(DocumentFileImportService::instance().prepareAsync(file, std::move(displayName)));
}

TEST(DocumentFileImportServiceTest, APdfIsTakenAsItIs) {
  const auto plain = prepare("/data/讲义.PDF");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->file, "/data/讲义.PDF");
  EXPECT_EQ(plain->displayName, "讲义.PDF");
  EXPECT_FALSE(plain->isConverted);
  EXPECT_EQ(prepare("/data/讲义.pdf", QStringLiteral("讲义(1).pdf"))->displayName, "讲义(1).pdf");
}

TEST(DocumentFileImportServiceTest, OtherFilesAreRefusedAndOfficeDocumentsAreNotConverted) {
  try {
    prepare("/data/notes.txt");
    ADD_FAILURE() << "a text file was prepared";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "仅支持 PDF、DOC、DOCX、PPT、PPTX");
  }
  EXPECT_THROW(prepare("/data/报告.docx"), DocumentImportLoginRequiredException);

  auto auth = std::make_shared<AuthController>();
  auth->session.set(AccountSession{});
  tk::Container::instance().put(auth);
  struct Unregister {
    ~Unregister() { tk::Container::instance().remove<AuthController>(true); }
  } unregister;
  try {
    prepare("/data/slides.PPTX");
    ADD_FAILURE() << "an Office document was prepared";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "文件转换失败");
  }
}

}  // namespace
