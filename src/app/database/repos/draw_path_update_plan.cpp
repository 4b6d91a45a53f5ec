/*
 * Sorts changed strokes into moves and column changes, and writes the UPDATE statements that save
 * them without running any. Moves are grouped by delta and time, then written as relative or CASE
 * updates; other changes go out row by row or, grouped by their set of columns, as UPDATE … FROM.
 * Every statement is queued through add() with the number of distinct ids it names, against which
 * the runner can compare the rows really changed. All SQL is built in the constructor, so the
 * strokes behind the change list need to live only that long.
 */
#include "database/repos/draw_path_update_plan.h"

#include "database/database_schema.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Up to three moves by one delta join the CASE updates, which mix deltas in one statement; from
// four on the group gets its own short statement.
constexpr std::size_t kSmallestRelativeGroup = 4;
// With the two deltas and the time, 900 ids make 903 parameters, below kMostPlaceholders.
constexpr std::size_t kIdsPerRelativeMove = 900;
// Each row binds seven values, two for each of the three CASEs and one for the IN list, so 100
// rows make 700 parameters.
constexpr std::size_t kRowsPerAbsoluteMove = 100;
constexpr int kPerRowUpdatesPerBatch = 1024;
constexpr std::size_t kMostPlaceholders = 999;
// Takes effect for up to seven columns, id included: 999 / 7 would allow 142 rows, while 999 / 8
// gives 124 by itself.
constexpr std::size_t kMostRowsPerUpdateFrom = 128;
const QString kUpdatePlanTable = QStringLiteral("DrawPaths");

// Everything but the offsets and lastUpdateTime must be as before for a
// stroke to count as moved.
auto unchangedByAMove(const DrawPath& stroke) {
  // The tuple holds references into the stroke and must not outlive it. A field left out here
  // would be lost when it changes together with an offset, because the move statements write only
  // the offsets and lastUpdateTime.
  return std::tie(stroke.pageNumber, stroke.width, stroke.height, stroke.positionType, stroke.studySetId,
                  stroke.filePathName, stroke.layerId, stroke.brushType, stroke.pathType, stroke.color,
                  stroke.baseStrokeWidth, stroke.coordinateUnitVersion, stroke.opacity, stroke.strokeAlgorithmVersion,
                  stroke.traceCalmness, stroke.creationTime);
}

QString updatePlaceholders(std::size_t count) {
  QStringList marks;
  for (std::size_t i = 0; i < count; ++i) marks << QStringLiteral("?");
  return marks.join(u',');
}

// An id listed twice still matches one row, so expected changes count ids once.
qint64 distinctCount(const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()).size(); }

// Passes the encoded points as raw bytes; the UPDATE … FROM statement casts them back to TEXT.
tk::Json bytesOf(const QByteArray& utf8) {
  return tk::Json::binary(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
}

}  // namespace

DrawPathUpdatePlan::DrawPathUpdatePlan(const std::vector<Change>& changes, bool useUpdateFrom) {
  std::vector<Move> moves;
  std::vector<ChangedRow> updateFromRows;
  for (const auto& change : changes) {
    const DrawPath& stroke = *change.stroke;
    // Moves are picked out first because they may come without a row map, from which
    // changedColumns() could tell nothing.
    if (isMove(change)) {
      moves.push_back({stroke.id, stroke.offsetXOfPage, stroke.offsetYOfPage, change.previous->offsetXOfPage,
                       change.previous->offsetYOfPage, stroke.lastUpdateTime.toMSecsSinceEpoch()});
      continue;
    }
    ChangedRow changed{stroke.id, changedColumns(change), change.stroke};
    // A stroke that changed nothing gets no statement; an empty SET list would not be valid SQL.
    if (changed.columns.empty()) continue;
    if (useUpdateFrom) {
      updateFromRows.push_back(std::move(changed));
    } else {
      addPerRowUpdate(changed);
    }
  }
  addMoves(moves);
  _appendGeometryUpdates(updateFromRows);
}

// A stroke without a previous version is never a move, and neither is one whose points still have
// to be written. Offsets are not compared, so equal offsets also pass and give a move by zero.
bool DrawPathUpdatePlan::isMove(const Change& change) {
  return change.previous && change.previous->rowHoldsPoints(*change.stroke->pointList()) &&
         unchangedByAMove(*change.stroke) == unchangedByAMove(*change.previous);
}

// Without a previous version every column but the id counts as changed. The points are judged by
// the previous stroke itself, since previousMap has no such key and at() would throw.
tk::Json DrawPathUpdatePlan::changedColumns(const Change& change) {
  tk::Json columns = tk::Json::object();
  for (const auto& [key, value] : change.row.items()) {
    if (key == "id") continue;
    const bool changed =
        !change.previous || (key == "points" ? !change.previous->rowHoldsPoints(*change.stroke->pointList())
                                             : change.previousMap.at(key) != value);
    if (changed) columns[key] = value;
  }
  return columns;
}

// Appends to the newest batch; _batches starts with one empty batch, so back() is valid from the
// first call.
void DrawPathUpdatePlan::add(tk::SqlStatement statement, qint64 expectedChanges) {
  _batches.back().push_back({std::move(statement), expectedChanges});
}

void DrawPathUpdatePlan::addPerRowUpdate(const ChangedRow& row) {
  QStringList assignments;
  tk::SqlArgs args;
  // One loop builds both lists, so the nth placeholder meets the nth value; the id follows last
  // for the WHERE clause.
  for (const auto& [key, value] : row.columns.items()) {
    assignments << DatabaseSchema::checkedColumn(kUpdatePlanTable, QString::fromStdString(key)) + QStringLiteral(" = ?");
    args.push_back(value);
  }
  args.push_back(row.id.toStdString());
  add({QStringLiteral("UPDATE \"DrawPaths\" SET %1 WHERE \"id\" = ?").arg(assignments.join(QStringLiteral(", "))),
       std::move(args)},
      1);
  // The next batch is opened at once, so exactly 1,024 updates leave an empty batch at the end
  // unless moves fill it.
  if (++_perRowUpdatesInBatch == kPerRowUpdatesPerBatch) {
    _batches.emplace_back();
    _perRowUpdatesInBatch = 0;
  }
}

void DrawPathUpdatePlan::addMoves(const std::vector<Move>& moves) {
  // Moves by one delta at one time, in the order they first occur.
  std::vector<std::vector<Move>> groups;
  // Holds the index of each group, not a reference, because groups may reallocate as it grows.
  // Deltas are compared exactly: two that differ in the last bit form two groups.
  std::map<std::tuple<double, double, qint64>, std::size_t> groupOfKey;
  std::vector<Move> absolute;
  for (const auto& move : moves) {
    // Rounding can lose the new offset: from 1e16 to 0.1 the delta rounds to -1e16, and adding it
    // back gives 0, so that move is written absolutely. NaN fails the comparison too and thus
    // never becomes a map key.
    const double dx = move.offsetX - move.previousX;
    const double dy = move.offsetY - move.previousY;
    // Only a delta that gives back the new offset exactly may be added in SQL.
    if (move.previousX + dx != move.offsetX || move.previousY + dy != move.offsetY) {
      absolute.push_back(move);
      continue;
    }
    const auto key = std::make_tuple(dx, dy, move.lastUpdateTime);
    auto [it, isNew] = groupOfKey.try_emplace(key, groups.size());
    if (isNew) groups.emplace_back();
    groups[it->second].push_back(move);
  }
  for (const auto& group : groups) {
    if (group.size() >= kSmallestRelativeGroup) {
      addRelativeMoves(group);
    } else {
      absolute.insert(absolute.end(), group.begin(), group.end());
    }
  }
  addAbsoluteMoves(absolute);
}

// Adds to what the row holds, so the row must still have the previous offsets when the statement
// runs, and it must run once. A group of 2,000 moves becomes statements of 900, 900 and 200 ids.
void DrawPathUpdatePlan::addRelativeMoves(const std::vector<Move>& group) {
  for (std::size_t start = 0; start < group.size(); start += kIdsPerRelativeMove) {
    const std::size_t end = std::min(group.size(), start + kIdsPerRelativeMove);
    // The whole group shares delta and time, so its first member can speak for all.
    const Move& first = group[start];
    tk::SqlArgs args{first.offsetX - first.previousX, first.offsetY - first.previousY, first.lastUpdateTime};
    QStringList ids;
    for (std::size_t i = start; i < end; ++i) {
      args.push_back(group[i].id.toStdString());
      ids << group[i].id;
    }
    add({QStringLiteral("UPDATE \"DrawPaths\" SET \"offsetXOfPage\" = \"offsetXOfPage\" + ?, "
                        "\"offsetYOfPage\" = \"offsetYOfPage\" + ?, \"lastUpdateTime\" = ? WHERE \"id\" IN (%1)")
             .arg(updatePlaceholders(end - start)),
         std::move(args)},
        distinctCount(ids));
  }
}

void DrawPathUpdatePlan::addAbsoluteMoves(const std::vector<Move>& moves) {
  for (std::size_t start = 0; start < moves.size(); start += kRowsPerAbsoluteMove) {
    const std::size_t end = std::min(moves.size(), start + kRowsPerAbsoluteMove);
    const QString whens = QStringList(QList<QString>(qsizetype(end - start), QStringLiteral(" WHEN ? THEN ?"))).join(QString());
    tk::SqlArgs args;
    QStringList ids;
    // The arguments follow the text: all id and x pairs, then id and y, then id and time, then the
    // bare ids. Interleaving them by row would bind values to the wrong CASE.
    for (std::size_t i = start; i < end; ++i) args.insert(args.end(), {moves[i].id.toStdString(), moves[i].offsetX});
    for (std::size_t i = start; i < end; ++i) args.insert(args.end(), {moves[i].id.toStdString(), moves[i].offsetY});
    for (std::size_t i = start; i < end; ++i) args.insert(args.end(), {moves[i].id.toStdString(), moves[i].lastUpdateTime});
    for (std::size_t i = start; i < end; ++i) {
      args.push_back(moves[i].id.toStdString());
      ids << moves[i].id;
    }
    // The WHERE clause is essential: a CASE without ELSE yields NULL for an id it does not list,
    // which would wipe the offsets of every other stroke.
    add({QStringLiteral("UPDATE \"DrawPaths\" SET \"offsetXOfPage\" = CASE \"id\"%1 END, \"offsetYOfPage\" = CASE "
                        "\"id\"%1 END, \"lastUpdateTime\" = CASE \"id\"%1 END WHERE \"id\" IN (%2)")
             .arg(whens, updatePlaceholders(end - start)),
         std::move(args)},
        distinctCount(ids));
  }
}

void DrawPathUpdatePlan::_appendGeometryUpdates(const std::vector<ChangedRow>& rows) {
  // Rows that change the same columns share statements, in first-seen order.
  std::vector<std::pair<QStringList, std::vector<const ChangedRow*>>> groups;
  QHash<QString, std::size_t> groupOfColumns;
  for (const auto& row : rows) {
    QStringList names;
    for (const auto& [key, value] : row.columns.items()) names << QString::fromStdString(key);
    // Sorted names make the key depend on the set of columns alone.
    names.sort();
    const QString groupKey = names.join(u',');
    auto it = groupOfColumns.constFind(groupKey);
    if (it == groupOfColumns.constEnd()) {
      it = groupOfColumns.insert(groupKey, groups.size());
      groups.push_back({names, {}});
    }
    // Points into rows, which stays unchanged until the statements are built.
    groups[*it].second.push_back(&row);
  }
  for (const auto& [names, members] : groups) {
    QStringList columns{QStringLiteral("\"id\"")};
    QStringList assignments;
    for (const auto& name : names) {
      const QString column = DatabaseSchema::checkedColumn(kUpdatePlanTable, name);
      columns << column;
      assignments << (name == QLatin1String("points") ? QStringLiteral("%1 = CAST(changes.%1 AS TEXT)").arg(column)
                                                      : QStringLiteral("%1 = changes.%1").arg(column));
    }
    // The id takes a placeholder as well: points and lastUpdateTime make three columns, 999 / 3 =
    // 333, capped at 128 rows; ten columns give 99 rows.
    const std::size_t rowsPerStatement =
        std::min(kMostPlaceholders / static_cast<std::size_t>(columns.size()), kMostRowsPerUpdateFrom);
    const QString rowMarks = u'(' + updatePlaceholders(static_cast<std::size_t>(columns.size())) + u')';
    for (std::size_t start = 0; start < members.size(); start += rowsPerStatement) {
      const std::size_t end = std::min(members.size(), start + rowsPerStatement);
      tk::SqlArgs args;
      QStringList ids;
      for (std::size_t i = start; i < end; ++i) {
        const ChangedRow& row = *members[i];
        ids << row.id;
        args.push_back(row.id.toStdString());
        // Same order as the column list of the CTE, id first; at() finds each name because the
        // group shares one set of columns.
        for (const auto& name : names) {
          args.push_back(name == QLatin1String("points") ? bytesOf(row.stroke->encodedPointsUtf8())
                                                         : row.columns.at(name.toStdString()));
        }
      }
      add({QStringLiteral("WITH changes(%1) AS (VALUES %2) UPDATE \"DrawPaths\" SET %3 FROM changes "
                          "WHERE \"DrawPaths\".\"id\" = changes.\"id\"")
               .arg(columns.join(u','), QStringList(QList<QString>(qsizetype(end - start), rowMarks)).join(u','),
                    assignments.join(QStringLiteral(", "))),
           std::move(args)},
          distinctCount(ids));
    }
  }
}
