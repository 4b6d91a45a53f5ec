#pragma once

#include "database/models/study_document_outline.h"
#include "database/repos/repos_base.h"

#include <QHash>
#include <QSet>

#include <optional>
#include <vector>

// The outline entries of documents ("StudyDocumentOutlines"), plus two local
// tables that are never journaled: which documents had their PDF outline
// imported, and which entries are collapsed.
class StudyDocumentOutlineRepos : public ReposBase {
 public:
  QCoro::Task<std::optional<StudyDocumentOutline>> getAsync(QString id);
  // In sibling order: sortIndex, creationTime, id.
  QCoro::Task<std::vector<StudyDocumentOutline>> getListAsync(QString studySetId, QString filePathName);
  // The entry, then depth first its descendants in sibling order; each
  // entry once, even when stored parent links form a cycle.
  QCoro::Task<std::vector<StudyDocumentOutline>> getAllByRootAsync(QString id);
  QCoro::Task<bool> insertAsync(StudyDocumentOutline entry);
  QCoro::Task<bool> updateAsync(StudyDocumentOutline entry);
  // One batch; every entry is reported after it committed.
  QCoro::Task<bool> updateListAsync(std::vector<StudyDocumentOutline> entries);
  // Collapsed states of the deleted entries stay with the document.
  QCoro::Task<bool> deleteSubtreeAsync(QString id);
  // Replaces the document's entries by the PDF's outline, once per
  // document: a stored import of at least one entry is never repeated.
  QCoro::Task<bool> insertImportedListAsync(std::vector<StudyDocumentOutline> entries, QString studySetId,
                                            QString filePathName);
  QCoro::Task<std::optional<qint64>> getImportedCountAsync(QString studySetId, QString filePathName,
                                                           tk::SqlExecutor& txn);
  // Raises on failure, so that the import's transaction rolls back.
  QCoro::Task<void> markImportedAsync(QString studySetId, QString filePathName, qint64 count, tk::SqlExecutor& txn);
  QCoro::Task<QSet<QString>> getCollapsedIdsAsync(QString studySetId, QString filePathName);
  QCoro::Task<bool> setCollapsedAsync(QString studySetId, QString filePathName, QString outlineId, bool collapsed);
  QCoro::Task<bool> deleteByStudySetAsync(QString studySetId);

 private:
  // The children of each parent id, in sibling order.
  using Children = QHash<QString, std::vector<StudyDocumentOutline>>;
  static Children _groupByParent(const std::vector<StudyDocumentOutline>& entries);
  static bool _compareSiblings(const StudyDocumentOutline& a, const StudyDocumentOutline& b);
  static void _recordUpsertAsync(tk::SqlExecutor& executor, const StudyDocumentOutline& entry);
};
