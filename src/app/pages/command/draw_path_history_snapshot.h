#pragma once

#include "database/models/draw_path.h"

#include <QCoroTask>
#include <QString>

// Strokes kept on disk while a stroke update waits in the undo history, so
// that a large transform costs no memory there. A snapshot is a private
// temporary directory ("stroke_history_" and a unique suffix) holding
// "metadata.json", the strokes' row maps without points plus "sampleCount"
// and "visable", and "samples.bin", every point as three little-endian
// binary64 numbers x, y, pressure, stroke after stroke.
class DrawPathHistorySnapshot {
 public:
  // Raises what stopped the write; nothing is left on disk then.
  static QCoro::Task<DrawPathHistorySnapshot> createAsync(DrawPathList strokes);

  // The strokes in the order given, with exactly the stored geometry and
  // visibility. Raises when a file is missing, malformed or short.
  QCoro::Task<DrawPathList> readAsync() const;
  // Deletes the directory; harmless when it is gone.
  QCoro::Task<void> disposeAsync() const;

  const QString& directory() const { return _directory; }

 private:
  explicit DrawPathHistorySnapshot(QString directory) : _directory(std::move(directory)) {}

  QString _directory;
};
