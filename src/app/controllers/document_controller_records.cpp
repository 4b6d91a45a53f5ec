// The document records of DocumentControllerImpl and its support of
// document deletion.
#include "controllers/document_controller_impl.h"
#include "database/repos/study_document_repos.h"
#include "database/repos/study_document_visual_info_repos.h"

#include <algorithm>

// Overwrites the copies whose path matches and leaves their places in the lists alone. A path
// found nowhere changes nothing, and no entry is added.
void DocumentControllerImpl::_replaceEverywhere(const StudyDocument& document) {
  const auto replace = [&](StudyDocument& held) {
    // The argument may itself be an element of _documents, as when a matrix is saved. That element
    // is then assigned to itself, which leaves it as it is.
    if (held.filePathName == document.filePathName) held = document;
  };
  std::for_each(_documents.begin(), _documents.end(), replace);
  std::for_each(_opened.begin(), _opened.end(), replace);
  for (auto& shown : _displayed) {
    if (shown) replace(*shown);
  }
}

// Writes first and touches memory only on success, so a failed write leaves the lists unchanged
// and notifies nobody. The path is a reference and may be read only before the first co_await: the
// callers return this task directly, and their own string is gone when it resumes.
QCoro::Task<bool> DocumentControllerImpl::_replaceDocumentAsync(const QString& filePathName,
                                                              StudyDocument::Changes changes) {
  auto self = shared_from_this();
  const StudyDocument* document = _find(filePathName);
  if (!document) co_return false;
  // A separate copy, because the pointer into the list may be stale after the write.
  const StudyDocument changed = document->copyWith(changes);
  if (!co_await StudyDocumentRepos().updateAsync(changed)) co_return false;
  _replaceEverywhere(changed);
  _notify();
  co_return true;
}

QCoro::Task<bool> DocumentControllerImpl::renameDocumentAsync(QString filePathName, QString aliasName) {
  return _replaceDocumentAsync(filePathName, {.aliasName = aliasName});
}

QCoro::Task<bool> DocumentControllerImpl::updateDocumentKuotuAsync(QString filePathName, qint64 kuotuLeft,
                                                                  qint64 kuotuRight) {
  return _replaceDocumentAsync(filePathName, {.kuotuLeft = kuotuLeft, .kuotuRight = kuotuRight});
}

QCoro::Task<bool> DocumentControllerImpl::updateDocumentVerticalMarginsAsync(QString filePathName, qint64 kuotuBottom,
                                                                            DocumentPageMargins pageMargins,
                                                                            qint64 kuotuTop) {
  // All three values go into one change, so a single write and a single notification cover them.
  return _replaceDocumentAsync(filePathName,
                               {.kuotuTop = kuotuTop, .kuotuBottom = kuotuBottom, .pageMargins = pageMargins});
}

// Listed documents come first in the given order, unknown paths are skipped, and unlisted
// documents follow in their present order. With A, B, C, D held, the list D, X, B gives D, B, A,
// C.
QCoro::Task<bool> DocumentControllerImpl::reorderDocumentsAsync(QStringList filePathNames) {
  auto self = shared_from_this();
  std::vector<StudyDocument> ordered;
  for (const QString& key : filePathNames) {
    if (const StudyDocument* document = _find(key)) ordered.push_back(*document);
  }
  for (const StudyDocument& document : _documents) {
    if (!filePathNames.contains(document.filePathName)) ordered.push_back(document);
  }
  // Built from the result and not from the argument, so the stored order has no unknown paths and
  // includes the unlisted documents.
  QStringList order;
  for (const StudyDocument& document : ordered) order << document.filePathName;
  _documents = std::move(ordered);
  _visualInfo = _visualInfo.copyWith({.documentOrder = order});
  _notify();
  // The new order is already held and announced at this point; the result tells only whether the
  // row was written.
  co_return co_await StudyDocumentVisualInfoRepos().updateAsync(_visualInfo);
}

// A document already in the set is not inserted again, only opened. If the insert fails, the list
// stays as it was and nothing is opened.
QCoro::Task<void> DocumentControllerImpl::addDocumentAsync(StudyDocument document) {
  auto self = shared_from_this();
  if (!_find(document.filePathName)) {
    if (!co_await StudyDocumentRepos().insertAsync(document)) co_return;
    _documents.push_back(document);
    _notify();
  }
  // Opens the held record and not the argument, which for a known path may carry other field
  // values. The lookup finds it, as it was either there before or has just been added.
  co_await openDocumentAsync(*_find(document.filePathName));
}

// With A and B displayed at widths 0.3 and 0.7, deleting A leaves B alone; its 0.7 is normalised
// to 1.0 and the active index becomes 0.
StudyDocumentVisualInfo DocumentControllerImpl::buildVisualInfoAfterDelete(const QString& filePathName) const {
  QStringList opened = _visualInfo.openedDocuments;
  opened.removeAll(filePathName);
  std::vector<std::optional<QString>> displayed;
  std::vector<double> widths;
  for (size_t index = 0; index < _visualInfo.displayDocuments.size(); ++index) {
    // Skips the viewport and its width together, which keeps both lists aligned. Empty viewports
    // never equal a path, so they stay.
    if (_visualInfo.displayDocuments[index] == filePathName) continue;
    displayed.push_back(_visualInfo.displayDocuments[index]);
    if (index < _visualInfo.pdfViewPortWidths.size()) widths.push_back(_visualInfo.pdfViewPortWidths[index]);
  }
  // At least one viewport must remain. It shows the first tab still open, or nothing when no tab
  // is left, at full width.
  if (displayed.empty()) {
    displayed = {opened.isEmpty() ? std::nullopt : std::optional(opened.front())};
    widths = {1.0};
  }
  normaliseWidths(widths);
  auto layers = _visualInfo.activeLayerIds;
  std::erase_if(layers, [&](const auto& entry) { return entry.first == filePathName; });
  const qint64 lastViewport = qint64(displayed.size()) - 1;
  // The active index is capped at the last remaining viewport: index 2 of three becomes 1 when one
  // viewport goes.
  return _visualInfo.copyWith({.openedDocuments = opened,
                               .displayDocuments = displayed,
                               .pdfViewPortWidths = widths,
                               .activatedViewPortIndex = std::min(_visualInfo.activatedViewPortIndex, lastViewport),
                               .activeLayerIds = layers});
}

void DocumentControllerImpl::detachDocumentRuntimeBeforeDelete(const QString& filePathName,
                                                              const StudyDocumentVisualInfo& visualInfo) {
  // Filters into a new list, so that _apply receives the remaining documents and the matching row
  // in one step.
  std::vector<StudyDocument> remaining;
  std::copy_if(_documents.begin(), _documents.end(), std::back_inserter(remaining),
               [&](const StudyDocument& d) { return d.filePathName != filePathName; });
  _apply(std::move(remaining), visualInfo);
}
