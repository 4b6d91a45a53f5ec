/*
 * Holds a study set's document list and the path of the active document, both announced through
 * observables. loadAsync() replaces the list, raises the revision and then activates a document;
 * activatedDocument() looks the active path up in the current list.
 */
#include "pages/study/workspace_documents.h"

#include "database/repos/study_document_repos.h"

#include <algorithm>

WorkspaceDocuments::WorkspaceDocuments(QString studySetId) : _studySetId(std::move(studySetId)) {}

QCoro::Task<> WorkspaceDocuments::loadAsync(std::optional<QString> firstFilePathName) {
  // Keeps this object alive while the coroutine is suspended in the query.
  auto self = shared_from_this();
  _documents = co_await StudyDocumentRepos().getListAsync(_studySetId);
  // Raised after the list is replaced, so observers read the new rows; an empty result is
  // announced too.
  documentsRevision.set(documentsRevision.value() + 1);
  if (_documents.empty()) co_return;
  const bool wanted = firstFilePathName && std::any_of(_documents.begin(), _documents.end(), [&](const auto& d) {
                        return d.filePathName == *firstFilePathName;
                      });
  activate(wanted ? *firstFilePathName : _documents.front().filePathName);
}

// Returns a copy, or nothing when no row has the active path.
std::optional<StudyDocument> WorkspaceDocuments::activatedDocument() const {
  const auto found = std::find_if(_documents.begin(), _documents.end(),
                                  [&](const StudyDocument& d) { return d.filePathName == activeFilePathName.value(); });
  return found == _documents.end() ? std::nullopt : std::optional(*found);
}

void WorkspaceDocuments::activate(const QString& filePathName) { activeFilePathName.set(filePathName); }
