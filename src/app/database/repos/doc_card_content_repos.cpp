/*
 * Reads card contents by card or by study set, inserts them one at a time and deletes those of a
 * study set. The order of a card's contents lives in the card's own row, so getSortListAsync makes
 * a second query for it and sorts in memory.
 */
#include "database/repos/doc_card_content_repos.h"

#include "database/models/record_values.h"

#include <QHash>

#include <algorithm>

namespace {


// Position of each listed id; an id listed twice keeps its later position.
QHash<QString, qsizetype> positionsOf(const QStringList& order) {
  // Inserting an existing key replaces its value: for a, b, a the result is b at 1 and a at 2.
  QHash<QString, qsizetype> positions;
  for (qsizetype i = 0; i < order.size(); ++i) positions.insert(order[i], i);
  return positions;
}

}  // namespace

QCoro::Task<std::vector<DocCardContent>> DocCardContentRepos::getSortListAsync(QString cardId) {
  auto contents = co_await readRecordsAsync<DocCardContent>(table(), QStringLiteral("\"cardId\" = ?"),
                                                            {cardId.toStdString()}, {}, nullptr);
  auto database = co_await getDatabase();
  const auto cards = co_await database->query(
      QStringLiteral("SELECT \"contentIds\" FROM \"DocCards\" WHERE \"id\" = ? LIMIT 1"), {cardId.toStdString()});
  // Without a card row the order is empty, and sortIndex and then id decide.
  sortInCardOrder(contents, cards.empty() ? QStringList() : RecordValues::textListAt(cards.front(), "contentIds"));
  co_return contents;
}

QCoro::Task<std::vector<DocCardContent>> DocCardContentRepos::getListOfStudySetCardsAsync(QString studysetId) {
  // Selects by the study set of the card, whereas getListByStudySetAsync goes by the content's own
  // column.
  co_return co_await readLongListAsync<DocCardContent>(
      table(), QStringLiteral("\"cardId\" IN (SELECT \"id\" FROM \"DocCards\" WHERE \"studysetId\" = ?)"),
      {studysetId.toStdString()});
}

void DocCardContentRepos::sortInCardOrder(std::vector<DocCardContent>& contents, const QStringList& contentIds) {
  const auto positions = positionsOf(contentIds);
  // An unlisted id gets the list's length: with three ids listed, they hold 0 to 2 and it gets 3.
  const auto positionOf = [&](const DocCardContent& content) { return positions.value(content.id, contentIds.size()); };
  std::sort(contents.begin(), contents.end(), [&](const DocCardContent& a, const DocCardContent& b) {
    // The id as last key settles ties, so the unstable sort still gives one fixed order for
    // distinct ids.
    return std::tuple(positionOf(a), a.sortIndex, a.id) < std::tuple(positionOf(b), b.sortIndex, b.id);
  });
}

QCoro::Task<std::vector<DocCardContent>> DocCardContentRepos::getListByStudySetAsync(QString studysetId) {
  auto contents = co_await readRecordsAsync<DocCardContent>(table(), QStringLiteral("\"studysetId\" = ?"),
                                                            {studysetId.toStdString()}, {}, nullptr);
  std::stable_sort(contents.begin(), contents.end(),
                   [](const DocCardContent& a, const DocCardContent& b) { return a.sortIndex < b.sortIndex; });
  co_return contents;
}

QCoro::Task<bool> DocCardContentRepos::insertAsync(DocCardContent content, tk::SqlExecutor& txn) {
  try {
    const tk::Json map = content.toMap();
    // Upgraded files default the column to 0 (points); a new row is always
    // in millimetres, so it says so itself.
    tk::Json row = map;
    // Set on the copy only; the map reported below stays as toMap made it.
    row["coordinateUnitVersion"] = 1;
    const auto statement = insertStatement(table(), row);
    co_await txn.execute(statement.sql, statement.args);
    // Comes after the insert, so a failed statement reports nothing.
    reportUpsert(txn, type(), content.id, map, content.studysetId);
    co_return true;
  } catch (...) {
    // The error stops here and nothing is rolled back, so the caller must check for false before
    // it commits the card.
    logFailure(QStringLiteral("添加失败: "), std::current_exception());
    co_return false;
  }
}

QCoro::Task<void> DocCardContentRepos::deleteStudySetAsync(QString studysetId) {
  co_await deleteByStudySetRowsAsync(table(), studysetId, QStringLiteral("删除失败: "), nullptr);
}
