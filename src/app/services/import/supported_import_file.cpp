#include "services/import/supported_import_file.h"

#include <QFileInfo>
#include <QHash>

std::optional<SupportedImportFileType> SupportedImportFile::fromName(const QString& nameOrPath) {
  static const QHash<QString, SupportedImportFileType> byExtension = {
      {QStringLiteral("pdf"), SupportedImportFileType::pdf},   {QStringLiteral("doc"), SupportedImportFileType::doc},
      {QStringLiteral("docx"), SupportedImportFileType::docx}, {QStringLiteral("ppt"), SupportedImportFileType::ppt},
      {QStringLiteral("pptx"), SupportedImportFileType::pptx}};
  const auto found = byExtension.constFind(QFileInfo(nameOrPath).suffix().toLower());
  if (found == byExtension.constEnd()) return std::nullopt;
  return *found;
}
