#pragma once

#include "toolkit/sqlite/sql_executor.h"
#include "toolkit/sqlite/sql_types.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

// The drawing rows of one or more canvases, as read from their tables:
// what a canvas deletion removes and what a restore writes back.
struct CanvasRows {
  tk::SqlRows drawPaths;
  tk::SqlRows glyphs;
  tk::SqlRows textOrPictureInfos;
  tk::SqlRows tapes;
  tk::SqlRows layers;
  tk::SqlRows canvasConfigs;

  bool isEmpty() const {
    return drawPaths.empty() && glyphs.empty() && textOrPictureInfos.empty() && tapes.empty() && layers.empty() &&
           canvasConfigs.empty();
  }
};

// How the journal names a deleted canvas configuration: the bare scope name,
// or the study set's id, "::" and the scope name, as the configuration's own
// repository does. Other devices read both.
enum class CanvasConfigTombstone { scopeName, studySetAndScopeName };

namespace canvas_rows {

// The rows whose filePathName is one of the names, one query per table for
// all names; the extra condition narrows them.
QCoro::Task<CanvasRows> readAsync(tk::SqlExecutor& executor, QStringList names, QString extraWhere = {},
                                  tk::SqlArgs extraArgs = {});
// Strokes, glyphs, objects, tapes and layers by id, then the configurations
// by study set and scope name.
QCoro::Task<void> deleteAsync(tk::SqlExecutor& executor, const CanvasRows& rows);
// Every row back, replacing rows that reappeared meanwhile.
QCoro::Task<void> insertAsync(tk::SqlExecutor& executor, const CanvasRows& rows);

void recordDeletes(const CanvasRows& rows, CanvasConfigTombstone tombstone);
void recordUpserts(const CanvasRows& rows);

bool isPicture(const tk::SqlRow& object);
// The picture file of a picture object inside its study set's folder; none
// for a name that leads outside.
QCoro::Task<std::optional<QString>> picturePathOf(tk::SqlRow object);
// Deletes the files of the picture objects that no stored object names any
// more: objects may share a file.
QCoro::Task<void> deleteUnsharedPicturesAsync(const CanvasRows& rows);

// Reloads the stores of canvas content and repaints the canvases.
QCoro::Task<void> refreshRuntimeAsync(QSet<QString> canvasNames);

}  // namespace canvas_rows
