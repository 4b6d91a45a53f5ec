/*
 * Keeps document outlines as flat rows linked by parent id and turns them into a tree when a
 * subtree is needed. A subtree delete first walks the tree from its root, then removes all the
 * rows it found with one statement and reports each of them. An import runs in one transaction
 * that checks, inserts, marks the document as imported and reports. Methods with their own try
 * block log a failure and answer false.
 */
#include "database/repos/study_document_outline_repos.h"

#include <algorithm>

namespace {

const QString kOutlineTable = QStringLiteral("StudyDocumentOutlines");
const QString kOutlineType = QStringLiteral("StudyDocumentOutline");
// The same keys as in _compareSiblings, as SQL; the two have to change together, or lists and
// subtree walks would order siblings differently.
const QString kSiblingOrder = QStringLiteral("\"sortIndex\" ASC, \"creationTime\" ASC, \"id\" ASC");

}  // namespace

QCoro::Task<std::optional<StudyDocumentOutline>> StudyDocumentOutlineRepos::getAsync(QString id) {
  co_return co_await readRecordByIdAsync<StudyDocumentOutline>(kOutlineTable, id, nullptr);
}

QCoro::Task<std::vector<StudyDocumentOutline>> StudyDocumentOutlineRepos::getListAsync(QString studySetId,
                                                                                       QString filePathName) {
  co_return co_await readRecordsAsync<StudyDocumentOutline>(
      kOutlineTable, QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
      {studySetId.toStdString(), filePathName.toStdString()}, kSiblingOrder, nullptr);
}

QCoro::Task<std::vector<StudyDocumentOutline>> StudyDocumentOutlineRepos::getAllByRootAsync(QString id) {
  const auto root = co_await getAsync(id);
  if (!root) co_return {};
  // The whole document is read once and grouped, so the walk itself needs no further queries.
  const Children children = _groupByParent(co_await getListAsync(root->studySetId, root->filePathName));
  std::vector<StudyDocumentOutline> walk;
  QSet<QString> visited;
  // Used as a stack: with children B and C under A, and D under B, taking from the back gives A,
  // B, D, C.
  std::vector<StudyDocumentOutline> pending{*root};
  while (!pending.empty()) {
    StudyDocumentOutline entry = std::move(pending.back());
    pending.pop_back();
    // An entry in a cycle is pushed again by its descendant; skipping it here is what ends the
    // loop.
    if (visited.contains(entry.id)) continue;
    visited.insert(entry.id);
    // value() gives an empty list for an entry without children, and the reference keeps that
    // returned copy alive for the loop below.
    const auto& kids = children.value(entry.id);
    // Pushed in reverse so that the first sibling is walked first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
    // Moved last, because the id is still read above.
    walk.push_back(std::move(entry));
  }
  co_return walk;
}

QCoro::Task<bool> StudyDocumentOutlineRepos::insertAsync(StudyDocumentOutline entry) {
  co_return co_await insertRowAsync(kOutlineTable, kOutlineType, entry.toMap(), entry.id, entry.studySetId,
                                    QStringLiteral("添加大纲失败: "), nullptr);
}

QCoro::Task<bool> StudyDocumentOutlineRepos::updateAsync(StudyDocumentOutline entry) {
  co_return co_await updateRowAsync(kOutlineTable, kOutlineType, entry.toMap(), entry.id, entry.studySetId,
                                    QStringLiteral("更新大纲失败: "), nullptr);
}

QCoro::Task<bool> StudyDocumentOutlineRepos::updateListAsync(std::vector<StudyDocumentOutline> entries) {
  if (entries.empty()) co_return true;
  co_return co_await writeListAsync(kOutlineTable, kOutlineType, ListWrite::update, listItemsOf(entries),
                                    QStringLiteral("批量更新大纲失败: "), nullptr);
}

QCoro::Task<bool> StudyDocumentOutlineRepos::deleteSubtreeAsync(QString id) {
  try {
    // Read before the delete, as the rows supply both the ids to remove and the study set of each
    // report.
    const auto subtree = co_await getAllByRootAsync(id);
    // The walk holds at least its root, so empty means that the root does not exist.
    if (subtree.empty()) co_return false;
    QStringList marks;
    tk::SqlArgs ids;
    for (const auto& entry : subtree) {
      marks << QStringLiteral("?");
      ids.push_back(entry.id.toStdString());
    }
    auto database = co_await getDatabase();
    // Three entries give IN (?,?,?), with the ids bound in the same order as the marks.
    co_await database->execute(
        QStringLiteral("DELETE FROM \"StudyDocumentOutlines\" WHERE \"id\" IN (%1)").arg(marks.join(u',')), ids);
    for (const auto& entry : subtree) reportDelete(*database, kOutlineType, entry.id, entry.studySetId);
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除大纲失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> StudyDocumentOutlineRepos::insertImportedListAsync(std::vector<StudyDocumentOutline> entries,
                                                                     QString studySetId, QString filePathName) {
  try {
    auto database = co_await getDatabase();
    // Capturing by reference works because the transaction is awaited here, while the parameters
    // are still alive in the coroutine frame. Leaving the body early writes nothing and still ends
    // in true, so true means no failure, not that entries were stored.
    co_await database->transaction([&](tk::SqlTransaction& txn) -> tk::TransactionBody<void> {
      const auto imported = co_await getImportedCountAsync(studySetId, filePathName, txn);
      // A stored count of 0 does not stop the import: a document marked with no entries can be
      // tried again, one marked with 12 cannot.
      if (imported && *imported >= 1) co_return;
      // Entries stored since the caller found none (the user's, a sync
      // pull's) are the outline now: the import gives way to them.
      const auto stored = co_await readRowsAsync(
          kOutlineTable, QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ? LIMIT 1"),
          {studySetId.toStdString(), filePathName.toStdString()}, {}, &txn);
      if (!stored.empty()) co_return;
      std::vector<tk::SqlStatement> inserts;
      for (const auto& entry : entries) inserts.push_back(insertStatement(kOutlineTable, entry.toMap()));
      co_await txn.batch(std::move(inserts));
      // In the same transaction as the inserts, so that the entries and the mark are stored
      // together or not at all.
      co_await markImportedAsync(studySetId, filePathName, static_cast<qint64>(entries.size()), txn);
      for (const auto& entry : entries) _recordUpsertAsync(txn, entry);
    });
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("导入 PDF 大纲失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<std::optional<qint64>> StudyDocumentOutlineRepos::getImportedCountAsync(QString studySetId,
                                                                                    QString filePathName,
                                                                                    tk::SqlExecutor& txn) {
  co_return co_await _readImportedCountAsync(std::move(studySetId), std::move(filePathName), &txn);
}

QCoro::Task<std::optional<qint64>> StudyDocumentOutlineRepos::getImportedCountAsync(QString studySetId,
                                                                                    QString filePathName) {
  co_return co_await _readImportedCountAsync(std::move(studySetId), std::move(filePathName), nullptr);
}

QCoro::Task<std::optional<qint64>> StudyDocumentOutlineRepos::_readImportedCountAsync(QString studySetId,
                                                                                      QString filePathName,
                                                                                      tk::SqlExecutor* executor) {
  const auto rows = co_await readRowsAsync(QStringLiteral("StudyDocumentOutlineImportStates"),
                                           QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ?"),
                                           {studySetId.toStdString(), filePathName.toStdString()}, {}, executor);
  // No row means never imported, which stays distinct from an import that stored 0 entries.
  if (rows.empty()) co_return std::nullopt;
  co_return tk::json::integerAt(rows.front(), "importedCount");
}

QCoro::Task<void> StudyDocumentOutlineRepos::markImportedAsync(QString studySetId, QString filePathName, qint64 count,
                                                               tk::SqlExecutor& txn) {
  const tk::Json row{{"studySetId", studySetId.toStdString()},
                     {"filePathName", filePathName.toStdString()},
                     {"importedAt", QDateTime::currentMSecsSinceEpoch()},
                     {"importedCount", count}};
  // A document can be marked again after a count of 0, so the row goes in with REPLACE.
  const auto statement =
      insertStatement(QStringLiteral("StudyDocumentOutlineImportStates"), row, QStringLiteral("REPLACE"));
  co_await txn.execute(statement.sql, statement.args);
}

QCoro::Task<QSet<QString>> StudyDocumentOutlineRepos::getCollapsedIdsAsync(QString studySetId, QString filePathName) {
  const auto rows =
      co_await readRowsAsync(QStringLiteral("StudyDocumentOutlineViewStates"),
                             QStringLiteral("\"studySetId\" = ? AND \"filePathName\" = ? AND \"isCollapsed\" = 1"),
                             {studySetId.toStdString(), filePathName.toStdString()}, {}, nullptr);
  QSet<QString> ids;
  for (const auto& row : rows) ids.insert(tk::json::textAt(row, "outlineId"));
  co_return ids;
}

QCoro::Task<bool> StudyDocumentOutlineRepos::setCollapsedAsync(QString studySetId, QString filePathName,
                                                               QString outlineId, bool collapsed) {
  try {
    auto database = co_await getDatabase();
    // Only collapsed entries get a row here; expanding removes it. Expanding an entry that has
    // none deletes nothing and still succeeds.
    if (collapsed) {
      const tk::Json row{{"studySetId", studySetId.toStdString()},
                         {"filePathName", filePathName.toStdString()},
                         {"outlineId", outlineId.toStdString()},
                         {"isCollapsed", 1},
                         {"lastUpdateTime", QDateTime::currentMSecsSinceEpoch()}};
      const auto statement =
          insertStatement(QStringLiteral("StudyDocumentOutlineViewStates"), row, QStringLiteral("REPLACE"));
      co_await database->execute(statement.sql, statement.args);
    } else {
      co_await database->execute(
          QStringLiteral("DELETE FROM \"StudyDocumentOutlineViewStates\" WHERE \"studySetId\" = ? AND "
                         "\"filePathName\" = ? AND \"outlineId\" = ?"),
          {studySetId.toStdString(), filePathName.toStdString(), outlineId.toStdString()});
    }
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("保存大纲展开状态失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<bool> StudyDocumentOutlineRepos::deleteByStudySetAsync(QString studySetId) {
  try {
    auto database = co_await getDatabase();
    // A table name cannot be bound as an argument, so it is put into the text from this fixed
    // list, while the id is bound. Nothing is reported for the removed entries.
    for (const char* table :
         {"StudyDocumentOutlines", "StudyDocumentOutlineImportStates", "StudyDocumentOutlineViewStates"}) {
      co_await database->execute(QStringLiteral("DELETE FROM \"%1\" WHERE \"studySetId\" = ?").arg(table),
                                 {studySetId.toStdString()});
    }
    co_return true;
  } catch (...) {
    logFailure(QStringLiteral("删除学习集大纲失败: "), std::current_exception());
    co_return false;
  }
}

StudyDocumentOutlineRepos::Children StudyDocumentOutlineRepos::_groupByParent(
    const std::vector<StudyDocumentOutline>& entries) {
  Children children;
  for (const auto& entry : entries) {
    // Entries without a parent are in no group; a walk gets its root from getAsync instead.
    if (entry.parentId) children[*entry.parentId].push_back(entry);
  }
  for (auto& siblings : children) std::sort(siblings.begin(), siblings.end(), &_compareSiblings);
  return children;
}

// Compares the keys from left to right: a lower sortIndex comes first, equal ones fall to
// creationTime, and id settles what is left, so entries with different ids never tie.
bool StudyDocumentOutlineRepos::_compareSiblings(const StudyDocumentOutline& a, const StudyDocumentOutline& b) {
  return std::tuple(a.sortIndex, a.creationTime, a.id) < std::tuple(b.sortIndex, b.creationTime, b.id);
}

// Not a coroutine despite its name: it returns nothing to await and reports through the executor
// it is given, which for the import is its transaction.
void StudyDocumentOutlineRepos::_recordUpsertAsync(tk::SqlExecutor& executor, const StudyDocumentOutline& entry) {
  reportUpsert(executor, kOutlineType, entry.id, entry.toMap(), entry.studySetId);
}
