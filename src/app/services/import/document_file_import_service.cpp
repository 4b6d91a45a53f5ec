#include "services/import/document_file_import_service.h"

#include "controllers/auth_controller.h"
#include "services/import/document_import_exceptions.h"
#include "services/import/pdf_import_check.h"
#include "services/import/supported_import_file.h"
#include "toolkit/di/container.h"
#include "utils/state_error.h"

#include <QFileInfo>

DocumentFileImportService& DocumentFileImportService::instance() {
  static DocumentFileImportService service;
  return service;
}

bool DocumentFileImportService::isSignedIn(const AuthController* auth) {
  return auth != nullptr && auth->session.value().has_value();
}

QCoro::Task<std::optional<ImportedPdfFile>> DocumentFileImportService::prepareAsync(QString sourceFile,
                                                                                   std::optional<QString> displayName) {
  const auto type = SupportedImportFile::fromName(sourceFile);
  if (!type) throw StateError(QStringLiteral("仅支持 PDF、DOC、DOCX、PPT、PPTX"));
  if (*type == SupportedImportFileType::pdf) {
    co_await PdfImportCheck::ensureOpensAsync(sourceFile);
    co_return ImportedPdfFile{sourceFile, displayName.value_or(QFileInfo(sourceFile).fileName()), false};
  }
  tk::Container& container = tk::Container::instance();
  const auto auth = container.isRegistered<AuthController>() ? container.find<AuthController>() : nullptr;
  if (!isSignedIn(auth.get())) throw DocumentImportLoginRequiredException();
  throw StateError(QStringLiteral("文件转换失败"));
}
