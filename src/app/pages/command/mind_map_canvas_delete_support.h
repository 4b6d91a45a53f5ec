#pragma once

#include "pages/command/mind_map_canvas_delete_snapshot.h"
#include "toolkit/sqlite/sql_executor.h"

#include <QCoroTask>

// Removes the canvas of a whole mind map inside the mind map's own deletion
// transaction, for good: collect before the transaction, delete the rows
// with it, and complete after its commit. When the transaction fails the
// completion is not called and nothing on disk has changed.
class MindMapCanvasDeleteSupport {
 public:
  static QCoro::Task<MindMapCanvasDeleteSnapshot> collectAsync(MindMapCanvasScope scope);
  // Raises what the statements raise, so that the caller rolls back.
  static QCoro::Task<void> deleteInTransactionAsync(tk::SqlExecutor& transaction,
                                                    const MindMapCanvasDeleteSnapshot& snapshot);
  // Picture files, journal tombstones and the reload of the canvas stores;
  // each failure is logged and the next step still runs. Never raises.
  static QCoro::Task<void> completeDeleteAsync(MindMapCanvasDeleteSnapshot snapshot);
};
