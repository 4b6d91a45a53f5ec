#pragma once

#include "database/models/draw_path.h"
#include "toolkit/sqlite/sql_types.h"

#include <QHash>

#include <vector>

using DrawPathsById = QHash<QString, std::shared_ptr<DrawPath>>;

// The statements that save changed strokes with few and small writes:
// strokes that were only moved by one delta become one relative update per
// 900 of them, other moves CASE updates of the offsets, and every other
// stroke writes only the columns that changed against its previous version
// (the points only when the row does not hold them already), as UPDATE …
// FROM statements of up to 128 rows where SQLite has them, else one update
// each.
class DrawPathUpdatePlan {
 public:
  struct Step {
    tk::SqlStatement statement;
    // Rows the statement must change; fewer means a stroke has no row.
    qint64 expectedChanges;
  };

  // One changed stroke and, when it has one, its previous version; unless
  // the change is a move, with the stroke's row map (with points where the
  // row lacks them) and the previous version's map form without points.
  struct Change {
    const DrawPath* stroke;
    tk::Json row;
    const DrawPath* previous;
    tk::Json previousMap;
  };

  DrawPathUpdatePlan(const std::vector<Change>& changes, bool useUpdateFrom);

  // Whether only the offsets and lastUpdateTime changed, the row holding the
  // points already: such a change is written from the strokes themselves.
  static bool isMove(const Change& change);

  // Executed one after the other inside one transaction: without UPDATE …
  // FROM a batch ends after every 1,024 per-row updates, so that pending
  // statements stay bounded.
  const std::vector<std::vector<Step>>& batches() const { return _batches; }

 private:
  struct Move {
    QString id;
    double offsetX;
    double offsetY;
    double previousX;
    double previousY;
    qint64 lastUpdateTime;
  };
  struct ChangedRow {
    QString id;
    tk::Json columns;
    const DrawPath* stroke;
  };

  static tk::Json changedColumns(const Change& change);
  void addPerRowUpdate(const ChangedRow& row);
  void addMoves(const std::vector<Move>& moves);
  void addRelativeMoves(const std::vector<Move>& group);
  void addAbsoluteMoves(const std::vector<Move>& moves);
  void _appendGeometryUpdates(const std::vector<ChangedRow>& rows);
  void add(tk::SqlStatement statement, qint64 expectedChanges);

  std::vector<std::vector<Step>> _batches{1};
  int _perRowUpdatesInBatch = 0;
};
