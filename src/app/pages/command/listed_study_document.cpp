/*
 * Searches the registered document controller's list for a file key and hands back a copy, which
 * does not follow later changes to the list.
 */
#include "pages/command/listed_study_document.h"

#include "controllers/document_controller.h"
#include "base/registered_controller.h"

#include <algorithm>

std::optional<StudyDocument> listedStudyDocument(const QString& filePathName) {
  const auto documents = registeredController<DocumentController>();
  if (!documents) return std::nullopt;
  const auto& listed = documents->documents();
  const auto found = std::find_if(listed.begin(), listed.end(),
                                  [&](const StudyDocument& document) { return document.filePathName == filePathName; });
  // An unknown key gives the same empty result as a missing controller.
  if (found == listed.end()) return std::nullopt;
  return *found;
}
