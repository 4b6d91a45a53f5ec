#pragma once

#include "services/import/imported_pdf_file.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountSessionProvider;
class DocumentConversionProgress;

// Turns a chosen file into the PDF an import copies: a PDF as it is, once it
// opened without a password; a Word or PowerPoint document converted on the
// server for a signed-in user, with a progress dialog that can cancel it.
class DocumentFileImportService {
 public:
  static constexpr qint64 maxOfficeFileBytes = 52428800;

  static DocumentFileImportService& instance();

  // Nothing when the user cancelled a conversion. Raises StateError for a
  // file of no supported type, for a PDF that does not open without a
  // password and for a conversion the server ended without a PDF;
  // DocumentImportLoginRequiredException for an Office document while signed
  // out, DocumentImportFileTooLargeException above 50 MiB, and the server's
  // and transport's failures.
  QCoro::Task<std::optional<ImportedPdfFile>> prepareAsync(QString sourceFile,
                                                           std::optional<QString> displayName = std::nullopt);

  // Whether an account is signed in; no controller counts as signed out.
  static bool isSignedIn(const AccountSessionProvider* session);

 private:
  QCoro::Task<std::optional<ImportedPdfFile>> _convertAsync(QString sourceFile, std::optional<QString> displayName);
  static std::unique_ptr<DocumentConversionProgress> _showProgressDialog(std::function<void()> cancel);
  static QString _stageMessage(const QString& stage);
  static QCoro::Task<> _deleteTaskBestEffortAsync(QString taskId);
  static void _deleteFileBestEffort(const QString& path);
};
