/*
 * Works out which rows change when a page is deleted from a document or pages are inserted, using
 * only queries on the database. It first refuses a stale page order, then gathers in _removed the
 * ids that fall with a deleted page, and then runs strokes and tables through the page plan. The
 * table pass relies on complete _removed sets, both to choose candidate rows and to edit them.
 * Each difference ends up in _changes as a before and an after row: no after row means deletion,
 * no before row means insertion. Deleted strokes are also written to backup files.
 */
#include "pages/command/page_edit_collector.h"

#include "database/database_schema.h"
#include "database/repos/repos_base.h"
#include "pages/command/synced_row.h"
#include "utils/card_canvas_file_name.h"
#include "base/state_error.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

constexpr int kRowsPerRead = 500;

// The tables that pass through _editedRow, in this order. The two stroke tables are absent because
// _collectStrokeChangesAsync reads them with fewer columns.
const QStringList kPageEditTables = {
    QStringLiteral("BeautifiedHandwritingGlyphs"),
    QStringLiteral("TextOrPictureInfos"),
    QStringLiteral("Tapes"),
    QStringLiteral("ExPages"),
    QStringLiteral("StudyDocumentBookmarks"),
    QStringLiteral("StudyDocumentOutlines"),
    QStringLiteral("DocCards"),
    QStringLiteral("DocCardContents"),
    QStringLiteral("HyperLinks"),
    QStringLiteral("MindMapNodes"),
    QStringLiteral("ReviewCards"),
    QStringLiteral("ReviewRecords"),
    QStringLiteral("ReviewObjects"),
    QStringLiteral("DocumentLayers"),
    QStringLiteral("InfiniteCanvasConfigs"),
    QStringLiteral("ReviewCardGroups"),
    QStringLiteral("StudyDocuments"),
};

QString textOf(const tk::SqlRow& row, const char* column) { return SyncedRow::textOf(row, column); }

std::optional<qint64> integerOf(const tk::SqlRow& row, const char* column) {
  if (!row.contains(column) || !row.at(column).is_number_integer()) return std::nullopt;
  return row.at(column).get<qint64>();
}

// Text that does not parse gives none. The list helpers then leave the column alone,
// _requireStoredPageOrder refuses the row, and the page margins start from an empty object.
std::optional<tk::Json> parsedJson(const tk::SqlRow& row, const char* column) {
  return tk::json::tryParse(textOf(row, column).toStdString());
}

// The elements of a JSON list column that lie on the page.
bool containsPage(const tk::SqlRow& row, const char* column, qint64 pageNumber) {
  const auto list = parsedJson(row, column);
  if (!list || !list->is_array()) return false;
  for (const auto& element : *list) {
    // An element without a whole-number pageNumber yields an empty optional, which never equals a
    // page.
    if (integerOf(element, "pageNumber") == pageNumber) return true;
  }
  return false;
}

// Drops the removed ids from a JSON list column: ["a","b"] with b removed becomes ["a"]. Elements
// that are not strings are kept.
void keepIdsNotIn(tk::SqlRow& row, const char* column, const QSet<QString>& removed) {
  const auto list = parsedJson(row, column);
  if (removed.isEmpty() || !list || !list->is_array()) return;
  tk::Json kept = tk::Json::array();
  for (const auto& id : *list) {
    if (!id.is_string() || !removed.contains(tk::json::toText(id))) kept.push_back(id);
  }
  // The text is written back only when an id went, so that mere reformatting does not make the row
  // look edited.
  if (kept.size() != list->size()) row[column] = tk::json::dump(kept).toStdString();
}

// Appends the values to args and returns one placeholder for each, "(?, ?)" for two. Call it at
// the point where its list stands in the statement, since arguments bind by position. Callers make
// sure that the list is not empty.
QString inList(const QStringList& values, tk::SqlArgs& args) {
  for (const QString& value : values) args.push_back(value.toStdString());
  return QStringLiteral("(%1)").arg(QStringList(values.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
}

QStringList listOf(const QSet<QString>& values) { return {values.begin(), values.end()}; }

bool isReviewTable(const QString& table) {
  return table == QLatin1String("ReviewRecords") || table == QLatin1String("ReviewObjects");
}

}  // namespace

// An empty insertedPages is what selects a delete plan. The plan is built from the member
// _request, as the parameter has been moved from.
PageEditCollector::PageEditCollector(tk::SqlExecutor& executor, Request request, BackupFolder backupFolder)
    : _executor(executor),
      _request(std::move(request)),
      _backupFolder(std::move(backupFolder)),
      _plan(_request.insertedPages.empty()
                ? PageEditPlan::forDelete(_request.pageOrder, _request.pageNumber)
                : PageEditPlan::forInsert(_request.pageOrder, _request.pageNumber, _request.insertedPages,
                                          _request.document.studysetId, _request.document.filePathName)) {}

// Good for one run per collector, since the collected changes are moved out at the end.
QCoro::Task<std::vector<PageRowChange>> PageEditCollector::collectAsync() {
  // A stale request is told apart before any row is judged by its pages.
  for (const auto& row : co_await _executor.query(
           QStringLiteral("SELECT pageOrder FROM StudyDocuments WHERE studysetId = ? AND filePathName = ?"),
           {_request.document.studysetId.toStdString(), _request.document.filePathName.toStdString()})) {
    _requireStoredPageOrder(row);
  }
  co_await _collectRemovedAsync();
  co_await _collectStrokeChangesAsync(QStringLiteral("DrawPaths"));
  // Without removed review cards there is nothing to look for, and the IN list would be empty.
  if (!_removed.reviewCards.isEmpty()) co_await _collectStrokeChangesAsync(QStringLiteral("ReviewDrawPaths"));
  for (const QString& table : kPageEditTables) co_await _collectTableChangesAsync(table);
  // New pages are added after the table pass, with their numbers as given; they have no before
  // row.
  for (const ExPage& page : _request.insertedPages)
    _changes.push_back({QStringLiteral("ExPages"), std::nullopt, page.toMap(), {}});
  co_return std::move(_changes);
}

// Fills _removed for a deletion. An insertion leaves every set empty, which turns off the deleting
// branches further on.
QCoro::Task<void> PageEditCollector::_collectRemovedAsync() {
  if (!_plan.isDelete()) co_return;
  const std::string studySetId = _request.document.studysetId.toStdString();
  const std::string filePathName = _request.document.filePathName.toStdString();
  const qint64 page = _plan.pageNumber();
  co_await _forEachRowAsync(
      QStringLiteral("DocCardContents"), QStringLiteral("cardId, textExtractData, rectExtractData"),
      QStringLiteral("studysetId = ? AND filePathName = ?"), {studySetId, filePathName},
      [&](tk::SqlRow row) -> QCoro::Task<void> {
        // One extract on the page is enough to remove the whole card, including its contents in
        // other documents.
        if (containsPage(row, "textExtractData", page) || containsPage(row, "rectExtractData", page)) {
          _removed.cards.insert(textOf(row, "cardId"));
        }
        co_return;
      });
  if (!_removed.cards.isEmpty()) {
    // The study set comes first and the card ids after it; the four queries below reuse these
    // arguments, so each must keep that order of placeholders.
    tk::SqlArgs args{studySetId};
    const QString cards = inList(listOf(_removed.cards), args);
    for (const auto& row : co_await _executor.query(
             QStringLiteral("SELECT id FROM DocCardContents WHERE studysetId = ? AND cardId IN ") + cards, args)) {
      _removed.contents.insert(textOf(row, "id"));
      // A content has a drawing canvas of its own, whose rows are found under this derived file
      // name.
      _removed.canvases.insert(CardCanvasFileName::fromContentId(textOf(row, "id")));
    }
    for (const auto& row : co_await _executor.query(
             QStringLiteral("SELECT id, groupId FROM ReviewCards WHERE studySetId = ? AND studyCardId IN ") + cards,
             args)) {
      _removed.reviewCards.insert(textOf(row, "id"));
      // Counted per group so that _editedRow can lower the group's cardCount.
      ++_removed.reviewCardsPerGroup[textOf(row, "groupId")];
    }
    for (const auto& row : co_await _executor.query(
             QStringLiteral("SELECT id FROM MindMapNodes WHERE studySetId = ? AND cardId IN ") + cards, args)) {
      _removed.nodes.insert(textOf(row, "id"));
    }
    for (const auto& row : co_await _executor.query(
             QStringLiteral("SELECT id FROM HyperLinks WHERE studysetId = ? AND linkCardId IN ") + cards, args)) {
      _removed.links.insert(textOf(row, "id"));
    }
  }
  // Links fall for either of two reasons: they lead to a removed card, collected above, or they
  // are placed on the page itself.
  co_await _forEachRowAsync(QStringLiteral("HyperLinks"), QStringLiteral("id, pos"),
                            QStringLiteral("studysetId = ? AND filePathName = ?"), {studySetId, filePathName},
                            [&](tk::SqlRow row) -> QCoro::Task<void> {
                              if (containsPage(row, "pos", page)) _removed.links.insert(textOf(row, "id"));
                              co_return;
                            });
  // Remembered so that outlines on other pages can be detached from a parent that goes.
  for (const auto& row : co_await _executor.query(
           QStringLiteral("SELECT id FROM StudyDocumentOutlines WHERE studySetId = ? AND filePathName = ? AND "
                          "pageNumber = ?"),
           {studySetId, filePathName, page})) {
    _removed.outlines.insert(textOf(row, "id"));
  }
}

// Page numbers are mapped only for rows of this document; the same number in another document
// means another page.
bool PageEditCollector::_ofThisDocument(const tk::SqlRow& row) const {
  return textOf(row, "filePathName") == _request.document.filePathName;
}

// Rows outside these conditions keep their values, so they are not read.
std::optional<std::pair<QString, tk::SqlArgs>> PageEditCollector::_candidateRows(const QString& table) const {
  tk::SqlArgs args{_request.document.studysetId.toStdString()};
  const QString studySet = ReposBase::studySetColumn(table) + QStringLiteral(" = ?");
  if (table == QLatin1String("StudyDocuments")) {
    args.push_back(_request.document.filePathName.toStdString());
    return std::pair{studySet + QStringLiteral(" AND filePathName = ?"), args};
  }
  if (table == QLatin1String("ReviewCards") || table == QLatin1String("ReviewCardGroups")) {
    const QStringList ids =
        table == QLatin1String("ReviewCards") ? listOf(_removed.reviewCards) : _removed.reviewCardsPerGroup.keys();
    // No ids means that no row of this table can change, so the table is skipped; an insertion
    // ends here for both tables.
    if (ids.isEmpty()) return std::nullopt;
    return std::pair{studySet + QStringLiteral(" AND id IN ") + inList(ids, args), args};
  }
  if (isReviewTable(table)) {
    if (_removed.reviewCards.isEmpty()) return std::nullopt;
    // These rows are selected by review card alone, so the study set argument has to go, or the
    // bindings would be off by one.
    args.clear();
    return std::pair{QStringLiteral("reviewCardId IN ") + inList(listOf(_removed.reviewCards), args), args};
  }
  // Rows of these tables can refer to removed cards, contents, links or nodes from any document,
  // so the whole study set is read.
  const bool carriesLinksOrCards = table == QLatin1String("DocCards") || table == QLatin1String("DocCardContents") ||
                                   table == QLatin1String("HyperLinks") || table == QLatin1String("MindMapNodes");
  if (carriesLinksOrCards) return std::pair{studySet, args};
  args.push_back(_request.document.filePathName.toStdString());
  QString where = studySet + QStringLiteral(" AND (filePathName = ?");
  // The parentheses opened above keep this OR inside the study set condition.
  if (!_removed.canvases.isEmpty())
    where += QStringLiteral(" OR filePathName IN ") + inList(listOf(_removed.canvases), args);
  return std::pair{where + QStringLiteral(")"), args};
}

QCoro::Task<void> PageEditCollector::_collectTableChangesAsync(QString table) {
  // The table name is a by-value parameter, so it stays in this coroutine's frame while the
  // visitor refers to it.
  const auto candidates = _candidateRows(table);
  if (!candidates) co_return;
  co_await _forEachRowAsync(table, QStringLiteral("*"), candidates->first, candidates->second,
                            [&](tk::SqlRow row) -> QCoro::Task<void> {
                              const auto edited = _editedRow(table, row);
                              // Candidates are chosen broadly; a row that comes out with the same
                              // text is no change and is not recorded.
                              if (!edited || tk::json::dump(*edited) != tk::json::dump(row))
                                _append(table, row, edited);
                              co_return;
                            });
}

// Returns the row as it should be after the edit, or none when it is to be deleted. An untouched
// row comes back equal to the original, which the caller recognises.
std::optional<tk::SqlRow> PageEditCollector::_editedRow(const QString& table, const tk::SqlRow& original) const {
  tk::SqlRow row = original;
  const QString id = textOf(row, "id");
  if (table == QLatin1String("StudyDocuments")) return _editedDocumentRow(std::move(row));
  if (table == QLatin1String("DocCards")) {
    if (_removed.cards.contains(id)) return std::nullopt;
    keepIdsNotIn(row, "linkBy", _removed.links);
    return row;
  }
  if (table == QLatin1String("DocCardContents")) {
    // Tested before the page columns are mapped, because an extract on the deleted page has no
    // target and would raise there.
    if (_removed.cards.contains(textOf(row, "cardId"))) return std::nullopt;
    keepIdsNotIn(row, "includeHyperLinks", _removed.links);
    if (_ofThisDocument(row)) {
      _mapPageColumn(row, "textExtractData");
      _mapPageColumn(row, "rectExtractData");
    }
    return row;
  }
  if (table == QLatin1String("HyperLinks")) {
    // As with contents, links on the deleted page leave here, before their pos is mapped.
    if (_removed.links.contains(id)) return std::nullopt;
    keepIdsNotIn(row, "containerCardContents", _removed.contents);
    if (_ofThisDocument(row)) _mapPageColumn(row, "pos");
    return row;
  }
  if (table == QLatin1String("MindMapNodes")) {
    if (_removed.nodes.contains(id)) return std::nullopt;
    // A surviving child of a removed node loses its parent instead of being deleted with it.
    if (_removed.nodes.contains(textOf(row, "parentId"))) row["parentId"] = nullptr;
    return row;
  }
  if (table == QLatin1String("ReviewCards"))
    return _removed.reviewCards.contains(id) ? std::nullopt : std::optional(row);
  if (isReviewTable(table)) {
    return _removed.reviewCards.contains(textOf(row, "reviewCardId")) ? std::nullopt : std::optional(row);
  }
  if (table == QLatin1String("ReviewCardGroups")) {
    // A group holding 5 cards of which 2 are removed gets 3.
    row["cardCount"] = integerOf(row, "cardCount").value_or(0) - _removed.reviewCardsPerGroup.value(id);
    return row;
  }
  return _editedPageRow(table, std::move(row));
}

void PageEditCollector::_requireStoredPageOrder(const tk::SqlRow& row) const {
  // A document without a stored order has nothing to compare and passes.
  if (!row.contains("pageOrder") || row.at("pageOrder").is_null()) return;
  const auto stored = parsedJson(row, "pageOrder");
  QStringList storedOrder;
  if (stored && stored->is_array()) {
    for (const auto& key : *stored) storedOrder << tk::json::textForm(key);
  }
  // The keys must agree in number and sequence; a list that cannot be read counts as changed too.
  if (!stored || !stored->is_array() || storedOrder != _request.pageOrder) {
    throw StateError(QStringLiteral("文档页序已变化，请重新操作"));
  }
}

std::optional<tk::SqlRow> PageEditCollector::_editedDocumentRow(tk::SqlRow row) const {
  // Checked again on the row that is about to be edited, since it is read by a later query than
  // the first check.
  _requireStoredPageOrder(row);
  tk::Json order = tk::Json::array();
  for (const QString& key : _plan.newPageOrder()) order.push_back(key.toStdString());
  row["pageOrder"] = tk::json::dump(order).toStdString();
  tk::Json margins = parsedJson(row, "pageMargins").value_or(tk::Json::object());
  if (!margins.is_object()) margins = tk::Json::object();
  if (_plan.isDelete()) {
    // Page numbers start at 1 and the list at 0, so deleting page 3 drops the margins of the key
    // at index 2 of the old order.
    margins.erase(_request.pageOrder.at(_plan.pageNumber() - 1).toStdString());
  } else {
    const ExPage& first = _request.insertedPages.front();
    const std::string firstKey = PageEditPlan::pageKeyOf(first).toStdString();
    // Only the first inserted page takes over the template page's margins, or the document's
    // kuotuTop and kuotuBottom when the template has none of its own.
    if (_request.templatePageKey) {
      const std::string templateKey = _request.templatePageKey->toStdString();
      margins[firstKey] = margins.contains(templateKey)
                              ? margins[templateKey]
                              : tk::Json{{"top", integerOf(row, "kuotuTop").value_or(0)},
                                         {"bottom", integerOf(row, "kuotuBottom").value_or(0)}};
    }
    // The first page decides for the whole batch. This runs after the template step and replaces
    // the margins set there with zeros.
    if (first.picturePath && first.picturePath->endsWith(QLatin1String(".pdf"))) {
      for (const ExPage& page : _request.insertedPages) {
        margins[PageEditPlan::pageKeyOf(page).toStdString()] = tk::Json{{"top", 0}, {"bottom", 0}};
      }
    }
  }
  row["pageMargins"] = tk::json::dump(margins).toStdString();
  return row;
}

std::optional<tk::SqlRow> PageEditCollector::_editedPageRow(const QString& table, tk::SqlRow row) const {
  // Has to precede the document test below, which would hand a canvas row back unchanged because
  // its file name is not the document's.
  if (_removed.canvases.contains(textOf(row, "filePathName"))) return std::nullopt;
  const auto page = integerOf(row, "pageNumber");
  if (!_ofThisDocument(row) || !page) return row;
  // The outline itself stays, now without a parent, unless its own page is the deleted one.
  if (table == QLatin1String("StudyDocumentOutlines") && _removed.outlines.contains(textOf(row, "parentId"))) {
    row["parentId"] = nullptr;
  }
  // A number that the plan does not know stops the whole collection, so no partial list of changes
  // is returned.
  if (!_plan.knowsPage(*page)) {
    throw StateError(QStringLiteral("存在无效页面引用：%1 %2").arg(table, textOf(row, "id")));
  }
  const auto mapped = _plan.mapPage(*page);
  // A known page without a target is the deleted one, and its row goes with it.
  if (!mapped) return std::nullopt;
  row["pageNumber"] = *mapped;
  return row;
}

// Renumbers the pages inside a JSON list column. Elements without a whole-number pageNumber stay
// as they are.
void PageEditCollector::_mapPageColumn(tk::SqlRow& row, const char* column) const {
  const auto list = parsedJson(row, column);
  if (!list || !list->is_array()) return;
  tk::Json mapped = *list;
  for (auto& element : mapped) {
    const auto page = integerOf(element, "pageNumber");
    if (!page) continue;
    // Rows with an element on the deleted page have already been dropped by _editedRow, so a
    // missing target here is a reference that cannot be resolved.
    const auto target = _plan.knowsPage(*page) ? _plan.mapPage(*page) : std::optional<qint64>();
    if (!target) throw StateError(QStringLiteral("关联数据引用不存在的页面"));
    element["pageNumber"] = *target;
  }
  // Unchanged lists keep their stored text, so the row does not count as edited.
  if (mapped != *list) row[column] = tk::json::dump(mapped).toStdString();
}

QCoro::Task<void> PageEditCollector::_collectStrokeChangesAsync(QString table) {
  const bool review = table == QLatin1String("ReviewDrawPaths");
  tk::SqlArgs args{_request.document.studysetId.toStdString()};
  QString where;
  if (review) {
    where = QStringLiteral("studySetId = ? AND reviewCardId IN ") + inList(listOf(_removed.reviewCards), args);
  } else {
    // Earlier pages keep their numbers; only pages that move, and numbers
    // that name no page at all, need a look.
    args.push_back(_request.document.filePathName.toStdString());
    // Numbers below 1 are fetched only so that the visitor can refuse them.
    args.push_back(_plan.pageNumber());
    where = QStringLiteral("studySetId = ? AND ((filePathName = ? AND (pageNumber >= ? OR pageNumber < 1))");
    if (!_removed.canvases.isEmpty())
      where += QStringLiteral(" OR filePathName IN ") + inList(listOf(_removed.canvases), args);
    where += QStringLiteral(")");
  }
  // Only ids, owner and page are read, so the before and after rows of a stroke are partial; the
  // full row of a deleted stroke is in its backup file.
  const QString columns = review ? QStringLiteral("id, studySetId, reviewCardId")
                                 : QStringLiteral("id, studySetId, filePathName, pageNumber");
  co_await _forEachRowAsync(table, columns, where, args, [&](tk::SqlRow row) -> QCoro::Task<void> {
    std::optional<tk::SqlRow> after = row;
    // Strokes on the document's pages follow the plan; those on a removed canvas or review card
    // are deleted whatever their page.
    if (!review && !_removed.canvases.contains(textOf(row, "filePathName"))) {
      const auto page = integerOf(row, "pageNumber");
      if (!page || !_plan.knowsPage(*page)) {
        throw StateError(QStringLiteral("存在无效页面引用：%1 %2").arg(table, textOf(row, "id")));
      }
      const auto mapped = _plan.mapPage(*page);
      // A stroke whose page keeps its number needs no change.
      if (mapped == page) co_return;
      if (mapped) {
        (*after)["pageNumber"] = *mapped;
      } else {
        after.reset();
      }
    } else {
      after.reset();
    }
    // A moved stroke can be reversed from its old page number, so only a deleted one is backed up.
    const QString backupFile = after ? QString() : co_await _backUpStrokeAsync(table, textOf(row, "id"));
    _append(table, row, after, backupFile);
  });
}

QCoro::Task<QString> PageEditCollector::_backUpStrokeAsync(const QString& table, const QString& id) {
  // Reads the complete row now, as the caller holds only a few of its columns.
  const auto rows = co_await _executor.query(
      QStringLiteral("SELECT * FROM %1 WHERE id = ? LIMIT 1").arg(DatabaseSchema::quoted(table)), {id.toStdString()});
  if (rows.empty()) throw StateError(QStringLiteral("笔迹行已不存在：%1 %2").arg(table, id));
  // The folder is asked for only here, when a stroke is actually deleted. A random name gives each
  // row its own file.
  const QString path = QDir(_backupFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
  QFile file(path);
  // Writes may be buffered, so the flush is what brings a late disk error to light before the path
  // is recorded.
  if (!file.open(QIODevice::WriteOnly) || file.write(tk::json::dump(rows.front()).toUtf8()) < 0 || !file.flush()) {
    throw StateError(QStringLiteral("笔迹备份写入失败：") + path);
  }
  co_return path;
}

// Visits the matching rows in rowid order, one batch at a time, awaiting each visit before the
// next. The visitor is held by value, so its captures outlive the coroutines it starts.
QCoro::Task<void> PageEditCollector::_forEachRowAsync(QString table, QString columns, QString where, tk::SqlArgs args,
                                                      std::function<QCoro::Task<void>(tk::SqlRow)> visit) {
  // The condition is parenthesised so that an OR in it cannot escape the rowid bound. That bound's
  // placeholder stands last, which is why the cursor is appended after the caller's arguments.
  const QString sql =
      QStringLiteral("SELECT rowid AS cursorRowId, %1 FROM %2 WHERE (%3) AND rowid > ? ORDER BY rowid LIMIT %4")
          .arg(columns, DatabaseSchema::quoted(table), where)
          .arg(kRowsPerRead);
  qint64 cursor = -1;
  while (true) {
    tk::SqlArgs pageArgs = args;
    pageArgs.push_back(cursor);
    const auto rows = co_await _executor.query(sql, std::move(pageArgs));
    for (auto row : rows) {
      // The next batch continues after the last row seen, so the cursor is noted before the row is
      // moved away.
      cursor = row["cursorRowId"].get<qint64>();
      // The helper column is no part of the table and must not end up in a recorded change.
      row.erase("cursorRowId");
      co_await visit(std::move(row));
    }
    // A short batch is the last: 1200 rows arrive as 500, 500 and 200. Exactly 500 rows cost one
    // more query, which returns nothing.
    if (rows.size() < kRowsPerRead) co_return;
  }
}

void PageEditCollector::_append(const QString& table, const tk::SqlRow& before, const std::optional<tk::SqlRow>& after,
                                QString backupFile) {
  _changes.push_back({table, before, after, std::move(backupFile)});
}
