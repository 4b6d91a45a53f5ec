/*
 * Fills a new study set with a copy of another set's rows, inside a transaction the caller passes
 * in. It counts the rows for the progress display, reads the tables that need id maps and gives
 * each of their ids a fresh one. Only then are those tables written, through transforms that swap
 * ids, scopes and references, while the batch writer puts in the target set's id. Review cards are
 * written before their records, strokes and objects, because they record which cards were kept and
 * the others follow only those. Drawing strokes take a separate path inside the database.
 */
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <span>

#include "database/database_schema.h"
#include "services/study_set_duplication_service.h"

namespace {

// Bound parameters per statement, well below SQLite's limit.
constexpr qsizetype kMaxBoundIds = 500;

// Tables counted by their study set column for the progress total. A table that is copied but not
// listed would let the processed rows pass the total. ReviewRecords is counted separately, through
// its cards.
const QStringList kCountedTables = {
    QStringLiteral("StudyDocuments"),
    QStringLiteral("InfiniteCanvasConfigs"),
    QStringLiteral("StudyVisualInfos"),
    QStringLiteral("StudyDocumentVisualInfos"),
    QStringLiteral("DocCards"),
    QStringLiteral("DocCardContents"),
    QStringLiteral("MindMaps"),
    QStringLiteral("MindMapNodes"),
    QStringLiteral("MindMapBackgroundBoards"),
    QStringLiteral("MindMapFreeTexts"),
    QStringLiteral("ExPages"),
    QStringLiteral("DocumentLayers"),
    QStringLiteral("DrawPaths"),
    QStringLiteral("BeautifiedHandwritingGlyphs"),
    QStringLiteral("TextOrPictureInfos"),
    QStringLiteral("HyperLinks"),
    QStringLiteral("Tapes"),
    QStringLiteral("ReviewCardGroups"),
    QStringLiteral("ReviewCards"),
    QStringLiteral("ReviewDrawPaths"),
    QStringLiteral("ReviewObjects"),
    QStringLiteral("StudyDocumentOutlines"),
    QStringLiteral("StudyDocumentOutlineImportStates"),
    QStringLiteral("StudyDocumentOutlineViewStates"),
    QStringLiteral("StudyDocumentBookmarks"),
};

// The 36-character form with hyphens; by default toString would add braces.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A value that is null, missing or not text reads as empty, which the id maps and the review card
// checks treat as no id.
QString textAt(const tk::Json& row, const char* key) {
  return row.contains(key) && row.at(key).is_string() ? tk::json::toText(row.at(key)) : QString();
}

// A reference to a row of another table: its copy's id, or absent.
tk::Json mappedReference(const tk::Json& value, const CanvasScopeFileName::IdMap& ids) {
  // Text that names no copied row also gives null, so the result is never an id of the source set.
  if (!value.is_string()) return nullptr;
  const auto found = ids.constFind(tk::json::toText(value));
  return found == ids.constEnd() ? tk::Json(nullptr) : tk::Json(found->toStdString());
}

qint64 countOf(const tk::SqlRows& rows) {
  if (rows.empty()) return 0;
  const tk::Json& count = rows.front()["count"];
  return count.is_number() ? count.get<qint64>() : 0;
}

}  // namespace

// The state of one copy run, shared by its steps. It refers to the service and the transaction,
// and its transforms refer back into it, so it must stay in place until the last write has
// finished. A transform returns the changed row, or nothing to leave the row out.
struct StudySetDuplicationService::RowCopy {
  using Transform = std::function<std::optional<tk::Json>(tk::Json)>;

  StudySetDuplicationService& service;
  tk::SqlTransaction& txn;
  QString sourceId;
  QString targetId;
  // Source id to copy id, one map for each table. They must be filled before the tables that use
  // them are written, since transforms look ids up while rows are written.
  IdMap exPages, docCards, contents, mindMaps, nodes, boards, freeTexts, hyperLinks, layers, groups, reviewCards,
      outlines;
  // Source ids, not new ones, of the review cards that were kept. The ReviewCards transform fills
  // it, and the steps for review records, strokes and objects read it.
  QSet<QString> copiedReviewCards;

  // The table and column names are put into the SQL text because names cannot be bound, so the
  // callers pass fixed table names; the set id is bound. The result holds the table's rows for the
  // set in memory at once.
  QCoro::Task<tk::SqlRows> read(QString table) {
    service._checkpoint();
    co_return co_await txn.query(
        QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" = ?").arg(table, studySetColumn(table)),
        {sourceId.toStdString()});
  }

  static IdMap idMapOf(const tk::SqlRows& rows) {
    IdMap ids;
    for (const auto& row : rows) {
      const QString id = textAt(row, "id");
      // A row without a text id gets no entry. withMappedId later gives such a row a fresh id,
      // while the ReviewCards transform drops it.
      if (!id.isEmpty()) ids.insert(id, newUuid());
    }
    return ids;
  }

  // The copy of each row that the transform keeps, in one batch.
  QCoro::Task<void> write(QString table, const tk::SqlRows& rows, const Transform& transform) {
    // rows and transform are references, and several calls pass temporaries for them. Those live
    // until the end of the co_await expression, so the returned task has to be awaited in the same
    // expression that creates it.
    std::vector<tk::SqlStatement> statements;
    statements.reserve(rows.size());
    const std::string studySetKey = studySetColumn(table).toStdString();
    for (const auto& row : rows) {
      // The transform takes its row by value, so the rows that were read stay unchanged.
      auto copy = transform(row);
      // A row left out here is not counted as processed either.
      if (!copy) continue;
      // Done after the transform, so no transform has to set the target set itself. A row without
      // that column is left without it.
      if (copy->contains(studySetKey)) (*copy)[studySetKey] = targetId.toStdString();
      statements.push_back(insertStatement(table, *copy));
    }
    service._checkpoint();
    if (statements.empty()) co_return;
    // Counted before the vector is moved into the batch.
    const auto inserted = static_cast<qint64>(statements.size());
    co_await txn.batch(std::move(statements));
    reportInserted(inserted);
  }

  void reportInserted(qint64 inserted) {
    service._processedRows += inserted;
    // Copying rows fills the span from 0.4 to 0.99. With 50 of 200 rows done, share is 0.25 and
    // the report is 0.4 + 0.59 * 0.25 = 0.5475. A total of 0 counts as finished, which avoids a
    // division by zero, and the clamp holds the share at 1 if more rows are written than were
    // counted.
    const double share = service._totalRows == 0
                             ? 1.0
                             : std::clamp(double(service._processedRows) / double(service._totalRows), 0.0, 1.0);
    service._report(0.4 + 0.59 * share,
                    QStringLiteral("正在复制内容 · %1 / %2 条").arg(service._processedRows).arg(service._totalRows));
  }

  // The map is captured by reference and must outlive the transform, whereas more is stored by
  // value. more runs after the id has been replaced and no longer sees the source id; ReviewCards,
  // which needs it, has a transform of its own.
  Transform withMappedId(const IdMap& ids, Transform more = {}) const {
    return [&ids, more](tk::Json row) -> std::optional<tk::Json> {
      row["id"] = ids.value(textAt(row, "id"), newUuid()).toStdString();
      return more ? more(std::move(row)) : std::optional<tk::Json>(std::move(row));
    };
  }

  // For tables without an id map: the new id is not recorded, so no other row can be pointed at
  // these copies.
  Transform withNewId(Transform more = {}) const {
    return [more](tk::Json row) -> std::optional<tk::Json> {
      row["id"] = newUuid().toStdString();
      return more ? more(std::move(row)) : std::optional<tk::Json>(std::move(row));
    };
  }

  // The canvas scope and the layer of strokes, glyphs, objects and tapes.
  std::optional<tk::Json> onCanvas(tk::Json row) const {
    // The copied row carries no liubaiId. The scope is then rewritten with the ids of card
    // contents and mind maps, the layer with those of layers and mind maps; values that are not
    // text stay as they are.
    row.erase("liubaiId");
    if (row.contains("filePathName") && row["filePathName"].is_string()) {
      row["filePathName"] =
          CanvasScopeFileName::remapFilePathName(textAt(row, "filePathName"), contents, mindMaps).toStdString();
    }
    if (row.contains("layerId") && row["layerId"].is_string()) {
      row["layerId"] = CanvasScopeFileName::remapLayerId(textAt(row, "layerId"), layers, mindMaps).toStdString();
    }
    return row;
  }

  // Leaves id as it was read. InfiniteCanvasConfigs uses it that way, while glyphs, objects and
  // tapes wrap it in withNewId.
  Transform canvasRow() const {
    return [this](tk::Json row) { return onCanvas(std::move(row)); };
  }

  // Strokes are copied inside the database, a page of rows at a time: only
  // their ids, scopes and layers cross to the loop, never their points. Each
  // row goes from its read straight to its insert, found by its rowid.
  QCoro::Task<void> copyStrokes() {
    const QString table = QStringLiteral("DrawPaths");
    QStringList columns;
    QStringList selected;
    // Both lists grow in the same pass over the schema, so the selected values line up with the
    // inserted columns. A column added to the schema is copied as it stands unless it gets a
    // branch here.
    for (const auto& column : DatabaseSchema::table(table).columns) {
      const QString name = QString::fromLatin1(column.name);
      columns << DatabaseSchema::quoted(name);
      if (name == QStringLiteral("studySetId")) {
        selected << QStringLiteral("?1");
      } else if (name == QStringLiteral("id")) {
        selected << QStringLiteral("?2");
      } else if (name == QStringLiteral("filePathName")) {
        selected << QStringLiteral("?3");
      } else if (name == QStringLiteral("layerId")) {
        selected << QStringLiteral("?4");
      } else {
        selected << DatabaseSchema::quoted(name);
      }
    }
    const QString select =
        QStringLiteral("SELECT %1 FROM \"DrawPaths\" WHERE rowid = ?5").arg(selected.join(QStringLiteral(", ")));
    const QString insert = QStringLiteral("INSERT INTO \"DrawPaths\" (%1) VALUES (%2)")
                               .arg(columns.join(QStringLiteral(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    // Taken in full before the first insert, so paging works on a fixed list while the table
    // grows.
    const std::vector<qint64> rowIds = co_await strokeRowIds();
    // strokeScopes binds one parameter per stroke, and a quarter of the cap makes 125 strokes a
    // page. 300 strokes are copied in pages of 125, 125 and 50.
    constexpr qsizetype pageRows = kMaxBoundIds / 4;
    for (qsizetype start = 0; start < qsizetype(rowIds.size()); start += pageRows) {
      service._checkpoint();
      // The span points into rowIds, which lives in this coroutine's frame until the loop ends, so
      // it stays valid while the query is awaited.
      const auto page = co_await strokeScopes(
          std::span(rowIds).subspan(start, std::min<qsizetype>(pageRows, qsizetype(rowIds.size()) - start)));
      std::vector<tk::SqlArgs> selections;
      selections.reserve(page.size());
      for (const auto& row : page) {
        // The order matches the numbered parameters of the select: ?1 target set, ?2 new id, ?3
        // scope, ?4 layer, ?5 source rowid. Changing one side means changing the other.
        selections.push_back(
            {targetId.toStdString(), newUuid().toStdString(),
             CanvasScopeFileName::remapFilePathName(textAt(row, "filePathName"), contents, mindMaps).toStdString(),
             CanvasScopeFileName::remapLayerId(textAt(row, "layerId"), layers, mindMaps).toStdString(),
             row["rowId"].get<qint64>()});
      }
      service._checkpoint();
      reportInserted(co_await txn.insertSelected(select, std::move(selections), insert));
    }
  }

  // The set's strokes in the order they were written, read from the set's
  // index alone: paging with "rowid > ?" made SQLite walk that index and
  // every stroke's row again for each page, so a copy grew with the square
  // of its strokes.
  QCoro::Task<std::vector<qint64>> strokeRowIds() {
    std::vector<qint64> rowIds;
    for (const auto& row : co_await txn.query(
             QStringLiteral("SELECT rowid AS \"rowId\" FROM \"DrawPaths\" WHERE \"studySetId\" = ?"),
             {sourceId.toStdString()})) {
      rowIds.push_back(row["rowId"].get<qint64>());
    }
    // The query has no ORDER BY, so SQL promises no order; sorting makes the rowid order certain.
    std::sort(rowIds.begin(), rowIds.end());
    co_return rowIds;
  }

  // Takes one page of rowids; the caller's page size keeps the number of placeholders under the
  // cap. IN does not keep the order of its list, so ORDER BY restores it.
  QCoro::Task<tk::SqlRows> strokeScopes(std::span<const qint64> rowIds) {
    tk::SqlArgs args;
    for (const qint64 rowId : rowIds) args.push_back(rowId);
    const QString marks = QStringList(qsizetype(rowIds.size()), QStringLiteral("?")).join(QStringLiteral(", "));
    co_return co_await txn.query(
        QStringLiteral("SELECT rowid AS \"rowId\", \"filePathName\", \"layerId\" FROM \"DrawPaths\" "
                       "WHERE rowid IN (%1) ORDER BY rowid")
            .arg(marks),
        std::move(args));
  }

  // Adds to the service's total and does not reset it. Rows that a transform later drops are
  // counted too, so the total can end above the number of rows written.
  QCoro::Task<void> countRows() {
    for (const auto& table : kCountedTables) {
      service._checkpoint();
      service._totalRows += countOf(co_await txn.query(
          QStringLiteral("SELECT COUNT(*) AS count FROM \"%1\" WHERE \"%2\" = ?").arg(table, studySetColumn(table)),
          {sourceId.toStdString()}));
    }
    // Records are reached through the review cards of the set, by a subquery that needs no bound
    // list of ids.
    service._totalRows += countOf(
        co_await txn.query(QStringLiteral("SELECT COUNT(*) AS count FROM \"ReviewRecords\" WHERE \"reviewCardId\" IN "
                                          "(SELECT \"id\" FROM \"ReviewCards\" WHERE \"studySetId\" = ?)"),
                           {sourceId.toStdString()}));
  }

  // Useful only after the ReviewCards write, which fills copiedReviewCards; with an empty set it
  // returns no rows. Each id is one bound parameter, so 1200 cards are asked for in groups of 500,
  // 500 and 200.
  QCoro::Task<tk::SqlRows> readCopiedReviewRecords() {
    tk::SqlRows rows;
    const QStringList ids(copiedReviewCards.cbegin(), copiedReviewCards.cend());
    for (qsizetype start = 0; start < ids.size(); start += kMaxBoundIds) {
      const QStringList part = ids.mid(start, kMaxBoundIds);
      tk::SqlArgs args;
      for (const auto& id : part) args.push_back(id.toStdString());
      service._checkpoint();
      const QString marks = QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", "));
      for (auto& row : co_await txn.query(
               QStringLiteral("SELECT * FROM \"ReviewRecords\" WHERE \"reviewCardId\" IN (%1)").arg(marks), args)) {
        rows.push_back(std::move(row));
      }
    }
    co_return rows;
  }

  // Keeps a row only if its review card was copied, and points it at that copy. The set is
  // consulted when a row is transformed, not when this is called. The lookup in reviewCards cannot
  // miss, because a card enters the set only if that map has it.
  Transform ofCopiedReviewCard() const {
    return withNewId([this](tk::Json row) -> std::optional<tk::Json> {
      const QString card = textAt(row, "reviewCardId");
      if (!copiedReviewCards.contains(card)) return std::nullopt;
      row["reviewCardId"] = reviewCards.value(card).toStdString();
      return row;
    });
  }
};

QCoro::Task<void> StudySetDuplicationService::_copyRowsAsync(const StudySet& source, const StudySet& target,
                                                             tk::SqlTransaction& txn) {
  RowCopy copy{.service = *this, .txn = txn, .sourceId = source.id, .targetId = target.id};
  _checkpoint();
  co_await copy.countRows();
  _report(0.4, QStringLiteral("正在读取学习集内容"));
  // The set's own row goes in first, ahead of the rows that carry its id, and is not part of the
  // progress count.
  const tk::SqlStatement studySetRow = insertStatement(QStringLiteral("StudySets"), target.toMap());
  co_await txn.execute(studySetRow.sql, studySetRow.args);

  // These tables are read before any of them is written and stay in memory until their own write.
  // All maps have to exist first: DocCards refers to hyperlinks, which are written much later, and
  // nodes refer to other nodes of the same table.
  const auto docCards = co_await copy.read(QStringLiteral("DocCards"));
  const auto contents = co_await copy.read(QStringLiteral("DocCardContents"));
  const auto mindMaps = co_await copy.read(QStringLiteral("MindMaps"));
  const auto nodes = co_await copy.read(QStringLiteral("MindMapNodes"));
  const auto boards = co_await copy.read(QStringLiteral("MindMapBackgroundBoards"));
  const auto freeTexts = co_await copy.read(QStringLiteral("MindMapFreeTexts"));
  const auto hyperLinks = co_await copy.read(QStringLiteral("HyperLinks"));
  const auto layers = co_await copy.read(QStringLiteral("DocumentLayers"));
  const auto groups = co_await copy.read(QStringLiteral("ReviewCardGroups"));
  const auto reviewCards = co_await copy.read(QStringLiteral("ReviewCards"));
  const auto reviewDrawPaths = co_await copy.read(QStringLiteral("ReviewDrawPaths"));
  const auto reviewObjects = co_await copy.read(QStringLiteral("ReviewObjects"));
  const auto exPages = co_await copy.read(QStringLiteral("ExPages"));
  const auto outlines = co_await copy.read(QStringLiteral("StudyDocumentOutlines"));
  copy.docCards = RowCopy::idMapOf(docCards);
  copy.contents = RowCopy::idMapOf(contents);
  copy.mindMaps = RowCopy::idMapOf(mindMaps);
  copy.nodes = RowCopy::idMapOf(nodes);
  copy.boards = RowCopy::idMapOf(boards);
  copy.freeTexts = RowCopy::idMapOf(freeTexts);
  copy.hyperLinks = RowCopy::idMapOf(hyperLinks);
  copy.layers = RowCopy::idMapOf(layers);
  copy.groups = RowCopy::idMapOf(groups);
  copy.reviewCards = RowCopy::idMapOf(reviewCards);
  copy.exPages = RowCopy::idMapOf(exPages);
  copy.outlines = RowCopy::idMapOf(outlines);

  co_await copy.write(QStringLiteral("StudyDocuments"), co_await copy.read(QStringLiteral("StudyDocuments")),
                      [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // Page order and margins are passed through the ExPages map, whose copies
                        // have new ids; no new id is set for the document row itself. A missing
                        // column reaches the helpers as null.
                        row["pageOrder"] = _remapPageOrder(row.value("pageOrder", tk::Json()), copy.exPages);
                        row["pageMargins"] = _remapPageMargins(row.value("pageMargins", tk::Json()), copy.exPages);
                        return row;
                      });
  co_await copy.write(QStringLiteral("InfiniteCanvasConfigs"),
                      co_await copy.read(QStringLiteral("InfiniteCanvasConfigs")), copy.canvasRow());
  co_await copy.write(QStringLiteral("StudyVisualInfos"), co_await copy.read(QStringLiteral("StudyVisualInfos")),
                      copy.withNewId());
  co_await copy.write(
      QStringLiteral("StudyDocumentVisualInfos"), co_await copy.read(QStringLiteral("StudyDocumentVisualInfos")),
      copy.withNewId([&copy](tk::Json row) -> std::optional<tk::Json> {
        // Active layers are stored by id and have to follow the layer map, or the copy would still
        // name layers of the source set.
        row["activeLayerIds"] = _remapActiveLayerIds(row.value("activeLayerIds", tk::Json()), copy.layers);
        return row;
      }));
  co_await copy.write(QStringLiteral("DocCards"), docCards,
                      copy.withMappedId(copy.docCards, [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // Both columns refer to rows whose copies are written later; the maps
                        // already hold their new ids.
                        row["linkBy"] = _remapJsonStringList(row.value("linkBy", tk::Json()), copy.hyperLinks);
                        row["contentIds"] = _remapJsonStringList(row.value("contentIds", tk::Json()), copy.contents);
                        return row;
                      }));
  co_await copy.write(QStringLiteral("DocCardContents"), contents,
                      copy.withMappedId(copy.contents, [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // Becomes null when the card is not among the DocCards read; the content
                        // itself is still copied.
                        row["cardId"] = mappedReference(row.value("cardId", tk::Json()), copy.docCards);
                        row["includeHyperLinks"] =
                            _remapJsonStringList(row.value("includeHyperLinks", tk::Json()), copy.hyperLinks);
                        row["rectExtractData"] = _dropLiubaiRectExtractData(row.value("rectExtractData", tk::Json()));
                        return row;
                      }));
  co_await copy.write(QStringLiteral("MindMaps"), mindMaps, copy.withMappedId(copy.mindMaps));
  // Shared by nodes, boards and free texts. A row whose mind map is not in the map is kept with a
  // null mindMapId rather than dropped.
  const RowCopy::Transform inMindMap = [&copy](tk::Json row) -> std::optional<tk::Json> {
    row["mindMapId"] = mappedReference(row.value("mindMapId", tk::Json()), copy.mindMaps);
    return row;
  };
  co_await copy.write(QStringLiteral("MindMapNodes"), nodes,
                      copy.withMappedId(copy.nodes, [&copy, &inMindMap](tk::Json row) -> std::optional<tk::Json> {
                        // A parent can be looked up even if it comes later in the batch, since the
                        // map covers the whole table. mindMapId is filled in last, by inMindMap.
                        row["parentId"] = _mapNullableId(row.value("parentId", tk::Json()), copy.nodes);
                        row["cardId"] = _mapNullableId(row.value("cardId", tk::Json()), copy.docCards);
                        row["subMapId"] = _mapNullableId(row.value("subMapId", tk::Json()), copy.mindMaps);
                        return inMindMap(std::move(row));
                      }));
  co_await copy.write(QStringLiteral("MindMapBackgroundBoards"), boards, copy.withMappedId(copy.boards, inMindMap));
  co_await copy.write(QStringLiteral("MindMapFreeTexts"), freeTexts, copy.withMappedId(copy.freeTexts, inMindMap));
  co_await copy.write(QStringLiteral("ExPages"), exPages, copy.withMappedId(copy.exPages));
  co_await copy.write(QStringLiteral("DocumentLayers"), layers,
                      copy.withMappedId(copy.layers, [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // Same scope rewrite as in onCanvas, which is not used here because it
                        // would also drop liubaiId and remap layerId.
                        if (row.contains("filePathName") && row["filePathName"].is_string()) {
                          row["filePathName"] = CanvasScopeFileName::remapFilePathName(textAt(row, "filePathName"),
                                                                                       copy.contents, copy.mindMaps)
                                                    .toStdString();
                        }
                        return row;
                      }));
  // Strokes do not pass through read and write, but their scope and layer go through the same maps
  // as those of the other canvas rows.
  co_await copy.copyStrokes();
  co_await copy.write(QStringLiteral("BeautifiedHandwritingGlyphs"),
                      co_await copy.read(QStringLiteral("BeautifiedHandwritingGlyphs")),
                      copy.withNewId(copy.canvasRow()));
  co_await copy.write(QStringLiteral("TextOrPictureInfos"), co_await copy.read(QStringLiteral("TextOrPictureInfos")),
                      copy.withNewId(copy.canvasRow()));
  co_await copy.write(QStringLiteral("HyperLinks"), hyperLinks,
                      copy.withMappedId(copy.hyperLinks, [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // Links refer to cards and contents, which in turn refer to links. No
                        // write order could resolve that circle, only maps built beforehand.
                        row["linkCardId"] = mappedReference(row.value("linkCardId", tk::Json()), copy.docCards);
                        row["containerCardContents"] =
                            _remapJsonStringList(row.value("containerCardContents", tk::Json()), copy.contents);
                        return row;
                      }));
  co_await copy.write(QStringLiteral("Tapes"), co_await copy.read(QStringLiteral("Tapes")),
                      copy.withNewId(copy.canvasRow()));
  co_await copy.write(QStringLiteral("ReviewCardGroups"), groups, copy.withMappedId(copy.groups));
  co_await copy.write(QStringLiteral("ReviewCards"), reviewCards, [&copy](tk::Json row) -> std::optional<tk::Json> {
    const QString id = textAt(row, "id");
    const QString studyCard = textAt(row, "studyCardId");
    const QString group = textAt(row, "groupId");
    // A review card needs its own id, its study card and its group to be mapped. If one is missing
    // the card is left out, and with it its records, strokes and objects. A card whose group was
    // not read, for example, is dropped even though its study card was copied.
    if (!copy.reviewCards.contains(id) || !copy.docCards.contains(studyCard) || !copy.groups.contains(group)) {
      return std::nullopt;
    }
    // The source id goes into the set, since the review rows checked later still name the card by
    // it.
    copy.copiedReviewCards.insert(id);
    row["id"] = copy.reviewCards.value(id).toStdString();
    row["studyCardId"] = copy.docCards.value(studyCard).toStdString();
    row["groupId"] = copy.groups.value(group).toStdString();
    return row;
  });
  // Must come after the ReviewCards write: the query asks for the kept ids, and the transform
  // checks each row against them.
  co_await copy.write(QStringLiteral("ReviewRecords"), co_await copy.readCopiedReviewRecords(),
                      copy.ofCopiedReviewCard());
  // Unlike the records, these rows were read for the whole set, so here the transform is what
  // removes those of dropped cards.
  co_await copy.write(QStringLiteral("ReviewDrawPaths"), reviewDrawPaths, copy.ofCopiedReviewCard());
  co_await copy.write(QStringLiteral("ReviewObjects"), reviewObjects, copy.ofCopiedReviewCard());
  co_await copy.write(QStringLiteral("StudyDocumentOutlines"), outlines,
                      copy.withMappedId(copy.outlines, [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // As with nodes, a parent may stand later in the list than its child.
                        row["parentId"] = _mapNullableId(row.value("parentId", tk::Json()), copy.outlines);
                        return row;
                      }));
  // No reference is remapped here; the row passes through as read, and write sets the target set
  // in it.
  co_await copy.write(QStringLiteral("StudyDocumentOutlineImportStates"),
                      co_await copy.read(QStringLiteral("StudyDocumentOutlineImportStates")),
                      [](tk::Json row) -> std::optional<tk::Json> { return row; });
  co_await copy.write(QStringLiteral("StudyDocumentOutlineViewStates"),
                      co_await copy.read(QStringLiteral("StudyDocumentOutlineViewStates")),
                      [&copy](tk::Json row) -> std::optional<tk::Json> {
                        // The view state has to follow its outline to that outline's copy. Its id,
                        // if it has one, is not replaced.
                        row["outlineId"] = _mapNullableId(row.value("outlineId", tk::Json()), copy.outlines);
                        return row;
                      });
  co_await copy.write(QStringLiteral("StudyDocumentBookmarks"),
                      co_await copy.read(QStringLiteral("StudyDocumentBookmarks")), copy.withNewId());
  // write has its checkpoint before inserting, so this one covers the time spent on the final
  // batch.
  _checkpoint();
}
