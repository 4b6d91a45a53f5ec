/*
 * Rethrows a captured exception so that it can be told apart by type: the two failures a user can
 * act on become notices, and everything else is left to the caller.
 */
#include "services/import/document_import_failure.h"

#include "api/document_import_exceptions.h"

bool DocumentImportFailure::showIfKnown(std::exception_ptr failure, const Notices& notices) {
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentImportLoginRequiredException&) {
    notices.warning(QStringLiteral("导入 Office 文档需要先登录账号"));
    return true;
  } catch (const DocumentImportFileTooLargeException&) {
    notices.error(QStringLiteral("文件过大，Office 文档不能超过 50 MB"));
    return true;
  } catch (...) {
    return false;
  }
}
