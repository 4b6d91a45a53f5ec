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
  // Stores the PDF's outline as the document's entries, once per document:
  // a stored import of at least one entry is never repeated, and a
  // document that holds entries meanwhile keeps them and imports nothing.
  QCoro::Task<bool> insertImportedListAsync(std::vector<StudyDocumentOutline> entries, QString studySetId,
                                            QString filePathName);
  QCoro::Task<std::optional<qint64>> getImportedCountAsync(QString studySetId, QString filePathName,
                                                           tk::SqlExecutor& txn);
  // Outside a transaction; none when never imported.
  QCoro::Task<std::optional<qint64>> getImportedCountAsync(QString studySetId, QString filePathName);
  // Raises on failure, so that the import's transaction rolls back.
  QCoro::Task<void> markImportedAsync(QString studySetId, QString filePathName, qint64 count, tk::SqlExecutor& txn);
  QCoro::Task<QSet<QString>> getCollapsedIdsAsync(QString studySetId, QString filePathName);
  QCoro::Task<bool> setCollapsedAsync(QString studySetId, QString filePathName, QString outlineId, bool collapsed);
  QCoro::Task<bool> deleteByStudySetAsync(QString studySetId);

 private:
  // The children of each parent id, in sibling order.
  using Children = QHash<QString, std::vector<StudyDocumentOutline>>;
  QCoro::Task<std::optional<qint64>> _readImportedCountAsync(QString studySetId, QString filePathName,
                                                             tk::SqlExecutor* executor);
  static Children _groupByParent(const std::vector<StudyDocumentOutline>& entries);
  static bool _compareSiblings(const StudyDocumentOutline& a, const StudyDocumentOutline& b);
  static void _recordUpsertAsync(tk::SqlExecutor& executor, const StudyDocumentOutline& entry);
};
