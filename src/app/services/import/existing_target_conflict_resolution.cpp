/*
 * Decides whether an incoming document opens, replaces or joins the ones already in a study set.
 * The wanted PDF name is compared with the set's documents first; the user is asked only on a
 * match, and the answer is turned into a resolution. Nothing is written here: the result only
 * tells the importer what to do.
 */
#include "services/import/existing_target_conflict_resolution.h"

#include "services/import/external_pdf_file_names.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QCoro::Task<std::optional<ExistingTargetConflictResolution>> ExistingTargetConflictResolution::resolveAsync(
    std::vector<StudyDocument> documents, QString studySetFolder, QString displayName, Ask ask,
    qint64 nowMilliseconds) {
  // The source's extension is dropped before normalising, so "report.docx" is compared, and
  // stored, as "report.pdf".
  const QString wanted =
      ExternalPdfFileNames::_normalizePdfFileName(QFileInfo(displayName).completeBaseName(), nowMilliseconds);
  QStringList reserved;
  for (const StudyDocument& document : documents) reserved << document.filePathName;
  const auto uniqueName = [&] {
    return ExternalPdfFileNames::_resolveUniquePdfFileName(wanted, QDir(studySetFolder), reserved, nowMilliseconds);
  };
  const auto existing = std::find_if(documents.begin(), documents.end(), [&](const StudyDocument& document) {
    return document.filePathName.compare(wanted, Qt::CaseInsensitive) == 0;
  });
  // The name still goes through uniqueName, because a file in the folder may hold it although no
  // document of the set does.
  if (existing == documents.end()) co_return ExistingTargetConflictResolution{std::nullopt, uniqueName(), false};
  const StudyDocument document = *existing;
  const std::optional<DocumentConflictAction> action = co_await ask(wanted);
  if (!action) co_return std::nullopt;
  switch (*action) {
    case DocumentConflictAction::openExisting:
      co_return ExistingTargetConflictResolution{document, std::nullopt, false};
    case DocumentConflictAction::replaceExisting:
      co_return ExistingTargetConflictResolution{document, std::nullopt, true};
    case DocumentConflictAction::importCopy:
      co_return ExistingTargetConflictResolution{std::nullopt, uniqueName(), false};
  }
  // An action outside the three cases counts as a dismissed question.
  co_return std::nullopt;
}
