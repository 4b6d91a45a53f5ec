/*
 * Wraps the study sets' password dialog as a PasswordProvider; every call opens a new prompt that
 * names the file.
 */
#include "pages/import/pdf_password_prompt.h"

#include "pages/home/study_set_dialogs.h"

namespace {

QCoro::Task<std::optional<QString>> askAsync(QString displayName) {
  co_return co_await StudySetDialogs::passwordAsync(
      QStringLiteral("确定"), QStringLiteral("“%1”受密码保护，请输入它的密码。").arg(displayName),
      QStringLiteral("PDF 密码"));
}

}  // namespace

PasswordProvider PdfPasswordPrompt::forFile(QString displayName) {
  return [displayName] { return askAsync(displayName); };
}
