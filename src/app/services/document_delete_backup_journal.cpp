/*
 * Converts a backup journal to JSON and back, and derives the journal's path from the backup's.
 */
#include "services/document_delete_backup_journal.h"

tk::Json DocumentDeleteBackupJournal::toMap() const {
  tk::Json paths = tk::Json::array();
  for (const QString& path : relativePaths) paths.push_back(path.toStdString());
  return {{"studySetId", studySetId.toStdString()},
          {"filePathName", filePathName.toStdString()},
          {"relativePaths", std::move(paths)}};
}

std::optional<DocumentDeleteBackupJournal> DocumentDeleteBackupJournal::fromText(const QByteArray& text) {
  const auto parsed = tk::json::tryParse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // A JsonError while reading a member becomes an empty result, so callers have one failure case
  // to test.
  try {
    DocumentDeleteBackupJournal journal{.studySetId = tk::json::textAt(*parsed, "studySetId"),
                                        .filePathName = tk::json::textAt(*parsed, "filePathName")};
    const auto paths = parsed->find("relativePaths");
    // An empty array is accepted and gives a journal without paths.
    if (paths == parsed->end() || !paths->is_array()) return std::nullopt;
    for (const auto& path : *paths) journal.relativePaths << tk::json::toText(path);
    return journal;
  } catch (const tk::JsonError&) {
    return std::nullopt;
  }
}

QString DocumentDeleteBackupJournal::pathFor(const QString& backupFolder) {
  // The suffix is appended, not swapped in: "page.pdf" gives "page.pdf.json", so dropping the last
  // extension restores the backup's name.
  return backupFolder + QStringLiteral(".json");
}
