#pragma once

#include "services/import/imported_pdf_file.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class AuthController;

// Turns a chosen file into the PDF an import copies: a PDF as it is, once it
// opened without a password. Office documents need the conversion server,
// which this build does not reach: a signed-out user is asked to sign in, a
// signed-in one learns that the file could not be converted.
class DocumentFileImportService {
 public:
  static DocumentFileImportService& instance();

  // Nothing when the user cancelled a conversion. Raises StateError for a
  // file of no supported type, for a PDF that does not open without a
  // password, and "文件转换失败" for an Office document while signed in;
  // DocumentImportLoginRequiredException for one while signed out.
  QCoro::Task<std::optional<ImportedPdfFile>> prepareAsync(QString sourceFile,
                                                           std::optional<QString> displayName = std::nullopt);

  // Whether an account is signed in; no controller counts as signed out.
  static bool isSignedIn(const AuthController* auth);
};
